/*
 * Writes small COLLADA documents to disk, loads them and gives tests checked access to the
 * resulting model. The fixture makes one model and one folder per test; Import wraps a body in the
 * document frame, writes it there and loads it into that model. The accessors for geometries,
 * bones and other records share one bounds check, which records a test failure and returns null.
 * ExpectSameModel compares two whole models, checking each list's count before its entries so that
 * one index is valid on both sides.
 */
#include "ColladaTestSupport.h"

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <vector>

namespace
{
// Fetches a record from a list of pointers. A bad index is recorded as a non-fatal failure,
// because the fatal checks of GoogleTest work only in functions returning void. Callers therefore
// have to expect null.
template <typename T> T* PointerIn(const CArray* list, int index)
{
    EXPECT_TRUE(list && index >= 0 && index < list->count) << "index " << index;
    // Repeats the condition because the check above reports but does not stop.
    if (!list || index < 0 || index >= list->count)
    {
        return nullptr;
    }
    return list->PointerAt<T>(index);
}

// Makes wide text printable in failure messages. Each unit from 0x80 up becomes '?', so different
// names can look the same here; the comparisons use the wide text itself. Null gives an empty
// string.
std::string Narrow(const wchar_t* text)
{
    std::string out;
    for (; text && *text; ++text)
    {
        out += *text < 0x80 ? static_cast<char>(*text) : '?';
    }
    return out;
}

// Both pointers must lead to 16 floats. The tolerance is absolute, whatever the size of the
// elements.
void ExpectSameMatrix(const float* expected, const float* actual, const std::string& what)
{
    for (int k = 0; k < 16; ++k)
    {
        EXPECT_NEAR(expected[k], actual[k], 1e-6f) << what << " element " << k;
    }
}

// Finds a record by its address, not its content. The position can be compared between two models,
// whose addresses differ. A null list or an unlisted record gives -1.
int PositionOf(const CArray* list, const void* record)
{
    for (int64_t i = 0; list && i < list->count; ++i)
    {
        if (list->PointerAt<void>(static_cast<int32_t>(i)) == record)
        {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// A bone by the path of ids from the roots, so bones outside the all-bones list compare too.
void ExpectSameBone(const CModelData& em, const CBoneData* e, const CModelData& am, const CBoneData* a,
                    int depth)
{
    // A fatal check leaves only this call of the recursion; the caller goes on with the next
    // child.
    ASSERT_TRUE(e && a);
    // Roots start at depth 0, so 64 levels pass. The limit also ends the walk if the children ever
    // form a loop.
    ASSERT_LT(depth, 64);
    std::string what = "bone " + Narrow(e->id);
    EXPECT_STREQ(e->id, a->id) << what;
    EXPECT_STREQ(e->name, a->name) << what;
    EXPECT_EQ(e->type, a->type) << what;
    ExpectSameMatrix(e->jointMatrix, a->jointMatrix, what + " joint");
    ExpectSameMatrix(e->inverseBindMatrix, a->inverseBindMatrix, what + " inverse bind");
    // Bones outside the list give -1 on both sides and count as equal.
    EXPECT_EQ(PositionOf(em.allBones, e), PositionOf(am.allBones, a)) << what;
    EXPECT_EQ(e->parent == nullptr, a->parent == nullptr) << what;
    if (e->parent && a->parent)
    {
        EXPECT_STREQ(e->parent->id, a->parent->id) << what;
    }
    // Must come before the loop, which uses one index for both lists of children.
    ASSERT_EQ(e->children->count, a->children->count) << what;
    for (int c = 0; c < e->children->count; ++c)
    {
        ExpectSameBone(em, BoneAt(e->children, c), am, BoneAt(a->children, c), depth + 1);
    }
}
} // namespace

// Creates the model before anything that can fail, since GoogleTest runs TearDown even after a
// fatal failure here and TearDown uses the pointer.
void ImportTest::SetUp()
{
    m_model = new CModelData();
    wchar_t temp[MAX_PATH] = {};
    // On success the path ends in a backslash, so the folder name can be appended directly.
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Suite and test name together keep tests apart: the matrix test of the skin suite gets a
    // folder ending in SkinTest_BindShapeMatrix.
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    m_folder = temp;
    m_folder += L"velosari_collada_";
    for (char c : name)
    {
        // The cast matters because isalnum is undefined for negative values, which a plain char
        // can have.
        m_folder += (isalnum(static_cast<unsigned char>(c)) ? static_cast<wchar_t>(c) : L'_');
    }
    m_folder += L"\\";
    // The result is not checked: nothing here removes the folder, so after an earlier run it
    // already exists and is used again.
    CreateDirectoryW(m_folder.c_str(), nullptr);
}

void ImportTest::TearDown()
{
    m_model->Clear();
    delete m_model;
}

// Writes the bytes exactly as given; binary mode keeps line ends from being translated. An
// existing file of that name is replaced, so a test looping over cases reuses one document. The
// path is returned even when opening failed, with the failure already recorded.
std::wstring ImportTest::WriteFile(const std::string& text, const std::wstring& name)
{
    std::wstring path = m_folder + name;
    FILE* file = _wfopen(path.c_str(), L"wb");
    EXPECT_TRUE(file != nullptr);
    if (file)
    {
        fwrite(text.data(), 1, text.size(), file);
        fclose(file);
    }
    return path;
}

// The body goes in unchanged, so it must already be well-formed and escaped.
std::wstring ImportTest::WriteDocument(const std::string& body, const std::wstring& name)
{
    return WriteFile("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                     "<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">\n" +
                         body + "\n</COLLADA>\n",
                     name);
}

bool ImportTest::Import(const std::string& body)
{
    // The temporary path string lives until the end of this statement, so the pointer stays valid
    // during the whole load.
    return m_model->LoadDae(WriteDocument(body).c_str());
}

CGeometry* GeometryAt(const CModelData& model, int index)
{
    return PointerIn<CGeometry>(model.geometries, index);
}

CMaterial* MaterialAt(const CModelData& model, int index)
{
    return PointerIn<CMaterial>(model.materials, index);
}

CTextureData* TextureAt(const CModelData& model, int index)
{
    return PointerIn<CTextureData>(model.textures, index);
}

// Takes a list instead of a model because bones are reached through three kinds of list: all
// bones, root bones and the children of a bone.
CBoneData* BoneAt(const CArray* bones, int index)
{
    return PointerIn<CBoneData>(bones, index);
}

CAnimation* AnimationAt(const CModelData& model, int index)
{
    return PointerIn<CAnimation>(model.animations, index);
}

CAnimationChannel* ChannelAt(const CAnimation* animation, int index)
{
    // A null owner gives null without recording a failure here, unlike a bad index; the caller's
    // own check on the owner has to report it.
    return animation ? PointerIn<CAnimationChannel>(animation->channels, index) : nullptr;
}

CFloatArray* FloatArrayAt(const CGeometry* geometry, int index)
{
    return geometry ? PointerIn<CFloatArray>(geometry->floatArrays, index) : nullptr;
}

CPolygonData* PolygonsAt(const CGeometry* geometry, int index)
{
    return geometry ? PointerIn<CPolygonData>(geometry->polygonData, index) : nullptr;
}

std::vector<float> Elements(const CFloatArray* array)
{
    std::vector<float> values;
    if (array && array->elements)
    {
        const float* data = reinterpret_cast<const float*>(array->elements->data);
        // Flattens the elements by their size in bytes: 3 elements of 12 bytes give 3 x 3 = 9
        // floats.
        values.assign(data, data + array->elements->count * (array->elements->elementSize / sizeof(float)));
    }
    return values;
}

// Reads each index from an element of 8 bytes: the first 4 hold the value and the other 4 must be
// 0. Copying with memcpy makes no demand on the alignment of the bytes.
std::vector<int32_t> Indices(const CPolygonData* polygons)
{
    std::vector<int32_t> values;
    for (int64_t i = 0; polygons && i < polygons->indices->count; ++i)
    {
        const uint8_t* element = polygons->indices->At<uint8_t>(static_cast<int32_t>(i));
        int32_t index = 0;
        uint32_t upper = 1;
        memcpy(&index, element, 4);
        memcpy(&upper, element + 4, 4);
        EXPECT_EQ(upper, 0u) << "index " << i;
        values.push_back(index);
    }
    return values;
}

std::wstring TexcoordId(const CPolygonData* polygons, int index)
{
    // The characters stand in the list element itself, so this uses At, not PointerAt as for
    // records.
    const wchar_t* text = polygons ? polygons->texcoordArrayIds->At<wchar_t>(index) : nullptr;
    EXPECT_TRUE(text && index < polygons->texcoordArrayIds->count);
    return text ? text : L"";
}

std::wstring Symbol(const CGeometry* geometry, int index)
{
    const wchar_t* text = geometry ? geometry->materialSymbols->At<wchar_t>(index) : nullptr;
    EXPECT_TRUE(text && index < geometry->materialSymbols->count);
    return text ? text : L"";
}

// Copies the 16 floats into a vector so that a test can compare a whole matrix at once and see all
// its values on failure. The pointer must not be null.
std::vector<float> Matrix(const float* m)
{
    return std::vector<float>(m, m + 16);
}

// A null list and an empty one both give an empty vector; Count tells them apart.
std::vector<float> Floats(const CArray* list)
{
    std::vector<float> values;
    if (list)
    {
        const float* data = reinterpret_cast<const float*>(list->data);
        values.assign(data, data + list->count * (list->elementSize / sizeof(float)));
    }
    return values;
}

int64_t Count(const CArray* list)
{
    // Null gives -1, so a list that was never made cannot pass for an empty one.
    return list ? list->count : -1;
}

// Compares the expected model e with the actual model a. A differing count ends the comparison,
// since the entries could no longer be paired; differing values are only recorded. The tolerance
// applies to the bone indices of the weights and to nothing else.
void ExpectSameModel(const CModelData& e, const CModelData& a, float tolerance)
{
    EXPECT_STREQ(e.id, a.id);
    EXPECT_STREQ(e.folder, a.folder);
    EXPECT_STREQ(e.colliderFileName, a.colliderFileName);
    EXPECT_EQ(e.splatMapCount, a.splatMapCount);
    EXPECT_EQ(e.splatMapTextureLayout, a.splatMapTextureLayout);

    ASSERT_EQ(e.textures->count, a.textures->count);
    for (int i = 0; i < e.textures->count; ++i)
    {
        EXPECT_STREQ(TextureAt(e, i)->textureId, TextureAt(a, i)->textureId);
        EXPECT_STREQ(TextureAt(e, i)->imageFileName, TextureAt(a, i)->imageFileName);
    }
    ASSERT_EQ(e.materials->count, a.materials->count);
    for (int i = 0; i < e.materials->count; ++i)
    {
        const CMaterial* em = MaterialAt(e, i);
        const CMaterial* am = MaterialAt(a, i);
        EXPECT_STREQ(em->name, am->name);
        EXPECT_STREQ(em->textureId, am->textureId);
        // Comparing the arrays directly would compare their addresses; the vectors compare the
        // values, and exactly.
        EXPECT_EQ(std::vector<float>(em->diffuse, em->diffuse + 4),
                  std::vector<float>(am->diffuse, am->diffuse + 4));
        EXPECT_EQ(std::vector<float>(em->ambient, em->ambient + 4),
                  std::vector<float>(am->ambient, am->ambient + 4));
    }

    ASSERT_EQ(e.geometries->count, a.geometries->count);
    for (int g = 0; g < e.geometries->count; ++g)
    {
        const CGeometry* eg = GeometryAt(e, g);
        const CGeometry* ag = GeometryAt(a, g);
        std::string what = "geometry " + Narrow(eg->id);
        EXPECT_STREQ(eg->id, ag->id);
        ExpectSameMatrix(eg->bindShapeMatrix, ag->bindShapeMatrix, what + " bind shape");
        EXPECT_EQ(eg->vertexCount, ag->vertexCount) << what;
        EXPECT_EQ(eg->isSplatMapLayout, ag->isSplatMapLayout) << what;
        EXPECT_EQ(eg->splatMapDecalTextureNum, ag->splatMapDecalTextureNum) << what;
        ASSERT_EQ(eg->floatArrays->count, ag->floatArrays->count) << what;
        for (int f = 0; f < eg->floatArrays->count; ++f)
        {
            const CFloatArray* ef = FloatArrayAt(eg, f);
            const CFloatArray* af = FloatArrayAt(ag, f);
            EXPECT_STREQ(ef->id, af->id) << what;
            ASSERT_EQ(ef->elements == nullptr, af->elements == nullptr) << what;
            if (ef->elements)
            {
                // Elements flattens the data, so 2 elements of 3 floats and 3 elements of 2 would
                // look equal without this check.
                EXPECT_EQ(ef->elements->elementSize, af->elements->elementSize) << what;
                EXPECT_EQ(Elements(ef), Elements(af)) << what;
            }
        }
        ASSERT_EQ(eg->polygonData->count, ag->polygonData->count) << what;
        for (int p = 0; p < eg->polygonData->count; ++p)
        {
            const CPolygonData* ep = PolygonsAt(eg, p);
            const CPolygonData* ap = PolygonsAt(ag, p);
            EXPECT_STREQ(ep->materialId, ap->materialId) << what;
            EXPECT_STREQ(ep->positionArrayId, ap->positionArrayId) << what;
            EXPECT_STREQ(ep->normalArrayId, ap->normalArrayId) << what;
            EXPECT_STREQ(ep->colorArrayId, ap->colorArrayId) << what;
            EXPECT_EQ(ep->positionOffset, ap->positionOffset) << what;
            EXPECT_EQ(ep->normalOffset, ap->normalOffset) << what;
            EXPECT_EQ(ep->colorOffset, ap->colorOffset) << what;
            EXPECT_EQ(ep->texcoordOffset, ap->texcoordOffset) << what;
            ASSERT_EQ(ep->texcoordArrayIds->count, ap->texcoordArrayIds->count) << what;
            for (int t = 0; t < ep->texcoordArrayIds->count; ++t)
            {
                EXPECT_EQ(TexcoordId(ep, t), TexcoordId(ap, t)) << what;
            }
            EXPECT_EQ(Indices(ep), Indices(ap)) << what;
        }
        // Either both models have a table or neither has; the loop below then needs to test only
        // one of them.
        ASSERT_EQ(eg->weights == nullptr, ag->weights == nullptr) << what;
        ASSERT_EQ(eg->weightedVertexCount, ag->weightedVertexCount) << what;
        for (int r = 0; eg->weights && r < eg->weightedVertexCount; ++r)
        {
            for (int s = 0; s < kWeightSlots; ++s)
            {
                // Bone indices are stored as floats and may differ by the tolerance, while weights
                // must agree to within a few units in the last place.
                EXPECT_NEAR(eg->weights[r][s]->boneIndex, ag->weights[r][s]->boneIndex, tolerance)
                    << what << " row " << r << " slot " << s;
                EXPECT_FLOAT_EQ(eg->weights[r][s]->weight, ag->weights[r][s]->weight)
                    << what << " row " << r << " slot " << s;
            }
        }
    }

    ASSERT_EQ(e.allBones->count, a.allBones->count);
    ASSERT_EQ(e.rootBones->count, a.rootBones->count);
    // Walks the tree from the roots, which covers matrices, parents and children of each bone
    // reached.
    for (int b = 0; b < e.rootBones->count; ++b)
    {
        ExpectSameBone(e, BoneAt(e.rootBones, b), a, BoneAt(a.rootBones, b), 0);
    }
    // Covers the order of the list and also bones that no root leads to, such as those made from
    // skin joints alone.
    for (int b = 0; b < e.allBones->count; ++b)
    {
        EXPECT_STREQ(BoneAt(e.allBones, b)->name, BoneAt(a.allBones, b)->name);
        EXPECT_STREQ(BoneAt(e.allBones, b)->id, BoneAt(a.allBones, b)->id);
    }

    ASSERT_EQ(e.animations->count, a.animations->count);
    for (int n = 0; n < e.animations->count; ++n)
    {
        const CAnimation* ea = AnimationAt(e, n);
        const CAnimation* aa = AnimationAt(a, n);
        EXPECT_STREQ(ea->animationId, aa->animationId);
        ASSERT_EQ(ea->channels->count, aa->channels->count);
        for (int c = 0; c < ea->channels->count; ++c)
        {
            const CAnimationChannel* ec = ChannelAt(ea, c);
            const CAnimationChannel* ac = ChannelAt(aa, c);
            EXPECT_STREQ(ec->targetBoneId, ac->targetBoneId);
            // The bones belong to different models, so their positions are compared instead of
            // their pointers.
            EXPECT_EQ(PositionOf(e.allBones, ec->bone), PositionOf(a.allBones, ac->bone));
            EXPECT_EQ(Floats(ec->keyTimes), Floats(ac->keyTimes));
            EXPECT_EQ(Floats(ec->keyMatrices), Floats(ac->keyMatrices));
        }
    }
}
