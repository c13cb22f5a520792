/*
 * Checks model data records: what they hold when new, how they look up, size and trim their
 * contents, and what clearing them does to memory and to COM. The first two tests work on the
 * model their fixture supplies. The later ones that build records also free them by hand, through
 * Release(), Delete(), Clear() or a plain delete of the member lists. A CArray takes the address
 * of an element, so a list of pointers is filled with the address of a pointer variable.
 */
#include "TestFiles.h"

#include "modeldata/Matrix.h"
#include "modeldata/ModelData.h"

#include <gtest/gtest.h>

#include <objbase.h>

#include <malloc.h>
#include <thread>

namespace
{
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Exact comparison is enough here, because 0 and 1 have exact float forms and nothing is computed.
void ExpectIdentity(const float* m)
{
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ(m[i], kIdentity[i]) << "element " << i;
    }
}

// The bone is handed to the list and also returned, so a test can link it elsewhere. The tests
// don't delete it themselves; they leave that to Clear().
CBoneData* AddBone(CArray* list, const wchar_t* name)
{
    CBoneData* bone = new CBoneData();
    CopyText(bone->name, name);
    list->Add(&bone);
    return bone;
}
} // namespace

TEST_F(ModelDataTest, FreshModelDataIsEmpty)
{
    EXPECT_STREQ(model->id, L"");
    EXPECT_STREQ(model->colliderFileName, L"");
    EXPECT_STREQ(model->folder, L"");
    EXPECT_EQ(model->splatMapCount, 0);
    EXPECT_EQ(model->splatMapTextureLayout, 0);
    // These lists hold pointers, hence 8 bytes for each element in a 64-bit build.
    for (CArray* list : {model->geometries, model->materials, model->textures, model->rootBones,
                         model->allBones, model->animations})
    {
        // A null list has to end the test here, since the next lines read through it.
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->count, 0);
        EXPECT_EQ(list->elementSize, 8u);
    }
}

TEST_F(ModelDataTest, ClearFreesSharedAndChildBonesOnce)
{
    // The root stands in both bone lists; the child only in the root's children; a malformed file can
    // also make one bone the child of two bones and list a root twice.
    CBoneData* root = AddBone(model->allBones, L"Root");
    model->rootBones->Add(&root);
    model->rootBones->Add(&root);
    CBoneData* child = AddBone(root->children, L"Child");
    child->parent = root;
    CBoneData* other = AddBone(model->allBones, L"Other");
    // The child is now reachable through two children lists, though its parent field names only
    // the root. Clearing therefore can't rely on parent to tell whether a bone was already freed.
    other->children->Add(&child);
    CGeometry* geometry = new CGeometry();
    geometry->weightedVertexCount = 5; // a count without a table frees no rows
    model->geometries->Add(&geometry);
    model->Clear();
    EXPECT_EQ(model->allBones, nullptr);
    EXPECT_EQ(model->geometries, nullptr);
    // _heapchk walks the C runtime heap and returns _HEAPOK when its structure is consistent, so
    // damage left by freeing a bone twice can show up here.
    EXPECT_EQ(_heapchk(), _HEAPOK);
}

TEST(ModelRecordTest, NewRecordsHaveTheirStartingValues)
{
    CGeometry geometry;
    ExpectIdentity(geometry.bindShapeMatrix);
    EXPECT_EQ(geometry.weights, nullptr);
    EXPECT_EQ(geometry.weightedVertexCount, 0);
    EXPECT_EQ(geometry.splatMapDecalTextureNum, 0);
    EXPECT_EQ(geometry.isSplatMapLayout, 0);
    EXPECT_EQ(geometry.materialSymbols->elementSize, 1024u);
    geometry.Release();

    CPolygonData polygons;
    // Offsets start at -1 rather than 0, so a fresh record differs from one whose offset was set
    // to 0.
    EXPECT_EQ(polygons.positionOffset, -1);
    EXPECT_EQ(polygons.normalOffset, -1);
    EXPECT_EQ(polygons.colorOffset, -1);
    EXPECT_EQ(polygons.texcoordOffset, -1);
    EXPECT_EQ(polygons.texcoordArrayIds->elementSize, 2048u);
    EXPECT_EQ(polygons.indices->elementSize, 8u);
    // This record has no release call here, so its two lists are deleted one by one.
    delete polygons.texcoordArrayIds;
    delete polygons.indices;

    CBoneNode node;
    ExpectIdentity(node.jointMatrix);
    ExpectIdentity(node.inverseBindMatrix);
    ExpectIdentity(node.animatedLocalMatrix);
    ExpectIdentity(node.finalMatrix);
    EXPECT_EQ(node.crossFadeActive, 0);
    EXPECT_EQ(node.crossFadeLength, 0);
    delete node.children;

    CAnimationChannel* channel = new CAnimationChannel();
    EXPECT_EQ(channel->bone, nullptr);
    // A key time is one float, 4 bytes; a key matrix is 16 floats, 64 bytes. Each list's element
    // size must match what is added to it.
    EXPECT_EQ(channel->keyTimes->elementSize, 4u);
    EXPECT_EQ(channel->keyMatrices->elementSize, 64u);
    channel->Delete();
}

TEST(ModelRecordTest, FindFloatArrayComparesExactly)
{
    CGeometry geometry;
    for (const wchar_t* id : {L"Pos", L"Normal"})
    {
        CFloatArray* array = new CFloatArray();
        CopyText(array->id, id);
        geometry.floatArrays->Add(&array);
    }
    // Normal was added second, so it is element 1. The lookups below differ by case, by a trailing
    // space or by being null, and each must give nullptr.
    EXPECT_EQ(geometry.FindFloatArray(L"Normal"), geometry.floatArrays->PointerAt<CFloatArray>(1));
    EXPECT_EQ(geometry.FindFloatArray(L"pos"), nullptr);
    EXPECT_EQ(geometry.FindFloatArray(L"Pos "), nullptr);
    EXPECT_EQ(geometry.FindFloatArray(nullptr), nullptr);
    geometry.Release();
}

// AllocateWeights(n) makes n rows of kWeightSlots records and sets the count to n. The count has
// to follow the table, because code that walks the rows relies on it.
TEST(ModelRecordTest, WeightsTableRowsAndCountStayEqual)
{
    CGeometry geometry;
    ASSERT_TRUE(geometry.AllocateWeights(3));
    EXPECT_EQ(geometry.weightedVertexCount, 3);
    for (int r = 0; r < 3; ++r)
    {
        for (int s = 0; s < kWeightSlots; ++s)
        {
            ASSERT_NE(geometry.weights[r][s], nullptr);
            EXPECT_EQ(geometry.weights[r][s]->weight, 0.0f);
            // Writing 1 after the zero check exposes sharing: if a later slot pointed to this same
            // record, its own zero check would read 1.
            geometry.weights[r][s]->weight = 1;
        }
    }
    // Every slot is a record of its own.
    EXPECT_NE(geometry.weights[0][0], geometry.weights[0][1]);
    // Allocating again replaces the table of 3 rows. Row 4 exists only in the new one, so a
    // failure must stop the test before it is read.
    ASSERT_TRUE(geometry.AllocateWeights(5));
    EXPECT_EQ(geometry.weightedVertexCount, 5);
    EXPECT_EQ(geometry.weights[4][7]->weight, 0.0f);
    // Asking for no rows reports false, yet still drops the old table and resets the count.
    EXPECT_FALSE(geometry.AllocateWeights(0));
    EXPECT_EQ(geometry.weights, nullptr);
    EXPECT_EQ(geometry.weightedVertexCount, 0);
    geometry.Release();
}

// Times and matrices are paired by index, so both lists are cut to the shorter length: 3 times and
// 2 matrices leave 2 of each, and no times leave both empty.
TEST(ModelRecordTest, MatchKeyCountsDropsSurplusKeys)
{
    struct Case
    {
        int times, matrices, expected;
    };
    for (const Case& c : {Case{3, 2, 2}, Case{1, 4, 1}, Case{0, 2, 0}, Case{2, 2, 2}})
    {
        CAnimationChannel* channel = new CAnimationChannel();
        float time = 1;
        float matrix[16] = {2};
        for (int i = 0; i < c.times; ++i)
        {
            channel->keyTimes->Add(&time);
        }
        for (int i = 0; i < c.matrices; ++i)
        {
            // The array's name already gives the address of its first float, so no ampersand is
            // needed; one Add takes all 16 floats.
            channel->keyMatrices->Add(matrix);
        }
        channel->MatchKeyCounts();
        EXPECT_EQ(channel->keyTimes->count, c.expected);
        EXPECT_EQ(channel->keyMatrices->count, c.expected);
        channel->Delete();
    }
}

TEST(ModelRecordTest, CopyTextRefusesWhatDoesNotFit)
{
    // The old text shows whether a refused copy leaves the field untouched instead of cutting the
    // new text short.
    wchar_t field[kTextLength] = L"old";
    // The terminator needs a place too, so kTextLength - 1 characters are the most that fit.
    std::wstring fits(kTextLength - 1, L'a');
    std::wstring tooLong(kTextLength, L'b');
    EXPECT_FALSE(CopyText(field, tooLong.c_str()));
    EXPECT_STREQ(field, L"old");
    EXPECT_TRUE(CopyText(field, fits.c_str()));
    EXPECT_EQ(std::wstring(field), fits);
}

TEST(ModelRecordTest, FolderIsPathUpToLastSlash)
{
    struct Case
    {
        const wchar_t* path;
        const wchar_t* folder;
    };
    // Either kind of slash counts and the later one wins, whichever kind it is. The slash stays in
    // the folder, and a bare file name gives an empty one.
    const Case cases[] = {
        {L"./model/main_field/field_low/field_low.mdl", L"./model/main_field/field_low/"},
        {L"rock.mdl", L""},
        {L"model\\rock\\rock.mdl", L"model\\rock\\"},
        {L"a/b\\c.mdl", L"a/b\\"},
        {L"a\\b/c.mdl", L"a\\b/"},
        {L"dir/", L"dir/"},
    };
    // One model serves all the cases, so each call must fully replace the folder left by the one
    // before, even with an empty text.
    CModelData* model = new CModelData();
    for (const Case& c : cases)
    {
        EXPECT_TRUE(model->SetFolderFromPath(c.path));
        EXPECT_STREQ(model->folder, c.folder) << c.path;
    }
    // This path has no slash, so its folder would be empty and would fit. It is refused all the
    // same, and the folder of the last case stays.
    std::wstring tooLong(kTextLength, L'x');
    EXPECT_FALSE(model->SetFolderFromPath(tooLong.c_str()));
    EXPECT_STREQ(model->folder, L"dir/");
    model->Clear();
    delete model;
}

TEST(ModelRecordTest, ClearOnAnotherThreadLeavesThatThreadsComAlone)
{
    // This thread holds COM once; model data made on a worker must not take it away when cleared here.
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    CModelData* model = nullptr;
    // The constructor runs on the worker, so the COM initialisation belongs to that thread. The
    // join makes the pointer ready to use here.
    std::thread worker([&] { model = new CModelData(); });
    worker.join();
    model->Clear();
    delete model;
    // CoInitialize returns S_FALSE when the thread already holds COM, and that call counts as
    // well. Hence two CoUninitialize calls follow: one for this probe, one for the initialisation
    // at the top.
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE); // still initialised
    CoUninitialize();
    CoUninitialize();

    // On its own thread the model data balances its initialisation.
    model = new CModelData();
    model->Clear();
    delete model;
    // S_OK means the thread held no COM at this point, so construction and Clear() cancelled out.
    EXPECT_EQ(CoInitialize(nullptr), S_OK); // nothing left initialised
    CoUninitialize();

    // Balanced early on its own thread, it leaves COM alone when it is cleared there later.
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    model = new CModelData();
    // The thread's count goes from 1 to 2 with the new model and back to 1 here. If Clear()
    // balanced it a second time, it would reach 0 and the probe below would return S_OK.
    model->UninitializeCom();
    model->Clear();
    delete model;
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE); // this thread's own initialisation still stands
    CoUninitialize();
    CoUninitialize();
}
