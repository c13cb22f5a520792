// The 18 pipelines of the scene: which shader entries each takes, its input layout and the state in which
// pipelines differ. The state they share is filled by FillCommonPipelineState.
#pragma once

#include "render/D3D12Headers.h"

#include <cstdint>

class CCommonDevice;

enum class ShaderStage
{
    Vertex,
    Pixel,
    Hull,
    Domain,
    Geometry,
};

enum class InputLayout
{
    Mesh,          // MeshVertex
    Quad,          // QuadVertex
    EightTexcoord, // position, normal, eight float2 (no buffer of the program has this form)
    InstancedMesh, // MeshVertex in slot 0, InstanceRecord in slot 1
};

constexpr int32_t kNoShader = -1;

struct PipelineRow
{
    int32_t vs, ps, hs, ds, gs; // entries of the stage arrays, kNoShader for none
    InputLayout layout;
    D3D12_PRIMITIVE_TOPOLOGY_TYPE topology;
    D3D12_CULL_MODE cull;
    bool depthTest;
    bool alphaToCoverage;
    uint32_t renderTargets;
    DXGI_FORMAT secondTarget; // format of the second target when there are two
};

extern const PipelineRow kPipelineTable[18];

// The blend, rasterizer, depth-stencil, sample and target state of a pipeline (everything but its shaders,
// root signature and input layout).
void FillCommonPipelineState(D3D12_GRAPHICS_PIPELINE_STATE_DESC& desc, const PipelineRow& row);

// The device's blob array of a stage.
ID3DBlob** ShaderArray(CCommonDevice& device, ShaderStage stage);
