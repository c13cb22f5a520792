// Grid-file lines: the "|" fields as the runtime's tokenizer splits them, groups and their bounds, and
// the release of a file's objects with their masters' references.

#include "../collision/CollisionFixtures.h"
#include "../modeldata/TestFiles.h"
#include "field/CGridFile.h"
#include "field/CModel.h"
#include "field/CModelManager.h"
#include "modeldata/Array.h"
#include "modeldata/LinkedList.h"

#include <gtest/gtest.h>

namespace
{
CModel* ModelAt(CGridFile& file, int32_t group, int32_t index)
{
    return static_cast<CModel*>(file.Group(group)->GetAt(index)->data);
}

class GridFileTest : public JapaneseLocaleTest
{
protected:
    void TearDown() override
    {
        file.Release(nullptr);
        JapaneseLocaleTest::TearDown();
    }
    CGridFile file{nullptr};
};
} // namespace

TEST_F(GridFileTest, PlainObjectLine)
{
    CModel model;
    EXPECT_EQ(ParseGridLine("rock|rock_m|0|0|0|0|./model/rock/rock.mdl|x|1|2|3|1|1|1|0|0|90\n", &model), 0);
    EXPECT_STREQ(model.m_name, L"rock");
    EXPECT_STREQ(model.m_masterName, L"rock_m");
    EXPECT_EQ(model.m_instanced, 0);
    EXPECT_EQ(model.m_type, 0);
    EXPECT_EQ(model.m_skinned, 0);
    EXPECT_STREQ(model.m_path, L"./model/rock/rock.mdl");
    ExpectXyz(model.m_position, 1, 2, 3);
    ExpectXyz(model.m_scale, 1, 1, 1);
    ExpectXyz(model.m_rotation, 0, 0, 90);
    EXPECT_EQ(model.m_position[3], 1.0f);
    EXPECT_EQ(model.m_scale[3], 1.0f);
    EXPECT_EQ(model.m_rotation[3], 1.0f);
}

TEST_F(GridFileTest, FieldsShiftLeftOverEmptyOnesAndMissingOnesReadAsZero)
{
    CModel model;
    // The empty master name vanishes: every later field moves one place to the left.
    EXPECT_EQ(ParseGridLine("tree||1|4|2|0|./model/tree/tree.mdl|x|5|6|7|2|2|2|0|0|45\n", &model), 0);
    EXPECT_STREQ(model.m_name, L"tree");
    EXPECT_STREQ(model.m_masterName, L"1");
    EXPECT_EQ(model.m_instanced, 4);
    EXPECT_EQ(model.m_type, 2);
    EXPECT_STREQ(model.m_path, L"x");
    ExpectXyz(model.m_position, 6, 7, 2);
    ExpectXyz(model.m_rotation, 0, 45, 0); // the last field reads as missing

    CModel shortLine;
    EXPECT_EQ(ParseGridLine("|lamp|lamp_m|1|3|2|1", &shortLine), 2);
    EXPECT_STREQ(shortLine.m_name, L"lamp");
    EXPECT_EQ(shortLine.m_skinned, 1);
    EXPECT_STREQ(shortLine.m_path, L"");
    ExpectXyz(shortLine.m_scale, 0, 0, 0);

    CModel lenient;
    EXPECT_EQ(ParseGridLine("a|b|yes|2x|3.9|7|p|x|1e1|abc|-2", &lenient), 3);
    EXPECT_EQ(lenient.m_instanced, 0);
    EXPECT_EQ(lenient.m_type, 2);
    EXPECT_EQ(lenient.m_skinned, 1);
    ExpectXyz(lenient.m_position, 10, 0, -2);
}

TEST_F(GridFileTest, GroupsAreMadeUpToTheIndexAndBadIndicesAreRefused)
{
    CModel* first = new CModel();
    EXPECT_TRUE(file.AddToGroup(first, 2));
    EXPECT_EQ(file.GroupCount(), 3);
    EXPECT_EQ(file.Group(0)->GetCount(), 0);
    EXPECT_EQ(ModelAt(file, 2, 1), first);

    // A negative group would write before the array, a huge one allocate without bound.
    for (int32_t group : {-1, kGridGroupLimit, INT32_MAX, INT32_MIN})
    {
        CModel model;
        EXPECT_FALSE(file.AddToGroup(&model, group)) << group;
    }
    EXPECT_EQ(file.GroupCount(), 3);
}

TEST_F(GridFileTest, ParseMakesOneObjectPerLineInItsGroupAndDropsBadGroups)
{
    const char* lines[] = {
        "a|m|0|0|1|0|a.mdl|x|0|0|0|1|1|1|0|0|0\n",
        "b|m|0|0|-1|0|b.mdl|x|0|0|0|1|1|1|0|0|0\n",
        "c|m|0|0|99999999999|0|c.mdl|x|0|0|0|1|1|1|0|0|0\n",
        "d|m|1|5|1|0|d.mdl|x|0|0|0|1|1|1|0|0|0\n",
        "\n",
    };
    for (const char* line : lines)
    {
        char element[kGridLineLength] = {};
        strcpy(element, line);
        file.m_lines->Add(element);
    }
    EXPECT_TRUE(file.Parse());
    ASSERT_EQ(file.GroupCount(), 2);
    // A blank line is an object too, in group 0, with the name the newline gives it.
    ASSERT_EQ(file.Group(0)->GetCount(), 1);
    EXPECT_STREQ(ModelAt(file, 0, 1)->m_name, L"\n");
    ASSERT_EQ(file.Group(1)->GetCount(), 2);
    EXPECT_STREQ(ModelAt(file, 1, 1)->m_name, L"a");
    EXPECT_STREQ(ModelAt(file, 1, 2)->m_name, L"d");
    EXPECT_EQ(ModelAt(file, 1, 2)->m_type, 5);
}

TEST_F(GridFileTest, ReadLinesKeepsEveryLineAndSplitsLongOnes)
{
    const std::string longLine(1500, 'x');
    CTempFile text("one\r\ntwo\n" + longLine + "\n");
    ASSERT_TRUE(file.ReadLines(text.Path()));
    ASSERT_EQ(file.LineCount(), 4);
    EXPECT_STREQ(file.Line(0), "one\n");
    EXPECT_STREQ(file.Line(1), "two\n");
    EXPECT_EQ(strlen(file.Line(2)), 1023u);
    EXPECT_EQ(strlen(file.Line(3)), 1500u - 1023u + 1u);
    CGridFile missing(nullptr);
    EXPECT_FALSE(missing.ReadLines(L"fixtures/none.gmf"));
    missing.Release(nullptr);
}

TEST_F(GridFileTest, ReleaseGivesMastersTheirReferencesBackAndDestroysThemAtZero)
{
    CModelManager lists(nullptr);
    CModel* shared = new CModel();
    CModel* kept = new CModel();
    lists.m_masters->Add(kept);
    lists.m_masters->Add(shared);
    for (int i = 0; i < 2; ++i)
    {
        CModel* instance = new CModel();
        instance->m_instanced = 1;
        instance->InitAsInstance(nullptr, shared, L"i", L"shared");
        file.AddToGroup(instance, i);
    }
    CModel* other = new CModel();
    other->InitAsInstance(nullptr, kept, L"o", L"kept");
    CModel* alsoKept = new CModel();
    alsoKept->InitAsInstance(nullptr, kept, L"o2", L"kept");
    file.AddToGroup(other, 0);
    file.AddToGroup(new CModel(), 0); // a plain object
    EXPECT_EQ(shared->m_referenceCount, 2);
    EXPECT_EQ(kept->m_referenceCount, 2);

    file.Release(&lists);
    // The shared master had no other instance: removed and destroyed. The kept one still has one.
    ASSERT_EQ(lists.m_masters->GetCount(), 1);
    EXPECT_EQ(lists.m_masters->GetAt(1)->data, kept);
    EXPECT_EQ(kept->m_referenceCount, 1);
    EXPECT_EQ(file.m_groups, nullptr);
    delete alsoKept;
    delete kept;
}
