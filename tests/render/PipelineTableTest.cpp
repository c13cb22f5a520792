/*
 * Checks the table of 18 pipeline rows against sets of row numbers written out by hand, so a
 * changed row fails under its own number. The tests turn a row into a D3D12 description through
 * FillCommonPipelineState, or read its shader entry numbers directly. The last test compares
 * PipelineRowFor with the table for both values of its flag. No device is created, since only
 * plain structures are compared.
 */
#include "render/PipelineTable.h"

#include <gtest/gtest.h>

#include <set>

TEST(PipelineTableTest, CullingDepthAndTargetsDifferOnlyWhereListed)
{
    const std::set<int> cullNone = {0, 10};
    const std::set<int> depthOff = {3, 4, 8};
    const std::set<int> patches = {10, 11, 14, 17};
    const std::set<int> twoTargets = {8, 16};
    const std::set<int> shadowOnly = {7, 11, 17};
    for (int i = 0; i < 18; ++i)
    {
        const PipelineRow& row = kPipelineTable[i];
        D3D12_GRAPHICS_PIPELINE_STATE_DESC desc = {};
        FillCommonPipelineState(desc, row);
        EXPECT_EQ(desc.RasterizerState.CullMode,
                  cullNone.count(i) ? D3D12_CULL_MODE_NONE : D3D12_CULL_MODE_BACK)
            << i;
        EXPECT_TRUE(desc.RasterizerState.FrontCounterClockwise) << i;
        EXPECT_EQ(bool(desc.DepthStencilState.DepthEnable), !depthOff.count(i)) << i;
        // The write mask stays ALL even for the rows in depthOff; D3D12 writes no depth while the
        // depth test is disabled.
        EXPECT_EQ(desc.DepthStencilState.DepthWriteMask, D3D12_DEPTH_WRITE_MASK_ALL) << i;
        EXPECT_EQ(desc.DepthStencilState.DepthFunc, D3D12_COMPARISON_FUNC_LESS_EQUAL) << i;
        EXPECT_EQ(desc.PrimitiveTopologyType, patches.count(i) ? D3D12_PRIMITIVE_TOPOLOGY_TYPE_PATCH
                                                               : D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE)
            << i;
        // The two special sets share no row, so the order of the conditions does not matter: 8 and
        // 16 bind two targets, 7, 11 and 17 none, the rest one.
        EXPECT_EQ(desc.NumRenderTargets, twoTargets.count(i) ? 2u : shadowOnly.count(i) ? 0u : 1u) << i;
        EXPECT_EQ(desc.RTVFormats[0], shadowOnly.count(i) ? DXGI_FORMAT_UNKNOWN : DXGI_FORMAT_R8G8B8A8_UNORM)
            << i;
        EXPECT_EQ(desc.RTVFormats[2], DXGI_FORMAT_UNKNOWN) << i;
        EXPECT_EQ(desc.DSVFormat, DXGI_FORMAT_D32_FLOAT) << i;
        EXPECT_EQ(desc.SampleMask, 0xFFFFFFFFu) << i;
        // Negative entry numbers count as an absent stage. Patch rows need both hull and domain
        // entries, while a row with just one of them would still pass as a non-patch row.
        EXPECT_EQ(row.hs >= 0 && row.ds >= 0, bool(patches.count(i))) << i;
    }
    // The main pass binds the offscreen target alone when it draws the instance masters.
    EXPECT_EQ(kPipelineTable[12].secondTarget, DXGI_FORMAT_UNKNOWN);
    EXPECT_EQ(kPipelineTable[16].secondTarget, DXGI_FORMAT_R32_FLOAT);
    EXPECT_EQ(kPipelineTable[8].secondTarget, DXGI_FORMAT_UNKNOWN);
}

TEST(PipelineTableTest, BlendIsSourceAlphaOnEveryTarget)
{
    D3D12_GRAPHICS_PIPELINE_STATE_DESC desc = {};
    FillCommonPipelineState(desc, kPipelineTable[0]);
    EXPECT_TRUE(desc.BlendState.AlphaToCoverageEnable);
    for (const D3D12_RENDER_TARGET_BLEND_DESC& t : desc.BlendState.RenderTarget)
    {
        EXPECT_TRUE(t.BlendEnable);
        EXPECT_EQ(t.SrcBlend, D3D12_BLEND_SRC_ALPHA);
        EXPECT_EQ(t.DestBlend, D3D12_BLEND_INV_SRC_ALPHA);
        EXPECT_EQ(t.SrcBlendAlpha, D3D12_BLEND_SRC_ALPHA);
        // Alpha accumulates instead of being interpolated: with additive blending, source 0.5 over
        // destination 0.25 gives 0.5 * 0.5 + 0.25 = 0.5.
        EXPECT_EQ(t.DestBlendAlpha, D3D12_BLEND_ONE);
        EXPECT_EQ(t.RenderTargetWriteMask, D3D12_COLOR_WRITE_ENABLE_ALL);
    }
    // The description is reused without clearing, so the fill has to write false over the true
    // left by row 0.
    FillCommonPipelineState(desc, kPipelineTable[2]);
    EXPECT_FALSE(desc.BlendState.AlphaToCoverageEnable);
}

TEST(PipelineTableTest, SharedShaderEntries)
{
    // vs1 (vertex entry 0) serves 0, 5 and 15; entry 2 (vs1 read again) serves 2.
    const std::set<int> vs1 = {0, 5, 15};
    for (int i = 0; i < 18; ++i)
    {
        EXPECT_EQ(kPipelineTable[i].vs == 0, bool(vs1.count(i))) << i;
    }
    EXPECT_EQ(kPipelineTable[2].vs, 2);
    EXPECT_EQ(kPipelineTable[7].gs, 7);
    // Entry numbers need not match row numbers: row 11 takes hull entry 10, and row 14 below takes
    // vertex entry 10.
    EXPECT_EQ(kPipelineTable[11].hs, 10);
    EXPECT_EQ(kPipelineTable[17].ds, 17);
    EXPECT_EQ(kPipelineTable[14].vs, 10);
}

TEST(PipelineTableTest, GeometryShaderSliceRouteChangesOnlyTheTessellatedShadowPipelines)
{
    for (int i = 0; i < 18; ++i)
    {
        const PipelineRow& table = kPipelineTable[i];
        const PipelineRow direct = PipelineRowFor(i, true);
        const PipelineRow routed = PipelineRowFor(i, false);
        EXPECT_EQ(direct.ds, table.ds) << i;
        EXPECT_EQ(direct.gs, table.gs) << i;
        const bool tessellatedShadow = i == 11 || i == 17;
        EXPECT_EQ(routed.gs, tessellatedShadow ? 11 : table.gs) << i;
        // Domain entries 18 and 19 lie past the last row number, 17, so entry numbers are not
        // bounded by the row count.
        EXPECT_EQ(routed.ds, i == 11 ? 18 : i == 17 ? 19 : table.ds) << i;
        // Everything else stays as the table has it.
        EXPECT_EQ(routed.vs, table.vs) << i;
        EXPECT_EQ(routed.ps, table.ps) << i;
        EXPECT_EQ(routed.hs, table.hs) << i;
        EXPECT_EQ(routed.renderTargets, table.renderTargets) << i;
        EXPECT_EQ(routed.topology, table.topology) << i;
    }
}
