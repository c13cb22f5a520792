// The collider file: the model file's line rules and its float-array and weights blocks, with a top
// level of MODEL_ID and geometry blocks that add a collider type, a radius and index pairs.

#include "field/CColliderSet.h"

#include "modeldata/Array.h"
#include "modeldata/LineReader.h"
#include "modeldata/ModelData.h"
#include "modeldata/NumberText.h"

#include <cwchar>

namespace
{
constexpr size_t kBindShapeLine = 2048;
// Counted lines have count x 128 bytes; a count at or above this makes no sound buffer and reads nothing.
constexpr int64_t kCountLimit = int64_t(1) << 24;
constexpr int64_t kBytesPerNumber = 128;

int32_t ColliderTypeFromName(const wchar_t* name)
{
    static const wchar_t* const kNames[] = {L"COLLIDER_TYPE_SPHERE", L"COLLIDER_TYPE_BOX",
                                            L"COLLIDER_TYPE_CAPSULE", L"COLLIDER_TYPE_RECT",
                                            L"COLLIDER_TYPE_MESH"};
    for (int32_t i = 0; i < 5; ++i)
    {
        if (wcscmp(name, kNames[i]) == 0)
        {
            return i + 1;
        }
    }
    return kColliderNone;
}

// A polygon-data block of the collider form; false (nothing appended) when the file ends first.
bool ReadColliderPolygonData(CLineReader& file, CColliderGeometry* geometry)
{
    CColliderPolygonData* list = new CColliderPolygonData();
    KeyLine line;
    while (file.ReadKeyLine(Separators::Angles, line))
    {
        if (line.Is(L"VERTEX_ID"))
        {
            wcscpy(list->vertexId, line.value); // a token of a key line always fits a text field
        }
        else if (line.Is(L"NORMAL_ID"))
        {
            wcscpy(list->normalId, line.value);
        }
        else if (line.Is(L"POLYGON_INDEX_COUNT"))
        {
            const int32_t count = line.IntValue();
            if (count <= 0 || count >= kCountLimit)
            {
                continue;
            }
            const char* begin = nullptr;
            const char* end = nullptr;
            file.ReadByteLine(size_t(count * kBytesPerNumber), begin, end);
            const int64_t pieces = CountPieces(begin, end);
            list->vertexIndices->Reserve((pieces + 1) / 2);
            list->normalIndices->Reserve(pieces / 2);
            CNumberCursor cursor(begin, end);
            int32_t index = 0;
            // Vertex index, then normal index; a vertex index left without its normal still counts.
            while (cursor.NextLong(index))
            {
                list->vertexIndices->Add(&index);
                if (!cursor.NextLong(index))
                {
                    break;
                }
                list->normalIndices->Add(&index);
            }
        }
        else if (line.Is(L"POLYGON_DATA_END"))
        {
            geometry->polygonLists->Add(&list);
            return true;
        }
    }
    list->Delete();
    return false;
}
} // namespace

bool CColliderSet::Load(const wchar_t* path)
{
    CLineReader file;
    if (!path || !file.Open(path))
    {
        return false;
    }
    KeyLine line;
    while (file.ReadKeyLine(Separators::Brackets, line))
    {
        if (line.Is(L"MODEL_ID"))
        {
            file.ReadNextLineValue(m_name);
        }
        else if (line.Is(L"GEOMETRY_BEGIN"))
        {
            ReadGeometry(file);
        }
    }
    return true;
}

void CColliderSet::ReadGeometry(CLineReader& file)
{
    CColliderGeometry* geometry = new CColliderGeometry();
    KeyLine line;
    while (file.ReadKeyLine(Separators::Brackets, line))
    {
        if (line.Is(L"GEOMETRY_ID"))
        {
            wcscpy(geometry->id, line.value);
        }
        else if (line.Is(L"BIND_SHAPE_MATRIX"))
        {
            const char* begin = nullptr;
            const char* end = nullptr;
            file.ReadByteLine(kBindShapeLine, begin, end);
            CNumberCursor(begin, end).Floats(geometry->bindShapeMatrix, 16);
        }
        else if (line.Is(L"COLLIDER_TYPE"))
        {
            geometry->colliderType = ColliderTypeFromName(line.value);
        }
        else if (line.Is(L"R"))
        {
            geometry->radius = float(WidePieceToDouble(line.value));
        }
        else if (line.Is(L"FLOAT_ARRAY_BEGIN"))
        {
            CModelData::ReadMdlFloatArray(file, geometry);
        }
        else if (line.Is(L"POLYGON_DATA_BEGIN"))
        {
            ReadColliderPolygonData(file, geometry);
        }
        else if (line.Is(L"WEIGHTS_BEGIN"))
        {
            CModelData::ReadMdlWeights(file, geometry);
        }
        else if (line.Is(L"GEOMETRY_END"))
        {
            m_geometries->Add(&geometry);
            return;
        }
    }
    geometry->Release();
    delete geometry;
}
