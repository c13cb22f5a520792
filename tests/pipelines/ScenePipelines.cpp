/*
 * Builds the pipeline states the scene tests draw with: the device's own, copied under their table
 * index, and extra ones assembled from the device's loaded shader blobs and a local table of rows.
 * One device is started on first use and shared by later callers. Input layouts and shader lookups
 * are common to the Direct3D 12 states and the Direct3D 11 description, so both paths read the
 * same vertex bytes and programs. The device must have its root signature, shaders and pipeline
 * states before the other functions use it.
 */
#include "ScenePipelines.h"

#include "render/CCommonDevice.h"
#include "render/PipelineTable.h"
#include "tests/gpu/GpuTestSupport.h"
#include "tests/pipelines/D3D11Scene.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
constexpr int32_t N = kNoShader;
constexpr auto TRI = D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE;
constexpr auto PATCH = D3D12_PRIMITIVE_TOPOLOGY_TYPE_PATCH;
constexpr auto NONE = D3D12_CULL_MODE_NONE;
constexpr auto BACK = D3D12_CULL_MODE_BACK;

struct TestRow
{
    // Key in the output map: 100 plus the number of the game pipeline it varies, so it can't
    // replace an entry copied from the device.
    int id;
    PipelineRow row;
};

// The stages of pipelines 12, 10, 14, 11 and 17 with ps5 (entry 5) or ps7 (entry 7), and pipeline 7 itself.
// The shadow ones declare no colour target, since the shadow pass binds none.
const TestRow kTestRows[] = {
    {107, {7, 7, N, N, 7, InputLayout::Mesh, TRI, BACK, true, false, 0, DXGI_FORMAT_UNKNOWN}},
    {112, {12, 5, N, N, N, InputLayout::InstancedMesh, TRI, BACK, true, true, 1, DXGI_FORMAT_UNKNOWN}},
    {110, {10, 5, 10, 10, N, InputLayout::InstancedMesh, PATCH, NONE, true, true, 1, DXGI_FORMAT_UNKNOWN}},
    {114, {10, 5, 10, 14, N, InputLayout::InstancedMesh, PATCH, BACK, true, true, 1, DXGI_FORMAT_UNKNOWN}},
    {111, {11, 7, 10, 11, N, InputLayout::InstancedMesh, PATCH, BACK, true, false, 0, DXGI_FORMAT_UNKNOWN}},
    {117, {11, 7, 10, 17, N, InputLayout::InstancedMesh, PATCH, BACK, true, false, 0, DXGI_FORMAT_UNKNOWN}},
};

// The instanced mesh layout: MeshVertex in slot 0, InstanceRecord in slot 1.
std::vector<D3D12_INPUT_ELEMENT_DESC> InstancedElements()
{
    // Append places an element right after the previous one in its slot, so a list that leaves
    // elements out closes up without new offsets.
    const UINT append = D3D12_APPEND_ALIGNED_ELEMENT;
    const D3D12_INPUT_CLASSIFICATION vertex = D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA;
    const D3D12_INPUT_CLASSIFICATION instance = D3D12_INPUT_CLASSIFICATION_PER_INSTANCE_DATA;
    const DXGI_FORMAT f4 = DXGI_FORMAT_R32G32B32A32_FLOAT;
    std::vector<D3D12_INPUT_ELEMENT_DESC> e = {
        {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, append, vertex, 0},
        {"NORMAL", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, append, vertex, 0},
        {"COLOR", 0, f4, 0, append, vertex, 0}};
    for (UINT k = 0; k < 9; ++k)
        e.push_back({"TEXCOORD", k, DXGI_FORMAT_R32G32_FLOAT, 0, append, vertex, 0});
    // Instance data has explicit offsets in slot 1 and advances once per instance. The two vectors
    // take bytes 0 to 31, the first matrix 32 to 95 and the second 96 to 159; row k = 3 of the
    // second starts at 96 + 48 = 144.
    e.push_back({"INSTANCE_DATA", 0, f4, 1, 0, instance, 1});
    e.push_back({"INSTANCE_DATA", 1, f4, 1, 16, instance, 1});
    for (UINT k = 0; k < 4; ++k)
        e.push_back({"INSTANCE_MATRIX", k, f4, 1, 32 + 16 * k, instance, 1});
    for (UINT k = 0; k < 4; ++k)
        e.push_back({"INSTANCE_NORMAL_MATRIX", k, f4, 1, 96 + 16 * k, instance, 1});
    return e;
}

const std::vector<D3D12_INPUT_ELEMENT_DESC>& Elements(InputLayout layout)
{
    // The full list must be built first, since the others copy from it. Its first 12 entries
    // (position, normal, colour, nine texcoords) are the mesh layout. Being static, the arrays
    // stay valid for descriptions that keep only a pointer to them.
    static const std::vector<D3D12_INPUT_ELEMENT_DESC> instanced = InstancedElements();
    static const std::vector<D3D12_INPUT_ELEMENT_DESC> mesh(instanced.begin(), instanced.begin() + 12);
    static const std::vector<D3D12_INPUT_ELEMENT_DESC> quad = {instanced[0], instanced[1], instanced[3]};
    // Skips the colour at index 2, so TEXCOORD0 lands at byte 24 and the eight pairs end at 24 +
    // 64 = 88, the stride of EightTexcoordVertex.
    static const std::vector<D3D12_INPUT_ELEMENT_DESC> eight = {
        instanced[0], instanced[1], instanced[3], instanced[4], instanced[5],
        instanced[6], instanced[7], instanced[8], instanced[9], instanced[10]};
    switch (layout)
    {
    case InputLayout::Quad:
        return quad;
    case InputLayout::EightTexcoord:
        return eight;
    case InputLayout::InstancedMesh:
        return instanced;
    default:
        return mesh;
    }
}

// A negative entry or an empty blob slot gives null bytecode, which Direct3D takes as a stage left
// out. The result borrows the blob's memory.
D3D12_SHADER_BYTECODE Code(ID3DBlob* const* blobs, int32_t entry)
{
    if (entry < 0 || !blobs[entry])
        return {nullptr, 0};
    return {blobs[entry]->GetBufferPointer(), blobs[entry]->GetBufferSize()};
}
} // namespace

CCommonDevice1* SceneDevice()
{
    // The initialiser runs once, and && stops at the first step that fails. A failure is
    // remembered: later calls return null without trying again or reporting it again.
    static CCommonDevice1* device = []
    {
        CCommonDevice1& d = SharedDevice();
        bool ok = d.m_device && d.CreateRootSignature() && d.LoadShaders() && d.CreatePipelineStates();
        EXPECT_TRUE(ok) << "start-up failed: " << std::wstring(d.m_failure).size() << " characters of reason";
        return ok ? &d : nullptr;
    }();
    return device;
}

bool ScenePipelines(CCommonDevice1& device, std::map<int, ComPtr<ID3D12PipelineState>>& out)
{
    for (int i = 0; i < kPipelineCount; ++i)
        out[i] = device.m_pipelineStates[i];

    bool ok = true;
    for (const TestRow& t : kTestRows)
    {
        D3D12_GRAPHICS_PIPELINE_STATE_DESC desc = {};
        desc.pRootSignature = device.m_rootSignature;
        desc.VS = Code(device.m_vertexShaders, t.row.vs);
        desc.PS = Code(device.m_pixelShaders, t.row.ps);
        desc.HS = Code(device.m_hullShaders, t.row.hs);
        desc.DS = Code(device.m_domainShaders, t.row.ds);
        desc.GS = Code(device.m_geometryShaders, t.row.gs);
        FillCommonPipelineState(desc, t.row);
        // Must follow the shared fill, which would otherwise have the last word on slot 0.
        // Direct3D 12 expects an unknown format in slots beyond the declared target count.
        if (t.row.renderTargets == 0)
            desc.RTVFormats[0] = DXGI_FORMAT_UNKNOWN;
        const std::vector<D3D12_INPUT_ELEMENT_DESC>& elements = Elements(t.row.layout);
        desc.InputLayout = {elements.data(), UINT(elements.size())};
        HRESULT hr = device.m_device->CreateGraphicsPipelineState(&desc, IID_PPV_ARGS(&out[t.id]));
        EXPECT_EQ(hr, S_OK) << "test pipeline " << t.id;
        // Keeps going after a failure, so each test pipeline that can't be made is reported by id.
        ok = ok && SUCCEEDED(hr);
    }
    return ok;
}

bool IsPatchPipeline(int id)
{
    if (id >= 0 && id < kPipelineCount)
        return kPipelineTable[id].topology == PATCH;
    // Test ids are searched for, not indexed: 110 finds a patch row, 107 a triangle row, and an id
    // in neither table gives false.
    for (const TestRow& t : kTestRows)
    {
        if (t.id == id)
            return t.row.topology == PATCH;
    }
    return false;
}

// The id indexes the game's table directly, so test ids from 100 are not accepted. Programs and
// elements are pointers into the device's blobs and the static layouts, so the device must outlive
// the result.
D3D11Pipeline D3D11PipelineOf(CCommonDevice1& device, int id)
{
    const PipelineRow& row = kPipelineTable[id];
    auto program = [](ID3DBlob* const* blobs, int32_t entry)
    {
        D3D12_SHADER_BYTECODE code = Code(blobs, entry);
        return D3D11Program{code.pShaderBytecode, code.BytecodeLength};
    };
    D3D11Pipeline p;
    p.vs = program(device.m_vertexShaders, row.vs);
    p.ps = program(device.m_pixelShaders, row.ps);
    p.hs = program(device.m_hullShaders, row.hs);
    p.ds = program(device.m_domainShaders, row.ds);
    p.gs = program(device.m_geometryShaders, row.gs);
    const std::vector<D3D12_INPUT_ELEMENT_DESC>& elements = Elements(row.layout);
    p.elements = elements.data();
    p.elementCount = UINT(elements.size());
    p.patch = row.topology == PATCH;
    p.cullBack = row.cull == BACK;
    p.depthTest = row.depthTest;
    p.alphaToCoverage = row.alphaToCoverage;
    return p;
}
