/*
 * Loads small model texts and fixture files and checks the materials, textures, geometries and
 * bones that result, with much weight on cut-off, malformed and oversized input. The block helpers
 * wrap lines in the BEGIN and END keys they need, so a case states just the lines it is about.
 * Loops over cases call TearDown and SetUp before each load, so that the counts start from an
 * empty model. Bone looks bones up in the order of the BONE_ARRAY list, while Root looks up those
 * without a parent.
 */
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// A model file with one geometry block around the given lines.
std::string InGeometry(const std::string& lines)
{
    // The given lines must end with a line feed, or the END key would be glued to the last of them
    // and the block would not close.
    return "GEOMETRY_BEGIN\n" + lines + "GEOMETRY_END\n";
}

// Nests the block inside a geometry, where the loader looks for it; the tests then find the array
// in geometry 0.
std::string FloatArrayBlock(const std::string& lines)
{
    return InGeometry("FLOAT_ARRAY_BEGIN\n" + lines + "FLOAT_ARRAY_END\n");
}

std::string PolygonBlock(const std::string& lines)
{
    return InGeometry("POLYGON_DATA_BEGIN\n" + lines + "POLYGON_DATA_END\n");
}

std::string WeightsBlock(const std::string& lines)
{
    return InGeometry("WEIGHTS_BEGIN\n" + lines + "WEIGHTS_END\n");
}

// Returns an empty string when the file does not open, so callers assert that the text is not
// empty before they use it.
std::string ReadFixture(const char* path)
{
    std::string text;
    // Binary mode hands over the bytes unchanged, with no conversion of line ends and no stop at
    // Ctrl-Z.
    FILE* file = fopen(path, "rb");
    if (!file)
    {
        return text;
    }
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof(buffer), file)) > 0)
    {
        // The last block is usually shorter than the buffer, so the byte count decides how much is
        // appended.
        text.append(buffer, got);
    }
    fclose(file);
    return text;
}

using ModelFileTest = ModelDataTest;
} // namespace

TEST_F(ModelFileTest, ReadsTheSmallExampleModel)
{
    ASSERT_TRUE(model->LoadMdl(L"fixtures\\rock.mdl"));
    EXPECT_STREQ(model->id, L"Rock");
    // The folder keeps its closing separator.
    EXPECT_STREQ(model->folder, L"fixtures\\");
    EXPECT_STREQ(model->colliderFileName, L"");

    ASSERT_EQ(model->materials->count, 1);
    EXPECT_STREQ(Material(0)->name, L"Stone");
    EXPECT_STREQ(Material(0)->textureId, L"StoneTex");
    for (float c : Material(0)->diffuse)
    {
        EXPECT_EQ(c, 1.0f);
    }
    ASSERT_EQ(model->textures->count, 1);
    CTextureData* texture = model->textures->PointerAt<CTextureData>(0);
    EXPECT_STREQ(texture->textureId, L"StoneTex");
    EXPECT_STREQ(texture->imageFileName, L"stone.png");

    ASSERT_EQ(model->geometries->count, 1);
    CGeometry* geometry = Geometry(0);
    EXPECT_STREQ(geometry->id, L"RockMesh");
    CFloatArray* positions = geometry->FindFloatArray(L"RockPos");
    ASSERT_NE(positions, nullptr);
    ASSERT_EQ(positions->elements->count, 3);
    // The element size is in bytes: three floats of 4 bytes make 12.
    EXPECT_EQ(positions->elements->elementSize, 12u);
    EXPECT_EQ(FloatElement(positions, 1)[0], 1.0f);
    EXPECT_EQ(FloatElement(positions, 2)[1], 1.0f);
    ASSERT_EQ(geometry->polygonData->count, 1);
    CPolygonData* polygons = geometry->polygonData->PointerAt<CPolygonData>(0);
    EXPECT_STREQ(polygons->materialId, L"Stone");
    EXPECT_STREQ(polygons->positionArrayId, L"RockPos");
    EXPECT_EQ(polygons->positionOffset, 0);
    // An offset of -1 means that none was kept.
    EXPECT_EQ(polygons->normalOffset, -1);
    ASSERT_EQ(polygons->indices->count, 3);
    EXPECT_EQ(IndexAt(polygons, 2), 2);
    // An index entry is wider than its 32-bit value, so the second word of entry 2 is checked as
    // well.
    EXPECT_EQ(polygons->indices->At<uint32_t>(2)[1], 0u); // upper half zero

    ASSERT_EQ(model->allBones->count, 2);
    ASSERT_EQ(model->rootBones->count, 1);
    CBoneData* root = Root(0);
    // Both lists point to the same bone object; the root is not a copy.
    EXPECT_EQ(root, Bone(0));
    EXPECT_STREQ(root->id, L"root");
    ASSERT_EQ(root->children->count, 1);
    CBoneData* arm = root->children->PointerAt<CBoneData>(0);
    EXPECT_EQ(arm, Bone(1));
    EXPECT_STREQ(arm->id, L"arm");
    EXPECT_EQ(arm->parent, root);
}

TEST_F(ModelFileTest, MissingFileOrOverlongPathChangesNothing)
{
    // A marker, to show that a load which fails leaves the earlier values in place.
    CopyText(model->id, L"Before");
    EXPECT_FALSE(model->LoadMdl(L"fixtures\\no_such_file.mdl"));
    // Folder and extension add 13 characters to the kTextLength letters, so the path is longer
    // than kTextLength.
    std::wstring longPath = L"fixtures\\" + std::wstring(kTextLength, L'a') + L".mdl";
    EXPECT_FALSE(model->LoadMdl(longPath.c_str()));
    EXPECT_STREQ(model->id, L"Before");
    EXPECT_STREQ(model->folder, L"");
}

TEST_F(ModelFileTest, CrLfLinesAndShiftJisNames)
{
    ASSERT_TRUE(model->LoadMdl(L"fixtures/shiftjis_crlf.mdl"));
    EXPECT_STREQ(model->id, L"Crlf");
    ASSERT_EQ(model->materials->count, 1);
    // The name arrives as wide characters, converted from the two-byte characters of the file.
    EXPECT_STREQ(Material(0)->name, L"\u30c6\u30af\u30b9\u30c1\u30e3");
    EXPECT_EQ(Material(0)->diffuse[2], 0.75f);
}

TEST_F(ModelFileTest, KeyLineForms)
{
    struct Case
    {
        const char* line;
        const wchar_t* name; // the material name that results, null for no material
    };
    // The block by itself makes the material, so a line that is not recognised as a key still
    // leaves one with an empty name. Keys are compared whole and with their case: neither
    // material_name nor MATERIAL_NAMES matches. Words after the value are ignored.
    const Case cases[] = {
        {"MATERIAL_NAME Stone", L"Stone"},
        {"[MATERIAL_NAME] [Stone]", L"Stone"},
        {"<MATERIAL_NAME> Stone", L"Stone"},
        {"  MATERIAL_NAME   Stone  extra words", L"Stone"},
        {"MATERIAL_NAME", L""},
        {"MATERIAL_NAME\tStone", L""}, // a tab separates only in bone records: no key
        {"material_name Stone", L""},
        {"MATERIAL_NAMES Stone", L""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        TearDown();
        SetUp();
        ASSERT_TRUE(LoadMdlText(std::string("MATERIAL_BEGIN\n") + c.line + "\nMATERIAL_END\n"));
        ASSERT_EQ(model->materials->count, 1);
        EXPECT_STREQ(Material(0)->name, c.name);
    }
}

TEST_F(ModelFileTest, TopLevelValues)
{
    // Two forms of value are mixed here. The splat map keys take theirs from the same line,
    // whereas COLLIDER_FILE_PATH and MODEL_ID take the first word of the line that follows, so
    // "rock.col trailing" gives "rock.col".
    ASSERT_TRUE(LoadMdlText("[SPLAT_MAP_COUNT] [3]\n<SPLAT_MAP_TEXTURE_LAYOUT> -2\nCOLLIDER_FILE_PATH\n"
                            "rock.col trailing\nMODEL_ID\nFirst\nMODEL_ID\nSecond\nSPLAT_MAP_COUNT x\n"));
    EXPECT_EQ(model->splatMapCount, 0); // the last one wins, and no digits give 0
    EXPECT_EQ(model->splatMapTextureLayout, -2);
    EXPECT_STREQ(model->colliderFileName, L"rock.col");
    EXPECT_STREQ(model->id, L"Second");
}

TEST_F(ModelFileTest, NextLineValueIsNeverAKeyLine)
{
    ASSERT_TRUE(LoadMdlText("MODEL_ID\nMATERIAL_BEGIN\nMATERIAL_END\n"));
    // The line after MODEL_ID is consumed as its value without a look at its content. No block is
    // opened by it, and the MATERIAL_END that follows has nothing to close.
    EXPECT_STREQ(model->id, L"MATERIAL_BEGIN");
    EXPECT_EQ(model->materials->count, 0);
}

TEST_F(ModelFileTest, BracketsAreNoSeparatorsInsideFloatArrays)
{
    // The second line splits at the angle brackets, so <Norm> gives the id Norm; as part of the
    // word they would end up in the id.
    ASSERT_TRUE(LoadMdlText(FloatArrayBlock("[FLOAT_ARRAY_ID] [Pos]\nFLOAT_ARRAY_ID <Norm>\n")));
    CFloatArray* array = Geometry(0)->floatArrays->PointerAt<CFloatArray>(0);
    ASSERT_NE(array, nullptr);
    EXPECT_STREQ(array->id, L"Norm");
}

TEST_F(ModelFileTest, BlocksCutOffByTheEndOfTheFileAreDropped)
{
    // Every prefix of the example file: what ended before the cut stays, the rest is dropped.
    const std::string text = ReadFixture("fixtures/rock.mdl");
    ASSERT_FALSE(text.empty());
    // The loop includes both ends: the empty file and the complete one.
    for (size_t length = 0; length <= text.size(); ++length)
    {
        SCOPED_TRACE(length);
        TearDown();
        SetUp();
        const std::string prefix = text.substr(0, length);
        // A cut-off file still counts as loaded, whatever the cut removed.
        ASSERT_TRUE(LoadMdlText(prefix));
        // The block counts as soon as the last letter of its END key is there; the line feed after
        // it is not needed. The two lines below follow the same rule.
        EXPECT_EQ(model->materials->count, prefix.find("MATERIAL_END") != std::string::npos ? 1 : 0);
        EXPECT_EQ(model->textures->count, prefix.find("TEXTURE_END") != std::string::npos ? 1 : 0);
        EXPECT_EQ(model->geometries->count, prefix.find("GEOMETRY_END") != std::string::npos ? 1 : 0);
        if (model->geometries->count == 1)
        {
            // Inner blocks become visible with their geometry, which is kept when its own END key
            // is reached. By then both of them have ended.
            EXPECT_EQ(Geometry(0)->floatArrays->count, 1);
            EXPECT_EQ(Geometry(0)->polygonData->count, 1);
        }
        // A bone record cut off keeps what was set on its bone.
        EXPECT_EQ(model->rootBones->count, prefix.find("BONE_NAME") != std::string::npos ? 1 : 0);
    }
}

TEST_F(ModelFileTest, ColourLines)
{
    struct Case
    {
        const char* line;
        float expected[4];
    };
    // The line is cut at spaces and each piece fills one slot, so a piece that is no number still
    // uses up its place as 0. In "1\t2 3 4" the first piece is "1\t2", which reads as 1 because
    // the number ends at the tab; 3 and 4 then move up and the fourth slot stays 0.
    const Case cases[] = {
        {"0.5 0.25 1", {0.5f, 0.25f, 1, 0}}, // alpha missing reads 0
        {"1 2 3 4 5 6", {1, 2, 3, 4}},       // further numbers ignored
        {"", {0, 0, 0, 0}},
        {"x 1e-1 +2 -3", {0, 0.1f, 2, -3}}, // no number gives 0
        {"1\t2 3 4", {1, 3, 4, 0}},         // a tab does not separate numbers
        {"   7    8  ", {7, 8, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        TearDown();
        SetUp();
        ASSERT_TRUE(LoadMdlText(std::string("MATERIAL_BEGIN\nAMBIENT\n") + c.line + "\nMATERIAL_END\n"));
        ASSERT_EQ(model->materials->count, 1);
        for (int i = 0; i < 4; ++i)
        {
            // All four slots are compared, because slots without a number must be set to 0 too.
            EXPECT_EQ(Material(0)->ambient[i], c.expected[i]) << i;
        }
    }
}

TEST_F(ModelFileTest, AllFourColoursAndTheBindShapeMatrix)
{
    // The key EMMITION fills the field emission. A colour key stands alone on its line and its
    // numbers follow on the next.
    ASSERT_TRUE(
        LoadMdlText("MATERIAL_BEGIN\nDIFFUSE\n1 0 0 1\nAMBIENT\n0 1 0 1\nSPECULAR\n0 0 1 1\nEMMITION\n"
                    "0.5 0.5 0.5 1\nMATERIAL_END\n" +
                    InGeometry("BIND_SHAPE_MATRIX\n1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17\n")));
    EXPECT_EQ(Material(0)->diffuse[0], 1.0f);
    EXPECT_EQ(Material(0)->ambient[1], 1.0f);
    EXPECT_EQ(Material(0)->specular[2], 1.0f);
    EXPECT_EQ(Material(0)->emission[0], 0.5f);
    // The numbers are stored in the order of the line, so element i holds i + 1, and the
    // seventeenth number is dropped.
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ(Geometry(0)->bindShapeMatrix[i], static_cast<float>(i + 1));
    }
}

TEST_F(ModelFileTest, NumberLineLongerThanItsBufferLeavesTheRestAsALine)
{
    // A colour line is taken up to 1023 bytes; what follows is read as a key line of its own.
    std::string line = "1 2 3 4" + std::string(1016, ' ') + "MATERIAL_END";
    // The numbers take 7 bytes and the spaces 1016, together exactly 1023, so the next read begins
    // at the M of MATERIAL_END and closes the block. With one space more or less the key would not
    // stand whole at the start of a piece.
    ASSERT_TRUE(LoadMdlText("MATERIAL_BEGIN\nDIFFUSE\n" + line + "\n"));
    ASSERT_EQ(model->materials->count, 1);
    EXPECT_EQ(Material(0)->diffuse[3], 4.0f);
}

TEST_F(ModelFileTest, OverlongKeyLineIsReadInPieces)
{
    // These 1023 characters fill one piece of a key line, so MATERIAL_END starts the next piece
    // and is recognised.
    std::string junk(1023, 'x');
    ASSERT_TRUE(LoadMdlText("MATERIAL_BEGIN\n" + junk + "MATERIAL_END\n"));
    EXPECT_EQ(model->materials->count, 1);
}

TEST_F(ModelFileTest, FloatArrays)
{
    struct Case
    {
        const char* lines;
        int elementSize; // 0: no element list
        int count;       // elements
        float first[4];  // element 0
        float last[4];   // the last element
    };
    // The element size is the number of components times 4 bytes, and the line supplies count
    // times components numbers: 2 * 3 = 6 in the first case, so the 7 is ignored. Numbers that are
    // missing read 0. Component counts of 5 and 1 leave an empty list with element size 4. In the
    // last case 65536 * 65536 is 2^32, which would wrap to 0 in 32 bits, so the product has to be
    // formed in a wider type to be refused.
    const Case cases[] = {
        {"FLOAT_ARRAY_FLOAT_COUNT 3\nFLOAT_ARRAY_COUNT 2\nFLOAT_ARRAY\n1 2 3 4 5 6 7\n",
         12,
         2,
         {1, 2, 3},
         {4, 5, 6}},
        {"FLOAT_ARRAY_FLOAT_COUNT 3\nFLOAT_ARRAY_COUNT 2\nFLOAT_ARRAY\n1 2 3 4\n",
         12,
         2,
         {1, 2, 3},
         {4, 0, 0}},
        {"FLOAT_ARRAY_COUNT 2\nFLOAT_ARRAY_FLOAT_COUNT 2\nFLOAT_ARRAY\n1 2 3 4\n", 8, 2, {1, 2}, {3, 4}},
        {"FLOAT_ARRAY_FLOAT_COUNT 4\nFLOAT_ARRAY_COUNT 1\nFLOAT_ARRAY\n-1 -2 -3 -4\n",
         16,
         1,
         {-1, -2, -3, -4},
         {-1, -2, -3, -4}},
        {"FLOAT_ARRAY_FLOAT_COUNT 5\nFLOAT_ARRAY_COUNT 2\nFLOAT_ARRAY\n1 2 3 4 5 6 7 8 9 10\n", 4, 0, {}, {}},
        {"FLOAT_ARRAY_FLOAT_COUNT 1\nFLOAT_ARRAY_COUNT 2\nFLOAT_ARRAY\n1 2\n", 4, 0, {}, {}},
        // Counts missing or negative: nothing built, the number line is then a skipped key line.
        {"FLOAT_ARRAY\n1 2 3\n", 0, 0, {}, {}},
        {"FLOAT_ARRAY_FLOAT_COUNT 3\nFLOAT_ARRAY\n1 2 3\n", 0, 0, {}, {}},
        {"FLOAT_ARRAY_FLOAT_COUNT 3\nFLOAT_ARRAY_COUNT -1\nFLOAT_ARRAY\n1 2 3\n", 0, 0, {}, {}},
        {"FLOAT_ARRAY_FLOAT_COUNT -3\nFLOAT_ARRAY_COUNT -1\nFLOAT_ARRAY\n1 2 3\n", 0, 0, {}, {}},
        // A count of 0 builds an empty list and reads no line.
        {"FLOAT_ARRAY_FLOAT_COUNT 3\nFLOAT_ARRAY_COUNT 0\nFLOAT_ARRAY\n", 12, 0, {}, {}},
        // Counts whose line buffer would not fit 32 bits are malformed: nothing is built.
        {"FLOAT_ARRAY_FLOAT_COUNT 3\nFLOAT_ARRAY_COUNT 2000000000\nFLOAT_ARRAY\n1 2 3\n", 0, 0, {}, {}},
        {"FLOAT_ARRAY_FLOAT_COUNT 4\nFLOAT_ARRAY_COUNT 4194304\nFLOAT_ARRAY\n1 2 3\n", 0, 0, {}, {}},
        {"FLOAT_ARRAY_FLOAT_COUNT 65536\nFLOAT_ARRAY_COUNT 65536\nFLOAT_ARRAY\n1 2 3\n", 0, 0, {}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.lines);
        TearDown();
        SetUp();
        ASSERT_TRUE(LoadMdlText(FloatArrayBlock(std::string("FLOAT_ARRAY_ID A\n") + c.lines)));
        ASSERT_EQ(model->geometries->count, 1);
        ASSERT_EQ(Geometry(0)->floatArrays->count, 1);
        CFloatArray* array = Geometry(0)->FindFloatArray(L"A");
        ASSERT_NE(array, nullptr);
        if (c.elementSize == 0)
        {
            // A refused array is still registered under its id but has no element list, so code
            // that looks it up must check for null.
            EXPECT_EQ(array->elements, nullptr);
            continue;
        }
        ASSERT_NE(array->elements, nullptr);
        EXPECT_EQ(array->elements->elementSize, static_cast<uint64_t>(c.elementSize));
        ASSERT_EQ(array->elements->count, c.count);
        int components = c.elementSize / 4;
        // An empty list has no element to read, hence the test of the count.
        for (int i = 0; c.count > 0 && i < components; ++i)
        {
            EXPECT_EQ(FloatElement(array, 0)[i], c.first[i]);
            EXPECT_EQ(FloatElement(array, c.count - 1)[i], c.last[i]);
        }
    }
}

TEST_F(ModelFileTest, LargeFloatArrayBelowTheLimit)
{
    // 100 000 elements of 3 on one line, each number exactly representable.
    std::string numbers;
    // Number i is i % 1000 plus a half, so a value tells whether it landed in the right place.
    for (int i = 0; i < 300000; ++i)
    {
        numbers += std::to_string(i % 1000) + ".5 ";
    }
    ASSERT_TRUE(
        LoadMdlText(FloatArrayBlock("FLOAT_ARRAY_ID A\nFLOAT_ARRAY_FLOAT_COUNT 3\nFLOAT_ARRAY_COUNT 100000\n"
                                    "FLOAT_ARRAY\n" +
                                    numbers + "\n")));
    CFloatArray* array = Geometry(0)->FindFloatArray(L"A");
    ASSERT_EQ(array->elements->count, 100000);
    // Element 99999, component 2 is number 299999, hence 999.5. Element 333, component 1 is number
    // 1000, where the cycle starts again at 0.5.
    EXPECT_EQ(FloatElement(array, 99999)[2], 999.5f);
    EXPECT_EQ(FloatElement(array, 333)[1], 0.5f);
}

TEST_F(ModelFileTest, PolygonLists)
{
    // TEX_ID 2 takes the next two lines as array ids, one per line, and the empty second line
    // counts as an id. POLYGON_INDEX_COUNT likewise takes the line after it.
    ASSERT_TRUE(
        LoadMdlText(PolygonBlock("MATERIAL_ID M\nVERTEX_ID P\nNORMAL_ID N\nCOLOR_ID C\nVERTEX_OFFSET 0\n"
                                 "NORMAL_OFFSET 1\nCOLOR_OFFSET -4\nTEX_OFFSET 2\nTEX_OFFSET -1\n"
                                 "TEX_ID 2\n  UV0 rest\n\nPOLYGON_INDEX_COUNT 3\n0 1 2 3 -4 x\n")));
    CPolygonData* polygons = Geometry(0)->polygonData->PointerAt<CPolygonData>(0);
    ASSERT_NE(polygons, nullptr);
    EXPECT_STREQ(polygons->materialId, L"M");
    EXPECT_STREQ(polygons->positionArrayId, L"P");
    EXPECT_STREQ(polygons->normalArrayId, L"N");
    EXPECT_STREQ(polygons->colorArrayId, L"C");
    EXPECT_EQ(polygons->positionOffset, 0);
    EXPECT_EQ(polygons->normalOffset, 1);
    EXPECT_EQ(polygons->colorOffset, -1); // negative offsets are not kept
    // The later TEX_OFFSET -1 is ignored and does not reset the 2 set before it.
    EXPECT_EQ(polygons->texcoordOffset, 2);
    ASSERT_EQ(polygons->texcoordArrayIds->count, 2);
    // The id is the first word of its line, without the leading spaces.
    EXPECT_STREQ(polygons->texcoordArrayIds->At<wchar_t>(0), L"UV0");
    EXPECT_STREQ(polygons->texcoordArrayIds->At<wchar_t>(1), L"");
    // Every integer of the line, beyond the stated count too.
    ASSERT_EQ(polygons->indices->count, 6);
    // A negative index is stored as it stands, and the piece "x" reads 0.
    const int32_t expected[] = {0, 1, 2, 3, -4, 0};
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(IndexAt(polygons, i), expected[i]);
    }
}

TEST_F(ModelFileTest, MalformedPolygonCounts)
{
    // Counts that are zero, negative or too large: 16777216 is 2^24, and 2147483647 is the largest
    // 32-bit signed integer.
    const char* cases[] = {
        "POLYGON_INDEX_COUNT 0\n1 2 3\n",
        "POLYGON_INDEX_COUNT -5\n1 2 3\n",
        "POLYGON_INDEX_COUNT 2147483647\n1 2 3\n",
        "POLYGON_INDEX_COUNT 16777216\n1 2 3\n",
        "TEX_ID -3\n",
    };
    for (const char* lines : cases)
    {
        SCOPED_TRACE(lines);
        TearDown();
        SetUp();
        ASSERT_TRUE(LoadMdlText(PolygonBlock(lines)));
        CPolygonData* polygons = Geometry(0)->polygonData->PointerAt<CPolygonData>(0);
        ASSERT_NE(polygons, nullptr);
        // The list exists and is empty, not null, so loops over the indices need no extra check.
        EXPECT_EQ(polygons->indices->count, 0);
        EXPECT_EQ(polygons->texcoordArrayIds->count, 0);
    }
}

TEST_F(ModelFileTest, HugeTexcoordCountEndsWithTheFile)
{
    // The ids are read line by line until the file ends, well short of the stated two thousand
    // million. The geometry has no END key by then and is dropped.
    ASSERT_TRUE(LoadMdlText("GEOMETRY_BEGIN\nPOLYGON_DATA_BEGIN\nTEX_ID 2000000000\nUV\n"));
    EXPECT_EQ(model->geometries->count, 0);
}

TEST_F(ModelFileTest, Weights)
{
    struct Case
    {
        int influences;
        const char* line;
        float vertex1Slot0[2];
        float vertex1Slot7[2];
    };
    // Two vertices; pairs (bone, weight) per influence, vertex after vertex.
    const Case cases[] = {
        {1, "2 0.5 3 0.25", {3, 0.25f}, {0, 0}},
        {4, "0 1 1 1 2 1 3 1  4 0.1 5 0.2 6 0.3 7 0.4", {4, 0.1f}, {0, 0}},
        {10,
         "0 1 1 1 2 1 3 1 4 1 5 1 6 1 7 1 8 1 9 1  10 0.5 11 1 12 1 13 1 14 1 15 1 16 1 17 0.75 18 1 19 1",
         {10, 0.5f},
         {17, 0.75f}},
        {2, "1 1", {0, 0}, {0, 0}}, // missing numbers read 0
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        TearDown();
        SetUp();
        ASSERT_TRUE(LoadMdlText(WeightsBlock("WEIGHTS_SIZE 2\nAPPLY_BONE_NUM " +
                                             std::to_string(c.influences) + "\n" + c.line + "\n")));
        CGeometry* geometry = Geometry(0);
        ASSERT_NE(geometry->weights, nullptr);
        EXPECT_EQ(geometry->weightedVertexCount, 2);
        // Bone indices are stored as floats with a small bias added. A slot whose numbers are
        // missing from the line gets the bias too: in the last case vertex 1 holds 0 plus the
        // bias.
        EXPECT_EQ(geometry->weights[1][0]->boneIndex, c.vertex1Slot0[0] + 0.00001f);
        EXPECT_EQ(geometry->weights[1][0]->weight, c.vertex1Slot0[1]);
        // Slot 7 is filled when there are at least 8 influences; otherwise it stays at plain 0,
        // without the bias.
        const float bias = c.influences >= 8 ? 0.00001f : 0;
        EXPECT_EQ(geometry->weights[1][7]->boneIndex, c.vertex1Slot7[0] + bias);
        EXPECT_EQ(geometry->weights[1][7]->weight, c.vertex1Slot7[1]);
        // Slots beyond the stated influences are zero in both fields. With 10 influences there are
        // none, and the loop does not run.
        for (int s = c.influences; s < kWeightSlots; ++s)
        {
            EXPECT_EQ(geometry->weights[0][s]->weight, 0.0f);
            EXPECT_EQ(geometry->weights[0][s]->boneIndex, 0.0f);
        }
    }
}

TEST_F(ModelFileTest, BoneIndexBiasIsAddedInSinglePrecision)
{
    ASSERT_TRUE(LoadMdlText(WeightsBlock("WEIGHTS_SIZE 1\nAPPLY_BONE_NUM 1\n2 1\n")));
    const float bias = 0.00001f;
    uint32_t bits;
    memcpy(&bits, &bias, sizeof(bits));
    // Pins the bit pattern of the constant, so the sum below starts from a known float.
    EXPECT_EQ(bits, 0x3727C5ACu);
    // Floats near 2 lie about 2.4e-7 apart, so the sum is rounded, and the stored index has to be
    // rounded in the same way to be equal.
    EXPECT_EQ(Geometry(0)->weights[0][0]->boneIndex, 2.0f + bias);
}

TEST_F(ModelFileTest, MalformedWeightCounts)
{
    struct Case
    {
        const char* lines;
        int32_t count; // weighted-vertex count that results
        bool table;
    };
    // APPLY_BONE_NUM builds the table from the size known at that moment, which is why a
    // WEIGHTS_SIZE that comes later has no effect until the next APPLY_BONE_NUM. 65536 * 65536 is
    // 2^32 and would wrap to 0 in 32 bits. 2097152 is 2^21: that many rows are refused here with
    // one pair on the line, but accepted in the next test, where the line has a pair for each row.
    const Case cases[] = {
        {"APPLY_BONE_NUM 2\n1 1\n", 0, false}, // no WEIGHTS_SIZE
        {"WEIGHTS_SIZE 0\nAPPLY_BONE_NUM 2\n1 1\n", 0, false},
        {"WEIGHTS_SIZE -3\nAPPLY_BONE_NUM 2\n1 1\n", -3, false}, // the count is set at once
        {"WEIGHTS_SIZE 3\nAPPLY_BONE_NUM 0\n1 1\n", 3, false},
        {"WEIGHTS_SIZE 3\nAPPLY_BONE_NUM -1\n1 1\n", 3, false},
        {"WEIGHTS_SIZE 2000000000\nAPPLY_BONE_NUM 1\n1 1\n", 2000000000, false},
        {"WEIGHTS_SIZE 65536\nAPPLY_BONE_NUM 65536\n1 1\n", 65536, false},
        // Zero rows beyond the numbers of the line, from a file of a few bytes: a thousand are made,
        // millions are not.
        {"WEIGHTS_SIZE 1000\nAPPLY_BONE_NUM 2\n0 1\n", 1000, true},
        {"WEIGHTS_SIZE 2097152\nAPPLY_BONE_NUM 1\n0 1\n", 2097152, false},
        {"WEIGHTS_SIZE 16000000\nAPPLY_BONE_NUM 1\n\n", 16000000, false},
        // A later size does not change the rows of a table already built; a second table replaces it.
        {"WEIGHTS_SIZE 2\nAPPLY_BONE_NUM 1\n1 1 1 1\nWEIGHTS_SIZE 50\n", 2, true},
        {"WEIGHTS_SIZE 2\nAPPLY_BONE_NUM 1\n1 1 1 1\nWEIGHTS_SIZE 3\nAPPLY_BONE_NUM 1\n1 1 1 1 1 1\n", 3,
         true},
        {"WEIGHTS_SIZE 4\nAPPLY_BONE_NUM 1\n1 1\nAPPLY_BONE_NUM 2\n1 1\n", 4, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.lines);
        TearDown();
        SetUp();
        ASSERT_TRUE(LoadMdlText(WeightsBlock(c.lines)));
        CGeometry* geometry = Geometry(0);
        // The count may be set, even to a negative or huge value, while there is no table. Code
        // that walks the rows must therefore check weights first and not rely on the count.
        EXPECT_EQ(geometry->weightedVertexCount, c.count);
        EXPECT_EQ(geometry->weights != nullptr, c.table);
        if (geometry->weights)
        {
            // Every row the count promises is there.
            EXPECT_EQ(geometry->weights[c.count - 1][7]->weight, 0.0f);
        }
    }
}

TEST_F(ModelFileTest, WeightsLimitIsOnTheInfluencesOfTheLine)
{
    // v x k below 2^24 with fewer than 8 influences: 2^21 rows of 8 slots, every row's numbers on the
    // line.
    const int32_t vertices = 1 << 21;
    std::string line;
    // Each row adds 4 characters and the last one 6, so this is enough to build the line without
    // growing it.
    line.reserve(size_t(vertices) * 8);
    for (int32_t r = 0; r < vertices; ++r)
    {
        // The last row differs from the others, so the checks below show that reading stayed in
        // step over the whole line.
        line += r == vertices - 1 ? "3 0.5 " : "1 1 ";
    }
    // The rows have 2^21 * 8 = 2^24 slots, but the product of vertices and influences is 2^21. A
    // limit applied to the slots would refuse this table.
    ASSERT_TRUE(LoadMdlText(
        WeightsBlock("WEIGHTS_SIZE " + std::to_string(vertices) + "\nAPPLY_BONE_NUM 1\n" + line + "\n")));
    CGeometry* geometry = Geometry(0);
    ASSERT_NE(geometry->weights, nullptr);
    EXPECT_EQ(geometry->weightedVertexCount, vertices);
    EXPECT_EQ(geometry->weights[0][0]->weight, 1.0f);
    EXPECT_EQ(geometry->weights[vertices - 1][0]->boneIndex, 3.0f + 0.00001f);
    EXPECT_EQ(geometry->weights[vertices - 1][0]->weight, 0.5f);
    EXPECT_EQ(geometry->weights[vertices - 1][7]->weight, 0.0f);
}

TEST_F(ModelFileTest, GeometryValues)
{
    // IS_SPLAT_MAP_LAYOUT carries no value; its presence sets the field to 1. Square brackets
    // separate words at this level, so [G] gives the id G.
    ASSERT_TRUE(LoadMdlText(InGeometry("GEOMETRY_ID [G]\nIS_SPLAT_MAP_LAYOUT\nSPLAT_MAP_DECAL_TEXTURE_NUM 4\n"
                                       "VERTEX_COUNT 12\n")));
    EXPECT_STREQ(Geometry(0)->id, L"G");
    EXPECT_EQ(Geometry(0)->isSplatMapLayout, 1);
    EXPECT_EQ(Geometry(0)->splatMapDecalTextureNum, 4);
    EXPECT_EQ(Geometry(0)->vertexCount, 12);
}

TEST_F(ModelFileTest, BoneHierarchyFromTheBoneList)
{
    // BONE_ARRAY lists the names on its next line and makes the bones in that order. The
    // CHILD_COUNT 1 of A makes the record that follows its child, and CHILD_COUNT 0 closes a
    // record without children. The name of B stands between tabs, which separate words in bone
    // records.
    ASSERT_TRUE(LoadMdlText("BONE_ARRAY\nA B\nBONE\nBONE_NAME A\nBONE_TYPE 2\nJOINT_MATRIX\n"
                            "1 0 0 0 0 1 0 0 0 0 1 0 5 6 7 1\nCHILD_COUNT 1\nBONE\nBONE_NAME\tB\t\n"
                            "INV_BIND_MATRIX\n2 0 0 0 0 2 0 0 0 0 2 0 0 0 0 1\nCHILD_COUNT 0\n"));
    ASSERT_EQ(model->allBones->count, 2);
    // B is in the list of all bones but not among the roots, because it was read as a child of A.
    ASSERT_EQ(model->rootBones->count, 1);
    CBoneData* a = Bone(0);
    CBoneData* b = Bone(1);
    EXPECT_EQ(Root(0), a);
    EXPECT_EQ(a->type, 2);
    // Element 12 is the first number of the fourth row, where the translation starts.
    EXPECT_EQ(a->jointMatrix[12], 5.0f);
    ASSERT_EQ(a->children->count, 1);
    EXPECT_EQ(a->children->PointerAt<CBoneData>(0), b);
    EXPECT_EQ(b->parent, a);
    EXPECT_EQ(b->inverseBindMatrix[0], 2.0f);
    EXPECT_EQ(b->children->count, 0);
}

TEST_F(ModelFileTest, BoneRecordDetails)
{
    // A name outside the list makes a bone of its own; keys before BONE_NAME are ignored but their
    // number lines are read; a second BONE_NAME selects another bone with the same parent.
    ASSERT_TRUE(
        LoadMdlText("BONE_ARRAY\nA\nBONE\nBONE_ID early\nJOINT_MATRIX\n9 9 9\nBONE_NAME A\nBONE_NAME Z\n"
                    "BONE_ID z\nCHILD_COUNT 0\n"));
    // The list keeps to the names of BONE_ARRAY, so Z is missing from it and can be reached just
    // through the roots.
    ASSERT_EQ(model->allBones->count, 1);
    EXPECT_STREQ(Bone(0)->id, L"");
    // The matrix still has its initial 1 on the diagonal. The line with the nines was read, as it
    // would otherwise be taken for a key line, but no bone was selected to store it.
    EXPECT_EQ(Bone(0)->jointMatrix[0], 1.0f);
    // Both names stand in one record at the top level, so both bones become roots.
    ASSERT_EQ(model->rootBones->count, 2);
    EXPECT_EQ(Root(0), Bone(0));
    EXPECT_STREQ(Root(1)->name, L"Z");
    EXPECT_STREQ(Root(1)->id, L"z");
}

TEST_F(ModelFileTest, ChildCountBeforeAnyBoneName)
{
    // The outer record announces a child before it has selected a bone. The inner record is still
    // read, but its bone has no parent to join and becomes a root.
    ASSERT_TRUE(LoadMdlText("BONE_ARRAY\nA\nBONE\nCHILD_COUNT 1\nBONE\nBONE_NAME A\nCHILD_COUNT 0\n"));
    ASSERT_EQ(model->rootBones->count, 1);
    EXPECT_EQ(Root(0), Bone(0));
    EXPECT_EQ(Bone(0)->parent, nullptr);
}

TEST_F(ModelFileTest, BoneRecordsThatWouldFormACycle)
{
    // The links must stay free of cycles, because a walk up the parents or down the children of a
    // cycle would not end.
    const char* cases[] = {
        // A record names its own bone as its child.
        "BONE_ARRAY\nA\nBONE\nBONE_NAME A\nCHILD_COUNT 1\nBONE\nBONE_NAME A\nCHILD_COUNT 0\n",
        // A grandchild names the root.
        "BONE_ARRAY\nA B\nBONE\nBONE_NAME A\nCHILD_COUNT 1\nBONE\nBONE_NAME B\nCHILD_COUNT "
        "1\nBONE\nBONE_NAME A\n"
        "CHILD_COUNT 0\n",
        // Two records that each make the other bone their child.
        "BONE_ARRAY\nA B\nBONE\nBONE_NAME A\nCHILD_COUNT 1\nBONE\nBONE_NAME B\nCHILD_COUNT "
        "0\nBONE\nBONE_NAME B\n"
        "CHILD_COUNT 1\nBONE\nBONE_NAME A\nCHILD_COUNT 0\n",
    };
    for (const char* text : cases)
    {
        SCOPED_TRACE(text);
        TearDown();
        SetUp();
        ASSERT_TRUE(LoadMdlText(text));
        // No bone is its own ancestor, by parents or by children.
        for (int i = 0; i < model->allBones->count; ++i)
        {
            CBoneData* bone = Bone(i);
            // The limit turns a cycle that does not pass through this bone into a failed check
            // instead of an endless loop. None of the texts has more than two bones, so a sound
            // hierarchy stays far below 100.
            int steps = 0;
            for (CBoneData* up = bone->parent; up && steps < 100; up = up->parent, ++steps)
            {
                ASSERT_NE(up, bone);
            }
            EXPECT_LT(steps, 100);
            // Walks the descendants with a stack of its own, starting at the bone; meeting the
            // same bone again as a child would mean that it is its own descendant.
            std::vector<CBoneData*> pending{bone};
            int visited = 0;
            while (!pending.empty() && visited < 100)
            {
                CBoneData* at = pending.back();
                pending.pop_back();
                ++visited;
                for (int c = 0; c < at->children->count; ++c)
                {
                    CBoneData* child = at->children->PointerAt<CBoneData>(c);
                    ASSERT_NE(child, bone);
                    pending.push_back(child);
                }
            }
            EXPECT_LT(visited, 100);
        }
    }
}

TEST_F(ModelFileTest, NestingIsBoundedAndTheRestOfTheFileStillReads)
{
    // 1000 nested records, then a material: the hierarchy stops at the deepest level, the records
    // below are read past, and the file goes on.
    std::string text = "BONE_ARRAY\nB0\n";
    for (int i = 0; i < 1000; ++i)
    {
        // Each record announces one child except the last, which makes a single chain. The matrix
        // in each record shows that its number line is also read past below the deepest level.
        text += "BONE\nBONE_NAME B" + std::to_string(i) +
                "\nJOINT_MATRIX\n1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\n"
                "CHILD_COUNT " +
                std::to_string(i < 999 ? 1 : 0) + "\n";
    }
    text += "MATERIAL_BEGIN\nMATERIAL_NAME After\nMATERIAL_END\n";
    ASSERT_TRUE(LoadMdlText(text));
    ASSERT_EQ(model->rootBones->count, 1);
    // The root counts as level 1. The chain has to be longer than kMaxBoneDepth for the limit to
    // take effect.
    int depth = 1;
    for (CBoneData* bone = Root(0); bone->children->count > 0; bone = bone->children->PointerAt<CBoneData>(0))
    {
        ++depth;
    }
    EXPECT_EQ(depth, kMaxBoneDepth);
    // The material is found just when the records below the limit were consumed in full and
    // reading went on at the top level.
    ASSERT_EQ(model->materials->count, 1);
    EXPECT_STREQ(Material(0)->name, L"After");
}

TEST_F(ModelFileTest, HugeChildCountEndsWithTheFile)
{
    // The stated number of children is an upper bound for the reading loop, not a size to allocate
    // for. The loop stops with the file, and the one child that was read is kept.
    ASSERT_TRUE(LoadMdlText("BONE_ARRAY\nA\nBONE\nBONE_NAME A\nCHILD_COUNT 2147483647\nBONE\nBONE_NAME C\n"
                            "CHILD_COUNT 0\n"));
    ASSERT_EQ(Bone(0)->children->count, 1);
    EXPECT_STREQ(Bone(0)->children->PointerAt<CBoneData>(0)->name, L"C");
}

TEST_F(ModelFileTest, BoneListNames)
{
    // Names split at spaces only; a name too long for its field keeps its place but no record can
    // select it, not even by its first 1023 characters.
    const std::string longName(1500, 'N');
    // The first record names 1000 letters N, the beginning of the overlong name in the list.
    ASSERT_TRUE(LoadMdlText("BONE_ARRAY\n  A\tB  " + longName + " C\nBONE\nBONE_NAME " +
                            longName.substr(0, 1000) +
                            "\nCHILD_COUNT 0\nBONE\nBONE_NAME C\nCHILD_COUNT 0\n"));
    ASSERT_EQ(model->allBones->count, 3);
    EXPECT_STREQ(Bone(0)->name, L"A\tB");
    // The overlong name leaves an empty name but still takes up place 1, so C stays at place 2 and
    // positions in the list match the order of the names.
    EXPECT_STREQ(Bone(1)->name, L"");
    EXPECT_STREQ(Bone(2)->name, L"C");
    ASSERT_EQ(model->rootBones->count, 2);
    // The first record found no match in the list and got a bone of its own.
    EXPECT_NE(Root(0), Bone(1));
    EXPECT_EQ(Root(1), Bone(2));
}

TEST_F(ModelFileTest, EmptyFileAndBinaryJunk)
{
    // Each file still reads; only the one material block that ends is kept.
    struct Case
    {
        std::string text;
        int materials;
    };
    // The length is passed where the text contains zero bytes, because a plain literal would end
    // at the first of them: 3 zeros, 14 letters and the line feed make 18.
    const Case cases[] = {
        {std::string(), 0},
        {std::string("\0\0\0MATERIAL_BEGIN\n", 18), 0},
        {std::string("\xff\xfe\x81\n\x81", 5), 0},
        {std::string("MATERIAL_BEGIN\nMATERIAL_NAME \x81\nMATERIAL_END\n"), 1},
        {std::string("GEOMETRY_BEGIN\nFLOAT_ARRAY_BEGIN\nFLOAT_ARRAY_FLOAT_COUNT 3\nFLOAT_ARRAY_COUNT "
                     "3\nFLOAT_ARRAY\n"),
         0},
        {std::string("MATERIAL_BEGIN\n\x1aMATERIAL_END\n"), 0}, // text mode ends the file at Ctrl-Z
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(c.text));
        TearDown();
        SetUp();
        // Junk is no reason for the load to fail; the result just stays empty.
        EXPECT_TRUE(LoadMdlText(c.text));
        EXPECT_EQ(model->geometries->count, 0);
        EXPECT_EQ(model->textures->count, 0);
        EXPECT_EQ(model->allBones->count, 0);
        // Asserted, because the check below reads material 0.
        ASSERT_EQ(model->materials->count, c.materials);
        if (c.materials == 1)
        {
            // A lead byte at the end of its line is no character: one replacement character.
            EXPECT_EQ(std::wstring(Material(0)->name), L"\xFFFD");
        }
    }
}

TEST_F(ModelFileTest, ByteThatIsNoCharacterDoesNotEndTheFile)
{
    // A lead byte with a byte that cannot follow it: the lead byte alone becomes one replacement
    // character, and the byte after it is read as the character it is.
    ASSERT_TRUE(LoadMdlText("MATERIAL_BEGIN\nMATERIAL_NAME a\x81\x7f"
                            "b\nMATERIAL_END\n"));
    ASSERT_EQ(model->materials->count, 1);
    // In Shift-JIS 0x7F cannot be a trail byte, so it stays a character of its own. The literals
    // are split before the b, which would otherwise belong to the hex escape.
    EXPECT_EQ(std::wstring(Material(0)->name), std::wstring(L"a\xFFFD\x7F"
                                                            L"b"));
}

TEST_F(ModelFileTest, LeadByteBeforeTheLineEndLeavesTheNextLineAlone)
{
    // The line feed must not be swallowed as the second byte of a character; if it were,
    // MATERIAL_END would join the name line and the block would not close.
    ASSERT_TRUE(LoadMdlText("MATERIAL_BEGIN\nMATERIAL_NAME a\x81\nMATERIAL_END\n"));
    ASSERT_EQ(model->materials->count, 1);
    EXPECT_STREQ(Material(0)->name, L"a\ufffd");
    // UTF-8 text read as the locale's: its last byte is a lead byte here.
    ASSERT_TRUE(LoadMdlText("MODEL_ID\n\xe3\x81\x82\nCOLLIDER_FILE_PATH\nrock.col\n"));
    // The bytes E3 81 form one character and 82 is left as a lead byte before the line feed.
    // COLLIDER_FILE_PATH is recognised because that line feed still ends the line.
    EXPECT_STREQ(model->colliderFileName, L"rock.col");
}

TEST_F(ModelFileTest, EveryNumberOfTheFixtureReadsAsStrtodGivesIt)
{
    // All numbers of the fixture on one FLOAT_ARRAY line of elements of 4.
    std::string numbers = ReadFixture("fixtures/numbers.txt");
    ASSERT_FALSE(numbers.empty());
    for (char& c : numbers)
    {
        // A line feed would end the FLOAT_ARRAY line early, so the numbers are joined with spaces.
        c = c == '\n' ? ' ' : c;
    }
    std::vector<std::string> pieces;
    // Cuts the text at runs of spaces, as the loader does, so that piece i is the source of number
    // i.
    for (size_t at = numbers.find_first_not_of(' '); at != std::string::npos;
         at = numbers.find_first_not_of(' ', at))
    {
        size_t end = numbers.find(' ', at);
        end = end == std::string::npos ? numbers.size() : end;
        pieces.push_back(numbers.substr(at, end - at));
        at = end;
    }
    // The division drops up to three numbers at the end that do not fill an element; the loader
    // ignores them as surplus.
    const int elements = static_cast<int>(pieces.size() / 4);
    ASSERT_TRUE(
        LoadMdlText(FloatArrayBlock("FLOAT_ARRAY_ID A\nFLOAT_ARRAY_FLOAT_COUNT 4\nFLOAT_ARRAY_COUNT " +
                                    std::to_string(elements) + "\nFLOAT_ARRAY\n" + numbers + "\n")));
    CFloatArray* array = Geometry(0)->FindFloatArray(L"A");
    ASSERT_EQ(array->elements->count, elements);
    for (int i = 0; i < elements * 4; ++i)
    {
        // The reference is read in double precision and then narrowed, and the loader must arrive
        // at the same float.
        const float expected = static_cast<float>(strtod(pieces[i].c_str(), nullptr));
        const float actual = FloatElement(array, i / 4)[i % 4];
        // Compares the bits and not the values, so a wrong sign of zero or a difference in the
        // last place is noticed.
        EXPECT_EQ(memcmp(&actual, &expected, sizeof(float)), 0) << "piece \"" << pieces[i] << "\"";
    }
}
