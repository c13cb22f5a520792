/*
 * Creates, frees and searches the record lists that hold one model's content, and ties COM to the
 * thread that constructed the object. Clear works from the inside out: what the records own goes
 * first, then the records, then the lists. Bones are gathered without duplicates before the first
 * is deleted, because several lists can share them and the walk reads their children.
 */
#include "modeldata/ModelData.h"

#include <objbase.h>

#include <cwchar>
#include <unordered_set>
#include <vector>

CModelData::CModelData()
    : id{}, colliderFileName{}, folder{}, splatMapCount(0), splatMapTextureLayout(0),
      geometries(new CArray(sizeof(void*))), materials(new CArray(sizeof(void*))),
      textures(new CArray(sizeof(void*))), rootBones(new CArray(sizeof(void*))),
      allBones(new CArray(sizeof(void*))), animations(new CArray(sizeof(void*)))
{
    m_unlistedBones = new CArray(sizeof(void*));
    HRESULT hr = CoInitialize(nullptr);
    // S_FALSE, meaning COM was already initialised on this thread, also counts as success and
    // needs its own CoUninitialize; a failed call must not be balanced.
    m_comInitialised = SUCCEEDED(hr);
    m_comThread = GetCurrentThreadId();
}

namespace
{
// Hands each non-null record to free but leaves the entries in the list, so the caller must drop
// the list afterwards.
template <typename T, typename Free> void FreeRecords(CArray* list, Free free)
{
    if (!list)
    {
        return;
    }
    for (int64_t i = 0; i < list->count; ++i)
    {
        T* record = list->PointerAt<T>(static_cast<int32_t>(i));
        if (record)
        {
            free(record);
        }
    }
}

// Every bone once: a bone may stand in both bone lists and in a children list, and a malformed file
// can make a bone the child of several bones.
void CollectBones(CArray* list, std::unordered_set<CBoneData*>& seen, std::vector<CBoneData*>& order)
{
    std::vector<CBoneData*> pending;
    for (int64_t i = 0; list && i < list->count; ++i)
    {
        pending.push_back(list->PointerAt<CBoneData>(static_cast<int32_t>(i)));
        while (!pending.empty())
        {
            CBoneData* bone = pending.back();
            pending.pop_back();
            // Marking a bone at its first visit also ends the walk on a cycle: if A and B are each
            // other's child, A is met again, refused and not expanded.
            if (!bone || !seen.insert(bone).second)
            {
                continue;
            }
            order.push_back(bone);
            for (int64_t c = 0; bone->children && c < bone->children->count; ++c)
            {
                pending.push_back(bone->children->PointerAt<CBoneData>(static_cast<int32_t>(c)));
            }
        }
    }
}
} // namespace

void CModelData::Clear()
{
    FreeRecords<CGeometry>(geometries,
                           [](CGeometry* geometry)
                           {
                               geometry->Release();
                               delete geometry;
                           });
    FreeRecords<CMaterial>(materials, [](CMaterial* material) { delete material; });
    FreeRecords<CTextureData>(textures, [](CTextureData* texture) { delete texture; });

    std::unordered_set<CBoneData*> seen;
    std::vector<CBoneData*> bones;
    CollectBones(allBones, seen, bones);
    CollectBones(rootBones, seen, bones);
    // All three calls share seen, so a bone that is both listed and a root is deleted once.
    CollectBones(m_unlistedBones, seen, bones);
    for (CBoneData* bone : bones)
    {
        delete bone->children;
        delete bone;
    }

    FreeRecords<CAnimation>(animations,
                            [](CAnimation* animation)
                            {
                                FreeRecords<CAnimationChannel>(animation->channels,
                                                               [](CAnimationChannel* channel)
                                                               { channel->Delete(); });
                                delete animation->channels;
                                delete animation;
                            });

    for (CArray** list :
         {&geometries, &materials, &textures, &rootBones, &allBones, &animations, &m_unlistedBones})
    {
        // With the pointers null, a second Clear finds no records or lists to free.
        delete *list;
        *list = nullptr;
    }

    UninitializeCom();
    m_comInitialised = false;
}

void CModelData::UninitializeCom()
{
    if (m_comInitialised && GetCurrentThreadId() == m_comThread)
    {
        // Only the thread that initialised COM may balance it; another thread's COM is not ours.
        CoUninitialize();
        // Cleared here so that a later Clear does not balance COM twice.
        m_comInitialised = false;
    }
}

CGeometry* CModelData::FindGeometry(const wchar_t* geometryId) const
{
    return FindRecord(geometries, geometryId, &CGeometry::id);
}

bool CModelData::SetFolderFromPath(const wchar_t* path)
{
    if (!path || wcsnlen(path, kTextLength) >= static_cast<size_t>(kTextLength))
    {
        return false;
    }
    const wchar_t* slash = wcsrchr(path, L'/');
    const wchar_t* backslash = wcsrchr(path, L'\\');
    const wchar_t* end = slash > backslash ? slash : backslash;
    // The separator is kept: in models/hero.mdl it stands at 6, so 7 characters are copied and
    // folder becomes models/. Without a separator the length is 0. The length check above leaves
    // room for the terminator.
    size_t length = end ? static_cast<size_t>(end - path) + 1 : 0;
    wmemcpy(folder, path, length);
    folder[length] = 0;
    return true;
}
