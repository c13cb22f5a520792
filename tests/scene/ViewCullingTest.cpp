// View culling, the instance refill counter and the choice of pipeline for instance masters.

#include "field/CMainField.h"
#include "field/CModel.h"
#include "render/CCamera.h"
#include "render/CMesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
constexpr float kDegrees = 3.14159265f / 180.0f;

struct CullingCase
{
    const char* name;
    Float3 boxCentre; // model space; the box is a cube
    float diagonal;
    Float3 translation; // of the world matrix
    float scale;        // of the world matrix
    Float3 eye;
    Float3 target;
    bool visible;
};

// A cube of the given diagonal around centre, with its centre point (w = 1), as the mesh build leaves them.
void MakeCube(Float3 centre, float diagonal, BoundingBox& box, float* boxCentre)
{
    const float half = diagonal / std::sqrt(3.0f) / 2.0f;
    box.Reset();
    const float low[3] = {centre.x - half, centre.y - half, centre.z - half};
    const float high[3] = {centre.x + half, centre.y + half, centre.z + half};
    box.Add(low);
    box.Add(high);
    boxCentre[0] = centre.x;
    boxCentre[1] = centre.y;
    boxCentre[2] = centre.z;
    boxCentre[3] = 1.0f;
}

Float3 AtAngle(float degrees, float distance)
{
    return {distance * std::cos(degrees * kDegrees), distance * std::sin(degrees * kDegrees), 0.0f};
}

const Float3 kOrigin = {0, 0, 0};
const Float3 kAlongX = {1, 0, 0};
} // namespace

TEST(ViewCulling, NearRuleAndViewConeDecide)
{
    const CullingCase cases[] = {
        // Diagonal 10 against half the distance to the centre: 9.5 keeps it whatever the direction.
        {"large and near, behind", {-19, 0, 0}, 10, kOrigin, 1, kOrigin, kAlongX, true},
        {"large and near, beside", {0, 19, 0}, 10, kOrigin, 1, kOrigin, kAlongX, true},
        {"large but farther, behind", {-21, 0, 0}, 10, kOrigin, 1, kOrigin, kAlongX, false},
        {"large but farther, ahead", {21, 0, 0}, 10, kOrigin, 1, kOrigin, kAlongX, true},
        {"small, straight behind", {-10, 0, 0}, 0.01f, kOrigin, 1, kOrigin, kAlongX, false},
        {"small, straight ahead", {50, 0, 0}, 0.01f, kOrigin, 1, kOrigin, kAlongX, true},
        {"small, 44.9 degrees off", AtAngle(44.9f, 100), 0.001f, kOrigin, 1, kOrigin, kAlongX, true},
        {"small, 45.1 degrees off", AtAngle(45.1f, 100), 0.001f, kOrigin, 1, kOrigin, kAlongX, false},
        {"small, 44.9 degrees below",
         {100 * std::cos(44.9f * kDegrees), 0, -100 * std::sin(44.9f * kDegrees)},
         0.001f,
         kOrigin,
         1,
         kOrigin,
         kAlongX,
         true},
        // The view direction is normalised: a far target and a near one see the same.
        {"target far away", AtAngle(30, 100), 0.01f, kOrigin, 1, kOrigin, {1000, 0, 0}, true},
        // The box is placed by the world matrix before it is tested.
        {"moved in front", {0, 0, 0}, 0.01f, {-50, 0, 0}, 1, {-100, 0, 0}, {-99, 0, 0}, true},
        {"moved behind", {0, 0, 0}, 0.01f, {-150, 0, 0}, 1, {-100, 0, 0}, {-99, 0, 0}, false},
        {"scaled up until near", {-1, 0, 0}, 1, kOrigin, 30, {20, 0, 0}, {100, 0, 0}, true},
        {"the same unscaled", {-1, 0, 0}, 1, kOrigin, 1, {20, 0, 0}, {100, 0, 0}, false},
        // Eye and target together give no direction: only the near rule can keep a model.
        {"no view direction, far", {50, 0, 0}, 1, kOrigin, 1, kOrigin, kOrigin, false},
        {"no view direction, near", {5, 0, 0}, 20, kOrigin, 1, kOrigin, kOrigin, true},
    };
    for (const CullingCase& c : cases)
    {
        BoundingBox box;
        float centre[4];
        MakeCube(c.boxCentre, c.diagonal, box, centre);
        float world[16];
        std::copy(kIdentity, kIdentity + 16, world);
        world[0] = world[5] = world[10] = c.scale;
        world[12] = c.translation.x;
        world[13] = c.translation.y;
        world[14] = c.translation.z;
        EXPECT_EQ(IsBoxInView(world, box, centre, c.eye, c.target), c.visible) << c.name;
    }
}

TEST(ViewCulling, SceneTestsTheMeshOfTheModelFromTheCamera)
{
    CMainField scene;
    CCamera camera;
    scene.m_camera = &camera;
    CModel model;
    model.m_mesh = new CMesh(nullptr, nullptr, -1);
    MakeCube({0, 0, 0}, 0.01f, model.m_mesh->m_boundingBox, model.m_mesh->m_centre);
    std::copy(kIdentity, kIdentity + 16, model.m_mesh->m_worldMatrix);
    model.m_mesh->m_worldMatrix[12] = 40.0f; // the mesh's placement, not the model's, is what counts
    camera.m_eye = {0, 0, 0};
    camera.m_target = {1, 0, 0};
    EXPECT_TRUE(scene.IsVisible(&model));
    camera.m_target = {-1, 0, 0};
    EXPECT_FALSE(scene.IsVisible(&model));
    scene.m_camera = nullptr;
}

TEST(InstanceRefill, RunsOnEvery100thFrame)
{
    int32_t counter = 0;
    std::vector<int> refillFrames;
    for (int frame = 1; frame <= 300; ++frame)
    {
        if (AdvanceRefillCounter(counter))
        {
            refillFrames.push_back(frame);
            EXPECT_EQ(counter, 0);
        }
        else
        {
            EXPECT_EQ(counter, frame % 100) << frame;
        }
    }
    EXPECT_EQ(refillFrames, (std::vector<int>{100, 200, 300}));
}

TEST(MasterPipelines, TypeAndPassChooseThePipeline)
{
    const D3D_PRIMITIVE_TOPOLOGY patches = D3D_PRIMITIVE_TOPOLOGY_3_CONTROL_POINT_PATCHLIST;
    const D3D_PRIMITIVE_TOPOLOGY triangles = D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST;
    struct Case
    {
        int32_t type;
        bool shadowPass;
        bool drawn;
        int32_t pipeline;
        D3D_PRIMITIVE_TOPOLOGY topology;
    } const cases[] = {
        {4, false, true, 10, patches},   {4, true, true, 11, patches},    {5, false, true, 14, patches},
        {5, true, true, 17, patches},    {0, false, true, 12, triangles}, {-1, false, true, 12, triangles},
        {6, false, true, 12, triangles}, {0, true, false, 0, triangles},  {6, true, false, 0, triangles},
    };
    for (const Case& c : cases)
    {
        MasterPipeline how = {-1, D3D_PRIMITIVE_TOPOLOGY_UNDEFINED};
        EXPECT_EQ(MasterPipelineFor(c.type, c.shadowPass, &how), c.drawn) << c.type << " " << c.shadowPass;
        if (c.drawn)
        {
            EXPECT_EQ(how.pipeline, c.pipeline) << c.type << " " << c.shadowPass;
            EXPECT_EQ(how.topology, c.topology) << c.type << " " << c.shadowPass;
        }
    }
}
