// The collider file: its keys, the blocks it shares with the model file and its own index pairs.

#include "CollisionFixtures.h"

#include "../modeldata/TestFiles.h"
#include "modeldata/Array.h"

#include <gtest/gtest.h>

namespace
{
// Each line of the body has to end in a line break, because the end key is appended directly after
// it.
std::string OneGeometry(const std::string& body)
{
    return "MODEL_ID\nSet\nGEOMETRY_BEGIN\n" + body + "GEOMETRY_END\n";
}

// Holds the one collider set a test works on and deletes it afterwards, also when an assertion
// ends the test early. The accessors look into the first geometry of that set.
class ColliderFileTest : public JapaneseLocaleTest
{
protected:
    void TearDown() override
    {
        // The set is null when a test never made one or has already deleted it.
        if (set)
        {
            set->Delete();
        }
        JapaneseLocaleTest::TearDown();
    }
    CColliderGeometry* Geometry(int i) const { return set->Geometry(i); }
    // A set of one geometry block with the given lines, replacing the set of the test.
    CColliderGeometry* LoadGeometry(const std::string& body)
    {
        // Deleting the old set first lets a test call this in a loop. A geometry returned by an
        // earlier call must not be used after this point.
        if (set)
        {
            set->Delete();
        }
        set = LoadColliderText(OneGeometry(body));
        // Null stands for a block that was dropped or a count other than one, so callers assert on
        // the result before they read from it.
        return set->GeometryCount() == 1 ? Geometry(0) : nullptr;
    }
    // The result of the lookup is dereferenced without a check, so tests assert the list count
    // before they ask for index k.
    int32_t VertexIndex(int list, int k) const
    {
        return *Geometry(0)->PolygonList(list)->vertexIndices->At<int32_t>(k);
    }
    int32_t NormalIndex(int list, int k) const
    {
        return *Geometry(0)->PolygonList(list)->normalIndices->At<int32_t>(k);
    }

    // Tests that assign this directly do so once, or delete the old set and reset the pointer
    // first, since assignment alone frees nothing.
    CColliderSet* set = nullptr;
};

} // namespace

TEST_F(ColliderFileTest, CapsuleFixtureGivesNameTypeRadiusPointsAndWeights)
{
    set = new CColliderSet();
    ASSERT_TRUE(set->Load(L"fixtures/capsule.col"));
    EXPECT_STREQ(set->m_name, L"SkeltonCollider");
    ASSERT_EQ(set->GeometryCount(), 1);
    CColliderGeometry* body = Geometry(0);
    EXPECT_STREQ(body->id, L"Body");
    EXPECT_EQ(body->colliderType, kColliderCapsule);
    EXPECT_FLOAT_EQ(body->radius, 0.5f);
    ASSERT_EQ(body->floatArrays->count, 1);
    ASSERT_NE(body->weights, nullptr);
    EXPECT_EQ(body->weightedVertexCount, 2);
    // The bone index is a float slightly above the whole number, so truncating it gives 2. The
    // offset survives the comparison: floats near 2 lie about 0.00000024 apart and the macro
    // allows four such steps, so a plain 2 would fail.
    EXPECT_FLOAT_EQ(body->weights[1][0]->boneIndex, 2.0f + 0.00001f);
    EXPECT_FLOAT_EQ(body->weights[1][0]->weight, 0.5f);
    EXPECT_EQ(body->PolygonListCount(), 0);
}

TEST_F(ColliderFileTest, GroundFixtureReadsBracketIdBindShapeAndIndexPairs)
{
    set = new CColliderSet();
    ASSERT_TRUE(set->Load(L"fixtures/ground.col"));
    ASSERT_EQ(set->GeometryCount(), 1);
    CColliderGeometry* ground = Geometry(0);
    EXPECT_STREQ(ground->id, L"GroundMesh");
    EXPECT_EQ(ground->colliderType, kColliderMesh);
    EXPECT_FLOAT_EQ(ground->bindShapeMatrix[14], 2.0f);
    ASSERT_EQ(ground->PolygonListCount(), 1);
    EXPECT_STREQ(ground->PolygonList(0)->vertexId, L"GroundPos");
    EXPECT_STREQ(ground->PolygonList(0)->normalId, L"GroundNormal");
    // Two triangles, 0 1 2 and 0 2 3, share the edge from 0 to 2. Their six corners all use normal
    // 0, so vertex and normal indices have to be kept in separate lists of equal length.
    const int32_t vertices[] = {0, 1, 2, 0, 2, 3};
    ASSERT_EQ(ground->PolygonList(0)->vertexIndices->count, 6);
    ASSERT_EQ(ground->PolygonList(0)->normalIndices->count, 6);
    for (int k = 0; k < 6; ++k)
    {
        EXPECT_EQ(VertexIndex(0, k), vertices[k]);
        EXPECT_EQ(NormalIndex(0, k), 0);
    }
}

TEST_F(ColliderFileTest, MissingFileFailsAndLeavesTheSetAlone)
{
    set = new CColliderSet();
    EXPECT_FALSE(set->Load(L"fixtures/no_such.col"));
    // These are the values of a newly made set, including the dirty flag of 1, so the failed load
    // has changed none of them.
    EXPECT_EQ(set->GeometryCount(), 0);
    EXPECT_STREQ(set->m_name, L"");
    EXPECT_EQ(set->m_dirty, 1);
}

TEST_F(ColliderFileTest, ColliderTypeNames)
{
    // Names compare with letter case, while angle brackets around the key are ignored. An unknown
    // or missing name gives no type, but the geometry itself is kept.
    const struct
    {
        const char* line;
        int32_t type;
    } cases[] = {
        {"COLLIDER_TYPE COLLIDER_TYPE_SPHERE\n", kColliderSphere},
        {"COLLIDER_TYPE COLLIDER_TYPE_BOX\n", kColliderBox},
        {"COLLIDER_TYPE COLLIDER_TYPE_CAPSULE\n", kColliderCapsule},
        {"COLLIDER_TYPE COLLIDER_TYPE_RECT\n", kColliderRect},
        {"COLLIDER_TYPE COLLIDER_TYPE_MESH\n", kColliderMesh},
        {"<COLLIDER_TYPE> COLLIDER_TYPE_MESH\n", kColliderMesh},
        {"COLLIDER_TYPE collider_type_mesh\n", kColliderNone},
        {"COLLIDER_TYPE COLLIDER_TYPE_CYLINDER\n", kColliderNone},
        {"COLLIDER_TYPE\n", kColliderNone},
    };
    for (const auto& c : cases)
    {
        // Adds the tested line to any failure message, since all cases share the same assertions.
        SCOPED_TRACE(c.line);
        CColliderGeometry* geometry = LoadGeometry(c.line);
        ASSERT_NE(geometry, nullptr);
        EXPECT_EQ(geometry->colliderType, c.type);
    }
}

TEST_F(ColliderFileTest, OnlyTheSingleCapitalRIsTheRadiusKey)
{
    // Square brackets are dropped from key and value alike. A lower-case r or a longer word
    // starting with R leaves the radius at 0, and so does a value that is not a number.
    const struct
    {
        const char* line;
        float radius;
    } cases[] = {
        {"R 2.5\n", 2.5f},  {"[R] [0.25]\n", 0.25f}, {"r 2.5\n", 0.0f},
        {"RA 2.5\n", 0.0f}, {"RR 2.5\n", 0.0f},      {"R abc\n", 0.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.line);
        CColliderGeometry* geometry = LoadGeometry(c.line);
        ASSERT_NE(geometry, nullptr);
        EXPECT_FLOAT_EQ(geometry->radius, c.radius);
    }
}

TEST_F(ColliderFileTest, IndexLineAlternatesVertexAndNormalIndices)
{
    // The seven numbers go alternately to the two lists: vertices get 0 1 2 3 and normals get 0 1
    // 2. The last vertex has no partner, so the lists end up with 4 and 3 entries and nothing is
    // filled in.
    set = LoadColliderText(
        OneGeometry("POLYGON_DATA_BEGIN\nPOLYGON_INDEX_COUNT 4\n0 0 1 1 2 2 3\nPOLYGON_DATA_END\n"));
    ASSERT_EQ(Geometry(0)->PolygonListCount(), 1);
    ASSERT_EQ(Geometry(0)->PolygonList(0)->vertexIndices->count, 4);
    ASSERT_EQ(Geometry(0)->PolygonList(0)->normalIndices->count, 3);
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ(VertexIndex(0, k), k);
    }
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_EQ(NormalIndex(0, k), k);
    }
}

TEST_F(ColliderFileTest, CountsThatReadNoLineLeaveItToBeReadAsAKeyLine)
{
    // A count of 0 reads no index line; the next line is a key line, here the end of the block.
    set = LoadColliderText(OneGeometry("POLYGON_DATA_BEGIN\nPOLYGON_INDEX_COUNT 0\nPOLYGON_DATA_END\n"));
    // If the end key were swallowed as an index line, the polygon block would run to the end of
    // the file and be dropped with its geometry. One list therefore shows that the key was seen.
    ASSERT_EQ(Geometry(0)->PolygonListCount(), 1);
    EXPECT_EQ(Geometry(0)->PolygonList(0)->vertexIndices->count, 0);
}

TEST_F(ColliderFileTest, BlocksCutShortByTheEndOfTheFileAreDropped)
{
    // An unfinished inner block takes the geometry with it. In the float array case GEOMETRY_END
    // is present but falls inside the open array, so it does not close the geometry and the set
    // stays empty.
    const struct
    {
        const char* name;
        std::string text;
        int32_t geometries;
        int64_t floatArrays;
        int32_t polygonLists;
    } cases[] = {
        {"geometry", "MODEL_ID\nSet\nGEOMETRY_BEGIN\nCOLLIDER_TYPE COLLIDER_TYPE_MESH\n", 0, 0, 0},
        {"float array without its end key", OneGeometry("FLOAT_ARRAY_BEGIN\nFLOAT_ARRAY_ID A\n"), 0, 0, 0},
        {"polygon list", "MODEL_ID\nS\nGEOMETRY_BEGIN\nPOLYGON_DATA_BEGIN\nVERTEX_ID A\n", 0, 0, 0},
        {"complete",
         OneGeometry("FLOAT_ARRAY_BEGIN\nFLOAT_ARRAY_END\nPOLYGON_DATA_BEGIN\nPOLYGON_DATA_END\n"), 1, 1, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        set = LoadColliderText(c.text);
        ASSERT_EQ(set->GeometryCount(), c.geometries);
        // Without a geometry there is nothing to look into, so the other two counts are compared
        // in the complete case alone.
        if (c.geometries)
        {
            EXPECT_EQ(Geometry(0)->floatArrays->count, c.floatArrays);
            EXPECT_EQ(Geometry(0)->PolygonListCount(), c.polygonLists);
        }
        set->Delete();
        // The reset keeps TearDown from deleting the same set a second time.
        set = nullptr;
    }
}

TEST_F(ColliderFileTest, UnknownLinesAndModelFileKeysAreSkipped)
{
    // Unknown lines stand before the name, inside the geometry and after it, where a second end
    // key has no open block. The count of 99 must not reach the vertex count.
    set = LoadColliderText("COLLIDER_FILE_PATH\nx.col\nMATERIAL_BEGIN\n" +
                           OneGeometry("VERTEX_COUNT 99\nIS_SPLAT_MAP_LAYOUT\nGEOMETRY_ID G\n") +
                           "GEOMETRY_END\n");
    EXPECT_STREQ(set->m_name, L"Set");
    ASSERT_EQ(set->GeometryCount(), 1);
    EXPECT_STREQ(Geometry(0)->id, L"G");
    EXPECT_EQ(Geometry(0)->vertexCount, 0);
    EXPECT_EQ(Geometry(0)->isSplatMapLayout, 0);
}

TEST_F(ColliderFileTest, LeadByteBeforeTheLineEndLeavesTheNextLineAlone)
{
    // In the Japanese code page 0x81 is the first byte of a two-byte character. If it took the
    // line break as its second byte, GEOMETRY_BEGIN would become part of the name and the radius
    // line part of the id. Instead it turns into the replacement character and the line ends as
    // usual.
    set = LoadColliderText("MODEL_ID\nSet\x81\nGEOMETRY_BEGIN\nGEOMETRY_ID g\x81\nR 2\nGEOMETRY_END\n");
    EXPECT_STREQ(set->m_name, L"Set\ufffd");
    ASSERT_EQ(set->GeometryCount(), 1);
    EXPECT_EQ(Geometry(0)->radius, 2.0f);
}

TEST_F(ColliderFileTest, NewGeometryAndSetStartValues)
{
    CColliderGeometry geometry;
    EXPECT_EQ(geometry.colliderType, kColliderNone);
    EXPECT_EQ(geometry.radius, 0.0f);
    EXPECT_EQ(geometry.weights, nullptr);
    EXPECT_EQ(geometry.localVertices, nullptr);
    // The elements checked are two from the diagonal and one beside it, as in an identity matrix,
    // so a file without a bind shape leaves points unmoved.
    EXPECT_EQ(geometry.bindShapeMatrix[0], 1.0f);
    EXPECT_EQ(geometry.bindShapeMatrix[1], 0.0f);
    EXPECT_EQ(geometry.bindShapeMatrix[15], 1.0f);
    // This geometry is a local object that belongs to no set, so the test releases it itself.
    geometry.Release();

    set = new CColliderSet();
    EXPECT_EQ(set->m_dirty, 1);
    EXPECT_EQ(set->m_mesh, nullptr);
    EXPECT_EQ(set->m_radius, 0.0f);
    EXPECT_EQ(set->m_geometries->capacity, 100u);
}
