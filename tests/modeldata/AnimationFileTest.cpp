/*
 * Loads animation text into a model that already has bones and inspects the channels that result.
 * The text is read line by line: the line after KEY_TIME holds the times, and the lines after
 * POSE_MATRIX become one key matrix apiece until the end mark. ANIMATION_END appends the current
 * channel to the animation, and a successful load appends the animation to the model. Several
 * tests load repeatedly into the same model, so they note the animation count first and use it as
 * the index of the next one.
 */
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
class AnimationFileTest : public ModelDataTest
{
protected:
    void SetUp() override
    {
        ModelDataTest::SetUp();
        // The model has to be loaded before the animation, because a channel's target is resolved
        // to one of its bones: root is bone 0 and arm is bone 1.
        ASSERT_TRUE(model->LoadMdl(L"fixtures/rock.mdl"));
    }

    CAnimationChannel* Channel(int animation, int channel) const
    {
        return Animation(animation)->channels->PointerAt<CAnimationChannel>(channel);
    }
};

// Sixteen numbers and the line end, so each copy appended to a text adds exactly one key matrix.
const char kIdentityLine[] = "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\n";
} // namespace

TEST_F(AnimationFileTest, ReadsTheSmallExampleAnimation)
{
    ASSERT_TRUE(model->LoadAnimation(L"fixtures/sway.ani", L"WALK"));
    ASSERT_EQ(model->animations->count, 1);
    CAnimation* animation = Animation(0);
    EXPECT_STREQ(animation->name, L"WALK");
    EXPECT_STREQ(animation->animationId, L"Sway");
    ASSERT_EQ(animation->channels->count, 1);
    CAnimationChannel* channel = Channel(0, 0);
    EXPECT_STREQ(channel->targetBoneId, L"arm");
    EXPECT_EQ(channel->bone, Bone(1));
    ASSERT_EQ(channel->keyTimes->count, 2);
    EXPECT_EQ(*channel->keyTimes->At<float>(1), 0.5f);
    ASSERT_EQ(channel->keyMatrices->count, 2);
    // One element is a whole matrix of 16 floats, so index 1 is the second matrix and not the
    // second float.
    const float* second = channel->keyMatrices->At<float>(1);
    EXPECT_EQ(second[13], 1.0f); // stored as the numbers come, not transposed
    EXPECT_EQ(second[7], 0.0f);
}

TEST_F(AnimationFileTest, TargetModelCheck)
{
    struct Case
    {
        const char* header;
        bool loads;
    };
    const Case cases[] = {
        {"", true}, // no check: loads into any model
        {"TARGET_MODEL_ID\nRock\n", true},
        {"TARGET_MODEL_ID\nRock other words\n", true},
        {"TARGET_MODEL_ID\nrock\n", false}, // letter case counts
        {"TARGET_MODEL_ID\nRocks\n", false},
        {"TARGET_MODEL_ID\n", false}, // missing id reads empty
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.header);
        // The cases share one model and the loaded animations pile up, so each case compares with
        // the count just before it. A refused file must leave that count alone.
        int64_t before = model->animations->count;
        EXPECT_EQ(LoadAnimationText(std::string(c.header) + "ANIMATION_BEGIN\nTARGET arm\nANIMATION_END\n"),
                  c.loads);
        EXPECT_EQ(model->animations->count, before + (c.loads ? 1 : 0));
    }
}

TEST_F(AnimationFileTest, KeysAndPoseLines)
{
    // Three pose lines follow: a full one, one with 12 numbers and a blank one. The blank line
    // counts as a matrix too, which keeps the matrices level with the three times. The end mark is
    // recognised even inside brackets.
    ASSERT_TRUE(LoadAnimationText(
        std::string("ANIMATION_BEGIN\nTARGET root\nKEY_TIME\n0 0.5 1\nPOSE_MATRIX\n") + kIdentityLine +
        "1 2 3 4 5 6 7 8 9 10 11 12\n\n[POSE_MATRIX_END]\nANIMATION_END\n"));
    CAnimationChannel* channel = Channel(0, 0);
    EXPECT_EQ(channel->bone, Bone(0));
    ASSERT_EQ(channel->keyTimes->count, 3);
    EXPECT_EQ(*channel->keyTimes->At<float>(2), 1.0f);
    ASSERT_EQ(channel->keyMatrices->count, 3);
    const float* partial = channel->keyMatrices->At<float>(1);
    EXPECT_EQ(partial[11], 12.0f);
    for (int i = 12; i < 16; ++i)
    {
        EXPECT_EQ(partial[i], 0.0f); // missing numbers read 0
    }
    const float* blank = channel->keyMatrices->At<float>(2);
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ(blank[i], 0.0f);
    }
}

TEST_F(AnimationFileTest, ChannelRules)
{
    // Channel keys before the first ANIMATION_BEGIN change nothing but their lines are read; a second
    // ANIMATION_END appends nothing more; keys after ANIMATION_END still reach the current channel; a
    // channel begun and not ended is dropped, as is one never ended at the end of the file.
    ASSERT_TRUE(LoadAnimationText(
        std::string("TARGET arm\nKEY_TIME\nANIMATION_BEGIN\nPOSE_MATRIX\n") + kIdentityLine +
        "POSE_MATRIX_END\nANIMATION_END\nANIMATION_BEGIN\nTARGET nobody\nKEY_TIME\n1\n"
        "POSE_MATRIX\n" +
        kIdentityLine +
        "POSE_MATRIX_END\nANIMATION_END\nANIMATION_END\n"
        "KEY_TIME\n2\nPOSE_MATRIX\n" +
        kIdentityLine +
        "POSE_MATRIX_END\n"
        "ANIMATION_BEGIN\nTARGET arm\nANIMATION_BEGIN\nTARGET root\n"));
    CAnimation* animation = Animation(0);
    ASSERT_EQ(animation->channels->count, 1);
    CAnimationChannel* channel = Channel(0, 0);
    EXPECT_STREQ(channel->targetBoneId, L"nobody");
    // A target that names no bone does not fail the load: the channel stays, with a null bone.
    EXPECT_EQ(channel->bone, nullptr);
    // One key came before ANIMATION_END and one after it. Both are counted because the appended
    // channel stays the current one until the next ANIMATION_BEGIN.
    EXPECT_EQ(channel->keyTimes->count, 2);
    EXPECT_EQ(channel->keyMatrices->count, 2);
}

TEST_F(AnimationFileTest, PoseLinesEndWithTheFile)
{
    // There is no POSE_MATRIX_END, so pose reading runs to the end of the file. The load still
    // succeeds and gives an animation without channels.
    ASSERT_TRUE(LoadAnimationText(std::string("ANIMATION_BEGIN\nKEY_TIME\n0\nPOSE_MATRIX\n") + kIdentityLine +
                                  "ANIMATION_END\n"));
    // ANIMATION_END was read as a pose line, so the channel never ended.
    EXPECT_EQ(Animation(0)->channels->count, 0);
}

TEST_F(AnimationFileTest, KeyTimesAndKeyMatricesAreMadeEqualInNumber)
{
    struct Case
    {
        const char* times;
        int poses;
        int expected;
    };
    // The shorter side wins: three times with two poses leave 2, one time with three poses leaves
    // 1. An empty times line is still taken as the times line, and its zero keys drop both poses.
    for (const Case& c : {Case{"0 1 2", 2, 2}, Case{"0", 3, 1}, Case{"", 2, 0}, Case{"0 1", 2, 2}})
    {
        SCOPED_TRACE(c.times);
        std::string text = std::string("ANIMATION_BEGIN\nKEY_TIME\n") + c.times + "\nPOSE_MATRIX\n";
        for (int i = 0; i < c.poses; ++i)
        {
            text += kIdentityLine;
        }
        // The count before the load is the index the new animation will get.
        int64_t index = model->animations->count;
        ASSERT_TRUE(LoadAnimationText(text + "POSE_MATRIX_END\nANIMATION_END\n"));
        CAnimationChannel* channel = Channel(static_cast<int>(index), 0);
        EXPECT_EQ(channel->keyTimes->count, c.expected);
        EXPECT_EQ(channel->keyMatrices->count, c.expected);
    }
}

TEST_F(AnimationFileTest, KeyTimesUseTheWideConversion)
{
    // Only spaces separate the times, and repeated or leading spaces make no empty keys. The tab
    // therefore stays attached to 0.25, and "x" is still a key, with the value 0. Four poses are
    // given so that matching the counts cannot hide a missing or extra key.
    ASSERT_TRUE(LoadAnimationText("ANIMATION_BEGIN\nKEY_TIME\n  0.25\t 1e1 x -3 \nPOSE_MATRIX\n" +
                                  std::string(kIdentityLine) + kIdentityLine + kIdentityLine + kIdentityLine +
                                  "POSE_MATRIX_END\nANIMATION_END\n"));
    CAnimationChannel* channel = Channel(0, 0);
    ASSERT_EQ(channel->keyTimes->count, 4);
    // The value 10 is checked directly below, so from there on the places in this array are one
    // behind the key indices.
    const float expected[] = {0.25f, 0, -3};
    EXPECT_EQ(*channel->keyTimes->At<float>(0), expected[0]); // "0.25\t" stops at the tab
    EXPECT_EQ(*channel->keyTimes->At<float>(1), 10.0f);
    EXPECT_EQ(*channel->keyTimes->At<float>(2), expected[1]);
    EXPECT_EQ(*channel->keyTimes->At<float>(3), expected[2]);
}

TEST_F(AnimationFileTest, LeadByteBeforeTheLineEndLeavesTheNextLineAlone)
{
    // Byte 0x81 can begin a two-byte character. If it swallowed the line end, ANIMATION_BEGIN
    // would become part of the id and no channel would be appended. Instead it turns into one
    // replacement character and the next line is read normally.
    ASSERT_TRUE(LoadAnimationText("ANIMATION_ID\nsway\x81\nANIMATION_BEGIN\nANIMATION_END\n"));
    EXPECT_STREQ(Animation(0)->animationId, L"sway\ufffd");
    EXPECT_EQ(Animation(0)->channels->count, 1);
}

TEST_F(AnimationFileTest, EveryKeyTimeOfTheFixtureReadsAsWcstodGivesIt)
{
    std::ifstream file("fixtures/numbers.txt");
    std::string numbers((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(numbers.empty());
    std::vector<std::wstring> pieces;
    std::wstring piece;
    // The added space ends the last piece, which would otherwise be lost if the file has no line
    // end.
    for (char c : numbers + " ")
    {
        if (c == ' ' || c == '\n')
        {
            if (!piece.empty())
            {
                pieces.push_back(piece);
            }
            piece.clear();
            continue;
        }
        // Going through unsigned char keeps a byte above 0x7F from being sign-extended into a
        // different wide character.
        piece += static_cast<wchar_t>(static_cast<unsigned char>(c));
    }
    for (char& c : numbers)
    {
        // The loader takes all times from a single line, so the file's line ends become spaces.
        c = c == '\n' ? ' ' : c;
    }
    std::string poses;
    for (size_t i = 0; i < pieces.size(); ++i)
    {
        // One pose per number, as surplus times would be cut off when the two counts are matched.
        poses += kIdentityLine;
    }
    ASSERT_TRUE(LoadAnimationText("ANIMATION_BEGIN\nKEY_TIME\n" + numbers + "\nPOSE_MATRIX\n" + poses +
                                  "POSE_MATRIX_END\nANIMATION_END\n"));
    CAnimationChannel* channel = Channel(0, 0);
    ASSERT_EQ(channel->keyTimes->count, static_cast<int64_t>(pieces.size()));
    for (size_t i = 0; i < pieces.size(); ++i)
    {
        // The expected value is parsed as a double and then narrowed. Parsing straight to float
        // could round differently in the last bit.
        const float expected = static_cast<float>(wcstod(pieces[i].c_str(), nullptr));
        const float actual = *channel->keyTimes->At<float>(static_cast<int32_t>(i));
        // Comparing bytes tells -0 from 0 and lets equal NaN patterns match, neither of which ==
        // does.
        EXPECT_EQ(memcmp(&actual, &expected, sizeof(float)), 0) << "piece " << i;
    }
}

TEST_F(AnimationFileTest, ReadTwiceGivesTwoAnimations)
{
    ASSERT_TRUE(model->LoadAnimation(L"fixtures/sway.ani", L"WALK"));
    ASSERT_TRUE(model->LoadAnimation(L"fixtures/sway.ani", L"STAND"));
    ASSERT_EQ(model->animations->count, 2);
    EXPECT_STREQ(Animation(0)->name, L"WALK");
    EXPECT_STREQ(Animation(1)->name, L"STAND");
    // Loading the same file again shares nothing with the first load: each animation owns a
    // separate channel.
    EXPECT_NE(Channel(0, 0), Channel(1, 0));
}

TEST_F(AnimationFileTest, FailuresChangeNothing)
{
    EXPECT_FALSE(model->LoadAnimation(L"fixtures/missing.ani", L"WALK"));
    // A name of exactly kTextLength characters is refused and not shortened; the path below is
    // longer still.
    std::wstring longName(kTextLength, L'W');
    EXPECT_FALSE(model->LoadAnimation(L"fixtures/sway.ani", longName.c_str()));
    std::wstring longPath = L"fixtures/" + std::wstring(kTextLength, L'a');
    EXPECT_FALSE(model->LoadAnimation(longPath.c_str(), L"WALK"));
    EXPECT_EQ(model->animations->count, 0);
}

TEST_F(AnimationFileTest, LongTimesLineAndLongPoseLine)
{
    // The times line holds up to 39999 characters; a pose line up to 1023 bytes, the rest being a line
    // of its own (here a further key matrix).
    std::string times;
    // Adds two characters at a time and stops at 39990, within the limit, which makes 19995 keys.
    while (times.size() < 39990)
    {
        times += "1 ";
    }
    // "1 2" and 1020 spaces fill exactly 1023 bytes, so "3 4" falls into the next piece and
    // becomes the start of a second matrix.
    std::string pose = "1 2" + std::string(1020, ' ') + "3 4";
    ASSERT_TRUE(LoadAnimationText("ANIMATION_BEGIN\nKEY_TIME\n" + times + "\nPOSE_MATRIX\n" + pose +
                                  "\nPOSE_MATRIX_END\nANIMATION_END\n"));
    CAnimationChannel* channel = Channel(0, 0);
    ASSERT_EQ(channel->keyMatrices->count, 2);
    EXPECT_EQ(channel->keyMatrices->At<float>(0)[2], 0.0f);
    EXPECT_EQ(channel->keyMatrices->At<float>(1)[0], 3.0f);
    EXPECT_EQ(channel->keyTimes->count, 2); // matched to the two key matrices
}
