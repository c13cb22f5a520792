// Small draws through each pipeline the scene uses, with the pixels read back: what the shader programs
// do with the vertex records, instance records and constant blocks, and in which order the matrices apply.
#include "PipelineScene.h"

#include <cstring>

namespace
{
// A square in the plane y = y0 facing the camera (normal -y), wound counter-clockwise on screen, with the
// texture once across it. (The textures are solid, but the uv must change across the square: this
// platform's software Vulkan driver returns zero from an anisotropic sample whose uv does not change over
// the primitive.)
std::vector<MeshVertex> Square(float x0, float z0, float x1, float z1, float y0 = 0.0f)
{
    MeshVertex a = Vertex(x0, y0, z0, 0, -1, 0, 0, 1), b = Vertex(x1, y0, z0, 0, -1, 0, 1, 1);
    MeshVertex c = Vertex(x1, y0, z1, 0, -1, 0, 1, 0), d = Vertex(x0, y0, z1, 0, -1, 0, 0, 0);
    return {a, b, c, a, c, d};
}

InstanceRecord Instance(const Mat& world, const Mat& normal, float slice = 0.0f)
{
    InstanceRecord r = {};
    r.position = {world.m[12], world.m[13], world.m[14], 1};
    r.data = {slice, 0, 0, 0};
    r.world = Rows(world);
    r.normal = Rows(normal);
    return r;
}

// The pixel of the colour target showing the world point (x, 0, z).
const uint8_t* PixelAt(const Pixels& p, float x, float z)
{
    uint32_t column, row;
    ProjectToPixel(x, 0.0f, z, column, row);
    return p.At(column, row);
}

bool Covered(const Pixels& p, float x, float z)
{
    return PixelAt(p, x, z)[3] != 0;
}
float Ratio(const uint8_t* px, int a, int b)
{
    return float(px[a]) / float(px[b] ? px[b] : 1);
}

// Texel of shadow slice k that sees the world point (x, ., z): the slice's box is `width` wide.
float ShadowDepthAt(const Pixels& p, float x, float z, float width)
{
    uint32_t column = uint32_t((x * 2.0f / width * 0.5f + 0.5f) * p.width);
    uint32_t row = uint32_t((0.5f - z * 2.0f / width * 0.5f) * p.height);
    return p.FloatAt(column, row);
}
const float kSliceWidth[3] = {100, 300, 1000};
// Depth of the plane y = 0 in each slice: the light sits 200 units before it, near 100, far 400/1000/2000.
const float kPlaneDepth[3] = {100.0f / 300.0f, 100.0f / 900.0f, 100.0f / 1900.0f};
} // namespace

using QuadCopy = PipelineScene;

TEST_F(QuadCopy, CopiesTheOffscreenTargetExactly)
{
    std::vector<uint32_t> image(kSize * kSize);
    for (uint32_t y = 0; y < kSize; ++y)
        for (uint32_t x = 0; x < kSize; ++x)
            image[y * kSize + x] = (x * 4) | (y * 4) << 8 | ((x * 7 + y * 13) & 0xFF) << 16 | 0xFFu << 24;
    Pixels p = DrawQuadCopy(image);
    ASSERT_EQ(p.width, kSize);
    int differing = 0;
    for (uint32_t y = 0; y < kSize; ++y)
        for (uint32_t x = 0; x < kSize; ++x)
            differing += std::memcmp(p.At(x, y), &image[y * kSize + x], 4) != 0;
    EXPECT_EQ(differing, 0);
}

using LitMesh = PipelineScene;

TEST_F(LitMesh, ShadesByTheDiffuseColourAndTheLight)
{
    m_material.diffuse = {1.0f, 0.5f, 0.25f, 1.0f};
    Pixels lit = DrawMain(0, Square(-2, -2, 2, 2));
    LightFromBehind();
    Pixels away = DrawMain(0, Square(-2, -2, 2, 2));
    ASSERT_EQ(lit.width, kSize);
    ASSERT_EQ(away.width, kSize);

    const uint8_t* centre = PixelAt(lit, 0, 0);
    EXPECT_NEAR(Ratio(centre, 0, 1), 2.0f, 0.08f);
    EXPECT_NEAR(Ratio(centre, 1, 2), 2.0f, 0.1f);
    EXPECT_EQ(centre[3], 255);
    // Facing away from the light only the ambient share remains: darker, but not black.
    const uint8_t* dim = PixelAt(away, 0, 0);
    EXPECT_GT(centre[0], dim[0] * 1.8f);
    EXPECT_GT(dim[0], 40);
    EXPECT_NEAR(Ratio(dim, 0, 1), 2.0f, 0.1f);
    // Outside the square the target keeps its clear colour.
    EXPECT_FALSE(Covered(lit, 3.0f, 0.0f));
    EXPECT_FALSE(Covered(lit, 0.0f, 3.0f));
}

TEST_F(LitMesh, SpecularHighlightInTheSpecularColour)
{
    // Eye and light both straight in front of the square: the highlight sits at its centre.
    m_material.diffuse = {0.2f, 0.2f, 0.2f, 1.0f};
    Pixels matte = DrawMain(0, Square(-2, -2, 2, 2));
    m_material.specular = {1.0f, 0.0f, 0.0f, 1.0f};
    Pixels shiny = DrawMain(0, Square(-2, -2, 2, 2));
    ASSERT_EQ(shiny.width, kSize);
    EXPECT_GT(PixelAt(shiny, 0, 0)[0], PixelAt(matte, 0, 0)[0] + 60);
    EXPECT_NEAR(PixelAt(shiny, 0, 0)[1], PixelAt(matte, 0, 0)[1], 2);
    // Away from the centre the highlight falls off.
    EXPECT_LT(PixelAt(shiny, 1.9f, 1.9f)[0], PixelAt(shiny, 0, 0)[0]);
}

TEST_F(LitMesh, TextureAndVertexPlacementByTheWorldMatrix)
{
    SetMaterialTexture(Rgba(0.2f, 0.8f, 0.4f, 1.0f));
    m_mesh.worldMatrix = Transposed(Translation(2.0f, 0.0f, 1.0f));
    Pixels p = DrawMain(0, Square(-0.5f, -0.5f, 0.5f, 0.5f));
    ASSERT_EQ(p.width, kSize);
    EXPECT_TRUE(Covered(p, 2.0f, 1.0f));
    EXPECT_FALSE(Covered(p, 0.0f, 0.0f));
    EXPECT_NEAR(Ratio(PixelAt(p, 2.0f, 1.0f), 1, 0), 4.0f, 0.25f);
}

TEST_F(LitMesh, ShadowFromTheShadowPassDarkensWhatLiesBehindTheOccluder)
{
    // The occluder covers x < 0, five units nearer the light than the lit square; only the shadow
    // pass draws it.
    RecordShadow(7, Square(-40, -40, 0, 40, -5.0f), 3, {});
    Pixels p = DrawMain(0, Square(-3, -2, 3, 2));
    ASSERT_EQ(p.width, kSize);
    const uint8_t* shadowed = PixelAt(p, -2.5f, 0);
    const uint8_t* lit = PixelAt(p, 2.5f, 0);
    EXPECT_GT(lit[0], shadowed[0] * 1.8f);
    EXPECT_GT(shadowed[0], 40);

    // Without the occluder both sides are lit alike.
    ClearShadow();
    Pixels open = DrawMain(0, Square(-3, -2, 3, 2));
    EXPECT_NEAR(PixelAt(open, -2.5f, 0)[0], lit[0], 2);
}

TEST_F(LitMesh, ShadowIsReadFromTheFirstSliceWhoseBoxHoldsThePoint)
{
    // The light looks at the lit square from further and further to the side, so that the square lies in
    // the box of slice 0 (within 48.5 units of the light's axis), of slice 1 (145.5), of slice 2 (485) or
    // of none. The occluder, five units nearer the light over the whole square, is drawn by the shadow
    // pass into the first `slices` slices only: the square is shadowed when the slice it is read from
    // holds the occluder.
    const struct
    {
        float offset;
        uint32_t slices;
        bool shadowed;
    } cases[] = {{0, 1, true},   {100, 1, false}, {100, 2, true}, {300, 2, false},
                 {300, 3, true}, {600, 3, false}, {40, 1, true},  {140, 2, true}};
    ClearShadow();
    const uint8_t open = PixelAt(DrawMain(0, Square(-3, -2, 3, 2)), 0, 0)[0];
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << "light " << c.offset << " to the side, occluder in " << c.slices << " slice(s)");
        Mat lightView = {1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, c.offset, 0, 200, 1};
        m_scene.lightView = Transposed(lightView);
        RecordShadow(7, Square(-40, -40, 40, 40, -5.0f), c.slices, {});
        Pixels p = DrawMain(0, Square(-3, -2, 3, 2));
        ASSERT_EQ(p.width, kSize);
        const uint8_t centre = PixelAt(p, 0, 0)[0];
        if (c.shadowed)
        {
            EXPECT_GT(open, centre * 1.8f);
        }
        else
        {
            EXPECT_NEAR(centre, open, 2);
        }
    }
}

using SkinnedMesh = PipelineScene;

TEST_F(SkinnedMesh, BoneMatricesMoveTheVerticesAfterTheGroupMatrixAndBeforeTheWorldMatrix)
{
    struct Influence
    {
        float bone, weight;
    };
    struct Case
    {
        const char* what;
        Influence first, second;
        float left, right; // expected x extent of the drawn square
    } cases[] = {
        // Group scale 2 first (x in [-1, 1]), then bone 3 moves it 1.5 to the right.
        {"bone 3, weight 1", {3, 1}, {0, 0}, 0.5f, 2.5f},
        {"half bone 3, half bone 0 (identity)", {3, 0.5f}, {0, 0.5f}, -0.25f, 1.75f},
        {"no skin weights", {0, 0}, {0, 0}, -1.0f, 1.0f},
        {"a bone index past the 128 matrices is ignored", {200, 1}, {0, 0}, -1.0f, 1.0f},
    };
    for (const Case& c : cases)
    {
        DefaultScene();
        m_mesh.groupMatrix = Transposed(Scale(2, 2, 2));
        m_mesh.worldMatrix = Transposed(Translation(0, 0, 1.0f));
        m_mesh.boneMatrices[0] = Transposed(Identity());
        m_mesh.boneMatrices[3] = Transposed(Translation(1.5f, 0, 0));
        std::vector<MeshVertex> square = Square(-0.5f, -0.5f, 0.5f, 0.5f);
        for (MeshVertex& v : square)
        {
            v.skin[0] = {c.first.bone, c.first.weight};
            v.skin[5] = {c.second.bone, c.second.weight};
        }
        Pixels p = DrawMain(5, square);
        ASSERT_EQ(p.width, kSize) << c.what;
        // The world matrix lifts it to z in [0, 2].
        EXPECT_TRUE(Covered(p, c.left + 0.2f, 1.0f)) << c.what;
        EXPECT_TRUE(Covered(p, c.right - 0.2f, 1.0f)) << c.what;
        EXPECT_FALSE(Covered(p, c.left - 0.2f, 1.0f)) << c.what;
        EXPECT_FALSE(Covered(p, c.right + 0.2f, 1.0f)) << c.what;
        EXPECT_TRUE(Covered(p, (c.left + c.right) / 2, 1.8f)) << c.what;
        EXPECT_FALSE(Covered(p, (c.left + c.right) / 2, -0.2f)) << c.what;
    }
}

TEST_F(SkinnedMesh, BackFacesAreCulledAndFrontFacesKept)
{
    std::vector<MeshVertex> front = Square(-2, -2, 2, 2), back = front;
    std::swap(back[1], back[2]);
    std::swap(back[4], back[5]);
    EXPECT_TRUE(Covered(DrawMain(5, front), 0, 0));
    EXPECT_FALSE(Covered(DrawMain(5, back), 0, 0));
}

using ShadowPass = PipelineScene;

TEST_F(ShadowPass, ThreeInstancesWriteTheDepthIntoTheThreeSlices)
{
    for (uint32_t slice = 0; slice < 3; ++slice)
    {
        Pixels p = DrawShadow(7, Square(-20, -20, 20, 20), 3, {}, slice);
        ASSERT_EQ(p.width, kShadowSize);
        EXPECT_NEAR(ShadowDepthAt(p, 0, 0, kSliceWidth[slice]), kPlaneDepth[slice], 1e-4f)
            << "slice " << slice;
        EXPECT_NEAR(ShadowDepthAt(p, 15, 15, kSliceWidth[slice]), kPlaneDepth[slice], 1e-4f)
            << "slice " << slice;
        // Outside the square the map keeps its clear depth.
        EXPECT_EQ(ShadowDepthAt(p, 25, 0, kSliceWidth[slice]), 1.0f) << "slice " << slice;
    }
}

TEST_F(ShadowPass, OneInstanceWritesSliceZeroOnly)
{
    Pixels slice1 = DrawShadow(7, Square(-20, -20, 20, 20), 1, {}, 1);
    Pixels slice0 = DrawShadow(7, Square(-20, -20, 20, 20), 1, {}, 0);
    ASSERT_EQ(slice1.width, kShadowSize);
    EXPECT_EQ(ShadowDepthAt(slice1, 0, 0, kSliceWidth[1]), 1.0f);
    EXPECT_NEAR(ShadowDepthAt(slice0, 0, 0, kSliceWidth[0]), kPlaneDepth[0], 1e-4f);
}

using InstancedMesh = PipelineScene;

// One instance at x = -2 and one at (2, 0, 1) whose normal matrix turns the surface away from the light.
std::vector<InstanceRecord> TwoInstances()
{
    Mat turned = Identity();
    turned.m[0] = -1;
    turned.m[5] = -1;
    return {Instance(Translation(-2, 0, 0), Identity()), Instance(Translation(2, 0, 1), turned)};
}

TEST_F(InstancedMesh, EachInstanceIsPlacedByItsRecordNotByTheMeshWorldMatrix)
{
    m_mesh.worldMatrix = Transposed(Translation(100, 0, 0));
    Pixels p = DrawMain(12, Square(-0.5f, -0.5f, 0.5f, 0.5f), TwoInstances(), 2);
    ASSERT_EQ(p.width, kSize);
    EXPECT_TRUE(Covered(p, -2, 0));
    EXPECT_TRUE(Covered(p, 2, 1));
    EXPECT_FALSE(Covered(p, 0, 0));
    EXPECT_FALSE(Covered(p, 2, 0));
    EXPECT_FALSE(Covered(p, -2, 1));
}

TEST_F(InstancedMesh, LitThroughTheScenePipelineByTheInstanceNormalMatrix)
{
    Pixels p = DrawMain(12, Square(-0.5f, -0.5f, 0.5f, 0.5f), TwoInstances(), 2);
    // The same square as a plain mesh, facing the light and then facing away from it.
    Pixels facing = DrawMain(0, Square(-2.5f, -0.5f, -1.5f, 0.5f));
    LightFromBehind();
    Pixels away = DrawMain(0, Square(-2.5f, -0.5f, -1.5f, 0.5f));
    ASSERT_EQ(p.width, kSize);
    EXPECT_TRUE(Covered(p, -2, 0));
    EXPECT_TRUE(Covered(p, 2, 1));
    EXPECT_GT(PixelAt(p, -2, 0)[0], PixelAt(p, 2, 1)[0] * 1.8f);
    // The record's normal matrix keeps the first normal along -y and turns the second to +y.
    EXPECT_NEAR(PixelAt(p, -2, 0)[0], PixelAt(facing, -2, 0)[0], 3);
    EXPECT_NEAR(PixelAt(p, 2, 1)[0], PixelAt(away, -2, 0)[0], 3);
}

using Foliage = PipelineScene;

TEST_F(Foliage, TessellatedPatchIsDrawnWhereItsInstanceStandsAndLitLikeAPlainMesh)
{
    // Without wind the patch keeps its outline (the noise only pushes it along its normal).
    Pixels p = DrawMain(10, Square(-1, 0, 1, 2), {Instance(Translation(-1.5f, 0, 0), Identity())}, 1);
    Pixels plain = DrawMain(0, Square(-2.5f, 0, -0.5f, 2));
    ASSERT_EQ(p.width, kSize);
    EXPECT_TRUE(Covered(p, -1.5f, 1.0f));
    EXPECT_TRUE(Covered(p, -2.3f, 0.2f));
    EXPECT_FALSE(Covered(p, -2.8f, 1.0f));
    EXPECT_FALSE(Covered(p, 0.8f, 1.0f));
    EXPECT_FALSE(Covered(p, -1.5f, 2.3f));
    // The interpolated normal still faces the camera and the light: the patch is lit as the plain mesh.
    EXPECT_NEAR(PixelAt(p, -1.5f, 1.0f)[0], PixelAt(plain, -1.5f, 1.0f)[0], 3);
}

TEST_F(Foliage, InstancesFarOutsideTheViewAreNotTessellated)
{
    // The camera sees about 4 units to either side at the plane y = 0. An instance 300 units to the side
    // is dropped before tessellation; one in view, or within 50 units of the view with its patch reaching
    // into it (to the side, or behind the camera), is drawn.
    const std::vector<MeshVertex> patch = Square(-1, 0, 1, 2);
    for (int pipeline : {10, 14})
    {
        SCOPED_TRACE(pipeline);
        const auto inView = DrawMainStatistics(pipeline, patch, {Instance(Identity(), Identity())});
        const auto farAway =
            DrawMainStatistics(pipeline, patch, {Instance(Translation(300, 0, 0), Identity())});
        EXPECT_GT(inView.DSInvocations, 0u);
        EXPECT_GT(inView.CInvocations, 0u);
        EXPECT_EQ(farAway.DSInvocations, 0u);
        EXPECT_EQ(farAway.CInvocations, 0u);

        // Patches whose instances stand outside the view but reach back into it.
        const struct
        {
            const char* where;
            Mat place;
            std::vector<MeshVertex> patch;
        } reaching[] = {
            {"40 units to the side", Translation(40, 0, 0), Square(-41, 0, -39, 2)},
            {"30 units behind the camera", Translation(0, -40, 0), Square(-1, 0, 1, 2, 40)},
        };
        for (const auto& n : reaching)
        {
            SCOPED_TRACE(n.where);
            Pixels p = DrawMain(pipeline, n.patch, {Instance(n.place, Identity())}, 1);
            ASSERT_EQ(p.width, kSize);
            EXPECT_TRUE(Covered(p, 0, 1));
        }
    }
}

TEST_F(Foliage, PatchesAreSubdividedByTheirDistanceFromTheEye)
{
    // A small patch straight ahead of the eye (at y = -10), placed by its instance record at a distance:
    // each edge is cut by 80 / distance, at least 1 and at most 9 times, so nearer patches make more
    // tessellated points, up to where the factor stops at 9, and far ones make the fewest.
    const std::vector<MeshVertex> patch = {Vertex(-0.1f, 0, -0.1f, 0, -1, 0, 0, 1),
                                           Vertex(0.1f, 0, -0.1f, 0, -1, 0, 1, 1),
                                           Vertex(0, 0, 0.1f, 0, -1, 0, 0.5f, 0)};
    for (int pipeline : {10, 14})
    {
        SCOPED_TRACE(testing::Message() << "pipeline " << pipeline);
        // Distances from the eye with the factor their edges get.
        const struct
        {
            float distance;
            int factor;
        } steps[] = {{200, 1}, {100, 1}, {80.0f / 3, 3}, {16, 5}, {80.0f / 7, 7}, {80.0f / 9, 9}, {5, 9}};
        uint64_t last = 0;
        int lastFactor = 0;
        for (const auto& step : steps)
        {
            const uint64_t points =
                DrawMainStatistics(pipeline, patch,
                                   {Instance(Translation(0, step.distance - 10, 0), Identity())})
                    .DSInvocations;
            EXPECT_GT(points, 0u) << step.distance;
            if (step.factor == lastFactor)
            {
                EXPECT_EQ(points, last) << "same factor at " << step.distance;
            }
            else if (lastFactor != 0)
            {
                EXPECT_GT(points, last) << "more cuts at " << step.distance;
            }
            last = points;
            lastFactor = step.factor;
        }
    }
}

TEST_F(Foliage, TreePipelineLightsTheBackOfALeafCardLikeItsFront)
{
    // A card seen from behind: wound clockwise on screen, its normal pointing away from camera and light.
    std::vector<MeshVertex> back = Square(-1, 0, 1, 2);
    for (MeshVertex& v : back)
        v.normal = {0, 1, 0};
    std::swap(back[1], back[2]);
    std::swap(back[4], back[5]);
    std::vector<InstanceRecord> records = {Instance(Identity(), Identity())};
    Pixels tree = DrawMain(10, back, records, 1);
    Pixels front = DrawMain(10, Square(-1, 0, 1, 2), records, 1);
    // The plain pipeline (which culls nothing either) lights the back with the normal as it is.
    Pixels plain = DrawMain(0, back);
    ASSERT_EQ(tree.width, kSize);
    EXPECT_NEAR(PixelAt(tree, 0, 1)[0], PixelAt(front, 0, 1)[0], 3);
    EXPECT_GT(PixelAt(tree, 0, 1)[0], PixelAt(plain, 0, 1)[0] * 1.8f);
}

TEST_F(Foliage, GrassSwaysWithTheWindByItsHeight)
{
    std::vector<InstanceRecord> records = {Instance(Identity(), Identity())};
    Pixels calm = DrawMain(14, Square(-1, 0, 1, 4), records, 1);
    // A quarter of a wind cycle: the sway along x is at its largest.
    m_scene.scroll = {0.0125f, 0, 0, 0};
    Pixels windy = DrawMain(14, Square(-1, 0, 1, 4), records, 1);
    ASSERT_EQ(calm.width, kSize);
    ASSERT_EQ(windy.width, kSize);
    // The root stays, the top moves right.
    EXPECT_TRUE(Covered(calm, 0.9f, 0.1f));
    EXPECT_TRUE(Covered(windy, 0.9f, 0.1f));
    EXPECT_FALSE(Covered(windy, 1.1f, 0.1f));
    EXPECT_FALSE(Covered(calm, 1.15f, 3.0f));
    EXPECT_TRUE(Covered(windy, 1.15f, 3.0f));
    EXPECT_TRUE(Covered(calm, -0.8f, 3.0f));
    EXPECT_FALSE(Covered(windy, -0.8f, 3.0f));
}

// The two ways pipelines 11 and 17 route the shadow slice: written by the domain shader (where the device
// allows it) and handed to a geometry shader (elsewhere). This platform's driver runs both, so both are
// drawn whichever the device reports.
const struct
{
    bool fromDomainShader;
    const char* name;
} kSliceRoutes[] = {{true, "domain shader"}, {false, "geometry shader"}};

TEST_F(Foliage, ShadowPatchGoesToTheSliceOfItsRecord)
{
    // Records for slice 1 only.
    for (const auto& route : kSliceRoutes)
    {
        UseSliceRoute(route.fromDomainShader);
        for (int pipeline : {11, 17})
        {
            std::vector<InstanceRecord> records = {Instance(Identity(), Identity(), 1.0f)};
            for (uint32_t slice = 0; slice < 3; ++slice)
            {
                Pixels p = DrawShadow(pipeline, Square(-20, -20, 20, 20), 1, records, slice);
                ASSERT_EQ(p.width, kShadowSize);
                float expected = slice == 1 ? kPlaneDepth[1] : 1.0f;
                EXPECT_NEAR(ShadowDepthAt(p, 0, 0, kSliceWidth[slice]), expected, 1e-3f)
                    << route.name << ", pipeline " << pipeline << " slice " << slice;
            }
        }
    }
}

TEST_F(Foliage, ShadowRecordsFillEverySliceAndSkipSlicesTheInstanceLiesOutside)
{
    // Three records per instance, as the scene writes them; the second instance stands 300 units to the
    // right, outside the light boxes of slices 0 and 1.
    Mat distant = Translation(300, 0, 0);
    std::vector<InstanceRecord> records;
    for (float slice : {0.0f, 1.0f, 2.0f})
        records.push_back(Instance(Identity(), Identity(), slice));
    for (float slice : {0.0f, 1.0f, 2.0f})
        records.push_back(Instance(distant, Identity(), slice));
    for (const auto& route : kSliceRoutes)
    {
        UseSliceRoute(route.fromDomainShader);
        for (uint32_t slice = 0; slice < 3; ++slice)
        {
            Pixels p = DrawShadow(11, Square(-10, -10, 10, 10), 6, records, slice);
            ASSERT_EQ(p.width, kShadowSize);
            EXPECT_NEAR(ShadowDepthAt(p, 0, 0, kSliceWidth[slice]), kPlaneDepth[slice], 1e-3f)
                << route.name << ", slice " << slice;
        }
        Pixels slice2 = DrawShadow(11, Square(-10, -10, 10, 10), 6, records, 2);
        EXPECT_NEAR(ShadowDepthAt(slice2, 300, 0, kSliceWidth[2]), kPlaneDepth[2], 1e-3f) << route.name;
    }
}

TEST_F(Foliage, ShadowPipelinesCutOutWhereTheTextureIsTransparent)
{
    std::vector<InstanceRecord> records = {Instance(Identity(), Identity(), 0.0f)};
    for (const auto& route : kSliceRoutes)
    {
        UseSliceRoute(route.fromDomainShader);
        for (int pipeline : {11, 17})
        {
            SetMaterialTexture(Rgba(1, 1, 1, 1));
            Pixels solid = DrawShadow(pipeline, Square(-20, -20, 20, 20), 1, records, 0);
            SetMaterialTexture(Rgba(1, 1, 1, 0.2f));
            Pixels cut = DrawShadow(pipeline, Square(-20, -20, 20, 20), 1, records, 0);
            ASSERT_EQ(solid.width, kShadowSize);
            EXPECT_NEAR(ShadowDepthAt(solid, 0, 0, kSliceWidth[0]), kPlaneDepth[0], 1e-3f)
                << route.name << ", pipeline " << pipeline;
            EXPECT_EQ(ShadowDepthAt(cut, 0, 0, kSliceWidth[0]), 1.0f)
                << route.name << ", pipeline " << pipeline;
        }
    }
}

using EveryPipeline = PipelineScene;

TEST_F(EveryPipeline, DrawsWithItsLayoutAndTargets)
{
    // Also the pipelines the scene never draws with: their programs must match their input layouts.
    std::vector<MeshVertex> square = Square(-2, -2, 2, 2);
    for (MeshVertex& v : square)
        v.color = {1, 1, 1, 1};
    // Pipeline 4 takes positions as clip coordinates.
    std::vector<MeshVertex> flat = {
        Vertex(-0.5f, -0.5f, 0, 0, 0, -1, 0, 1), Vertex(0.5f, -0.5f, 0, 0, 0, -1, 1, 1),
        Vertex(0.5f, 0.5f, 0, 0, 0, -1, 1, 0),   Vertex(-0.5f, -0.5f, 0, 0, 0, -1, 0, 1),
        Vertex(0.5f, 0.5f, 0, 0, 0, -1, 1, 0),   Vertex(-0.5f, 0.5f, 0, 0, 0, -1, 0, 0)};
    std::vector<EightTexcoordVertex> eight;
    for (const MeshVertex& v : square)
        eight.push_back({v.position, v.normal, {v.uv, v.uv, v.uv, v.uv, v.uv, v.uv, v.uv, v.uv}});
    const std::vector<InstanceRecord> one = {Instance(Identity(), Identity())};
    const std::vector<uint32_t> image(kSize * kSize, Rgba(0.5f, 0.5f, 0.5f, 1));
    for (int pipeline = 0; pipeline < 18; ++pipeline)
    {
        SCOPED_TRACE("pipeline " + std::to_string(pipeline));
        if (pipeline == 7 || pipeline == 11 || pipeline == 17)
        {
            Pixels depth =
                DrawShadow(pipeline, square, 1, pipeline == 7 ? std::vector<InstanceRecord>() : one, 0);
            ASSERT_EQ(depth.width, kShadowSize);
            EXPECT_NEAR(ShadowDepthAt(depth, 0, 0, kSliceWidth[0]), kPlaneDepth[0], 1e-3f);
            continue;
        }
        Pixels p;
        if (pipeline == 1 || pipeline == 8)
            p = DrawQuadCopy(image, pipeline);
        else if (pipeline == 4)
            p = DrawMain(pipeline, flat);
        else if (pipeline == 6 || pipeline == 9)
            p = DrawMain(pipeline, eight);
        else if (pipeline >= 10)
            p = DrawMain(pipeline, square, one, 1);
        else
            p = DrawMain(pipeline, square);
        ASSERT_EQ(p.width, kSize);
        EXPECT_NE(p.Channel(kSize / 2, kSize / 2, 3), 0u);
        EXPECT_EQ(p.Channel(1, 1, 3),
                  pipeline == 1 || pipeline == 8 ? p.Channel(kSize / 2, kSize / 2, 3) : 0u);
    }
}
