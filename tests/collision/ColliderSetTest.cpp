// Collider sets in world space: binding to a mesh, the update rules, skinning of points and the copies
// that instances get.

#include "CollisionFixtures.h"

#include "../modeldata/TestFiles.h"
#include "modeldata/Array.h"
#include "modeldata/Matrix.h"
#include "render/CMesh.h"
#include "render/Placement.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// A set read from text, bound to a CPU-only mesh placed at (x, y, z).
class ColliderSetTest : public JapaneseLocaleTest
{
protected:
    // No device means nothing gets uploaded, so the mesh is marked ready by hand; a set refuses to
    // update otherwise. Being unskinned, it lets the set recompute only while the set's own dirty
    // flag is raised.
    void SetUp() override
    {
        JapaneseLocaleTest::SetUp();
        mesh = new CMesh(nullptr, nullptr, -1);
        mesh->m_skinned = 0;
        mesh->m_uploadState = kUploadReady;
    }
    void TearDown() override
    {
        // Null when a test never bound a set or has already deleted its own.
        if (set)
        {
            set->Delete();
        }
        mesh->Release();
        delete mesh;
        JapaneseLocaleTest::TearDown();
    }
    // The mesh is updated first so that the set's next Update works from the new placement. Bind
    // overwrites set without deleting the old one, so a test that binds in a loop must delete the
    // set and null the pointer between rounds.
    void Bind(const std::string& text, float x = 0, float y = 0, float z = 0)
    {
        mesh->m_position[0] = x;
        mesh->m_position[1] = y;
        mesh->m_position[2] = z;
        mesh->Update();
        set = LoadColliderText(text);
        ASSERT_TRUE(set->BindToMesh(mesh));
    }
    // Bones 0 .. count - 1, bone b translated by (0, 0, 10 b).
    void AddBones(int count)
    {
        for (int b = 0; b < count; ++b)
        {
            CBoneNode* node = new CBoneNode();
            node->finalMatrix[14] = 10.0f * b;
            mesh->m_allBones->Add(&node);
        }
    }

    CMesh* mesh = nullptr;
    CColliderSet* set = nullptr;
};

// count is the number of three-float elements in points. weights is either empty or a whole
// WEIGHTS block, which goes inside the geometry it belongs to.
std::string PointGeometry(const char* type, float r, const char* points, int count, const char* weights = "")
{
    return std::string("MODEL_ID\nS\nGEOMETRY_BEGIN\nCOLLIDER_TYPE ") + type + "\nR " + std::to_string(r) +
           "\nFLOAT_ARRAY_BEGIN\nFLOAT_ARRAY_FLOAT_COUNT 3\nFLOAT_ARRAY_COUNT " + std::to_string(count) +
           "\nFLOAT_ARRAY\n" + points + "\nFLOAT_ARRAY_END\n" + weights + "GEOMETRY_END\n";
}

} // namespace

TEST_F(ColliderSetTest, SphereOnAModelAtTenGivesItsWorldPointBoxAndRadius)
{
    Bind(PointGeometry("COLLIDER_TYPE_SPHERE", 1, "0 0 0", 1), 10, 0, 0);
    ASSERT_TRUE(set->Update());
    ExpectXyz(set->Geometry(0)->worldPoints[0].position, 10, 0, 0);
    ExpectXyz(set->m_boxMin, 9, -1, -1);
    ExpectXyz(set->m_boxMax, 11, 1, 1);
    ExpectXyz(set->m_centre, 10, 0, 0);
    // This is the radius of the sphere around the box, not the collider's own 1: the box reaches 1
    // from its centre on each axis, which gives sqrt(1 + 1 + 1).
    EXPECT_NEAR(set->m_radius, std::sqrt(3.0f), 1e-5f);
}

// The second text has one geometry without a type and one of an unknown type. The mesh stands at
// (5, 5, 5), so the zero centre also shows that the placement is not used as a fallback.
TEST_F(ColliderSetTest, SetsWithoutContributingGeometryHaveAZeroBox)
{
    const std::string texts[] = {
        "MODEL_ID\nS\n",
        "MODEL_ID\nS\nGEOMETRY_BEGIN\nGEOMETRY_END\nGEOMETRY_BEGIN\nCOLLIDER_TYPE OTHER\nGEOMETRY_END\n",
    };
    for (const std::string& text : texts)
    {
        SCOPED_TRACE(text);
        Bind(text, 5, 5, 5);
        ASSERT_TRUE(set->Update());
        ExpectXyz(set->m_boxMin, 0, 0, 0);
        ExpectXyz(set->m_boxMax, 0, 0, 0);
        ExpectXyz(set->m_centre, 0, 0, 0);
        EXPECT_EQ(set->m_radius, 0.0f);
        set->Delete();
        set = nullptr;
    }
}

TEST_F(ColliderSetTest, UpdateIsDueOnlyForAReadyMeshThatIsDirtyOrSkinned)
{
    Bind(PointGeometry("COLLIDER_TYPE_SPHERE", 1, "0 0 0", 1), 3, 0, 0);
    mesh->m_uploadState = kUploadSubmitted;
    EXPECT_FALSE(set->Update());
    // A refused update must keep the flag, or the first update after the mesh becomes ready would
    // be skipped and the world points would stay at zero.
    EXPECT_EQ(set->m_dirty, 1);
    ExpectXyz(set->Geometry(0)->worldPoints[0].position, 0, 0, 0);

    mesh->m_uploadState = kUploadReady;
    EXPECT_TRUE(set->Update());
    EXPECT_EQ(set->m_dirty, 0);
    ExpectXyz(set->Geometry(0)->worldPoints[0].position, 3, 0, 0);

    // Moved but not dirty and not skinned: the world data stay.
    mesh->m_position[0] = 7;
    mesh->Update();
    EXPECT_FALSE(set->Update());
    ExpectXyz(set->Geometry(0)->worldPoints[0].position, 3, 0, 0);

    // Skinning overrides the clean flag: x goes from 3 to 7 although m_dirty is still 0.
    mesh->m_skinned = 1;
    EXPECT_TRUE(set->Update());
    ExpectXyz(set->Geometry(0)->worldPoints[0].position, 7, 0, 0);

    CColliderSet* unbound = new CColliderSet();
    EXPECT_FALSE(unbound->Update());
    EXPECT_FALSE(unbound->BindToMesh(nullptr));
    unbound->Delete();
}

// The expected z is the sum of each counting weight times its bone's lift, plus the placement's 1
// times the weight sum: "1 0.5 2 0.5" gives 5 + 10 + 1 = 16. When no influence counts, the point
// keeps w = 1 and only the placement moves it, to z = 1.
TEST_F(ColliderSetTest, InfluencesThatDoNotCountLeaveThePointToTheBindShapeAndPlacement)
{
    AddBones(3);
    mesh->m_skinned = 1;
    // The mesh stands at z = 1. Weights are not renormalised: the blended point's w carries the weight
    // sum into the placement.
    const struct
    {
        const char* weights;
        int influences;
        float z;
    } cases[] = {
        {"1 1", 1, 11},            // bone 1 lifts by 10
        {"2 0.5", 1, 10.5f},       // half of bone 2's 20, and half the placement
        {"0 1", 1, 1},             // bone 0 never moves a point
        {"1 0.0000001", 1, 1},     // too light
        {"3 1", 1, 1},             // no such bone
        {"-1 1", 1, 1},            // no such bone
        {"1 0.5 2 0.5", 2, 16},    // two halves blend
        {"0 0.5 2 0.5", 2, 10.5f}, // only the counting half
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.weights);
        // One point needs one row of bone and weight pairs; APPLY_BONE_NUM says how many pairs the
        // row has.
        const std::string weights = "WEIGHTS_BEGIN\nWEIGHTS_SIZE 1\nAPPLY_BONE_NUM " +
                                    std::to_string(c.influences) + "\n" + c.weights + "\nWEIGHTS_END\n";
        Bind(PointGeometry("COLLIDER_TYPE_SPHERE", 0, "0 0 0", 1, weights.c_str()), 0, 0, 1);
        ASSERT_TRUE(set->Update());
        ExpectXyz(set->Geometry(0)->worldPoints[0].position, 0, 0, c.z);
        set->Delete();
        set = nullptr;
    }
}

// The missing second end is (0, 0, 0) in local space and is still placed, so it lands on the mesh
// at x = 10. The box spans both ends widened by the radius, z from 0 - 0.5 to 3 + 0.5.
TEST_F(ColliderSetTest, CapsuleWithOneElementKeepsItsSecondEndAtTheLocalOrigin)
{
    Bind(PointGeometry("COLLIDER_TYPE_CAPSULE", 0.5f, "0 0 3", 1), 10, 0, 0);
    ASSERT_TRUE(set->Update());
    ExpectXyz(set->Geometry(0)->worldPoints[0].position, 10, 0, 3);
    ExpectXyz(set->Geometry(0)->worldPoints[1].position, 10, 0, 0);
    ExpectXyz(set->m_boxMin, 9.5f, -0.5f, -0.5f);
    ExpectXyz(set->m_boxMax, 10.5f, 0.5f, 3.5f);
}

TEST_F(ColliderSetTest, MeshVerticesFollowTheIndexListsBindShapeAndRotation)
{
    mesh->m_rotation[2] = 90;
    // A normal along z would come out of this turn unchanged; (1, 0, 0) shows whether normals are
    // rotated too.
    Bind(MeshColliderText({0, 0, 0, 1, 0, 0, 0, 1, 0}, {1, 0, 0}), 0, 0, 0);
    mesh->Update();
    ASSERT_TRUE(set->Update());
    CColliderGeometry* geometry = set->Geometry(0);
    ASSERT_EQ(geometry->vertexCount, 3);
    ExpectXyz(geometry->localVertices[1].position, 1, 0, 0);
    // A quarter turn about z takes x to y, for positions and normals alike.
    ExpectXyz(geometry->worldVertices[1].position, 0, 1, 0);
    ExpectXyz(geometry->worldVertices[2].position, -1, 0, 0);
    ExpectXyz(geometry->worldVertices[0].normal, 0, 1, 0);
}

TEST_F(ColliderSetTest, GroundFixtureIsLiftedByItsBindShapeMatrix)
{
    mesh->Update();
    set = new CColliderSet();
    ASSERT_TRUE(set->Load(L"fixtures/ground.col"));
    ASSERT_TRUE(set->BindToMesh(mesh));
    ASSERT_TRUE(set->Update());
    CColliderGeometry* ground = set->Geometry(0);
    ASSERT_EQ(ground->vertexCount, 6);
    ExpectXyz(ground->worldVertices[4].position, 10, 10, 2);
    ExpectXyz(ground->worldVertices[5].normal, 0, 0, 1);
    ExpectXyz(set->m_boxMin, 0, 0, 2);
    ExpectXyz(set->m_boxMax, 10, 10, 2);
}

TEST_F(ColliderSetTest, IndicesBeyondTheArraysAndMissingArraysGiveZero)
{
    // P holds a single element, so position index 0 finds (1, 2, 3) while 7 and -1 fall outside
    // it. The second polygon list names a position array that does not exist, and its vertex is
    // still counted.
    const std::string text =
        "MODEL_ID\nS\nGEOMETRY_BEGIN\nCOLLIDER_TYPE COLLIDER_TYPE_MESH\n"
        "FLOAT_ARRAY_BEGIN\nFLOAT_ARRAY_ID P\nFLOAT_ARRAY_FLOAT_COUNT 3\nFLOAT_ARRAY_COUNT 1\n"
        "FLOAT_ARRAY\n1 2 3\nFLOAT_ARRAY_END\n"
        "POLYGON_DATA_BEGIN\nVERTEX_ID P\nNORMAL_ID Missing\nPOLYGON_INDEX_COUNT 3\n0 0 7 0 -1\n"
        "POLYGON_DATA_END\nPOLYGON_DATA_BEGIN\nVERTEX_ID Missing\nPOLYGON_INDEX_COUNT 1\n0 0\n"
        "POLYGON_DATA_END\nGEOMETRY_END\n";
    Bind(text);
    CColliderGeometry* geometry = set->Geometry(0);
    ASSERT_EQ(geometry->vertexCount, 4);
    ExpectXyz(geometry->localVertices[0].position, 1, 2, 3);
    ExpectXyz(geometry->localVertices[1].position, 0, 0, 0);
    ExpectXyz(geometry->localVertices[2].position, 0, 0, 0);
    ExpectXyz(geometry->localVertices[3].position, 0, 0, 0);
    ExpectXyz(geometry->localVertices[0].normal, 0, 0, 0);
}

TEST_F(ColliderSetTest, SavePreviousKeepsTheWorldPointsBeforeAMove)
{
    // Without skinning the second Update would find the set clean and return false, leaving the
    // world points at x = 1.
    mesh->m_skinned = 1;
    Bind(PointGeometry("COLLIDER_TYPE_CAPSULE", 0.5f, "0 0 0 0 0 2", 2), 1, 0, 0);
    ASSERT_TRUE(set->Update());
    EXPECT_TRUE(set->SavePrevious());
    mesh->m_position[0] = 4;
    mesh->Update();
    ASSERT_TRUE(set->Update());
    ExpectXyz(set->Geometry(0)->previousWorldPoints[0].position, 1, 0, 0);
    ExpectXyz(set->Geometry(0)->previousWorldPoints[1].position, 1, 0, 2);
    ExpectXyz(set->Geometry(0)->worldPoints[1].position, 4, 0, 2);
}

TEST_F(ColliderSetTest, InstanceCopySharesTheMastersDataAndIsPlacedOnItsOwn)
{
    Bind(MeshColliderText({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 0, 1}), 0, 0, 0);
    ASSERT_TRUE(set->Update());
    CColliderSet* copy = set->CreateSharedCopy(mesh);
    ASSERT_EQ(copy->GeometryCount(), 1);
    CColliderGeometry* master = set->Geometry(0);
    CColliderGeometry* shared = copy->Geometry(0);
    // Only the world vertices belong to the copy; the local data are the master's own pointers, so
    // the master has to stay alive while the copy is in use.
    EXPECT_EQ(shared->shared, 1);
    EXPECT_EQ(shared->localVertices, master->localVertices);
    EXPECT_EQ(shared->floatArrays, master->floatArrays);
    EXPECT_EQ(shared->polygonLists, master->polygonLists);
    EXPECT_NE(shared->worldVertices, master->worldVertices);
    EXPECT_EQ(copy->m_dirty, 1);
    EXPECT_EQ(copy->m_radius, set->m_radius);

    float world[16];
    float rotation[16];
    const float scale[4] = {1, 1, 1, 1};
    const float angles[4] = {0, 0, 0, 1};
    const float position[4] = {100, 0, 0, 1};
    PlacementMatrices(world, rotation, scale, angles, position);
    // Place takes the matrices directly, so the copy goes to x = 100 while the mesh stays at the
    // origin. Its box runs from (100, 0, 0) to (101, 1, 0), hence the centre below.
    ASSERT_TRUE(copy->Place(world, rotation));
    ExpectXyz(shared->worldVertices[1].position, 101, 0, 0);
    ExpectXyz(master->worldVertices[1].position, 1, 0, 0);
    ExpectXyz(copy->m_centre, 100.5f, 0.5f, 0);
    copy->Delete();
    // The master's data outlive the copy.
    ExpectXyz(master->localVertices[1].position, 1, 0, 0);
    EXPECT_NE(master->FindFloatArray(L"P"), nullptr);
}

// Element j of the result is the sum of v[i] * m[4 * i + j], so the point's y is 2 + 1 + 2 = 5.
// With w = 0 the offsets in elements 12 to 14 drop out and the direction's y is 3.
TEST(Vector4TransformTest, RowVectorTimesRowMajorMatrix)
{
    float m[16];
    MatrixIdentity(m);
    m[12] = 1;
    m[13] = 2;
    m[14] = 3;
    m[1] = 2; // y picks up twice x
    const float point[4] = {1, 1, 1, 1};
    const float direction[4] = {1, 1, 1, 0};
    float out[4];
    EXPECT_EQ(Vector4Transform(out, point, m), out);
    ExpectXyz(out, 2, 5, 4);
    EXPECT_EQ(out[3], 1.0f);
    Vector4Transform(out, direction, m);
    ExpectXyz(out, 1, 3, 1);
    EXPECT_EQ(out[3], 0.0f);
    // In place.
    float v[4] = {1, 1, 1, 1};
    // This works only if the input is read before it is overwritten: with x already replaced by 2,
    // y would come out as 4 + 1 + 2 = 7.
    Vector4Transform(v, v, m);
    ExpectXyz(v, 2, 5, 4);
}
