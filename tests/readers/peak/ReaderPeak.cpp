// Loads one file with one reader and prints the committed memory of the process before the load, its
// peak after the load, and the number of records the load made:
//   reader_peak mdl|ani|col|dae <path>
// A process of its own for each load, since the peak of a process only ever grows.

#include "field/CColliderSet.h"
#include "modeldata/ModelData.h"

#include <windows.h>
#include <psapi.h>
#include <shellapi.h>

#include <clocale>
#include <cstdio>
#include <cwchar>
#include <string>

namespace
{
PROCESS_MEMORY_COUNTERS Counters()
{
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return counters;
}

int64_t Count(const CArray* list)
{
    return list ? list->count : 0;
}

// Geometries with their polygon lists and float arrays, materials, textures, bones and channels.
int64_t Records(const CModelData& model)
{
    int64_t records = Count(model.geometries) + Count(model.materials) + Count(model.textures) +
                      Count(model.allBones) + Count(model.animations);
    for (int64_t g = 0; g < Count(model.geometries); ++g)
    {
        const CGeometry* geometry = model.geometries->PointerAt<CGeometry>(int32_t(g));
        records += Count(geometry->polygonData) + Count(geometry->floatArrays);
    }
    for (int64_t a = 0; a < Count(model.animations); ++a)
    {
        records += Count(model.animations->PointerAt<CAnimation>(int32_t(a))->channels);
    }
    return records;
}

int64_t Records(const CColliderSet& set)
{
    int64_t records = set.GeometryCount();
    for (int32_t g = 0; g < set.GeometryCount(); ++g)
    {
        records += set.Geometry(g)->PolygonListCount() + Count(set.Geometry(g)->floatArrays);
    }
    return records;
}
} // namespace

int main()
{
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc != 3)
    {
        fprintf(stderr, "usage: reader_peak mdl|ani|col|dae <path>\n");
        return 2;
    }
    _wsetlocale(LC_ALL, L"Japanese");
    const std::wstring kind = argv[1];
    const wchar_t* path = argv[2];
    CModelData* model = new CModelData();
    CColliderSet* colliders = new CColliderSet();
    const PROCESS_MEMORY_COUNTERS before = Counters();
    bool loaded = false;
    if (kind == L"mdl")
    {
        loaded = model->LoadMdl(path);
    }
    else if (kind == L"ani")
    {
        loaded = model->LoadAnimation(path, L"WALK");
    }
    else if (kind == L"col")
    {
        loaded = colliders->Load(path);
    }
    else if (kind == L"dae")
    {
        loaded = model->LoadDae(path);
    }
    const PROCESS_MEMORY_COUNTERS after = Counters();
    const int64_t records = kind == L"col" ? Records(*colliders) : Records(*model);
    printf("%llu %llu %lld\n", static_cast<unsigned long long>(before.PagefileUsage),
           static_cast<unsigned long long>(after.PeakPagefileUsage), static_cast<long long>(records));
    return loaded ? 0 : 1;
}
