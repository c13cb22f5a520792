#pragma once

// The records of the in-memory model: plain structures with an initialising constructor and an explicit
// release or delete. Texts are UTF-16 in fixed fields of kTextLength characters (up to 1023 characters
// and the terminator) and compare exactly. Lists are CArray objects owned by their record; a list of
// record pointers has 8-byte elements and its owner owns the records.

#include "modeldata/Array.h"

#include <cstdint>
#include <cwchar>

constexpr int kTextLength = 1024;
// Material symbols are 1024-byte texts (511 characters and the terminator).
constexpr int kSymbolLength = 512;
// Texcoord array ids are 2048-byte texts.
constexpr int kTexcoordIdLength = 1024;
// Every weights-table row has this many slots, whatever number of influences a file gives.
constexpr int kWeightSlots = 8;
// Deepest bone hierarchy the readers build (a root is at depth 1); deeper records are read and dropped.
constexpr int kMaxBoneDepth = 128;

// Copies text into a field of capacity characters. False, leaving the field untouched, when the text
// (with its terminator) does not fit: names are compared, so they are never cut short.
bool CopyText(wchar_t* field, int capacity, const wchar_t* text);
template <int N> bool CopyText(wchar_t (&field)[N], const wchar_t* text)
{
    return CopyText(field, N, text);
}

// The first record of a list of record pointers whose text field equals text exactly, or null.
template <typename T> T* FindRecord(const CArray* list, const wchar_t* text, wchar_t (T::*field)[kTextLength])
{
    for (int64_t i = 0; list && text && i < list->count; ++i)
    {
        T* record = list->PointerAt<T>(static_cast<int32_t>(i));
        if (record && wcscmp(record->*field, text) == 0)
        {
            return record;
        }
    }
    return nullptr;
}

// One skin influence.
struct BoneWeight
{
    float boneIndex = 0; // position of the bone in the model's all-bones list
    float weight = 0;    // 0 = no influence
};

// One float array: elements of 2, 3 or 4 floats (element size 8, 12 or 16).
struct CFloatArray
{
    wchar_t id[kTextLength] = {};
    CArray* elements = nullptr; // owned; null until the numbers are read
};

// One polygon list: a sequence of index groups; an offset is the place of that input in each group.
struct CPolygonData
{
    CPolygonData();

    wchar_t materialId[kTextLength];
    wchar_t positionArrayId[kTextLength];
    wchar_t normalArrayId[kTextLength];
    wchar_t colorArrayId[kTextLength];
    int32_t positionOffset; // -1 = none
    int32_t normalOffset;
    int32_t colorOffset;
    int32_t texcoordOffset;
    CArray* texcoordArrayIds; // elements wchar_t[kTexcoordIdLength]
    CArray* indices;          // 8-byte elements: a signed 32-bit index in the lower 4 bytes, upper 4 zero
};

struct CGeometry
{
    CGeometry();

    // Frees the float arrays, polygon lists, weights table and the three lists; the caller deletes the
    // record.
    void Release();
    // First float array whose id equals id exactly, or null.
    CFloatArray* FindFloatArray(const wchar_t* id) const;

    // Replaces the weights table by one of rows rows of kWeightSlots zeroed BoneWeight slots each and
    // sets weightedVertexCount to rows, so the two never disagree. Every writer of the table goes
    // through here (ReleaseWeights frees what this allocates). False (no table, count 0) when rows is
    // not positive or the memory is not there.
    bool AllocateWeights(int32_t rows);
    // Bytes of one row of the table as AllocateWeights makes it.
    static constexpr uint64_t kWeightRowBytes =
        kWeightSlots * (sizeof(BoneWeight) + sizeof(BoneWeight*)) + sizeof(BoneWeight**);
    void ReleaseWeights();

    wchar_t id[kTextLength];
    float bindShapeMatrix[16];
    CArray* floatArrays;     // CFloatArray*
    CArray* polygonData;     // CPolygonData*
    CArray* materialSymbols; // wchar_t[kSymbolLength]
    // weights[r][s]: slot s of the row of position element r. Test the pointer, not the count.
    BoneWeight*** weights;
    int32_t weightedVertexCount;
    int32_t vertexCount;
    uint8_t isSplatMapLayout;
    int32_t splatMapDecalTextureNum;

private:
    BoneWeight* m_weightBlock = nullptr;
    BoneWeight** m_slotBlock = nullptr;
};

struct CMaterial
{
    float diffuse[4] = {};
    float ambient[4] = {};
    float emission[4] = {};
    float specular[4] = {};
    wchar_t name[kTextLength] = {};
    wchar_t textureId[kTextLength] = {}; // empty = no texture
};

struct CTextureData
{
    wchar_t textureId[kTextLength] = {};
    wchar_t imageFileName[kTextLength] = {}; // relative to the model's folder
};

struct CBoneData
{
    CBoneData();

    wchar_t id[kTextLength];   // what animation channels target
    wchar_t name[kTextLength]; // what bone records and joints look bones up by
    float jointMatrix[16];
    float inverseBindMatrix[16];
    CArray* children; // CBoneData*, not owned (the model data owns every bone)
    CBoneData* parent;
    int32_t type;
};

struct CAnimationChannel
{
    CAnimationChannel();

    // Frees both key lists and the channel itself.
    void Delete();
    // Drops the surplus keys of the longer of the two key lists, so that the i-th key time always has
    // its i-th key matrix.
    void MatchKeyCounts();

    wchar_t targetBoneId[kTextLength];
    void* bone;       // CBoneData* in model data, CBoneNode* in a mesh's copy; null when no bone has the id
    CArray* keyTimes; // float
    CArray* keyMatrices; // float[16]
};

struct CAnimation
{
    CAnimation();

    wchar_t name[kTextLength];
    wchar_t animationId[kTextLength];
    CArray* channels; // CAnimationChannel*
};

// One runtime bone of a mesh's skeleton.
struct CBoneNode
{
    CBoneNode();

    wchar_t id[kTextLength];
    wchar_t name[kTextLength];
    float jointMatrix[16];
    float inverseBindMatrix[16];
    float animatedLocalMatrix[16];
    float crossFadeStartPose[16]; // written whenever a cross-fade starts, before it is read
    float finalMatrix[16];
    CArray* children; // CBoneNode*
    CBoneNode* parent;
    int32_t type;
    uint8_t crossFadeActive;
    int32_t crossFadeLength;
    int32_t crossFadeCounter;
};
