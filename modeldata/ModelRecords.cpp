/*
 * Sets up the records of the in-memory model and frees the memory behind some of them.
 * Constructors allocate empty lists and put matrices at identity, so readers can append to a new
 * record straight away. The records have no freeing destructors here: a geometry needs Release
 * before its own delete, while an animation channel's Delete also destroys the channel. A
 * geometry's weights table is built and freed as one unit, which keeps its pointer and row count
 * in step.
 */
#include "modeldata/ModelRecords.h"

#include "modeldata/Matrix.h"

#include <cstdlib>
#include <cwchar>
#include <new>

// A null text is stored as an empty one. With a capacity of 1024, a text of 1023 characters fits
// and one of 1024 is refused.
bool CopyText(wchar_t* field, int capacity, const wchar_t* text)
{
    if (!text)
    {
        text = L"";
    }
    // The bounded count stops at capacity, so an overlong text is not scanned to its end.
    size_t length = wcsnlen(text, static_cast<size_t>(capacity));
    if (length >= static_cast<size_t>(capacity))
    {
        return false;
    }
    // The extra character is the terminator, which the length test has shown to lie within
    // capacity.
    wmemcpy(field, text, length + 1);
    return true;
}

// Offsets start at -1 because 0 is a valid place in an index group.
CPolygonData::CPolygonData()
    : materialId{}, positionArrayId{}, normalArrayId{}, colorArrayId{}, positionOffset(-1), normalOffset(-1),
      colorOffset(-1), texcoordOffset(-1), texcoordArrayIds(new CArray(sizeof(wchar_t) * kTexcoordIdLength)),
      indices(new CArray(8))
{
}

CGeometry::CGeometry()
    : id{}, floatArrays(new CArray(sizeof(void*))), polygonData(new CArray(sizeof(void*))),
      materialSymbols(new CArray(sizeof(wchar_t) * kSymbolLength)), weights(nullptr), weightedVertexCount(0),
      vertexCount(0), isSplatMapLayout(0), splatMapDecalTextureNum(0)
{
    MatrixIdentity(bindShapeMatrix);
}

// Records go before the lists, since the lists hold the pointers to them. Nulling the lists
// afterwards makes a second call harmless and lets FindFloatArray return null.
void CGeometry::Release()
{
    if (floatArrays)
    {
        for (int64_t i = 0; i < floatArrays->count; ++i)
        {
            CFloatArray* array = floatArrays->PointerAt<CFloatArray>(static_cast<int32_t>(i));
            if (array)
            {
                // Elements may still be null if the numbers were never read; deleting null does
                // nothing.
                delete array->elements;
                delete array;
            }
        }
    }
    if (polygonData)
    {
        for (int64_t i = 0; i < polygonData->count; ++i)
        {
            CPolygonData* polygons = polygonData->PointerAt<CPolygonData>(static_cast<int32_t>(i));
            if (polygons)
            {
                delete polygons->texcoordArrayIds;
                delete polygons->indices;
                delete polygons;
            }
        }
    }
    ReleaseWeights();
    delete floatArrays;
    delete polygonData;
    delete materialSymbols;
    floatArrays = nullptr;
    polygonData = nullptr;
    materialSymbols = nullptr;
}

CFloatArray* CGeometry::FindFloatArray(const wchar_t* arrayId) const
{
    return FindRecord(floatArrays, arrayId, &CFloatArray::id);
}

bool CGeometry::AllocateWeights(int32_t rows)
{
    // The old table goes first, so a failed call leaves no table rather than the previous one.
    ReleaseWeights();
    if (rows <= 0)
    {
        return false;
    }
    // Three blocks instead of one allocation per slot: a table can have millions of slots. Every slot
    // still points to a BoneWeight of its own.
    const size_t slots = static_cast<size_t>(rows) * kWeightSlots;
    m_weightBlock = static_cast<BoneWeight*>(calloc(slots, sizeof(BoneWeight)));
    m_slotBlock = static_cast<BoneWeight**>(calloc(slots, sizeof(BoneWeight*)));
    weights = static_cast<BoneWeight***>(calloc(static_cast<size_t>(rows), sizeof(BoneWeight**)));
    if (!m_weightBlock || !m_slotBlock || !weights)
    {
        // Some of the three blocks may exist here; free ignores the null ones.
        ReleaseWeights();
        return false;
    }
    for (size_t s = 0; s < slots; ++s)
    {
        m_slotBlock[s] = &m_weightBlock[s];
    }
    for (int32_t r = 0; r < rows; ++r)
    {
        // Row 2 starts at slot 16, so weights[2][3] leads through m_slotBlock[19] to
        // m_weightBlock[19].
        weights[r] = &m_slotBlock[static_cast<size_t>(r) * kWeightSlots];
    }
    weightedVertexCount = rows;
    return true;
}

void CGeometry::ReleaseWeights()
{
    // Rows and slots point into shared blocks, so three frees release the whole table; freeing a
    // single row or slot would be invalid.
    free(weights);
    free(m_slotBlock);
    free(m_weightBlock);
    weights = nullptr;
    m_slotBlock = nullptr;
    m_weightBlock = nullptr;
    weightedVertexCount = 0;
}

CBoneData::CBoneData() : id{}, name{}, children(new CArray(sizeof(void*))), parent(nullptr), type(0)
{
    MatrixIdentity(jointMatrix);
    MatrixIdentity(inverseBindMatrix);
}

CAnimationChannel::CAnimationChannel()
    : targetBoneId{}, bone(nullptr), keyTimes(new CArray(sizeof(float))),
      keyMatrices(new CArray(sizeof(float) * 16))
{
}

// The channel must come from new and must not be touched after this call. The bone is not freed,
// as the channel merely refers to it.
void CAnimationChannel::Delete()
{
    delete keyTimes;
    delete keyMatrices;
    delete this;
}

// With 5 times and 3 matrices, the last 2 times are dropped; equal counts change nothing.
void CAnimationChannel::MatchKeyCounts()
{
    if (keyTimes->count > keyMatrices->count)
    {
        keyTimes->Truncate(keyMatrices->count);
    }
    else if (keyMatrices->count > keyTimes->count)
    {
        keyMatrices->Truncate(keyTimes->count);
    }
}

CAnimation::CAnimation() : name{}, animationId{}, channels(new CArray(sizeof(void*))) {}

CBoneNode::CBoneNode()
    : id{}, name{}, children(new CArray(sizeof(void*))), parent(nullptr), type(0), crossFadeActive(0),
      crossFadeLength(0), crossFadeCounter(0)
{
    // crossFadeStartPose gets no value here, so it must be written before a cross-fade reads it.
    MatrixIdentity(jointMatrix);
    MatrixIdentity(inverseBindMatrix);
    MatrixIdentity(animatedLocalMatrix);
    MatrixIdentity(finalMatrix);
}
