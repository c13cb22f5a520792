// A document of thousands of materials, effects, scenes and animations gives the records that its
// small pieces give one by one: each material its own effect's colour and texture, every scene its
// nodes on the shared joints, every instance its symbols and every channel its bone.

#include "ColladaTestSupport.h"
#include "LargeDocument.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{
using LargeDocumentTest = ImportTest;
} // namespace

TEST_F(LargeDocumentTest, EveryRecordIsWhatItsOwnPiecesGive)
{
    const LargeDocumentShape shape = LargeDocumentAt(2000);
    const std::wstring path = WriteFile(MakeLargeDocument(shape), L"large.dae");
    ASSERT_TRUE(model().LoadDae(path.c_str()));

    // Materials: the colour and texture of the effect each names, the last of two effects of one id,
    // nothing for an effect that is not there.
    ASSERT_EQ(Count(model().materials), shape.materials + 2);
    for (int i = 0; i < shape.materials; ++i)
    {
        const CMaterial* material = MaterialAt(model(), i);
        const int effect = (7 * i) % shape.effects;
        ASSERT_STREQ(material->name, (L"m" + std::to_wstring(i)).c_str());
        EXPECT_EQ(material->diffuse[0], static_cast<float>(effect)) << i;
        EXPECT_EQ(material->diffuse[1], 0.5f);
        EXPECT_EQ(material->diffuse[2], 0.25f);
        EXPECT_EQ(material->diffuse[3], 1.0f);
        EXPECT_STREQ(material->textureId,
                     effect % 10 == 0 ? (L"img" + std::to_wstring(effect)).c_str() : L"");
    }
    const CMaterial* twice = MaterialAt(model(), shape.materials);
    EXPECT_STREQ(twice->name, L"mdup");
    EXPECT_EQ(twice->diffuse[0], 2.0f);
    EXPECT_EQ(twice->diffuse[3], 2.0f);
    const CMaterial* none = MaterialAt(model(), shape.materials + 1);
    EXPECT_STREQ(none->name, L"mnone");
    EXPECT_EQ(none->diffuse[0], 0.0f);
    EXPECT_STREQ(none->textureId, L"");

    // Geometries: two symbols from each scene that instances them.
    ASSERT_EQ(Count(model().geometries), shape.geometries);
    int mostSymbols = 0;
    for (int g = 0; g < shape.geometries; ++g)
    {
        int scenes = 0;
        for (int i = g; i < shape.scenes; i += shape.geometries)
        {
            ++scenes;
        }
        EXPECT_EQ(Count(GeometryAt(model(), g)->materialSymbols), 2 * scenes) << g;
        mostSymbols = std::max(mostSymbols, 2 * scenes);
    }
    EXPECT_EQ(model().splatMapCount, mostSymbols);
    EXPECT_NE(GeometryAt(model(), 0)->weights, nullptr);

    // Joints: every scene's top node is a root; each joint's child is the next joint, except that the
    // last joint's child would close the loop through all of them and is left out. The id is the last
    // one a node gave.
    ASSERT_EQ(Count(model().allBones), shape.joints);
    ASSERT_EQ(Count(model().rootBones), shape.scenes);
    std::vector<std::wstring> ids(shape.joints);
    std::vector<int> children(shape.joints, 0);
    for (int i = 0; i < shape.scenes; ++i)
    {
        const int top = i % shape.joints;
        const int child = (i + 1) % shape.joints;
        ids[top] = L"n" + std::to_wstring(i);
        if (child != 0)
        {
            ids[child] = L"c" + std::to_wstring(i);
            ++children[top];
        }
        EXPECT_EQ(BoneAt(model().rootBones, i), BoneAt(model().allBones, top));
    }
    for (int j = 0; j < shape.joints; ++j)
    {
        const CBoneData* bone = BoneAt(model().allBones, j);
        EXPECT_STREQ(bone->name, (L"j" + std::to_wstring(j)).c_str());
        EXPECT_STREQ(bone->id, ids[j].c_str());
        ASSERT_EQ(Count(bone->children), children[j]) << j;
        for (int c = 0; c < children[j]; ++c)
        {
            ASSERT_EQ(BoneAt(bone->children, c), BoneAt(model().allBones, j + 1));
        }
        EXPECT_EQ(bone->parent, j == 0 ? nullptr : BoneAt(model().allBones, j - 1));
        EXPECT_EQ(bone->inverseBindMatrix[12], static_cast<float>(j));
    }

    // Channels: each finds the bone whose id its target names, if a bone kept that id.
    ASSERT_EQ(Count(model().animations), 1);
    const CAnimation* animation = AnimationAt(model(), 0);
    ASSERT_EQ(Count(animation->channels), shape.channels);
    for (int i = 0; i < shape.channels; ++i)
    {
        const CAnimationChannel* channel = ChannelAt(animation, i);
        const std::wstring target = L"n" + std::to_wstring(i);
        EXPECT_STREQ(channel->targetBoneId, target.c_str());
        const CBoneData* expected = nullptr;
        for (int j = 0; j < shape.joints && !expected; ++j)
        {
            expected = ids[j] == target ? BoneAt(model().allBones, j) : nullptr;
        }
        EXPECT_EQ(channel->bone, expected) << i;
        EXPECT_EQ(Floats(channel->keyTimes), (std::vector<float>{0.0f, static_cast<float>(i)}));
        EXPECT_EQ(Count(channel->keyMatrices), 2);
    }
}
