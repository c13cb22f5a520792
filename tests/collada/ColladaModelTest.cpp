// Whole documents: a textured mesh, and a skinned, animated character checked against the same model
// written as a model file and an animation file.

#include "ColladaTestSupport.h"

#include <thread>
#include <vector>

namespace
{
using FixtureTest = ImportTest;

TEST_F(FixtureTest, TexturedMeshWithPhongMaterials)
{
    // Fixture paths are relative, so the tests must run from the directory that holds fixtures/.
    ASSERT_TRUE(model().LoadDae(L"fixtures/textured_mesh.dae"));
    // The id is the file name without its extension, and the folder keeps its trailing slash.
    EXPECT_STREQ(model().id, L"textured_mesh");
    EXPECT_STREQ(model().folder, L"fixtures/");
    EXPECT_STREQ(model().colliderFileName, L"");
    EXPECT_EQ(model().splatMapTextureLayout, 0);

    ASSERT_EQ(Count(model().textures), 2);
    EXPECT_STREQ(TextureAt(model(), 0)->textureId, L"crate-image");
    EXPECT_STREQ(TextureAt(model(), 0)->imageFileName, L"textures/crate.png");
    // No URI decoding.
    EXPECT_STREQ(TextureAt(model(), 1)->imageFileName, L"spare%20name.jpg");

    ASSERT_EQ(Count(model().materials), 2);
    const CMaterial* crate = MaterialAt(model(), 0);
    EXPECT_STREQ(crate->name, L"crate-material");
    EXPECT_STREQ(crate->textureId, L"crate-image");
    // The crate's material has a texture id and no colour at all, diffuse included. The paint
    // material below is the reverse: a diffuse colour and an empty texture id.
    for (int i = 0; i < 4; ++i)
    {
        // Only the diffuse colour is read.
        EXPECT_EQ(crate->diffuse[i], 0.0f);
        EXPECT_EQ(crate->specular[i], 0.0f);
        EXPECT_EQ(crate->emission[i], 0.0f);
        EXPECT_EQ(crate->ambient[i], 0.0f);
    }
    const CMaterial* paint = MaterialAt(model(), 1);
    EXPECT_STREQ(paint->name, L"paint-material");
    EXPECT_STREQ(paint->textureId, L"");
    EXPECT_EQ(std::vector<float>(paint->diffuse, paint->diffuse + 4),
              (std::vector<float>{0.8f, 0.25f, 0.125f, 0.5f}));

    ASSERT_EQ(Count(model().geometries), 1);
    const CGeometry* mesh = GeometryAt(model(), 0);
    EXPECT_STREQ(mesh->id, L"crate-mesh");
    // Twelve position floats at three to a vertex make 4.
    EXPECT_EQ(mesh->vertexCount, 4);
    EXPECT_EQ(mesh->weights, nullptr);
    ASSERT_EQ(Count(mesh->floatArrays), 3);
    // The position array takes the id of the vertices element, which the polygon inputs name.
    EXPECT_STREQ(FloatArrayAt(mesh, 0)->id, L"crate-vertices");
    EXPECT_EQ(FloatArrayAt(mesh, 0)->elements->elementSize, 12u);
    EXPECT_EQ(Elements(FloatArrayAt(mesh, 0)), (std::vector<float>{-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0}));
    EXPECT_STREQ(FloatArrayAt(mesh, 1)->id, L"crate-normals");
    EXPECT_STREQ(FloatArrayAt(mesh, 2)->id, L"crate-uvs");
    EXPECT_EQ(FloatArrayAt(mesh, 2)->elements->elementSize, 8u);

    ASSERT_EQ(Count(mesh->polygonData), 2);
    const CPolygonData* first = PolygonsAt(mesh, 0);
    EXPECT_STREQ(first->materialId, L"crate-material");
    EXPECT_STREQ(first->positionArrayId, L"crate-vertices");
    EXPECT_STREQ(first->normalArrayId, L"crate-normals");
    EXPECT_STREQ(first->colorArrayId, L"");
    EXPECT_EQ(first->positionOffset, 0);
    EXPECT_EQ(first->normalOffset, 1);
    EXPECT_EQ(first->texcoordOffset, 2);
    EXPECT_EQ(first->colorOffset, -1);
    ASSERT_EQ(Count(first->texcoordArrayIds), 1);
    EXPECT_EQ(TexcoordId(first, 0), L"crate-uvs");
    // Three offsets to a corner, so the nine numbers are three corners of position, normal and uv:
    // (0, 0, 0), (1, 0, 1) and (2, 0, 2).
    EXPECT_EQ(Indices(first), (std::vector<int32_t>{0, 0, 0, 1, 0, 1, 2, 0, 2}));
    EXPECT_STREQ(PolygonsAt(mesh, 1)->materialId, L"paint-material");

    ASSERT_EQ(Count(mesh->materialSymbols), 2);
    EXPECT_EQ(Symbol(mesh, 0), L"crate-material");
    EXPECT_EQ(Symbol(mesh, 1), L"paint-material");
    EXPECT_EQ(model().splatMapCount, 2);

    // The node becomes a bone without a name; no skin, so the all-bones list stays empty.
    EXPECT_EQ(Count(model().allBones), 0);
    ASSERT_EQ(Count(model().rootBones), 1);
    EXPECT_STREQ(BoneAt(model().rootBones, 0)->id, L"Crate");
    // Node types are stored as numbers: "NODE" gives 1, "JOINT" gives 2, and a missing or unknown
    // type gives 0.
    EXPECT_EQ(BoneAt(model().rootBones, 0)->type, 1);
    // The animation record, with its fixed id, is added even when there is no channel to put in
    // it, so code that uses animations must expect an empty channel list.
    ASSERT_EQ(Count(model().animations), 1);
    EXPECT_STREQ(AnimationAt(model(), 0)->animationId, L"ColladaAnim_001");
    EXPECT_STREQ(AnimationAt(model(), 0)->name, L"");
    EXPECT_EQ(Count(AnimationAt(model(), 0)->channels), 0);
}

TEST_F(FixtureTest, SkinnedCharacterKeepsTheEightHeaviestInfluences)
{
    ASSERT_TRUE(model().LoadDae(L"fixtures/skinned_character.dae"));
    const CGeometry* body = GeometryAt(model(), 0);
    ASSERT_TRUE(body && body->weights);
    // The matrix keeps the order of the text, with the translation at indices 3, 7 and 11: here
    // 0.5, 0 and 0.25.
    EXPECT_EQ(Matrix(body->bindShapeMatrix),
              (std::vector<float>{1, 0, 0, 0.5f, 0, 1, 0, 0, 0, 0, 1, 0.25f, 0, 0, 0, 1}));
    ASSERT_EQ(body->weightedVertexCount, 4);
    // Vertex 0 has nine influences; the lightest (joint 3, 0.04) stood fourth in the list and is gone.
    const float joints[8] = {0, 1, 2, 7, 4, 5, 6, 8};
    // These eight add up to 0.95: a row is not scaled to a sum of 1 after an influence has been
    // dropped.
    const float weights[8] = {0.3f, 0.2f, 0.1f, 0.09f, 0.08f, 0.07f, 0.06f, 0.05f};
    for (int s = 0; s < 8; ++s)
    {
        // Bone indices are stored as floats, and they count positions in the all-bones list.
        EXPECT_EQ(body->weights[0][s]->boneIndex, joints[s]) << "slot " << s;
        EXPECT_FLOAT_EQ(body->weights[0][s]->weight, weights[s]) << "slot " << s;
    }
    // Fewer influences: the rest of the row stays (0, 0).
    EXPECT_EQ(body->weights[1][0]->boneIndex, 9.0f);
    EXPECT_FLOAT_EQ(body->weights[1][0]->weight, 1.0f);
    EXPECT_EQ(body->weights[1][1]->weight, 0.0f);
    EXPECT_EQ(body->weights[2][0]->boneIndex, 5.0f);
    EXPECT_EQ(body->weights[2][1]->boneIndex, 6.0f);

    // Joints become bones in the order of the skin's names, tied into the node tree by their sid.
    ASSERT_EQ(Count(model().allBones), 10);
    // The name comes from the skin's joint list and the id from the scene node, which is why
    // "Root" and "root" differ.
    const CBoneData* root = BoneAt(model().allBones, 0);
    EXPECT_STREQ(root->name, L"Root");
    EXPECT_STREQ(root->id, L"root");
    EXPECT_EQ(root->type, 2);
    EXPECT_FLOAT_EQ(root->inverseBindMatrix[7], 0.0f);
    // Index 7 is the vertical translation of the inverse bind matrix, as for the bind shape above.
    EXPECT_FLOAT_EQ(BoneAt(model().allBones, 4)->inverseBindMatrix[7], -0.8f);
    ASSERT_EQ(Count(model().rootBones), 2);
    // The armature node matches no joint of the skin, so it becomes a bone of its own, outside the
    // all-bones list and without a name. It can still be the parent of a joint bone.
    const CBoneData* armature = BoneAt(model().rootBones, 0);
    EXPECT_STREQ(armature->id, L"Armature");
    EXPECT_STREQ(armature->name, L"");
    ASSERT_EQ(Count(armature->children), 1);
    EXPECT_EQ(BoneAt(armature->children, 0), root);
    EXPECT_EQ(root->parent, armature);
    const CBoneData* head = BoneAt(model().allBones, 4);
    // Both links are tested here because the next two checks go through them, and a null one would
    // crash the run rather than fail the test.
    ASSERT_TRUE(head->parent && head->parent->parent);
    EXPECT_STREQ(head->parent->name, L"Neck");
    EXPECT_STREQ(head->parent->parent->name, L"Chest");

    ASSERT_EQ(Count(model().animations), 1);
    const CAnimation* animation = AnimationAt(model(), 0);
    ASSERT_EQ(Count(animation->channels), 3);
    const wchar_t* targets[3] = {L"root", L"spine", L"arm_l"};
    // Places in the all-bones list that match the targets above one for one: "arm_l" is bone 5.
    const int bones[3] = {0, 1, 5};
    for (int c = 0; c < 3; ++c)
    {
        const CAnimationChannel* channel = ChannelAt(animation, c);
        EXPECT_STREQ(channel->targetBoneId, targets[c]);
        EXPECT_EQ(channel->bone, BoneAt(model().allBones, bones[c]));
        EXPECT_EQ(Floats(channel->keyTimes), (std::vector<float>{0, 0.5f, 1}));
        // One matrix for each of the three key times.
        EXPECT_EQ(Count(channel->keyMatrices), 3);
    }
}

TEST_F(FixtureTest, SkinnedCharacterMatchesTheSameModelFromAModelFile)
{
    ASSERT_TRUE(model().LoadDae(L"fixtures/skinned_character.dae"));
    CModelData* fromFiles = new CModelData();
    ASSERT_TRUE(fromFiles->LoadMdl(L"fixtures/skinned_character.mdl"));
    // The model file gives the mesh and bones, and the animation file adds the channels, so it
    // takes both calls to equal the one COLLADA import.
    ASSERT_TRUE(fromFiles->LoadAnimation(L"fixtures/skinned_character.ani", L""));
    // The model-file reader adds 0.00001 to every bone index; everything else must be equal.
    ExpectSameModel(*fromFiles, model(), 0.0001f);
    fromFiles->Clear();
    delete fromFiles;
}
TEST_F(FixtureTest, LoaderThreadsImportAtTheSameTime)
{
    // Loaded before any thread starts, this model is the reference for all four results.
    ASSERT_TRUE(model().LoadDae(L"fixtures/skinned_character.dae"));
    // Each thread's model data initialises COM for it, as a loader thread's does.
    constexpr int kThreads = 4;
    // Both vectors get their full size before the threads start and are not resized afterwards.
    // Each thread writes only its own slot, so no lock is needed.
    std::vector<CModelData*> loaded(kThreads, nullptr);
    // Plain ints rather than bools: a std::vector<bool> packs its elements into shared words, and
    // writes from several threads would race.
    std::vector<int> results(kThreads, -1);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        // The index is captured by value because the loop changes t while the thread may still be
        // starting.
        threads.emplace_back(
            [&loaded, &results, t]
            {
                loaded[t] = new CModelData();
                results[t] = loaded[t]->LoadDae(L"fixtures/skinned_character.dae") ? 1 : 0;
            });
    }
    // All threads are joined before a result is read, which makes their writes visible here and
    // ends their use of the captured vectors.
    for (std::thread& thread : threads)
    {
        thread.join();
    }
    for (int t = 0; t < kThreads; ++t)
    {
        EXPECT_EQ(results[t], 1) << "thread " << t;
        // The same reader on the same file has to give equal numbers, so the tolerance is zero.
        ExpectSameModel(model(), *loaded[t], 0.0f);
        loaded[t]->Clear();
        delete loaded[t];
    }
}
} // namespace
