// The runtime skeleton and its animation: nodes and transposed matrices, key sampling with the looping
// clock, cross-fades, the propagation into the final skinning matrices and the placement matrices.
#include "MeshTestSupport.h"

#include "modeldata/ModelData.h"

#include <cmath>
#include <sstream>

namespace
{
// A matrix as the files store it (column vectors): translation in elements 3, 7 and 11. The runtime
// holds its transpose, a row-vector translation in elements 12 to 14.
Matrix16 FileTranslation(float x, float y, float z)
{
    Matrix16 m = IdentityMatrix();
    m.m[3] = x;
    m.m[7] = y;
    m.m[11] = z;
    return m;
}

void ExpectTranslation(const float* m, float x, float y, float z, const char* what)
{
    EXPECT_NEAR(m[12], x, 1e-5f) << what;
    EXPECT_NEAR(m[13], y, 1e-5f) << what;
    EXPECT_NEAR(m[14], z, 1e-5f) << what;
    for (int i = 0; i < 12; ++i)
    {
        EXPECT_NEAR(m[i], (i % 5 == 0) ? 1.0f : 0.0f, 1e-5f) << what << " element " << i;
    }
    EXPECT_NEAR(m[15], 1.0f, 1e-5f) << what;
}

// Root (id root) > Arm (id arm) > Hand (id hand); the arm's joint moves it up by 1.
const char kRig[] =
    "MODEL_ID\nRig\nBONE_ARRAY\nRoot Arm Hand\n"
    "BONE\nBONE_NAME Root\nBONE_ID root\nBONE_TYPE 2\nCHILD_COUNT 1\n"
    "BONE\nBONE_NAME Arm\nBONE_ID arm\nBONE_TYPE 2\nJOINT_MATRIX\n1 0 0 0 0 1 0 1 0 0 1 0 0 0 0 1\n"
    "INV_BIND_MATRIX\n1 0 0 0 0 1 0 -1 0 0 1 0 0 0 0 1\nCHILD_COUNT 1\n"
    "BONE\nBONE_NAME Hand\nBONE_ID hand\nCHILD_COUNT 0\n";

// An animation file with one channel per (bone id, key times, key matrices).
struct Channel
{
    std::string bone;
    std::vector<float> times;
    std::vector<Matrix16> keys;
};

std::string AnimationText(const std::vector<Channel>& channels)
{
    std::ostringstream text;
    text << "ANIMATION_ID\nClip\n";
    for (const Channel& c : channels)
    {
        text << "ANIMATION_BEGIN\nTARGET " << c.bone << "\nKEY_TIME\n";
        for (size_t i = 0; i < c.times.size(); ++i)
        {
            text << (i ? " " : "") << c.times[i];
        }
        text << "\nPOSE_MATRIX\n";
        for (const Matrix16& key : c.keys)
        {
            text << MatrixLine(key.m) << "\n";
        }
        text << "POSE_MATRIX_END\nANIMATION_END\n";
    }
    return text.str();
}

class SkeletonTest : public MeshDataTest
{
protected:
    void SetUp() override
    {
        MeshDataTest::SetUp();
        mesh = new CMesh(nullptr, nullptr, 0);
    }
    void TearDown() override
    {
        mesh->Release();
        delete mesh;
        MeshDataTest::TearDown();
    }
    // Reads the model text and the animations, then builds the skeleton and the animation copies.
    void Build(const std::string& modelText, const std::vector<std::vector<Channel>>& animations)
    {
        ASSERT_TRUE(LoadMdlText(modelText));
        for (const auto& channels : animations)
        {
            ASSERT_TRUE(LoadAnimationText(AnimationText(channels)));
        }
        ASSERT_TRUE(mesh->BuildSkeleton(model));
        ASSERT_TRUE(mesh->BuildAnimations(model));
    }
    CAnimationChannel* ChannelOf(int32_t animation, int32_t channel)
    {
        return mesh->Animation(animation)->channels->PointerAt<CAnimationChannel>(channel);
    }

    CMesh* mesh = nullptr;
};

TEST_F(SkeletonTest, NodesFollowTheBonesWithTransposedMatrices)
{
    Build(kRig, {});
    ASSERT_EQ(mesh->BoneCount(), 3);
    ASSERT_EQ(mesh->m_rootBones->count, 1);
    CBoneNode* root = mesh->Bone(0);
    CBoneNode* arm = mesh->Bone(1);
    CBoneNode* hand = mesh->Bone(2);
    // The root stands in both lists as one node.
    EXPECT_EQ(mesh->Root(0), root);
    EXPECT_STREQ(arm->id, L"arm");
    EXPECT_STREQ(arm->name, L"Arm");
    EXPECT_EQ(arm->type, 2);
    EXPECT_EQ(hand->type, 0);
    EXPECT_EQ(arm->parent, root);
    EXPECT_EQ(hand->parent, arm);
    EXPECT_EQ(root->parent, nullptr);
    ASSERT_EQ(root->children->count, 1);
    EXPECT_EQ(root->children->PointerAt<CBoneNode>(0), arm);
    ExpectTranslation(arm->jointMatrix, 0, 1, 0, "joint");
    ExpectTranslation(arm->inverseBindMatrix, 0, -1, 0, "inverse bind");
    ExpectTranslation(arm->finalMatrix, 0, 0, 0, "final");
}

TEST_F(SkeletonTest, BonesWithoutIdsMakeATreeWithoutCycles)
{
    // No BONE_ID anywhere: every id is empty, yet each bone keeps a node of its own.
    Build("MODEL_ID\nRig\nBONE_ARRAY\nA B C\nBONE\nBONE_NAME A\nCHILD_COUNT 1\nBONE\nBONE_NAME "
          "B\nCHILD_COUNT 1\n"
          "BONE\nBONE_NAME C\nCHILD_COUNT 0\n",
          {{{"", {0}, {IdentityMatrix()}}}});
    ASSERT_EQ(mesh->BoneCount(), 3);
    EXPECT_EQ(mesh->Root(0), mesh->Bone(0));
    EXPECT_EQ(mesh->Bone(1)->parent, mesh->Bone(0));
    EXPECT_EQ(mesh->Bone(2)->parent, mesh->Bone(1));
    EXPECT_EQ(mesh->Bone(0)->children->count, 1);
    EXPECT_EQ(mesh->Bone(2)->children->count, 0);
    EXPECT_TRUE(mesh->Update());
}

TEST_F(SkeletonTest, BoneOutsideTheListGetsANodeInTheTreeOnly)
{
    Build("MODEL_ID\nRig\nBONE_ARRAY\nRoot\nBONE\nBONE_NAME Root\nBONE_ID r\nCHILD_COUNT 1\n"
          "BONE\nBONE_NAME Loose\nBONE_ID loose\nCHILD_COUNT 0\n",
          {});
    ASSERT_EQ(mesh->BoneCount(), 1);
    ASSERT_EQ(mesh->Bone(0)->children->count, 1);
    const CBoneNode* loose = mesh->Bone(0)->children->PointerAt<CBoneNode>(0);
    EXPECT_STREQ(loose->id, L"loose");
    EXPECT_EQ(loose->parent, mesh->Bone(0));
}

TEST_F(SkeletonTest, AnimationCopiesBindTheirChannelsToNodes)
{
    const std::vector<Channel> clip = {{"arm", {0, 1}, {FileTranslation(1, 0, 0), FileTranslation(2, 0, 0)}},
                                       {"nobody", {0}, {IdentityMatrix()}}};
    Build(kRig, {clip});
    mesh->BuildAnimations(model);
    // A second call appends a second copy; indices count from the first.
    ASSERT_EQ(mesh->AnimationCount(), 2);
    EXPECT_NE(mesh->Animation(0), mesh->Animation(1));
    EXPECT_STREQ(mesh->Animation(0)->animationId, L"Clip");
    EXPECT_STREQ(mesh->Animation(1)->name, L"WALK");
    EXPECT_EQ(ChannelOf(0, 0)->bone, mesh->Bone(1));
    EXPECT_EQ(ChannelOf(1, 0)->bone, mesh->Bone(1));
    EXPECT_EQ(ChannelOf(0, 1)->bone, nullptr);
    ASSERT_EQ(ChannelOf(0, 0)->keyMatrices->count, 2);
    ExpectTranslation(ChannelOf(0, 0)->keyMatrices->At<float>(1), 2, 0, 0, "copied key");
}

// Keys at 0, 1 and 2 moving the arm to x = 0, 10 and 20.
struct SampleCase
{
    float time;
    float x;
    bool resetsClock;
};

class SampleTest : public SkeletonTest, public ::testing::WithParamInterface<SampleCase>
{
};

TEST_P(SampleTest, KeysBlendAndTheClockLoops)
{
    const SampleCase& c = GetParam();
    Build(kRig, {{{"arm",
                   {0, 1, 2},
                   {FileTranslation(0, 0, 0), FileTranslation(10, 0, 0), FileTranslation(20, 0, 0)}}}});
    mesh->m_animationClock = 77;
    float out[16];
    EXPECT_EQ(mesh->SampleChannel(out, ChannelOf(0, 0), c.time), out);
    ExpectTranslation(out, c.x, 0, 0, "sample");
    EXPECT_EQ(mesh->m_animationClock, c.resetsClock ? 0 : 77);
}

INSTANTIATE_TEST_SUITE_P(Times, SampleTest,
                         ::testing::Values(SampleCase{0.0f, 0, false}, SampleCase{0.5f, 5, false},
                                           SampleCase{1.0f, 10, false}, SampleCase{1.5f, 15, false},
                                           // The last key's time wraps to 0; only a time past it loops.
                                           SampleCase{2.0f, 0, false}, SampleCase{2.00001f, 20, true},
                                           SampleCase{7.0f, 20, true}));

TEST_F(SkeletonTest, AKeyAtTimeZeroAloneHoldsItsPose)
{
    Build(kRig, {{{"arm", {0}, {FileTranslation(3, 0, 0)}}}});
    float out[16];
    mesh->m_animationClock = 9;
    mesh->SampleChannel(out, ChannelOf(0, 0), 0.0f);
    ExpectTranslation(out, 3, 0, 0, "at 0");
    EXPECT_EQ(mesh->m_animationClock, 9);
    mesh->SampleChannel(out, ChannelOf(0, 0), 0.3f);
    ExpectTranslation(out, 3, 0, 0, "after 0");
    EXPECT_EQ(mesh->m_animationClock, 0);
}

TEST_F(SkeletonTest, ChannelsWithoutKeysOrWithUnequalKeyListsStayInBounds)
{
    Build(kRig, {});
    CAnimationChannel channel;
    float out[16];
    mesh->SampleChannel(out, &channel, 1.0f);
    ExpectTranslation(out, 0, 0, 0, "no keys");
    // Three times but two matrices: the third time has no pose and is not used.
    for (float t : {0.0f, 1.0f, 2.0f})
    {
        channel.keyTimes->Add(&t);
    }
    Matrix16 a = TranslationMatrix(0, 0, 0), b = TranslationMatrix(4, 0, 0);
    channel.keyMatrices->Add(a.m);
    channel.keyMatrices->Add(b.m);
    mesh->m_animationClock = 5;
    mesh->SampleChannel(out, &channel, 1.5f);
    ExpectTranslation(out, 4, 0, 0, "past the last usable key");
    EXPECT_EQ(mesh->m_animationClock, 0);
    delete channel.keyTimes;
    delete channel.keyMatrices;
}

TEST_F(SkeletonTest, AnimationTimeIsClockTimesSpeedOverFifty)
{
    const struct
    {
        int64_t clock;
        float speed;
        float time;
    } cases[] = {{5, 10.0f, 1.0f}, {50, 3.0f, 3.0f}, {0, 7.0f, 0.0f}, {25, 1.0f, 0.5f}};
    for (const auto& c : cases)
    {
        mesh->m_animationClock = c.clock;
        mesh->m_animationSpeed = c.speed;
        EXPECT_FLOAT_EQ(mesh->AnimationTime(), c.time) << c.clock << " x " << c.speed;
    }
}

TEST_F(SkeletonTest, CrossFadeTakesFiveUpdates)
{
    // Clip 0 moves the arm to x = 1 and the hand to z = 4; clip 1 moves the arm to y = 2 and the root to
    // x = 6. Clock 0 keeps every sample at the keys.
    Build(kRig, {{{"arm", {0}, {FileTranslation(1, 0, 0)}}, {"hand", {0}, {FileTranslation(0, 0, 4)}}},
                 {{"arm", {0}, {FileTranslation(0, 2, 0)}}, {"root", {0}, {FileTranslation(6, 0, 0)}}}});
    ASSERT_TRUE(mesh->Update());
    ExpectTranslation(mesh->Bone(1)->animatedLocalMatrix, 1, 0, 0, "clip 0");
    ASSERT_TRUE(mesh->SetAnimation(1, 1.0f));
    EXPECT_EQ(mesh->m_currentAnimation, 1);
    EXPECT_EQ(mesh->Bone(1)->crossFadeActive, 1);
    EXPECT_EQ(mesh->Bone(1)->crossFadeLength, 5);
    for (int step = 1; step <= 5; ++step)
    {
        ASSERT_TRUE(mesh->Update());
        const float f = step < 5 ? float(step) / 5.0f : 1.0f;
        // The arm moves from the old clip's pose to the new one's.
        ExpectTranslation(mesh->Bone(1)->animatedLocalMatrix, 1 - f, 2 * f, 0, "arm");
        // The hand, moved only by the old clip, fades to its joint matrix (the identity).
        ExpectTranslation(mesh->Bone(2)->animatedLocalMatrix, 0, 0, 4 - 4 * f, "hand");
        // The root, moved only by the new clip, starts from the new pose.
        ExpectTranslation(mesh->Bone(0)->animatedLocalMatrix, 6, 0, 0, "root");
        EXPECT_EQ(mesh->Bone(1)->crossFadeActive, step < 5 ? 1 : 0) << step;
        EXPECT_EQ(mesh->Bone(1)->crossFadeCounter, step < 5 ? step : 0) << step;
    }
}

TEST_F(SkeletonTest, InvalidAnimationIndexChangesNothing)
{
    Build(kRig, {{{"arm", {0}, {FileTranslation(1, 0, 0)}}}});
    mesh->m_animationSpeed = 3.0f;
    mesh->m_animationClock = 12;
    for (int32_t index : {-1, 1, 100})
    {
        EXPECT_FALSE(mesh->SetAnimation(index, 10.0f)) << index;
    }
    EXPECT_EQ(mesh->m_animationSpeed, 3.0f);
    EXPECT_EQ(mesh->m_animationClock, 12);
    EXPECT_EQ(mesh->m_currentAnimation, 0);
    EXPECT_EQ(mesh->Bone(1)->crossFadeActive, 0);
}

TEST_F(SkeletonTest, PoseReachesTheFinalMatricesThroughTheTree)
{
    // The arm's joint is up by 1 and its inverse bind down by 1; the clip lifts it to 3.
    Build(kRig, {{{"arm", {0}, {FileTranslation(0, 3, 0)}}}});
    ASSERT_TRUE(mesh->Update());
    ExpectTranslation(mesh->Bone(0)->finalMatrix, 0, 0, 0, "root");
    // (B x L) x (B x J)^-1: the arm has moved 2 above its bind pose, and the hand goes with it.
    ExpectTranslation(mesh->Bone(1)->finalMatrix, 0, 2, 0, "arm");
    ExpectTranslation(mesh->Bone(2)->finalMatrix, 0, 2, 0, "hand");
}

TEST_F(SkeletonTest, BindPoseGivesIdentityFinalMatrices)
{
    Build(kRig, {{{"arm", {0}, {FileTranslation(0, 1, 0)}}}});
    ASSERT_TRUE(mesh->Update());
    for (int32_t i = 0; i < 3; ++i)
    {
        ExpectTranslation(mesh->Bone(i)->finalMatrix, 0, 0, 0, "bind pose");
    }
}

TEST_F(SkeletonTest, UpdateLoopsTheClockPastTheLastKey)
{
    Build(kRig, {{{"arm", {0, 1}, {FileTranslation(0, 0, 0), FileTranslation(8, 0, 0)}}}});
    mesh->m_animationClock = 51; // 1.02 at speed 1
    ASSERT_TRUE(mesh->Update());
    EXPECT_EQ(mesh->m_animationClock, 0);
    ExpectTranslation(mesh->Bone(1)->animatedLocalMatrix, 8, 0, 0, "last key");
    mesh->m_animationClock = 25;
    ASSERT_TRUE(mesh->Update());
    ExpectTranslation(mesh->Bone(1)->animatedLocalMatrix, 4, 0, 0, "half way");
    EXPECT_EQ(mesh->m_animationClock, 25);
}

enum class Unposed
{
    NotSkinned,
    NoAnimation,
    NoRoot
};

class UnposedTest : public SkeletonTest, public ::testing::WithParamInterface<Unposed>
{
};

TEST_P(UnposedTest, OnlyThePlacementIsComputed)
{
    const std::vector<Channel> clip = {{"arm", {0}, {FileTranslation(0, 3, 0)}}};
    switch (GetParam())
    {
    case Unposed::NotSkinned:
        Build(kRig, {clip});
        mesh->m_skinned = 0;
        break;
    case Unposed::NoAnimation:
        Build(kRig, {});
        break;
    case Unposed::NoRoot:
        Build("MODEL_ID\nRig\nBONE_ARRAY\nA B\n", {clip});
        break;
    }
    for (int32_t i = 0; i < mesh->BoneCount(); ++i)
    {
        mesh->Bone(i)->finalMatrix[5] = 42.0f;
    }
    mesh->m_position[0] = 10;
    mesh->m_position[1] = 20;
    mesh->m_position[2] = 30;
    EXPECT_FALSE(mesh->Update());
    EXPECT_EQ(mesh->m_worldMatrix[12], 10.0f);
    EXPECT_EQ(mesh->m_worldMatrix[13], 20.0f);
    EXPECT_EQ(mesh->m_worldMatrix[14], 30.0f);
    EXPECT_EQ(mesh->m_rotationMatrix[0], 1.0f);
    EXPECT_EQ(mesh->m_rotationMatrix[12], 0.0f);
    for (int32_t i = 0; i < mesh->BoneCount(); ++i)
    {
        EXPECT_EQ(mesh->Bone(i)->finalMatrix[5], 42.0f) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, UnposedTest,
                         ::testing::Values(Unposed::NotSkinned, Unposed::NoAnimation, Unposed::NoRoot));

TEST_F(SkeletonTest, PlacementScalesRotatesAndMoves)
{
    mesh->m_scale[0] = 2;
    mesh->m_rotation[2] = 90;
    mesh->m_position[0] = 1;
    mesh->m_position[1] = 2;
    mesh->m_position[2] = 3;
    EXPECT_FALSE(mesh->Update());
    // The row vector (1, 0, 0, 1): scaled to x = 2, turned onto y, then moved.
    const float* w = mesh->m_worldMatrix;
    const float p[4] = {1, 0, 0, 1};
    float out[4];
    for (int c = 0; c < 4; ++c)
    {
        out[c] = p[0] * w[c] + p[1] * w[4 + c] + p[2] * w[8 + c] + p[3] * w[12 + c];
    }
    EXPECT_NEAR(out[0], 1.0f, 1e-4f);
    EXPECT_NEAR(out[1], 4.0f, 1e-4f);
    EXPECT_NEAR(out[2], 3.0f, 1e-4f);
    EXPECT_NEAR(out[3], 1.0f, 1e-4f);
    EXPECT_NEAR(mesh->m_rotationMatrix[1], 2.0f, 1e-4f);
    EXPECT_EQ(mesh->m_rotationMatrix[12], 0.0f);
}
} // namespace
