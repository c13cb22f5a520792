// Skin controllers: bind-shape matrices, weights tables and the bones made from joint names.

#include "ColladaTestSupport.h"

#include <algorithm>

namespace
{
using SkinTest = ImportTest;

// A geometry "g" with the given number of positions (stride 3) and one triangle list naming them.
std::string Geometry(int positions)
{
    // Position k is (3k, 3k+1, 3k+2), so three positions hold 0 to 8. The triangle always names
    // positions 0, 1 and 2, so callers pass at least 3.
    std::string values;
    for (int i = 0; i < positions * 3; ++i)
    {
        values += std::to_string(i) + " ";
    }
    return "<library_geometries><geometry id='g'><mesh><source id='g-pos'><float_array count='" +
           std::to_string(positions * 3) + "'>" + values +
           "</float_array><technique_common><accessor stride='3'/></technique_common></source>"
           "<vertices id='g-vtx'><input semantic='POSITION' source='#g-pos'/></vertices>"
           "<triangles count='1'><input semantic='VERTEX' source='#g-vtx' offset='0'/><p>0 1 "
           "2</p></triangles>"
           "</mesh></geometry></library_geometries>";
}

// The text pieces of one skin element. Left alone, they describe a valid skin for three vertices
// with one influence each: v holds the pairs (0,1), (1,2), (2,3), so vertex 0 follows joint 0 with
// 0.5, vertex 1 joint 1 with 0.25 and vertex 2 joint 2 with 1. A test changes just the pieces it
// is about.
struct SkinParts
{
    std::string geometry = "#g";
    std::string bindShape = "<bind_shape_matrix>1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</bind_shape_matrix>";
    std::string joints = "A B C";
    std::string jointArray; // replaces the Name_array source when set
    // Left empty, the source is not written at all, although the joints element still refers to
    // #inverse.
    std::string inverseBinds;
    std::string weights = "0 0.5 0.25 1";
    std::string count = "3";
    std::string vcount = "1 1 1";
    std::string v = "0 1 1 2 2 3";
    std::string weightOffsets = "<input semantic='JOINT' source='#joints' offset='0'/>"
                                "<input semantic='WEIGHT' source='#weights' offset='1'/>";
    // Goes in after the joints source and before the inverse and weights sources, so it shifts the
    // places of those two.
    std::string extraSources;
};

// Joins the pieces in a fixed order. Some failure cases cut exact substrings out of this text, so
// a change of wording here has to be repeated there.
std::string Skin(const SkinParts& p)
{
    // Counts the names by their separators, so they must stand one space apart with none at the
    // end: "A B C" has two spaces and gives 3.
    const size_t names = std::count(p.joints.begin(), p.joints.end(), ' ') + 1;
    std::string jointSource = p.jointArray.empty()
                                  ? "<source id='joints'><Name_array count='" + std::to_string(names) + "'>" +
                                        p.joints + "</Name_array></source>"
                                  : p.jointArray;
    std::string inverse =
        p.inverseBinds.empty()
            ? ""
            : "<source id='inverse'><float_array count='" +
                  std::to_string(std::count(p.inverseBinds.begin(), p.inverseBinds.end(), ' ') + 1) + "'>" +
                  p.inverseBinds + "</float_array></source>";
    // The weights source declares 100 values whatever its text holds. A weight index of 7 beside a
    // single weight is therefore inside the declared count but past the values really given.
    return "<skin source='" + p.geometry + "'>" + p.bindShape + jointSource + p.extraSources + inverse +
           "<source id='weights'><float_array count='100'>" + p.weights +
           "</float_array></source><joints><input semantic='JOINT' source='#joints'/>"
           "<input semantic='INV_BIND_MATRIX' source='#inverse'/></joints><vertex_weights count='" +
           p.count + "'>" + p.weightOffsets + "<vcount>" + p.vcount + "</vcount><v>" + p.v +
           "</v></vertex_weights></skin>";
}

// Places the skins in one document in the order given, which matters when a later skin meets the
// bones and weights of an earlier one.
std::string Controllers(const std::vector<std::string>& skins)
{
    std::string text = "<library_controllers>";
    for (const std::string& skin : skins)
    {
        text += "<controller id='c'>" + skin + "</controller>";
    }
    return text + "</library_controllers>";
}

// Flattens one row of the weights table to (bone index, weight) pairs in slot order. Without a
// geometry or a table the result is empty, which differs from a padded row of zeros. The row
// number is not checked here, so it must lie below weightedVertexCount.
std::vector<std::pair<float, float>> Row(const CGeometry* geometry, int r)
{
    std::vector<std::pair<float, float>> row;
    for (int s = 0; geometry && geometry->weights && s < kWeightSlots; ++s)
    {
        row.emplace_back(geometry->weights[r][s]->boneIndex, geometry->weights[r][s]->weight);
    }
    return row;
}

using Pairs = std::vector<std::pair<float, float>>;
// Fills the expected pairs up to a full row. An unused slot is expected to read bone 0 with weight
// 0, so the weight, not the index, tells whether a slot is in use.
Pairs Padded(Pairs pairs)
{
    pairs.resize(kWeightSlots, {0.0f, 0.0f});
    return pairs;
}

// Gives the influences under test to vertex 0 and none to the other two, then checks the order and
// the choice of what is kept. Row 1 must stay zero, which shows that nothing spills over into the
// next vertex.
TEST_F(SkinTest, InfluencesAreKeptHeaviestFirst)
{
    struct Case
    {
        const char* what;
        std::string weights, vcount, v;
        Pairs row0;
    };
    // In the first case the fifth pair of v is (4, 8): joint 4 with weight 0.01. It is dropped
    // from the middle and joints 5 to 8 move up one slot. In the short v case, 2 1 0 gives joint 2
    // the weight 0.25 and leaves a lone 0; completed with another 0 it would add joint 0 with 0.5,
    // which would sort first.
    const Case cases[] = {
        {"nine influences keep the eight heaviest, the lightest dropped wherever it stood",
         "0.9 0.8 0.7 0.6 0.5 0.4 0.3 0.2 0.01",
         "9 0 0",
         "0 0 1 1 2 2 3 3 4 8 5 4 6 5 7 6 8 7",
         {{0, 0.9f}, {1, 0.8f}, {2, 0.7f}, {3, 0.6f}, {5, 0.5f}, {6, 0.4f}, {7, 0.3f}, {8, 0.2f}}},
        {"equal weights keep the order of v", "0.5 0.5", "2 0 0", "2 0 1 1", Padded({{2, 0.5f}, {1, 0.5f}})},
        {"weights of 0 and 0.0000005 are not stored", "0 0.0000005 0.25", "3 0 0", "1 0 2 1 0 2",
         Padded({{0, 0.25f}})},
        {"a weight index outside the weights reads 0", "0.5", "2 0 0", "1 0 2 7", Padded({{1, 0.5f}})},
        {"a negative weight index reads 0", "0.5", "2 0 0", "1 0 2 -1", Padded({{1, 0.5f}})},
        {"offsets are not consulted: pairs are (joint, weight)", "0.25 0.75", "1 0 0", "1 0",
         Padded({{1, 0.25f}})},
        // A pair v does not hold is no influence: not joint 0 with the first weight.
        {"v shorter than vcount asks for, ending in half a pair", "0.5 0.25", "3 0 0", "2 1 0",
         Padded({{2, 0.25f}})},
        {"a huge vcount entry with a short v", "0.5", "2000000000 0 0", "1 0", Padded({{1, 0.5f}})},
    };
    for (const Case& c : cases)
    {
        SkinParts parts;
        // Nine joints make every joint index from 0 to 8 valid. The model starts without bones, so
        // the expected bone indices equal the joint positions.
        parts.joints = "A B C D E F G H I";
        parts.weights = c.weights;
        parts.vcount = c.vcount;
        parts.v = c.v;
        // The case is picked by a word in its description, so rewording that text would turn the
        // swap off. Here v is 1 0: read as (joint, weight) it is joint 1 with 0.25, while
        // following the swapped offsets would give joint 0 with 0.75.
        if (std::string(c.what).find("offsets") != std::string::npos)
        {
            parts.weightOffsets = "<input semantic='WEIGHT' source='#weights' offset='0'/>"
                                  "<input semantic='JOINT' source='#joints' offset='1'/>";
        }
        // Each case loads into a model of its own, so bones and tables of the case before cannot
        // take part.
        CModelData data;
        ASSERT_TRUE(data.LoadDae(WriteDocument(Geometry(3) + Controllers({Skin(parts)})).c_str())) << c.what;
        const CGeometry* geometry = GeometryAt(data, 0);
        ASSERT_TRUE(geometry && geometry->weights) << c.what;
        EXPECT_EQ(Row(geometry, 0), c.row0) << c.what;
        EXPECT_EQ(Row(geometry, 1), Padded({})) << c.what;
        data.Clear();
    }
}

// Checks how many rows the weights table gets when the positions, the count attribute and the
// vcount entries disagree, and which of those rows hold influences.
TEST_F(SkinTest, RowsCoverEveryPositionWhateverTheCount)
{
    // Positions that no polygon list names.
    const std::string positionsOnly =
        "<library_geometries><geometry id='g'><mesh><source id='g-pos'><float_array count='6'>0 0 0 1 1 1"
        "</float_array><technique_common><accessor stride='3'/></technique_common></source>"
        "<vertices id='g-vtx'><input semantic='POSITION' source='#g-pos'/></vertices></mesh></geometry>"
        "</library_geometries>";
    struct Case
    {
        const char* what;
        int positions; // 0: the positions only, without polygon lists
        std::string count, vcount, v;
        std::vector<bool> filled; // one per row; none: no table
    };
    // With 3 positions, a count of 2 and three vcount entries, the table has 3 rows but the last
    // stays zero, although v holds a valid pair for it. With a count of 2000000000 and five vcount
    // entries it has 5 rows: more than the positions, far fewer than the count.
    const Case cases[] = {
        {"count equal to the positions", 3, "3", "1 1 1", "0 1 1 2 2 3", {true, true, true}},
        // The mesh build reads the row of every position index.
        {"count below the positions", 4, "2", "1 1", "0 1 1 2", {true, true, false, false}},
        {"vcount longer than the count: the rest is ignored",
         3,
         "2",
         "1 1 1",
         "0 1 1 2 2 3",
         {true, true, false}},
        {"vcount shorter than the count", 3, "3", "1", "0 1", {true, false, false}},
        {"huge count: rows follow the positions and the vcount",
         3,
         "2000000000",
         "1 1 1 1 1",
         "0 1 1 2 2 3 0 1 0 1",
         {true, true, true, true, true}},
        {"no polygon lists, empty vcount: zero rows up to the count",
         0,
         "5",
         "",
         "",
         {false, false, false, false, false}},
        {"no polygon lists, vcount shorter than the count", 0, "4", "1", "0 1", {true, false, false, false}},
        // Zero rows a count alone asks for beyond what the document can back are not made.
        {"no polygon lists, huge count, empty vcount", 0, "2000000000", "", "", {}},
    };
    for (const Case& c : cases)
    {
        SkinParts parts;
        parts.count = c.count;
        parts.vcount = c.vcount;
        parts.v = c.v;
        CModelData data;
        const std::string geometryText = c.positions > 0 ? Geometry(c.positions) : positionsOnly;
        ASSERT_TRUE(data.LoadDae(WriteDocument(geometryText + Controllers({Skin(parts)})).c_str())) << c.what;
        const CGeometry* geometry = GeometryAt(data, 0);
        ASSERT_TRUE(geometry) << c.what;
        // An empty list of rows stands for no table, and the next check then expects a
        // weightedVertexCount of 0 as well.
        ASSERT_EQ(geometry->weights != nullptr, !c.filled.empty()) << c.what;
        ASSERT_EQ(geometry->weightedVertexCount, static_cast<int32_t>(c.filled.size())) << c.what;
        for (size_t r = 0; r < c.filled.size(); ++r)
        {
            // Influences are stored heaviest first, so slot 0 alone tells whether a row has any.
            // The pairs used here name weight indices 1 to 3, which are 0.5, 0.25 and 1, so a
            // filled row cannot read as 0.
            EXPECT_EQ(Row(geometry, static_cast<int>(r))[0].second != 0.0f, c.filled[r])
                << c.what << " row " << r;
        }
        data.Clear();
    }
}

TEST_F(SkinTest, BindShapeMatrix)
{
    SkinParts parts;
    // Gives 15 numbers where a matrix has 16. The values all differ, so a transposed or shifted
    // matrix would fail the comparison.
    parts.bindShape = "<bind_shape_matrix>1 2 3 4 5 6 7 8 9 10 11 12 13 14 15</bind_shape_matrix>";
    ASSERT_TRUE(Import(Geometry(3) + Controllers({Skin(parts)})));
    // The element missing from the text is expected to be 0, not the 1 an identity matrix has in
    // that place.
    EXPECT_EQ(Matrix(GeometryAt(model(), 0)->bindShapeMatrix),
              (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0}));

    // An empty text skips the whole skin; no bind-shape matrix keeps the identity.
    for (const std::string& bindShape :
         {std::string("<bind_shape_matrix>  </bind_shape_matrix>"), std::string()})
    {
        // The two rounds differ in whether the element exists: first it is there but holds only
        // blanks, then it is left out.
        parts.bindShape = bindShape;
        CModelData data;
        ASSERT_TRUE(data.LoadDae(WriteDocument(Geometry(3) + Controllers({Skin(parts)})).c_str()));
        const CGeometry* geometry = GeometryAt(data, 0);
        EXPECT_EQ(Matrix(geometry->bindShapeMatrix),
                  (std::vector<float>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
        // With the blank element there must be no table and no bones, yet the import succeeds.
        // With no element at all the skin is read in full and its three joints become bones.
        EXPECT_EQ(geometry->weights == nullptr, !bindShape.empty());
        EXPECT_EQ(Count(data.allBones), bindShape.empty() ? 3 : 0);
        data.Clear();
    }
}

// Two skins on the same geometry share joints A and B. It checks that a joint already known is
// found by name instead of being added again, and that the table of the second skin uses positions
// in the all-bones list, not in its own joint list.
TEST_F(SkinTest, JointsBecomeBonesOnce)
{
    SkinParts first;
    // Two matrices in a row: the identity for A and a scale by 2 for B. Element 0 is then enough
    // to tell them apart.
    first.inverseBinds = "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 2 0 0 0 0 2 0 0 0 0 2 0 0 0 0 1";
    first.joints = "A B";
    SkinParts second = first;
    second.joints = "B X A Y";
    second.inverseBinds.clear();
    for (int i = 0; i < 64; ++i)
    {
        // No space follows the last number because Skin counts separators: 63 spaces give 64
        // values, four matrices of 16.
        second.inverseBinds += std::to_string(i + 100) + (i < 63 ? " " : "");
    }
    ASSERT_TRUE(Import(Geometry(3) + Controllers({Skin(first), Skin(second)})));
    // A and B come from the first skin; X and Y are appended in the order in which the second skin
    // names them.
    ASSERT_EQ(Count(model().allBones), 4);
    const wchar_t* names[4] = {L"A", L"B", L"X", L"Y"};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_STREQ(BoneAt(model().allBones, i)->name, names[i]);
        // A bone made from a joint gets its name only: the id stays empty and no parent is set.
        EXPECT_STREQ(BoneAt(model().allBones, i)->id, L"");
        EXPECT_EQ(BoneAt(model().allBones, i)->parent, nullptr);
    }
    // Known joints keep their inverse bind matrices; new ones take theirs from their own position.
    EXPECT_EQ(BoneAt(model().allBones, 1)->inverseBindMatrix[0], 2.0f);
    // X is joint 1 of the second skin, so its matrix starts at value 16: 100 + 16 = 116. B would
    // read 100 here had the second skin overwritten it.
    EXPECT_EQ(BoneAt(model().allBones, 2)->inverseBindMatrix[0], 116.0f);
    // Y is joint 3, and its last element is value 3 x 16 + 15 = 63, hence 163.
    EXPECT_EQ(BoneAt(model().allBones, 3)->inverseBindMatrix[15], 163.0f);
    // The second skin replaced the weights of the geometry; its joints B, X, A stand at 1, 2 and 0 of
    // the all-bones list, which orders the mesh's bone matrices.
    const CGeometry* geometry = GeometryAt(model(), 0);
    EXPECT_EQ(geometry->weightedVertexCount, 3);
    EXPECT_EQ(Row(geometry, 0), Padded({{1, 0.5f}}));
    EXPECT_EQ(Row(geometry, 1), Padded({{2, 0.25f}}));
    EXPECT_EQ(Row(geometry, 2), Padded({{0, 1.0f}}));
}

TEST_F(SkinTest, SourcesKeepTheirPlacesAndJointsNeedANameArray)
{
    SkinParts parts;
    parts.extraSources = "<source id='empty'/>";
    // The weights come after a source without float_array and are still found by their place.
    parts.jointArray = "<source id='joints'><IDREF_array count='3'>A B C</IDREF_array></source>";
    ASSERT_TRUE(Import(Geometry(3) + Controllers({Skin(parts)})));
    // An IDREF_array gives no joint names and so no bones, but it does not fail the import.
    EXPECT_EQ(Count(model().allBones), 0);
    // The table is still filled: vertex 2 has the pair (2, 3), which is joint index 2 with weight
    // 1. With no bones to look up, the index from v stays as it is.
    EXPECT_EQ(Row(GeometryAt(model(), 0), 2), Padded({{2, 1.0f}}));
}

TEST_F(SkinTest, MissingSourcesLeaveWeightsAndInverseBindsEmpty)
{
    SkinParts parts;
    // The WEIGHT input names a source that is not in the document. Unlike a missing WEIGHT input,
    // this does not stop the import: the weights read as 0 and so none is stored.
    parts.weightOffsets = "<input semantic='JOINT' source='#joints' offset='0'/>"
                          "<input semantic='WEIGHT' source='#nothing' offset='1'/>";
    ASSERT_TRUE(Import(Geometry(3) + Controllers({Skin(parts)})));
    EXPECT_EQ(Row(GeometryAt(model(), 0), 0), Padded({}));
    ASSERT_EQ(Count(model().allBones), 3);
    // No inverse bind source was written either, so the bones keep the identity.
    EXPECT_EQ(Matrix(BoneAt(model().allBones, 0)->inverseBindMatrix),
              (std::vector<float>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
}

// These skins are left early without an error: LoadDae still returns true. What differs is how far
// each one gets, seen by whether a table and bones exist.
TEST_F(SkinTest, SkinsThatEndEarly)
{
    struct Case
    {
        const char* what;
        SkinParts parts;
        bool table;
        int bones;
    };
    SkinParts noGeometry;
    noGeometry.geometry = "#other";
    // The count is still 3 and the geometry has positions, so the rows are made, but there are no
    // influences to fill them.
    SkinParts emptyVcount;
    emptyVcount.vcount = "";
    SkinParts zeroCount;
    zeroCount.count = "0";
    const Case cases[] = {
        {"geometry not found: skipped", noGeometry, false, 0},
        {"empty vcount: table of zeros, no bones", emptyVcount, true, 0},
        {"count 0: no table and no bones", zeroCount, false, 0},
    };
    for (const Case& c : cases)
    {
        CModelData data;
        ASSERT_TRUE(data.LoadDae(WriteDocument(Geometry(3) + Controllers({Skin(c.parts)})).c_str()))
            << c.what;
        const CGeometry* geometry = GeometryAt(data, 0);
        EXPECT_EQ(geometry->weights != nullptr, c.table) << c.what;
        // Row 0 may only be read when there is a table; without one the vertex count has to be 0
        // too.
        if (geometry->weights)
        {
            EXPECT_EQ(Row(geometry, 0), Padded({})) << c.what;
        }
        else
        {
            EXPECT_EQ(geometry->weightedVertexCount, 0) << c.what;
        }
        EXPECT_EQ(Count(data.allBones), c.bones) << c.what;
        data.Clear();
    }
}

// Each case puts a sound skin before a broken one in the same document. The import must return
// false, and what the first skin made must still be there.
TEST_F(SkinTest, SkinFailuresStopTheImportAndKeepWhatCameBefore)
{
    SkinParts good;
    struct Case
    {
        const char* what;
        std::string skin;
    };
    // Takes a plain function pointer, so the lambdas passed in must not capture anything.
    auto with = [](void (*change)(SkinParts&))
    {
        SkinParts parts;
        change(parts);
        return Skin(parts);
    };
    const std::string full = Skin(good);
    // Cuts one exact piece out of the sound skin. The check inside reports a piece that is no
    // longer found, which would otherwise leave the skin whole and hide the reason why the case
    // fails.
    auto without = [&](const std::string& piece)
    {
        std::string text = full;
        size_t at = text.find(piece);
        EXPECT_NE(at, std::string::npos) << piece;
        return at == std::string::npos ? text : text.erase(at, piece.size());
    };
    const Case cases[] = {
        {"no source attribute", "<skin/>"},
        {"no vertex_weights", full.substr(0, full.find("<vertex_weights")) + "</skin>"},
        {"no v", without("<v>0 1 1 2 2 3</v>")},
        {"no vcount", without("<vcount>1 1 1</vcount>")},
        {"no joints", without("<joints><input semantic='JOINT' source='#joints'/>"
                              "<input semantic='INV_BIND_MATRIX' source='#inverse'/></joints>")},
        {"no WEIGHT input", without("<input semantic='WEIGHT' source='#weights' offset='1'/>")},
        {"count that is no number", with([](SkinParts& p) { p.count = "three"; })},
        {"bind-shape text over 2047 bytes",
         with([](SkinParts& p)
              { p.bindShape = "<bind_shape_matrix>" + std::string(2048, '1') + "</bind_shape_matrix>"; })},
        {"Name_array text not shorter than count x 128 - 1",
         with(
             [](SkinParts& p)
             {
                 // The limit for a count of 1 is 1 x 128 - 1 = 127, and 127 characters are not
                 // shorter than that.
                 p.jointArray = "<source id='joints'><Name_array count='1'>" + std::string(127, 'j') +
                                "</Name_array></source>";
             })},
        {"joint name longer than its slot", with(
                                                [](SkinParts& p)
                                                {
                                                    // A count of 9 raises the text limit to 9 x 128 - 1
                                                    // = 1151, so 512 characters pass it and the length
                                                    // of the single name is what fails.
                                                    p.jointArray =
                                                        "<source id='joints'><Name_array count='9'>" +
                                                        std::string(512, 'j') + "</Name_array></source>";
                                                })},
        {"source id longer than its slot",
         with([](SkinParts& p) { p.extraSources = "<source id='" + std::string(512, 's') + "'/>"; })},
        {"source without id", with([](SkinParts& p) { p.extraSources = "<source/>"; })},
        {"Name_array without count",
         with([](SkinParts& p)
              { p.jointArray = "<source id='joints'><Name_array>A</Name_array></source>"; })},
    };
    for (const Case& c : cases)
    {
        CModelData data;
        EXPECT_FALSE(data.LoadDae(WriteDocument(Geometry(3) + Controllers({full, c.skin})).c_str()))
            << c.what;
        // The first skin's bones and table stay.
        EXPECT_EQ(Count(data.allBones), 3) << c.what;
        // Nearly all the broken skins name the same geometry as the first, so this also shows that
        // a failing skin does not take away the table already there.
        EXPECT_TRUE(GeometryAt(data, 0)->weights) << c.what;
        // Bones made from joints stand in the all-bones list only; the list of roots stays empty.
        EXPECT_EQ(Count(data.rootBones), 0) << c.what;
        data.Clear();
    }
    // A joint name of 126 characters fits a count of 1.
    SkinParts fits;
    // Together with the failing case of 127 characters this fixes both sides of the limit.
    fits.jointArray =
        "<source id='joints'><Name_array count='1'>" + std::string(126, 'j') + "</Name_array></source>";
    ASSERT_TRUE(Import(Geometry(3) + Controllers({Skin(fits)})));
    ASSERT_EQ(Count(model().allBones), 1);
    EXPECT_EQ(std::wstring(BoneAt(model().allBones, 0)->name), std::wstring(126, L'j'));
}
} // namespace
