// The bone tree from the visual scenes, and the animations.

#include "ColladaTestSupport.h"

#include <algorithm>

namespace
{
using SceneTest = ImportTest;

// A geometry and a skin whose joints are named A, B, C (bones 0, 1, 2 of the all-bones list).
const std::string kSkin =
    "<library_geometries><geometry id='g'><mesh><source id='g-pos'><float_array count='3'>0 0 0</float_array>"
    "<technique_common><accessor stride='3'/></technique_common></source><vertices id='g-vtx'>"
    "<input semantic='POSITION' source='#g-pos'/></vertices></mesh></geometry></library_geometries>"
    "<library_controllers><controller id='c'><skin source='#g'><source id='j'><Name_array count='3'>A B C"
    "</Name_array></source><source id='w'><float_array count='1'>1</float_array></source><joints>"
    "<input semantic='JOINT' source='#j'/><input semantic='INV_BIND_MATRIX' source='#ib'/></joints>"
    "<vertex_weights count='1'><input semantic='JOINT' source='#j' offset='0'/>"
    "<input semantic='WEIGHT' source='#w' offset='1'/><vcount>1</vcount><v>0 0</v></vertex_weights></skin>"
    "</controller></library_controllers>";

// Each entry becomes a visual scene of its own. All of them carry the id "s", so the tests with
// two scenes also show that a repeated scene id does no harm.
std::string Scenes(const std::vector<std::string>& scenes)
{
    std::string text = "<library_visual_scenes>";
    for (const std::string& nodes : scenes)
    {
        text += "<visual_scene id='s'>" + nodes + "</visual_scene>";
    }
    return text + "</library_visual_scenes>";
}

// The joint matrix of a bone for which no transform was read.
const std::vector<float> kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

TEST_F(SceneTest, NodesBecomeTheBoneTree)
{
    // The first matrix has 17 numbers and the second 12, to show both ends: the surplus number is
    // ignored, and missing ones become 0 instead of keeping the identity's values. The last row of
    // "b" is therefore 0 0 0 0, not 0 0 0 1.
    ASSERT_TRUE(
        Import(kSkin + Scenes({"<node id='top' type='NODE'><node id='a' sid='A' type='JOINT'>"
                               "<matrix sid='transform'>1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17</matrix>"
                               "<node id='b' sid='B' type='joint'><matrix sid='transform'>1 2 3 4 5 6 7 8 "
                               "9 10 11 12</matrix></node>"
                               "<node id='free' sid='NotAJoint'><translate>1 2 3</translate>"
                               "<matrix sid='other'>2 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2</matrix></node>"
                               "</node></node>",
                               "<node id='second'><matrix sid='transform'> \n </matrix></node>"})));
    // Top-level nodes of both scenes, in order.
    ASSERT_EQ(Count(model().rootBones), 2);
    const CBoneData* top = BoneAt(model().rootBones, 0);
    EXPECT_STREQ(top->id, L"top");
    EXPECT_STREQ(top->name, L"");
    EXPECT_EQ(top->type, 1);
    EXPECT_EQ(top->parent, nullptr);
    EXPECT_STREQ(BoneAt(model().rootBones, 1)->id, L"second");
    // A node without a type attribute gets 0, the same value as the unknown type "joint" below.
    EXPECT_EQ(BoneAt(model().rootBones, 1)->type, 0);
    // A transform of white space only is an empty text: the matrix stays.
    EXPECT_EQ(Matrix(BoneAt(model().rootBones, 1)->jointMatrix), kIdentity);

    // Joint bones are found by their sid and keep their place in the all-bones list.
    ASSERT_EQ(Count(model().allBones), 3);
    CBoneData* a = BoneAt(model().allBones, 0);
    CBoneData* b = BoneAt(model().allBones, 1);
    ASSERT_EQ(Count(top->children), 1);
    // Pointer equality matters here: the node takes over the bone that the skin already made, so
    // weights and channels that refer to bone 0 see the node's data.
    EXPECT_EQ(BoneAt(top->children, 0), a);
    EXPECT_EQ(a->parent, top);
    EXPECT_STREQ(a->id, L"a");
    EXPECT_EQ(a->type, 2);
    EXPECT_EQ(Matrix(a->jointMatrix),
              (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
    EXPECT_EQ(b->parent, a);
    EXPECT_EQ(b->type, 0); // type names compare exactly
    EXPECT_EQ(Matrix(b->jointMatrix),
              (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 0, 0, 0}));
    // A sid that names no joint gives a new bone outside the all-bones list; only the transform
    // matrix is read.
    ASSERT_EQ(Count(a->children), 2);
    // Children keep document order, so this bone follows "b".
    const CBoneData* loose = BoneAt(a->children, 1);
    EXPECT_STREQ(loose->id, L"free");
    EXPECT_STREQ(loose->name, L"");
    EXPECT_EQ(Matrix(loose->jointMatrix), kIdentity);
    // A joint that no node names keeps its defaults.
    const CBoneData* c = BoneAt(model().allBones, 2);
    EXPECT_STREQ(c->id, L"");
    EXPECT_EQ(c->parent, nullptr);
    EXPECT_EQ(Matrix(c->jointMatrix), kIdentity);
}

TEST_F(SceneTest, NodesSharingASidShareTheBone)
{
    // Two nodes in different branches name the joint A. Neither is an ancestor of the other, so
    // both are linked to the one bone.
    ASSERT_TRUE(Import(
        kSkin + Scenes({"<node id='p1'><node id='first' sid='A' type='JOINT'/></node>"
                        "<node id='p2'><node id='later' sid='A' type='NODE'>"
                        "<matrix sid='transform'>3 3 3 3 3 3 3 3 3 3 3 3 3 3 3 3</matrix></node></node>"})));
    CBoneData* a = BoneAt(model().allBones, 0);
    const CBoneData* p1 = BoneAt(model().rootBones, 0);
    const CBoneData* p2 = BoneAt(model().rootBones, 1);
    ASSERT_TRUE(a && p1 && p2);
    // The bone stands in the child lists of both p1 and p2, so a walk down the tree reaches it
    // twice. Code that frees or counts bones by walking children has to allow for that.
    EXPECT_EQ(BoneAt(p1->children, 0), a);
    EXPECT_EQ(BoneAt(p2->children, 0), a);
    EXPECT_STREQ(a->id, L"later");
    EXPECT_EQ(a->type, 1);
    // A bone has a single parent link, and the node read last sets it, along with the id, type and
    // matrix. Going up from "a" therefore leads to p2 only.
    EXPECT_EQ(a->parent, p2);
    EXPECT_EQ(a->jointMatrix[0], 3.0f);
}

TEST_F(SceneTest, ANodeSharingItsJointWithAnAncestorIsLeftOut)
{
    // Linking "again" would make bone A a descendant of itself through B, and a walk down the
    // children would never end. The node is skipped together with its subtree, so "below" does not
    // appear, but reading goes on with the sibling "c".
    ASSERT_TRUE(Import(kSkin + Scenes({"<node id='a' sid='A'><node id='b' sid='B'><node id='again' sid='A'>"
                                       "<node id='below'/></node></node><node id='c' sid='C'/></node>"})));
    CBoneData* a = BoneAt(model().allBones, 0);
    CBoneData* b = BoneAt(model().allBones, 1);
    ASSERT_TRUE(a && b);
    // The id is still "a" and not "again", so the skipped node leaves no trace on the bone it
    // shares.
    EXPECT_STREQ(a->id, L"a");
    EXPECT_EQ(a->parent, nullptr);
    // The two children are B and C.
    ASSERT_EQ(Count(a->children), 2);
    EXPECT_EQ(Count(b->children), 0);
    EXPECT_STREQ(BoneAt(a->children, 1)->id, L"c");
}

TEST_F(SceneTest, DeepNodeTreesAreCutAtTheBoneDepthLimit)
{
    std::string nodes;
    // Twenty levels beyond the limit, so that the cut is certain to take place.
    const int depth = kMaxBoneDepth + 20;
    for (int i = 0; i < depth; ++i)
    {
        nodes += "<node id='n" + std::to_string(i) + "'>";
    }
    for (int i = 0; i < depth; ++i)
    {
        nodes += "</node>";
    }
    ASSERT_TRUE(Import(Scenes({nodes})));
    int levels = 0;
    // Each node has at most one child, so following the first child measures the depth. The count
    // is tested before the lookup because the deepest bone has an empty list.
    for (const CBoneData* bone = BoneAt(model().rootBones, 0); bone;
         bone = bone->children->count ? BoneAt(bone->children, 0) : nullptr)
    {
        ++levels;
    }
    // Nodes below the limit are dropped without an error: the import above still succeeds.
    EXPECT_EQ(levels, kMaxBoneDepth);
}

TEST_F(SceneTest, NodeFailuresStopTheImportAndKeepLinkedBones)
{
    struct Case
    {
        const char* what;
        std::string node;
    };
    // Each of these nodes is placed as a child of "kept", so the failure happens while a parent is
    // being read. The last text is 1024 bytes long, one more than the limit.
    const Case cases[] = {
        {"node without id", "<node sid='B'/>"},
        {"node id longer than its field", "<node id='" + std::string(1024, 'i') + "'/>"},
        {"matrix text over 1023 bytes",
         "<node id='m'><matrix sid='transform'>" + std::string(1024, '1') + "</matrix></node>"},
    };
    for (const Case& c : cases)
    {
        CModelData data;
        EXPECT_FALSE(data.LoadDae(
            WriteDocument(kSkin + Scenes({"<node id='kept' sid='A'>" + c.node + "</node><node id='later'/>"}))
                .c_str()))
            << c.what;
        // "kept" is linked to the roots before its children are read, so it outlives the failure
        // of its child. "later" is never reached, which leaves one root and not two.
        ASSERT_EQ(Count(data.rootBones), 1) << c.what;
        EXPECT_STREQ(BoneAt(data.rootBones, 0)->id, L"kept") << c.what;
        // A node that fails is not linked to its parent, so no half-read bone is left in the tree.
        EXPECT_EQ(Count(BoneAt(data.rootBones, 0)->children), 0) << c.what;
        EXPECT_EQ(Count(data.animations), 0) << c.what;
        data.Clear();
    }
}

// One animation element; times and values are float texts.
std::string Animation(const std::string& id, const std::string& target, const std::string& times,
                      const std::string& values, const std::string& extra = "")
{
    // Counts the spaces and adds one, so the numbers must be separated by single spaces: "0 1"
    // gives 2, and an empty text gives 0.
    auto count = [](const std::string& text)
    { return std::to_string(text.empty() ? 0 : std::count(text.begin(), text.end(), ' ') + 1); };
    // All inner ids derive from `id`: "x" gives the sources x-in and x-out and the sampler x-s.
    // Several tests below search for these exact attribute texts, quotes and spaces included, and
    // replace them, so a change of format here has to be made there too.
    return "<animation id='" + id + "'><source id='" + id + "-in'><float_array count='" + count(times) +
           "'>" + times + "</float_array></source><source id='" + id + "-out'><float_array count='" +
           count(values) + "'>" + values + "</float_array></source><sampler id='" + id +
           "-s'><input semantic='INPUT' source='#" + id + "-in'/><input semantic='OUTPUT' source='#" + id +
           "-out'/></sampler><channel source='#" + id + "-s' target='" + target + "'/>" + extra +
           "</animation>";
}

// Each number equals its own index, which lets a test tell from a value where it came from.
std::string Values(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
    {
        text += (i ? " " : "") + std::to_string(i);
    }
    return text;
}

std::string Animations(const std::string& animations)
{
    return "<library_animations>" + animations + "</library_animations>";
}

// Nodes a and b take over the bones A and B of kSkin. Channels name the node ids, in lower case,
// and not the joint names.
const std::string kBoneScene = Scenes({"<node id='a' sid='A'><node id='b' sid='B'/></node>"});

TEST_F(SceneTest, ChannelsBindToBonesByTheTargetsNodeId)
{
    // The node id is the part of the target before the slash, or all of it when there is none, as
    // for "b". An element without a channel is skipped and does not fail the import.
    ASSERT_TRUE(Import(kSkin + kBoneScene +
                       Animations(Animation("x", "a/transform", "0 1", Values(32),
                                            "<channel source='#x-s' target='b/transform'/>") +
                                  Animation("y", "b", "0", Values(16)) +
                                  Animation("z", "nobody/matrix", "0", Values(16)) +
                                  "<animation id='nochannel'><source id='q'/></animation>")));
    ASSERT_EQ(Count(model().animations), 1);
    const CAnimation* animation = AnimationAt(model(), 0);
    EXPECT_STREQ(animation->animationId, L"ColladaAnim_001");
    ASSERT_EQ(Count(animation->channels), 3);
    const CAnimationChannel* x = ChannelAt(animation, 0);
    EXPECT_STREQ(x->targetBoneId, L"a"); // only the first channel of an element is read
    EXPECT_EQ(x->bone, BoneAt(model().allBones, 0));
    EXPECT_EQ(Floats(x->keyTimes), (std::vector<float>{0, 1}));
    std::vector<float> values = Floats(x->keyMatrices);
    ASSERT_EQ(values.size(), 32u);
    // The second matrix starts at index 16, so its element 1 is 17. Transposing would put 20
    // there.
    EXPECT_EQ(values[17], 17.0f); // element 1 of the second matrix, not transposed
    EXPECT_STREQ(ChannelAt(animation, 1)->targetBoneId, L"b");
    EXPECT_EQ(ChannelAt(animation, 1)->bone, BoneAt(model().allBones, 1));
    EXPECT_STREQ(ChannelAt(animation, 2)->targetBoneId, L"nobody");
    // A channel whose target matches no bone is kept with a null bone, so code that plays the
    // animation must test the pointer.
    EXPECT_EQ(ChannelAt(animation, 2)->bone, nullptr);
}

TEST_F(SceneTest, OutputValuesMakeMatricesOfSixteen)
{
    struct Case
    {
        int values;
        int times;
        // The expected length of both lists, times included. 48 values would make three matrices,
        // but two times leave two. 33 values make two, since a single leftover value starts no
        // matrix, while 34 make a third one.
        int64_t matrices;
    };
    // Every key time has its key matrix: the longer list loses its surplus.
    for (const Case& c : {Case{32, 3, 2}, Case{33, 3, 2}, Case{34, 3, 3}, Case{1, 1, 0}, Case{48, 2, 2}})
    {
        CModelData data;
        ASSERT_TRUE(data.LoadDae(
            WriteDocument(Animations(Animation("x", "a", Values(c.times), Values(c.values)))).c_str()))
            << c.values;
        // The channel is there even in the case with one value and one time, where both of its
        // lists end up empty.
        const CAnimationChannel* channel = ChannelAt(AnimationAt(data, 0), 0);
        ASSERT_TRUE(channel) << c.values;
        EXPECT_EQ(Count(channel->keyMatrices), c.matrices) << c.values;
        EXPECT_EQ(Count(channel->keyTimes), c.matrices) << c.values;
        if (c.values == 34)
        {
            std::vector<float> last = Floats(channel->keyMatrices);
            // The third matrix begins at index 32: the two leftover values come first and zeros
            // fill the other fourteen places.
            EXPECT_EQ(std::vector<float>(last.begin() + 32, last.end()),
                      (std::vector<float>{32, 33, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
        }
        data.Clear();
    }
}

TEST_F(SceneTest, NestedAnimationsWinOverTopLevelOnes)
{
    // Once an animation element contains others, only the nested ones are read. Both the channel
    // directly on "outer" and the separate top-level element "top" are left out.
    ASSERT_TRUE(Import(Animations("<animation id='outer'>" + Animation("n1", "a", "0", Values(16)) +
                                  Animation("n2", "b", "0", Values(16)) +
                                  "<channel source='#n1-s' target='outer'/></animation>" +
                                  Animation("top", "c", "0", Values(16)))));
    const CAnimation* animation = AnimationAt(model(), 0);
    ASSERT_EQ(Count(animation->channels), 2);
    EXPECT_STREQ(ChannelAt(animation, 0)->targetBoneId, L"a");
    EXPECT_STREQ(ChannelAt(animation, 1)->targetBoneId, L"b");

    // Without any nesting, the top-level elements give the channels.
    CModelData data;
    ASSERT_TRUE(data.LoadDae(WriteDocument(Animations(Animation("t1", "a", "0", Values(16)) +
                                                      Animation("t2", "b", "0", Values(16))))
                                 .c_str()));
    EXPECT_EQ(Count(AnimationAt(data, 0)->channels), 2);
    data.Clear();
}

TEST_F(SceneTest, SamplersMustNameTheElementsOwnSources)
{
    // The INPUT source of y belongs to x; z's sampler has no OUTPUT; w's names no sampler.
    std::string y = Animation("y", "b", "0", Values(16));
    // The first match is the sampler's INPUT, because the source element itself carries "id=" and
    // not "source=". The length 14 covers the whole attribute with its quotes.
    y.replace(y.find("source='#y-in'"), 14, "source='#x-in'");
    std::string z = Animation("z", "b", "0", Values(16));
    // Removes everything from the OUTPUT input up to the sampler's end tag, which leaves a
    // well-formed sampler with INPUT alone.
    z.replace(z.find("<input semantic='OUTPUT'"), z.find("</sampler>") - z.find("<input semantic='OUTPUT'"),
              "");
    std::string w = Animation("w", "b", "0", Values(16));
    w.replace(w.find("source='#w-s'"), 13, "source='#none'");
    // A link that cannot be resolved is no failure: y, z and w each lose their channel, and the
    // import succeeds with the one from x.
    ASSERT_TRUE(Import(Animations(Animation("x", "a", "0", Values(16)) + y + z + w)));
    ASSERT_EQ(Count(AnimationAt(model(), 0)->channels), 1);
    EXPECT_STREQ(ChannelAt(AnimationAt(model(), 0), 0)->targetBoneId, L"a");
}

TEST_F(SceneTest, NumberTextsCutAtTheirLimitLoseWholeNumbers)
{
    // A count of 2 reads 255 bytes: the number the limit splits is dropped, not read shortened.
    const std::string times = "1" + std::string(253, ' ') + "25";
    // The times start as "0 0" so that the helper writes a count of 2, and the longer text is put
    // in afterwards. Its 2 is byte 255 and its 5 is byte 256, so the limit falls inside the number
    // 25.
    std::string element = Animation("x", "a", "0 0", Values(32));
    element.replace(element.find(">0 0<"), 5, ">" + times + "<");
    ASSERT_TRUE(Import(Animations(element)));
    // The list holds one time although the count says 2: the dropped number is not replaced by a
    // zero, as it would be in a geometry source.
    EXPECT_EQ(Floats(ChannelAt(AnimationAt(model(), 0), 0)->keyTimes), (std::vector<float>{1}));
}

TEST_F(SceneTest, AnimationFailuresStopTheImportWithoutTheAnimation)
{
    // An apostrophe in the sampler reference fails the whole import, whereas a plain id that
    // matches no sampler only drops its element, as in the test above.
    std::string apostrophe = Animation("x", "a", "0", Values(16));
    apostrophe.replace(apostrophe.find("source='#x-s'"), 13, "source=\"#x's\"");
    // These edits also check themselves: if the searched text were missing, find would return npos
    // and replace would throw std::out_of_range, so an edit cannot silently do nothing.
    std::string noTarget = Animation("x", "a", "0", Values(16));
    noTarget.replace(noTarget.find(" target='a'"), 11, "");
    std::string longTarget = Animation("x", std::string(1024, 't'), "0", Values(16));
    std::string noSourceId = Animation("x", "a", "0", Values(16));
    noSourceId.replace(noSourceId.find(" id='x-in'"), 10, "");
    std::string noCount = Animation("x", "a", "0", Values(16));
    // Only the source of the times has a count of 1. The one of the values has 16, so the search
    // cannot hit it.
    noCount.replace(noCount.find(" count='1'"), 10, "");
    std::string noInputSource = Animation("x", "a", "0", Values(16));
    noInputSource.replace(noInputSource.find(" source='#x-in'"), 15, "");
    std::string longSampler = Animation("x", "a", "0", Values(16));
    longSampler.replace(longSampler.find("source='#x-s'"), 13, "source='#" + std::string(1000, 's') + "'");
    for (const std::string& element :
         {apostrophe, noTarget, longTarget, noSourceId, noCount, noInputSource, longSampler})
    {
        CModelData data;
        EXPECT_FALSE(data.LoadDae(WriteDocument(kSkin + kBoneScene + Animations(element)).c_str()));
        // A successful import has one animation record even without channels, so 0 means that the
        // record is added only after all of its channels have been read.
        EXPECT_EQ(Count(data.animations), 0);
        // Everything before the animations stays.
        EXPECT_EQ(Count(data.allBones), 3);
        EXPECT_EQ(Count(data.rootBones), 1);
        data.Clear();
    }
}
} // namespace
