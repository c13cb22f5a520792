/*
 * Keeps the choices in which the scene's pipelines differ as constant rows and turns a row into
 * Direct3D 12 state. PipelineRowFor hands out a copy of a row, rerouted through a geometry shader
 * where the device needs it, and FillCommonPipelineState writes that row together with the fixed
 * settings into a pipeline description. Shader numbers in a row are indices into the stage arrays,
 * so they stay plain data until the pipeline is built.
 */
#include "render/PipelineTable.h"

namespace
{
// These short aliases only keep the table's columns aligned. N is -1, so a stage entry has to be
// compared with kNoShader before it is used as an index.
constexpr int32_t N = kNoShader;
constexpr auto TRI = D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE;
constexpr auto PATCH = D3D12_PRIMITIVE_TOPOLOGY_TYPE_PATCH;
constexpr auto NONE = D3D12_CULL_MODE_NONE;
constexpr auto BACK = D3D12_CULL_MODE_BACK;
constexpr auto NO_FORMAT = DXGI_FORMAT_UNKNOWN;
} // namespace

// The shadow pipelines (7, 11, 17) draw into the shadow map alone, with no colour target bound, so they
// declare none: a pipeline that declares a target the pass does not bind has its draws dropped by some
// drivers, and the shadow map would stay empty. For the same reason pipeline 12, which draws the instance
// masters in the main pass where only the offscreen target is bound, declares that one target; 16, which
// nothing draws, keeps its second R32_FLOAT target.
const PipelineRow kPipelineTable[18] = {
    // vs  ps  hs  ds  gs  layout                      topology cull depth a2c targets second
    {0, 0, N, N, N, InputLayout::Mesh, TRI, NONE, true, true, 1, NO_FORMAT},
    {1, 1, N, N, N, InputLayout::Quad, TRI, BACK, true, true, 1, NO_FORMAT},
    {2, 2, N, N, N, InputLayout::Mesh, TRI, BACK, true, false, 1, NO_FORMAT},
    {3, 3, N, N, N, InputLayout::Mesh, TRI, BACK, false, false, 1, NO_FORMAT},
    {4, 4, N, N, N, InputLayout::Mesh, TRI, BACK, false, false, 1, NO_FORMAT},
    {0, 5, N, N, N, InputLayout::Mesh, TRI, BACK, true, true, 1, NO_FORMAT},
    {6, 6, N, N, N, InputLayout::EightTexcoord, TRI, BACK, true, true, 1, NO_FORMAT},
    {7, 7, N, N, 7, InputLayout::Mesh, TRI, BACK, true, false, 0, NO_FORMAT},
    {8, 8, N, N, N, InputLayout::Quad, TRI, BACK, false, false, 2, DXGI_FORMAT_UNKNOWN},
    {9, 9, N, N, N, InputLayout::EightTexcoord, TRI, BACK, true, false, 1, NO_FORMAT},
    {10, 10, 10, 10, N, InputLayout::InstancedMesh, PATCH, NONE, true, true, 1, NO_FORMAT},
    {11, 11, 10, 11, N, InputLayout::InstancedMesh, PATCH, BACK, true, false, 0, NO_FORMAT},
    {12, 0, N, N, N, InputLayout::InstancedMesh, TRI, BACK, true, true, 1, NO_FORMAT},
    {13, 0, N, N, N, InputLayout::InstancedMesh, TRI, BACK, true, false, 1, NO_FORMAT},
    {10, 14, 10, 14, N, InputLayout::InstancedMesh, PATCH, BACK, true, true, 1, NO_FORMAT},
    {0, 15, N, N, N, InputLayout::Mesh, TRI, BACK, true, false, 1, NO_FORMAT},
    {12, 6, N, N, N, InputLayout::InstancedMesh, TRI, BACK, true, true, 2, DXGI_FORMAT_R32_FLOAT},
    {11, 11, 10, 17, N, InputLayout::InstancedMesh, PATCH, BACK, true, false, 0, NO_FORMAT},
};

PipelineRow PipelineRowFor(int32_t index, bool sliceFromDomainShader)
{
    // The index is not checked and must be 0 to 17. Working on a copy leaves the shared table as
    // it is, so the same row can be asked for with either route.
    PipelineRow row = kPipelineTable[index];
    if (!sliceFromDomainShader)
    {
        // For example, row 11 changes from domain entry 11 without a geometry shader to domain
        // entry 18 with geometry entry 11, and row 17 goes from domain entry 17 to 19 with the
        // same geometry entry. Other rows match no route and come back unchanged.
        for (const GeometrySliceRoute& route : kGeometrySliceRoutes)
        {
            if (route.pipeline == index)
            {
                row.ds = route.ds;
                row.gs = route.gs;
            }
        }
    }
    return row;
}

// Fields not assigned here keep what the caller left in them, such as the target formats past the
// target count, which Direct3D 12 expects to be unknown. The description should therefore start
// out zeroed.
void FillCommonPipelineState(D3D12_GRAPHICS_PIPELINE_STATE_DESC& desc, const PipelineRow& row)
{
    desc.BlendState.AlphaToCoverageEnable = row.alphaToCoverage ? TRUE : FALSE;
    // With independent blending off, Direct3D reads only the first target's blend entry; the loop
    // still gives all of them the same values.
    desc.BlendState.IndependentBlendEnable = FALSE;
    for (D3D12_RENDER_TARGET_BLEND_DESC& target : desc.BlendState.RenderTarget)
    {
        target.BlendEnable = TRUE;
        target.LogicOpEnable = FALSE;
        // Colour is source x alpha + target x (1 - alpha): source 1.0 at alpha 0.5 over 0.2 gives
        // 0.6. Alpha is added up instead: 0.5 x 0.5 over a target alpha of 0.5 gives 0.75.
        target.SrcBlend = D3D12_BLEND_SRC_ALPHA;
        target.DestBlend = D3D12_BLEND_INV_SRC_ALPHA;
        target.BlendOp = D3D12_BLEND_OP_ADD;
        target.SrcBlendAlpha = D3D12_BLEND_SRC_ALPHA;
        target.DestBlendAlpha = D3D12_BLEND_ONE;
        target.BlendOpAlpha = D3D12_BLEND_OP_ADD;
        target.LogicOp = D3D12_LOGIC_OP_NOOP;
        target.RenderTargetWriteMask = D3D12_COLOR_WRITE_ENABLE_ALL;
    }
    desc.SampleMask = 0xFFFFFFFFu;

    desc.RasterizerState.FillMode = D3D12_FILL_MODE_SOLID;
    desc.RasterizerState.CullMode = row.cull;
    // Counter-clockwise triangles face the viewer, so rows with BACK culling drop the clockwise
    // ones. Changing this flips the visible side of every culled pipeline.
    desc.RasterizerState.FrontCounterClockwise = TRUE;
    desc.RasterizerState.DepthBias = 0;
    desc.RasterizerState.DepthBiasClamp = 0.0f;
    desc.RasterizerState.SlopeScaledDepthBias = 0.0f;
    desc.RasterizerState.DepthClipEnable = TRUE;
    desc.RasterizerState.MultisampleEnable = FALSE;
    desc.RasterizerState.AntialiasedLineEnable = FALSE;
    desc.RasterizerState.ForcedSampleCount = 0;
    desc.RasterizerState.ConservativeRaster = D3D12_CONSERVATIVE_RASTERIZATION_MODE_OFF;

    desc.DepthStencilState.DepthEnable = row.depthTest ? TRUE : FALSE;
    // The write mask counts only while the depth test is enabled, so rows 3, 4 and 8 neither test
    // nor write depth.
    desc.DepthStencilState.DepthWriteMask = D3D12_DEPTH_WRITE_MASK_ALL;
    // Equal depth passes, so geometry drawn again at the same depth replaces what is there.
    desc.DepthStencilState.DepthFunc = D3D12_COMPARISON_FUNC_LESS_EQUAL;
    desc.DepthStencilState.StencilEnable = FALSE;
    desc.DSVFormat = DXGI_FORMAT_D32_FLOAT;

    desc.IBStripCutValue = D3D12_INDEX_BUFFER_STRIP_CUT_VALUE_DISABLED;
    desc.PrimitiveTopologyType = row.topology;
    desc.NumRenderTargets = row.renderTargets;
    // The shadow rows declare zero targets and so leave both formats untouched.
    if (row.renderTargets > 0)
    {
        desc.RTVFormats[0] = DXGI_FORMAT_R8G8B8A8_UNORM;
    }
    if (row.renderTargets > 1)
    {
        desc.RTVFormats[1] = row.secondTarget;
    }
    // With one sample per pixel, alpha-to-coverage can only keep or drop a whole pixel.
    desc.SampleDesc.Count = 1;
    desc.SampleDesc.Quality = 0;
    desc.NodeMask = 0;
    desc.Flags = D3D12_PIPELINE_STATE_FLAG_NONE;
}
