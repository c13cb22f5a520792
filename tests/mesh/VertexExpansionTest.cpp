// Polygon lists become one vertex per complete index group: inputs picked by their offsets, texcoords of
// several arrays summed, skin slots from the weights row of the position index, kept only for bones that
// have a matrix in the mesh constants.
#include "MeshTestSupport.h"

#include "modeldata/ModelData.h"

#include <cmath>
#include <sstream>

namespace
{
constexpr float kBoneBias = 0.00001f; // what the model-file reader adds to every bone index

struct StrideCase
{
    int32_t position, normal, colour, texcoord;
    int indices;
    int32_t stride;
    int32_t vertices;
};

class StrideTest : public ::testing::TestWithParam<StrideCase>
{
};

TEST_P(StrideTest, CompleteGroupsOnly)
{
    const StrideCase& c = GetParam();
    CPolygonData polygons;
    polygons.positionOffset = c.position;
    polygons.normalOffset = c.normal;
    polygons.colorOffset = c.colour;
    polygons.texcoordOffset = c.texcoord;
    for (int64_t i = 0; i < c.indices; ++i)
    {
        polygons.indices->Add(&i);
    }
    EXPECT_EQ(PolygonStride(&polygons), c.stride);
    EXPECT_EQ(PolygonVertexCount(&polygons), c.vertices);
    CGeometry geometry;
    EXPECT_EQ(ExpandPolygonList(&geometry, &polygons, 0, nullptr, nullptr), c.vertices);
    geometry.Release();
    delete polygons.texcoordArrayIds;
    delete polygons.indices;
}

INSTANTIATE_TEST_SUITE_P(
    Groups, StrideTest,
    ::testing::Values(StrideCase{0, 1, -1, 2, 9, 3, 3}, StrideCase{0, 1, -1, 2, 10, 3, 3},
                      StrideCase{0, 1, -1, 2, 11, 3, 3}, StrideCase{0, -1, -1, -1, 4, 1, 4},
                      StrideCase{0, 0, 0, 0, 5, 1, 5}, StrideCase{3, -1, -1, -1, 7, 4, 1},
                      StrideCase{0, 1, -1, 2, 2, 3, 0},
                      // No input at all: no group, no vertex.
                      StrideCase{-1, -1, -1, -1, 6, 0, 0}));

// One geometry "G" with the given blocks, a polygon list with the given lines, and optional weights.
std::string GeometryText(const std::string& arrays, const std::string& polygonLines,
                         const std::string& extra = "")
{
    return "MODEL_ID\nV\nGEOMETRY_BEGIN\nGEOMETRY_ID G\n" + arrays + "POLYGON_DATA_BEGIN\n" + polygonLines +
           "POLYGON_DATA_END\n" + extra + "GEOMETRY_END\n";
}

class VertexExpansionTest : public MeshDataTest
{
protected:
    // Expands polygon list 0 of geometry 0 with the model's bone limit (at most 128).
    std::vector<MeshVertex> Expand(BoundingBox* box = nullptr)
    {
        CGeometry* geometry = Geometry(0);
        const CPolygonData* polygons = geometry->polygonData->PointerAt<CPolygonData>(0);
        const int64_t bones = model->allBones->count;
        const int32_t limit = int32_t(bones < kMaxBones ? bones : kMaxBones);
        std::vector<MeshVertex> vertices(
            size_t(ExpandPolygonList(geometry, polygons, limit, nullptr, nullptr)));
        EXPECT_EQ(ExpandPolygonList(geometry, polygons, limit, vertices.data(), box),
                  int32_t(vertices.size()));
        return vertices;
    }
};

TEST_F(VertexExpansionTest, EachInputIsReadAtItsOwnOffset)
{
    const std::string arrays =
        FloatArrayBlock("P", 3, {1, 2, 3, 4, 5, 6}) + FloatArrayBlock("N", 3, {0, 0, 1, 0, 1, 0}) +
        FloatArrayBlock("C", 4, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f}) +
        FloatArrayBlock("UV1", 2, {0, 0, 0.25f, 0.5f}) + FloatArrayBlock("UV2", 2, {0, 0, 0.5f, 0.25f});
    ASSERT_TRUE(
        LoadMdlText(GeometryText(arrays, "VERTEX_ID P\nNORMAL_ID N\nCOLOR_ID C\nTEX_ID 2\nUV1\nUV2\n"
                                         "VERTEX_OFFSET 0\nNORMAL_OFFSET 1\nTEX_OFFSET 2\nCOLOR_OFFSET 3\n"
                                         "POLYGON_INDEX_COUNT 8\n1 0 1 0 0 1 0 1\n")));
    const std::vector<MeshVertex> v = Expand();
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0].position.x, 4.0f);
    EXPECT_EQ(v[0].position.z, 6.0f);
    EXPECT_EQ(v[0].normal.z, 1.0f);
    EXPECT_FLOAT_EQ(v[0].color.x, 0.1f);
    EXPECT_FLOAT_EQ(v[0].color.w, 0.4f);
    // Two texcoord arrays are added, not one of them chosen.
    EXPECT_FLOAT_EQ(v[0].uv.x, 0.75f);
    EXPECT_FLOAT_EQ(v[0].uv.y, 0.75f);
    EXPECT_EQ(v[1].position.x, 1.0f);
    EXPECT_EQ(v[1].normal.y, 1.0f);
    EXPECT_FLOAT_EQ(v[1].color.x, 0.5f);
    EXPECT_EQ(v[1].uv.x, 0.0f);
    for (const MeshVertex& vertex : v)
    {
        for (const SkinInfluence& slot : vertex.skin)
        {
            EXPECT_EQ(slot.boneIndex, 0.0f);
            EXPECT_EQ(slot.weight, 0.0f);
        }
    }
}

TEST_F(VertexExpansionTest, ThreeComponentColourTakesItsFourthValueFromTheNextElement)
{
    ASSERT_TRUE(LoadMdlText(GeometryText(FloatArrayBlock("C", 3, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}),
                                         "COLOR_ID C\nCOLOR_OFFSET 0\nPOLYGON_INDEX_COUNT 2\n0 1\n")));
    const std::vector<MeshVertex> v = Expand();
    ASSERT_EQ(v.size(), 2u);
    EXPECT_FLOAT_EQ(v[0].color.w, 0.4f);
    EXPECT_FLOAT_EQ(v[1].color.z, 0.6f);
    // After the last element only the container's zeroed place follows.
    EXPECT_EQ(v[1].color.w, 0.0f);
}

TEST_F(VertexExpansionTest, IndicesOutsideTheArrayReadZero)
{
    ASSERT_TRUE(
        LoadMdlText(GeometryText(FloatArrayBlock("P", 3, {1, 2, 3}),
                                 "VERTEX_ID P\nVERTEX_OFFSET 0\nPOLYGON_INDEX_COUNT 4\n0 1 1000000 -5\n")));
    const std::vector<MeshVertex> v = Expand();
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[0].position.y, 2.0f);
    for (size_t i = 1; i < v.size(); ++i)
    {
        EXPECT_EQ(v[i].position.x, 0.0f) << i;
        EXPECT_EQ(v[i].position.y, 0.0f) << i;
        EXPECT_EQ(v[i].position.z, 0.0f) << i;
    }
}

TEST_F(VertexExpansionTest, InputsWithoutArrayOrOffsetStayZero)
{
    // The position id names no array and the texcoord id names none either; the normal has no offset.
    ASSERT_TRUE(
        LoadMdlText(GeometryText(FloatArrayBlock("N", 3, {0, 0, 1}) + FloatArrayBlock("UV", 2, {0.5f, 0.5f}),
                                 "VERTEX_ID Nowhere\nNORMAL_ID N\nTEX_ID 1\nUVX\nVERTEX_OFFSET 0\n"
                                 "TEX_OFFSET 0\nPOLYGON_INDEX_COUNT 1\n0\n",
                                 "WEIGHTS_BEGIN\nWEIGHTS_SIZE 1\nAPPLY_BONE_NUM 1\n0 1\nWEIGHTS_END\n")));
    BoundingBox box;
    box.Reset();
    const std::vector<MeshVertex> v = Expand(&box);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].normal.z, 0.0f);
    EXPECT_EQ(v[0].uv.x, 0.0f);
    // Without positions there are no bone pairs and the box keeps its starting corners.
    EXPECT_EQ(v[0].skin[0].weight, 0.0f);
    EXPECT_EQ(box.corners[0][0], 10000.0f);
    EXPECT_EQ(box.corners[6][2], -10000.0f);
}

TEST_F(VertexExpansionTest, PositionsWidenTheBox)
{
    ASSERT_TRUE(LoadMdlText(GeometryText(FloatArrayBlock("P", 3, {-1, 0.5f, 1, 1, -1, 0, 0, 1, -1}),
                                         "VERTEX_ID P\nVERTEX_OFFSET 0\nPOLYGON_INDEX_COUNT 3\n0 1 2\n")));
    BoundingBox box;
    box.Reset();
    Expand(&box);
    const float expected[8][3] = {{-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}, {1, -1, -1},
                                  {-1, -1, 1},  {-1, 1, 1},  {1, 1, 1},  {1, -1, 1}};
    for (int c = 0; c < 8; ++c)
    {
        for (int a = 0; a < 3; ++a)
        {
            EXPECT_EQ(box.corners[c][a], expected[c][a]) << "corner " << c << " axis " << a;
        }
        EXPECT_EQ(box.corners[c][3], 0.0f);
    }
}

// Bone list of n bones named B0, B1, ...
std::string BoneArray(int n)
{
    std::ostringstream text;
    text << "BONE_ARRAY\n";
    for (int i = 0; i < n; ++i)
    {
        text << (i ? " " : "") << "B" << i;
    }
    text << "\n";
    return text.str();
}

// A model of `bones` bones whose one vertex (position index 1) has the given (bone, weight) pairs in the
// weights row of position 1.
std::string WeightedModel(int bones, const std::vector<std::pair<float, float>>& pairs)
{
    std::ostringstream weights;
    weights << "WEIGHTS_BEGIN\nWEIGHTS_SIZE 2\nAPPLY_BONE_NUM " << pairs.size() << "\n";
    for (size_t i = 0; i < pairs.size(); ++i)
    {
        weights << "0 0 ";
    }
    for (const auto& pair : pairs)
    {
        weights << pair.first << " " << pair.second << " ";
    }
    weights << "\nWEIGHTS_END\n";
    return GeometryText(FloatArrayBlock("P", 3, {0, 0, 0, 1, 1, 1}),
                        "VERTEX_ID P\nVERTEX_OFFSET 0\nPOLYGON_INDEX_COUNT 1\n1\n", weights.str()) +
           BoneArray(bones);
}

TEST_F(VertexExpansionTest, SkinSlotsComeFromTheRowOfThePositionIndex)
{
    ASSERT_TRUE(LoadMdlText(
        WeightedModel(6, {{2, 0.7f}, {5, 0.3f}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}})));
    const std::vector<MeshVertex> v = Expand();
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].skin[0].boneIndex, 2.0f + kBoneBias);
    EXPECT_EQ(v[0].skin[0].weight, 0.7f);
    EXPECT_EQ(v[0].skin[1].boneIndex, 5.0f + kBoneBias);
    EXPECT_EQ(v[0].skin[1].weight, 0.3f);
    for (int k = 2; k < 8; ++k)
    {
        EXPECT_EQ(v[0].skin[k].boneIndex, kBoneBias) << k;
        EXPECT_EQ(v[0].skin[k].weight, 0.0f) << k;
    }
}

TEST_F(VertexExpansionTest, MissingWeightsRowLeavesTheSlotsZero)
{
    // The weights table has two rows; the vertex uses position 2, which has none.
    ASSERT_TRUE(
        LoadMdlText(GeometryText(FloatArrayBlock("P", 3, {0, 0, 0, 1, 1, 1, 2, 2, 2}),
                                 "VERTEX_ID P\nVERTEX_OFFSET 0\nPOLYGON_INDEX_COUNT 1\n2\n",
                                 "WEIGHTS_BEGIN\nWEIGHTS_SIZE 2\nAPPLY_BONE_NUM 1\n0 1 0 1\nWEIGHTS_END\n") +
                    BoneArray(1)));
    const std::vector<MeshVertex> v = Expand();
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].position.x, 2.0f);
    EXPECT_EQ(v[0].skin[0].weight, 0.0f);
}

struct BoneCase
{
    int bones;
    float boneIndex;
    bool kept;
};

class BoneValidationTest : public VertexExpansionTest, public ::testing::WithParamInterface<BoneCase>
{
};

TEST_P(BoneValidationTest, OnlyBonesWithAMatrixInfluenceTheVertex)
{
    const BoneCase& c = GetParam();
    ASSERT_TRUE(LoadMdlText(WeightedModel(c.bones, {{1, 0.25f}, {c.boneIndex, 0.75f}})));
    const std::vector<MeshVertex> v = Expand();
    ASSERT_EQ(v.size(), 1u);
    // The first influence is always valid and stays.
    EXPECT_EQ(v[0].skin[0].weight, 0.25f);
    if (c.kept)
    {
        EXPECT_EQ(v[0].skin[1].boneIndex, c.boneIndex + kBoneBias);
        EXPECT_EQ(v[0].skin[1].weight, 0.75f);
    }
    else
    {
        EXPECT_EQ(v[0].skin[1].boneIndex, 0.0f);
        EXPECT_EQ(v[0].skin[1].weight, 0.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(Bones, BoneValidationTest,
                         ::testing::Values(BoneCase{3, 2, true},      // the last bone
                                           BoneCase{3, 3, false},     // one past the bones
                                           BoneCase{3, -1, false},    // negative
                                           BoneCase{3, 200, false},   // far past
                                           BoneCase{130, 127, true},  // the last matrix of the block
                                           BoneCase{130, 128, false}, // a bone without a matrix
                                           BoneCase{130, 129, false}));
} // namespace
