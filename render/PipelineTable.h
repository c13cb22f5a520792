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

// The tessellated shadow pipelines (11, 17) write the shadow-map slice from their domain shaders, which
// Direct3D 12 allows only where the device reports it. Elsewhere they take domain shaders that hand the
// slice on and a geometry shader that routes it, as pipeline 7 does. Those programs sit in entries of
// their stage arrays that no row of the table uses.
struct GeometrySliceRoute
{
    int32_t pipeline;
    int32_t ds; // domain entry
    int32_t gs; // geometry entry
};
constexpr GeometrySliceRoute kGeometrySliceRoutes[2] = {{11, 18, 11}, {17, 19, 11}};

// Row `index` of the table as it is built: with the geometry-shader slice route where the domain shaders
// may not write the slice.
PipelineRow PipelineRowFor(int32_t index, bool sliceFromDomainShader);

// The blend, rasterizer, depth-stencil, sample and target state of a pipeline (everything but its shaders,
// root signature and input layout).
void FillCommonPipelineState(D3D12_GRAPHICS_PIPELINE_STATE_DESC& desc, const PipelineRow& row);

// The device's blob array of a stage.
ID3DBlob** ShaderArray(CCommonDevice& device, ShaderStage stage);
