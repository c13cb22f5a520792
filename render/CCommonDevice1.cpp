// The scene's root signature, shader programs and pipeline table.
#include "render/CCommonDevice.h"

#include "render/PipelineTable.h"

#include <d3dcompiler.h>

#include <cstdio>
#include <cstring>

namespace
{
// Five constant buffers followed by seven descriptor tables.
constexpr UINT kRootParameterCount = 12;

// The reads of LoadShaders: which file goes into which entry of which stage.
struct ShaderRead
{
    const wchar_t* path;
    ShaderStage stage;
    // Index into the stage's array, below kShaderSlots. It need not match the number in the file
    // name: vs2 goes to entry 1, while vs3 goes to entry 3.
    int32_t entry;
};

// A file may be listed more than once: vs1 fills vertex entries 0 and 2, each with a blob of its
// own. A stage and entry pair must stay unique, because a second read would overwrite the first
// pointer.
const ShaderRead kShaderReads[] = {
    {L"shader/vs1.cso", ShaderStage::Vertex, 0},
    {L"shader/ps1.cso", ShaderStage::Pixel, 0},
    {L"shader/vs2.cso", ShaderStage::Vertex, 1},
    {L"shader/ps2.cso", ShaderStage::Pixel, 1},
    {L"shader/ps1_1.cso", ShaderStage::Pixel, 2},
    {L"shader/vs1.cso", ShaderStage::Vertex, 2},
    {L"shader/vs3.cso", ShaderStage::Vertex, 3},
    {L"shader/ps3.cso", ShaderStage::Pixel, 3},
    {L"shader/vs4.cso", ShaderStage::Vertex, 4},
    {L"shader/ps4.cso", ShaderStage::Pixel, 4},
    {L"shader/vs5.cso", ShaderStage::Vertex, 5},
    {L"shader/ps5.cso", ShaderStage::Pixel, 5},
    {L"shader/vs6.cso", ShaderStage::Vertex, 6},
    {L"shader/ps6.cso", ShaderStage::Pixel, 6},
    {L"shader/vs7.cso", ShaderStage::Vertex, 7},
    {L"shader/gs7.cso", ShaderStage::Geometry, 7},
    {L"shader/ps7.cso", ShaderStage::Pixel, 7},
    {L"shader/vs8.cso", ShaderStage::Vertex, 8},
    {L"shader/ps8.cso", ShaderStage::Pixel, 8},
    {L"shader/vs9.cso", ShaderStage::Vertex, 9},
    {L"shader/ps9.cso", ShaderStage::Pixel, 9},
    {L"shader/vs10.cso", ShaderStage::Vertex, 10},
    {L"shader/ps10.cso", ShaderStage::Pixel, 10},
    {L"shader/hs10.cso", ShaderStage::Hull, 10},
    {L"shader/ds10.cso", ShaderStage::Domain, 10},
    {L"shader/vs11.cso", ShaderStage::Vertex, 11},
    {L"shader/ds11.cso", ShaderStage::Domain, 11},
    {L"shader/ps11.cso", ShaderStage::Pixel, 11},
    {L"shader/vs12.cso", ShaderStage::Vertex, 12},
    {L"shader/vs13.cso", ShaderStage::Vertex, 13},
    {L"shader/ps14.cso", ShaderStage::Pixel, 14},
    {L"shader/ds14.cso", ShaderStage::Domain, 14},
    {L"shader/ps15.cso", ShaderStage::Pixel, 15},
    {L"shader/ds17.cso", ShaderStage::Domain, 17},
    // The geometry-shader slice route of pipelines 11 and 17 (entries of kGeometrySliceRoutes). Read on
    // every device, so that a missing file shows at start-up wherever the game runs.
    {L"shader/ds11_gs.cso", ShaderStage::Domain, 18},
    {L"shader/ds17_gs.cso", ShaderStage::Domain, 19},
    {L"shader/gs11.cso", ShaderStage::Geometry, 11},
};
// Adding or removing a row breaks the build until this count is changed as well.
static_assert(sizeof kShaderReads / sizeof kShaderReads[0] == 37, "34 shader reads and 3 of the slice route");

constexpr DXGI_FORMAT kFloat2 = DXGI_FORMAT_R32G32_FLOAT;
constexpr DXGI_FORMAT kFloat3 = DXGI_FORMAT_R32G32B32_FLOAT;
constexpr DXGI_FORMAT kFloat4 = DXGI_FORMAT_R32G32B32A32_FLOAT;
constexpr auto kPerVertex = D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA;
constexpr auto kPerInstance = D3D12_INPUT_CLASSIFICATION_PER_INSTANCE_DATA;

// Slot 0, packed in order.
constexpr D3D12_INPUT_ELEMENT_DESC PerVertex(const char* name, UINT index, DXGI_FORMAT format)
{
    // Offsets follow from the order of the elements, so reordering a layout moves its data. In the
    // mesh layout NORMAL lands at 12, COLOR at 24 and TEXCOORD 0 at 40, for 112 bytes per vertex.
    // The step rate must be 0 for per-vertex data.
    return {name, index, format, 0, D3D12_APPEND_ALIGNED_ELEMENT, kPerVertex, 0};
}

// Slot 1, one InstanceRecord per instance.
constexpr D3D12_INPUT_ELEMENT_DESC PerInstance(const char* name, UINT index, UINT offset)
{
    // Offsets are explicit here and must match the instance record. A step rate of 1 advances the
    // data once per instance. The ten elements of 16 bytes cover bytes 0 to 159.
    return {name, index, kFloat4, 1, offset, kPerInstance, 1};
}

// The mesh layout, followed by the per-instance elements of the instanced mesh layout.
const D3D12_INPUT_ELEMENT_DESC kMeshLayout[] = {
    PerVertex("POSITION", 0, kFloat3),
    PerVertex("NORMAL", 0, kFloat3),
    PerVertex("COLOR", 0, kFloat4),
    PerVertex("TEXCOORD", 0, kFloat2),
    PerVertex("TEXCOORD", 1, kFloat2),
    PerVertex("TEXCOORD", 2, kFloat2),
    PerVertex("TEXCOORD", 3, kFloat2),
    PerVertex("TEXCOORD", 4, kFloat2),
    PerVertex("TEXCOORD", 5, kFloat2),
    PerVertex("TEXCOORD", 6, kFloat2),
    PerVertex("TEXCOORD", 7, kFloat2),
    PerVertex("TEXCOORD", 8, kFloat2),
    PerInstance("INSTANCE_DATA", 0, 0),
    PerInstance("INSTANCE_DATA", 1, 16),
    PerInstance("INSTANCE_MATRIX", 0, 32),
    PerInstance("INSTANCE_MATRIX", 1, 48),
    PerInstance("INSTANCE_MATRIX", 2, 64),
    PerInstance("INSTANCE_MATRIX", 3, 80),
    PerInstance("INSTANCE_NORMAL_MATRIX", 0, 96),
    PerInstance("INSTANCE_NORMAL_MATRIX", 1, 112),
    PerInstance("INSTANCE_NORMAL_MATRIX", 2, 128),
    PerInstance("INSTANCE_NORMAL_MATRIX", 3, 144),
};
// The plain mesh layout is the first 12 elements of kMeshLayout, and the instanced one is all 22.
// New per-vertex elements therefore belong before the instance elements, with both counts raised.
constexpr UINT kMeshElementCount = 12;
constexpr UINT kInstancedMeshElementCount = 22;

// Must follow the member order of QuadVertex: 12 bytes, 12 bytes and 8 bytes, 32 in all.
const D3D12_INPUT_ELEMENT_DESC kQuadLayout[] = {
    PerVertex("POSITION", 0, kFloat3),
    PerVertex("NORMAL", 0, kFloat3),
    PerVertex("TEXCOORD", 0, kFloat2),
};

// POSITION, NORMAL and TEXCOORD 0..7: the first two and the texture coordinates of the mesh layout.
const D3D12_INPUT_ELEMENT_DESC kEightTexcoordLayout[] = {
    kMeshLayout[0], kMeshLayout[1], kMeshLayout[3], kMeshLayout[4], kMeshLayout[5],
    kMeshLayout[6], kMeshLayout[7], kMeshLayout[8], kMeshLayout[9], kMeshLayout[10],
};

// The result points into the static arrays above, so it stays valid after the call. A value
// outside the enumeration gives an empty layout.
D3D12_INPUT_LAYOUT_DESC LayoutOf(InputLayout layout)
{
    switch (layout)
    {
    case InputLayout::Mesh:
        return {kMeshLayout, kMeshElementCount};
    case InputLayout::Quad:
        return {kQuadLayout, UINT(sizeof kQuadLayout / sizeof kQuadLayout[0])};
    // The copied elements keep their append offsets, which are worked out anew without COLOR:
    // TEXCOORD 0 starts at byte 24 here, against 40 in the mesh layout.
    case InputLayout::EightTexcoord:
        return {kEightTexcoordLayout, UINT(sizeof kEightTexcoordLayout / sizeof kEightTexcoordLayout[0])};
    case InputLayout::InstancedMesh:
        return {kMeshLayout, kInstancedMeshElementCount};
    }
    return {nullptr, 0};
}

// A negative entry means that the pipeline does not use the stage, and yields empty bytecode.
// Otherwise the result borrows the blob's memory, so the blob must stay alive until the pipeline
// has been created.
D3D12_SHADER_BYTECODE CodeOf(ID3DBlob* const* blobs, int32_t entry)
{
    if (entry < 0 || !blobs[entry])
    {
        return {nullptr, 0};
    }
    return {blobs[entry]->GetBufferPointer(), blobs[entry]->GetBufferSize()};
}

// A compiled shader object is a DXBC container whose header states its own size.
bool IsShaderContainer(ID3DBlob* blob)
{
    const size_t size = blob->GetBufferSize();
    const unsigned char* bytes = static_cast<const unsigned char*>(blob->GetBufferPointer());
    // The container header takes 32 bytes. Checking the size first keeps the reads of the tag and
    // of bytes 24 to 27 inside the blob.
    if (size < 32 || std::memcmp(bytes, "DXBC", 4) != 0)
    {
        return false;
    }
    uint32_t declared = 0;
    // Copied bytewise, so the buffer needs no particular alignment.
    std::memcpy(&declared, bytes + 24, sizeof declared);
    // Catches cut-off or padded files: a header that declares 1000 bytes in a 900-byte blob is
    // rejected.
    return declared == size;
}

// The format must contain exactly one %ls, which receives name. The array reference makes the
// compiler reject buffers of another size than the 512 passed to swprintf.
void SetText(wchar_t (&out)[512], const wchar_t* format, const wchar_t* name)
{
    std::swprintf(out, 512, format, name);
}
} // namespace

// Gives writable access to the stage's array, which LoadShaders fills and CreatePipelineState
// checks. Both index the result directly, so stage must be one of the five listed.
ID3DBlob** ShaderArray(CCommonDevice& device, ShaderStage stage)
{
    switch (stage)
    {
    case ShaderStage::Vertex:
        return device.m_vertexShaders;
    case ShaderStage::Pixel:
        return device.m_pixelShaders;
    case ShaderStage::Hull:
        return device.m_hullShaders;
    case ShaderStage::Domain:
        return device.m_domainShaders;
    case ShaderStage::Geometry:
        return device.m_geometryShaders;
    }
    return nullptr;
}

// Fixes the parameter numbers that draw code has to bind by. Parameters 0 to 4 are constant
// buffers b0 to b4, and 5 to 11 are tables of shader resources.
bool CCommonDevice1::CreateRootSignature()
{
    CD3DX12_DESCRIPTOR_RANGE ranges[7];
    // Read the two arrays together: table t becomes parameter 5 + t. Parameter 5 covers t16 to
    // t23, 6 covers t32 to t47, 7 covers t48 to t50, and 8 to 11 hold t3, t4, t5 and t6 singly.
    const UINT tableSizes[7] = {8, 16, 3, 1, 1, 1, 1};
    const UINT tableRegisters[7] = {16, 32, 48, 3, 4, 5, 6};
    CD3DX12_ROOT_PARAMETER parameters[kRootParameterCount];
    for (UINT i = 0; i < 5; ++i)
    {
        parameters[i].InitAsConstantBufferView(i, 0, D3D12_SHADER_VISIBILITY_ALL);
    }
    for (UINT t = 0; t < 7; ++t)
    {
        ranges[t].Init(D3D12_DESCRIPTOR_RANGE_TYPE_SRV, tableSizes[t], tableRegisters[t], 0,
                       D3D12_DESCRIPTOR_RANGE_OFFSET_APPEND);
        // The parameter stores the address of its range, so ranges must remain in scope until the
        // description has been serialised.
        parameters[5 + t].InitAsDescriptorTable(1, &ranges[t], D3D12_SHADER_VISIBILITY_ALL);
    }
    // A static sampler is part of the root signature itself, so s0 needs no sampler heap and no
    // binding call.
    D3D12_STATIC_SAMPLER_DESC sampler = {};
    sampler.Filter = D3D12_FILTER_ANISOTROPIC;
    sampler.AddressU = D3D12_TEXTURE_ADDRESS_MODE_WRAP;
    sampler.AddressV = D3D12_TEXTURE_ADDRESS_MODE_WRAP;
    sampler.AddressW = D3D12_TEXTURE_ADDRESS_MODE_WRAP;
    // Shifts the choice half a mip level towards the sharper side: a computed level of 2.3 becomes
    // 1.8.
    sampler.MipLODBias = -0.5f;
    sampler.MaxAnisotropy = 16;
    sampler.ComparisonFunc = D3D12_COMPARISON_FUNC_NEVER;
    sampler.BorderColor = D3D12_STATIC_BORDER_COLOR_TRANSPARENT_BLACK;
    sampler.MinLOD = 0.0f;
    sampler.MaxLOD = D3D12_FLOAT32_MAX;
    sampler.ShaderRegister = 0;
    sampler.RegisterSpace = 0;
    sampler.ShaderVisibility = D3D12_SHADER_VISIBILITY_ALL;

    CD3DX12_ROOT_SIGNATURE_DESC desc;
    // The flag is required because the pipelines supply input layouts; without it their creation
    // would fail. The parameters cost 17 of the 64 DWORDs allowed: two for each of the five
    // buffers and one for each of the seven tables.
    desc.Init(kRootParameterCount, parameters, 1, &sampler,
              D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT);
    if (!m_device)
    {
        return Fail(L"The root signature cannot be made: there is no device.");
    }
    if (FAILED(D3D12SerializeRootSignature(&desc, D3D_ROOT_SIGNATURE_VERSION_1_0, &m_rootSignatureBlob,
                                           &m_errorBlob)) ||
        !m_rootSignatureBlob)
    {
        m_rootSignatureBlob = nullptr;
        return Fail(L"The root signature cannot be serialised.");
    }
    if (m_device->CreateRootSignature(0, m_rootSignatureBlob->GetBufferPointer(),
                                      m_rootSignatureBlob->GetBufferSize(),
                                      IID_PPV_ARGS(&m_rootSignature)) != S_OK)
    {
        m_device->GetDeviceRemovedReason();
        m_rootSignature = nullptr;
        return Fail(L"The root signature cannot be created.");
    }
    return true;
}

// Has to run before CreatePipelineStates, which takes its programs from these arrays. The first
// bad file ends the loop, and the blobs read before it stay loaded.
bool CCommonDevice1::LoadShaders()
{
    for (const ShaderRead& read : kShaderReads)
    {
        // Points at the array element itself, so the read stores the blob straight into its final
        // place. Both error branches set it back to null, which CreatePipelineState recognises as
        // not loaded.
        ID3DBlob** entry = &ShaderArray(*this, read.stage)[read.entry];
        wchar_t text[512];
        if (FAILED(D3DReadFileToBlob(read.path, entry)) || !*entry)
        {
            *entry = nullptr;
            SetText(text, L"The shader file \"%ls\" cannot be read.", read.path);
            return Fail(text);
        }
        if (!IsShaderContainer(*entry))
        {
            (*entry)->Release();
            *entry = nullptr;
            SetText(text, L"The shader file \"%ls\" is not a compiled shader.", read.path);
            return Fail(text);
        }
    }
    return true;
}

// Needs the root signature and the shaders. Pipelines are stored under their own index, and those
// made before a failure are kept.
bool CCommonDevice1::CreatePipelineStates()
{
    for (int32_t index = 0; index < kPipelineCount; ++index)
    {
        ID3D12PipelineState* pipeline = CreatePipelineState(index, m_rtArrayIndexFromAnyShader);
        if (!pipeline)
        {
            return false;
        }
        m_pipelineStates[index] = pipeline;
    }
    return true;
}

ID3D12PipelineState* CCommonDevice1::CreatePipelineState(int32_t index, bool sliceFromDomainShader)
{
    const PipelineRow row = PipelineRowFor(index, sliceFromDomainShader);
    wchar_t name[16];
    // Sixteen characters are enough for any 32-bit number, which takes at most 11 plus the
    // terminator.
    std::swprintf(name, 16, L"%d", int(index));
    wchar_t text[512];
    if (!m_device || !m_rootSignature)
    {
        SetText(text, L"Pipeline %ls cannot be created: the root signature is missing.", name);
        // Fail returns a bool, so null is returned separately. This point is passed when
        // m_stopOnFailure is off; otherwise Fail ends the process.
        Fail(text);
        return nullptr;
    }
    // Each stage the pipeline names must have its program; an empty stage would silently drop it.
    const struct
    {
        ShaderStage stage;
        int32_t entry;
    } stages[] = {{ShaderStage::Vertex, row.vs},
                  {ShaderStage::Pixel, row.ps},
                  {ShaderStage::Hull, row.hs},
                  {ShaderStage::Domain, row.ds},
                  {ShaderStage::Geometry, row.gs}};
    for (const auto& s : stages)
    {
        // Negative entries are skipped as stages that the pipeline leaves out. The rest must be
        // loaded, because CodeOf returns the same empty bytecode for both cases.
        if (s.entry >= 0 && !ShaderArray(*this, s.stage)[s.entry])
        {
            SetText(text, L"Pipeline %ls cannot be created: one of its shader programs was not loaded.",
                    name);
            Fail(text);
            return nullptr;
        }
    }

    // Starts from zero, so a field that no later step sets keeps 0 or null.
    D3D12_GRAPHICS_PIPELINE_STATE_DESC desc = {};
    desc.pRootSignature = m_rootSignature;
    desc.VS = CodeOf(m_vertexShaders, row.vs);
    desc.PS = CodeOf(m_pixelShaders, row.ps);
    desc.HS = CodeOf(m_hullShaders, row.hs);
    desc.DS = CodeOf(m_domainShaders, row.ds);
    desc.GS = CodeOf(m_geometryShaders, row.gs);
    FillCommonPipelineState(desc, row);
    desc.InputLayout = LayoutOf(row.layout);
    ID3D12PipelineState* pipeline = nullptr;
    // The runtime checks here that the stages, the input layout and the root signature fit
    // together, so a mismatch between a shader file and its table row shows up as this failure.
    if (FAILED(m_device->CreateGraphicsPipelineState(&desc, IID_PPV_ARGS(&pipeline))) || !pipeline)
    {
        SetText(text, L"Pipeline %ls cannot be created from its shader programs.", name);
        Fail(text);
        return nullptr;
    }
    return pipeline;
}
