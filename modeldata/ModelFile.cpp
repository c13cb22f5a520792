// The model-file reader (.mdl): a line-oriented text format of blocks, read with the line rules of
// LineReader.h.

#include "modeldata/LineReader.h"
#include "modeldata/ModelData.h"
#include "modeldata/NumberText.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <unordered_set>
#include <vector>

namespace
{
// Counted number lines have a buffer of count x 128 bytes. A count at or above this makes no sound
// buffer and is treated as a malformed count: nothing is built and no number line is read.
constexpr int64_t kCountLimit = int64_t(1) << 24;
// Bytes of each counted number line per number.
constexpr int64_t kBytesPerNumber = 128;
// The float added to every bone index of a weights line (bits 0x3727C5AC).
constexpr float kBoneIndexBias = 0.00001f;

constexpr size_t kColourLine = 1024;
constexpr size_t kBindShapeLine = 2048;
constexpr size_t kBoneMatrixLine = 2348;
constexpr size_t kTexcoordIdLine = 1024;
constexpr size_t kBoneNameLine = 16384;

// A number line of a fixed count: its first count numbers, missing ones 0.
void ReadNumberLine(CLineReader& file, size_t buffer, float* out, int count)
{
    const char* begin = nullptr;
    const char* end = nullptr;
    file.ReadByteLine(buffer, begin, end);
    CNumberCursor(begin, end).Floats(out, count);
}

void CopyValue(wchar_t* field, const KeyLine& line)
{
    wcscpy(field, line.value); // a token of a key line always fits a text field
}

// True when target is bone or lies below it through the children lists.
bool Reaches(const CBoneData* bone, const CBoneData* target)
{
    if (bone == target || !bone || bone->children->count == 0)
    {
        return bone == target; // the usual case: a bone not placed before has no children yet
    }
    std::vector<const CBoneData*> pending{bone};
    std::unordered_set<const CBoneData*> seen;
    while (!pending.empty())
    {
        const CBoneData* at = pending.back();
        pending.pop_back();
        if (at == target)
        {
            return true;
        }
        if (!at || !seen.insert(at).second)
        {
            continue;
        }
        for (int64_t c = 0; c < at->children->count; ++c)
        {
            pending.push_back(at->children->PointerAt<CBoneData>(static_cast<int32_t>(c)));
        }
    }
    return false;
}

int ParentDepth(const CBoneData* parent)
{
    int depth = 0;
    for (; parent && depth <= kMaxBoneDepth; parent = parent->parent)
    {
        ++depth;
    }
    return depth;
}

// Reads past bone records without building anything: pending records, each ended by its CHILD_COUNT,
// which adds its children. Iterative, so no nesting can exhaust the stack.
void SkipBoneRecords(CLineReader& file, int64_t pending)
{
    KeyLine line;
    while (pending > 0 && file.ReadKeyLine(Separators::Bones, line))
    {
        if (line.Is(L"INV_BIND_MATRIX") || line.Is(L"JOINT_MATRIX"))
        {
            const char* begin = nullptr;
            const char* end = nullptr;
            file.ReadByteLine(kBoneMatrixLine, begin, end);
        }
        else if (line.Is(L"CHILD_COUNT"))
        {
            int32_t children = line.IntValue();
            pending += (children > 0 ? children : 0) - 1;
        }
    }
}
} // namespace

bool CModelData::LoadMdl(const wchar_t* path)
{
    if (!path || wcsnlen(path, kTextLength) >= static_cast<size_t>(kTextLength))
    {
        return false;
    }
    CLineReader file;
    if (!file.Open(path))
    {
        return false;
    }
    SetFolderFromPath(path);
    colliderFileName[0] = 0;

    KeyLine line;
    while (file.ReadKeyLine(Separators::Brackets, line))
    {
        if (line.Is(L"MODEL_ID"))
        {
            file.ReadNextLineValue(id);
        }
        else if (line.Is(L"COLLIDER_FILE_PATH"))
        {
            file.ReadNextLineValue(colliderFileName);
        }
        else if (line.Is(L"SPLAT_MAP_COUNT"))
        {
            splatMapCount = line.IntValue();
        }
        else if (line.Is(L"SPLAT_MAP_TEXTURE_LAYOUT"))
        {
            splatMapTextureLayout = line.IntValue();
        }
        else if (line.Is(L"MATERIAL_BEGIN"))
        {
            ReadMdlMaterial(file);
        }
        else if (line.Is(L"TEXTURE_BEGIN"))
        {
            ReadMdlTexture(file);
        }
        else if (line.Is(L"GEOMETRY_BEGIN"))
        {
            ReadMdlGeometry(file);
        }
        else if (line.Is(L"BONE_ARRAY"))
        {
            ReadMdlBoneArray(file);
        }
        else if (line.Is(L"BONE"))
        {
            ReadBone(file, nullptr);
        }
    }
    return true;
}

void CModelData::ReadMdlMaterial(CLineReader& file)
{
    CMaterial* material = new CMaterial();
    KeyLine line;
    while (file.ReadKeyLine(Separators::Brackets, line))
    {
        if (line.Is(L"MATERIAL_NAME"))
        {
            CopyValue(material->name, line);
        }
        else if (line.Is(L"TEXTURE_NAME"))
        {
            CopyValue(material->textureId, line);
        }
        else if (line.Is(L"DIFFUSE"))
        {
            ReadNumberLine(file, kColourLine, material->diffuse, 4);
        }
        else if (line.Is(L"AMBIENT"))
        {
            ReadNumberLine(file, kColourLine, material->ambient, 4);
        }
        else if (line.Is(L"SPECULAR"))
        {
            ReadNumberLine(file, kColourLine, material->specular, 4);
        }
        else if (line.Is(L"EMMITION"))
        {
            ReadNumberLine(file, kColourLine, material->emission, 4);
        }
        else if (line.Is(L"MATERIAL_END"))
        {
            materials->Add(&material);
            return;
        }
    }
    delete material;
}

void CModelData::ReadMdlTexture(CLineReader& file)
{
    CTextureData* texture = new CTextureData();
    KeyLine line;
    while (file.ReadKeyLine(Separators::Brackets, line))
    {
        if (line.Is(L"TEXTURE_ID"))
        {
            CopyValue(texture->textureId, line);
        }
        else if (line.Is(L"TEXTURE_NAME"))
        {
            CopyValue(texture->imageFileName, line);
        }
        else if (line.Is(L"TEXTURE_END"))
        {
            textures->Add(&texture);
            return;
        }
    }
    delete texture;
}

void CModelData::ReadMdlGeometry(CLineReader& file)
{
    CGeometry* geometry = new CGeometry();
    KeyLine line;
    while (file.ReadKeyLine(Separators::Brackets, line))
    {
        if (line.Is(L"GEOMETRY_ID"))
        {
            CopyValue(geometry->id, line);
        }
        else if (line.Is(L"IS_SPLAT_MAP_LAYOUT"))
        {
            geometry->isSplatMapLayout = 1;
        }
        else if (line.Is(L"SPLAT_MAP_DECAL_TEXTURE_NUM"))
        {
            geometry->splatMapDecalTextureNum = line.IntValue();
        }
        else if (line.Is(L"VERTEX_COUNT"))
        {
            geometry->vertexCount = line.IntValue();
        }
        else if (line.Is(L"BIND_SHAPE_MATRIX"))
        {
            ReadNumberLine(file, kBindShapeLine, geometry->bindShapeMatrix, 16);
        }
        else if (line.Is(L"FLOAT_ARRAY_BEGIN"))
        {
            ReadMdlFloatArray(file, geometry);
        }
        else if (line.Is(L"POLYGON_DATA_BEGIN"))
        {
            ReadMdlPolygonData(file, geometry);
        }
        else if (line.Is(L"WEIGHTS_BEGIN"))
        {
            ReadMdlWeights(file, geometry);
        }
        else if (line.Is(L"GEOMETRY_END"))
        {
            geometries->Add(&geometry);
            return;
        }
    }
    geometry->Release();
    delete geometry;
}

bool CModelData::ReadMdlFloatArray(CLineReader& file, CGeometry* geometry)
{
    CFloatArray* array = new CFloatArray();
    int32_t components = 0;
    int32_t elements = 0;
    bool componentsGiven = false;
    bool elementsGiven = false;
    KeyLine line;
    while (file.ReadKeyLine(Separators::Angles, line))
    {
        if (line.Is(L"FLOAT_ARRAY_ID"))
        {
            CopyValue(array->id, line);
        }
        else if (line.Is(L"FLOAT_ARRAY_FLOAT_COUNT"))
        {
            components = line.IntValue();
            componentsGiven = true;
        }
        else if (line.Is(L"FLOAT_ARRAY_COUNT"))
        {
            elements = line.IntValue();
            elementsGiven = true;
        }
        else if (line.Is(L"FLOAT_ARRAY"))
        {
            const int64_t numbers = int64_t(components) * elements;
            if (!componentsGiven || !elementsGiven || components < 0 || elements < 0 ||
                numbers >= kCountLimit)
            {
                continue;
            }
            const bool kept = components >= 2 && components <= 4;
            CArray* list = new CArray(kept ? sizeof(float) * components : sizeof(float));
            delete array->elements;
            array->elements = list;
            if (numbers == 0)
            {
                continue;
            }
            const char* begin = nullptr;
            const char* end = nullptr;
            file.ReadByteLine(static_cast<size_t>(numbers * kBytesPerNumber), begin, end);
            if (!kept)
            {
                continue;
            }
            list->Reserve(elements);
            CNumberCursor cursor(begin, end);
            float element[4];
            for (int32_t i = 0; i < elements; ++i)
            {
                cursor.Floats(element, components);
                list->Add(element);
            }
        }
        else if (line.Is(L"FLOAT_ARRAY_END"))
        {
            geometry->floatArrays->Add(&array);
            return true;
        }
    }
    delete array->elements;
    delete array;
    return false;
}

bool CModelData::ReadMdlPolygonData(CLineReader& file, CGeometry* geometry)
{
    CPolygonData* polygons = new CPolygonData();
    KeyLine line;
    while (file.ReadKeyLine(Separators::Angles, line))
    {
        if (line.Is(L"MATERIAL_ID"))
        {
            CopyValue(polygons->materialId, line);
        }
        else if (line.Is(L"VERTEX_ID"))
        {
            CopyValue(polygons->positionArrayId, line);
        }
        else if (line.Is(L"NORMAL_ID"))
        {
            CopyValue(polygons->normalArrayId, line);
        }
        else if (line.Is(L"COLOR_ID"))
        {
            CopyValue(polygons->colorArrayId, line);
        }
        else if (line.Is(L"TEX_ID"))
        {
            // Stops at the end of the file: a count larger than the file is no reason to add empty ids.
            for (int32_t i = 0, n = line.IntValue(); i < n && !file.AtEnd(); ++i)
            {
                const char* begin = nullptr;
                const char* end = nullptr;
                file.ReadByteLine(kTexcoordIdLine, begin, end);
                while (begin < end && *begin == ' ')
                {
                    ++begin;
                }
                const char* tokenEnd = FindByte(begin, end, ' ');
                wchar_t texcoordId[kTexcoordIdLength];
                MultibyteToWide(begin, tokenEnd ? tokenEnd : end, texcoordId, kTexcoordIdLength);
                polygons->texcoordArrayIds->Add(texcoordId);
            }
        }
        else if (line.Is(L"VERTEX_OFFSET") || line.Is(L"NORMAL_OFFSET") || line.Is(L"COLOR_OFFSET") ||
                 line.Is(L"TEX_OFFSET"))
        {
            int32_t offset = line.IntValue();
            if (offset >= 0)
            {
                int32_t* field = line.Is(L"VERTEX_OFFSET")   ? &polygons->positionOffset
                                 : line.Is(L"NORMAL_OFFSET") ? &polygons->normalOffset
                                 : line.Is(L"COLOR_OFFSET")  ? &polygons->colorOffset
                                                             : &polygons->texcoordOffset;
                *field = offset;
            }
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
            file.ReadByteLine(static_cast<size_t>(count * kBytesPerNumber), begin, end);
            polygons->indices->Reserve(CountPieces(begin, end));
            CNumberCursor cursor(begin, end);
            int32_t index = 0;
            while (cursor.NextLong(index))
            {
                uint64_t element = static_cast<uint32_t>(index); // upper four bytes zero
                polygons->indices->Add(&element);
            }
        }
        else if (line.Is(L"POLYGON_DATA_END"))
        {
            geometry->polygonData->Add(&polygons);
            return true;
        }
    }
    delete polygons->texcoordArrayIds;
    delete polygons->indices;
    delete polygons;
    return false;
}

bool CModelData::ReadMdlWeights(CLineReader& file, CGeometry* geometry)
{
    int32_t vertices = 0;
    bool verticesGiven = false;
    KeyLine line;
    while (file.ReadKeyLine(Separators::Angles, line))
    {
        if (line.Is(L"WEIGHTS_SIZE"))
        {
            vertices = line.IntValue();
            verticesGiven = true;
            // The count belongs to the table: while one stands, it keeps its own row count until an
            // APPLY_BONE_NUM replaces it.
            if (!geometry->weights)
            {
                geometry->weightedVertexCount = vertices;
            }
        }
        else if (line.Is(L"APPLY_BONE_NUM"))
        {
            const int32_t influences = line.IntValue();
            // The limit is the number line's, v x k; the table itself takes 8 slots a row, however many
            // influences the line gives, and is made when the memory is there.
            const int64_t pairs = int64_t(vertices) * influences;
            if (!verticesGiven || vertices <= 0 || influences <= 0 || pairs >= kCountLimit)
            {
                continue;
            }
            const char* begin = nullptr;
            const char* end = nullptr;
            file.ReadByteLine(static_cast<size_t>(pairs * kBytesPerNumber), begin, end);
            // Rows whose numbers the line does not hold are zero rows that the count alone asks for.
            const int64_t numbers = CountPieces(begin, end);
            const int64_t perRow = 2 * int64_t(influences);
            const int64_t backed = (numbers + perRow - 1) / perRow;
            const uint64_t unbacked = backed < vertices ? uint64_t(vertices - backed) : 0;
            if (!file.Allowance().Take(unbacked * CGeometry::kWeightRowBytes) ||
                !geometry->AllocateWeights(vertices))
            {
                continue;
            }
            CNumberCursor cursor(begin, end);
            for (int32_t r = 0; r < vertices; ++r)
            {
                for (int32_t s = 0; s < influences; ++s)
                {
                    float bone = 0;
                    float weight = 0;
                    cursor.NextFloat(bone);
                    cursor.NextFloat(weight);
                    if (s < kWeightSlots)
                    {
                        geometry->weights[r][s]->boneIndex = bone + kBoneIndexBias;
                        geometry->weights[r][s]->weight = weight;
                    }
                }
            }
        }
        else if (line.Is(L"WEIGHTS_END"))
        {
            return true;
        }
    }
    return false;
}

void CModelData::ReadMdlBoneArray(CLineReader& file)
{
    wchar_t* names = static_cast<wchar_t*>(malloc(kBoneNameLine * sizeof(wchar_t)));
    if (!names)
    {
        return;
    }
    file.ReadWideLine(names, kBoneNameLine);
    ForEachSpacePiece(names,
                      [this](const wchar_t* name)
                      {
                          CBoneData* bone = new CBoneData();
                          // A name too long for the field is left empty rather than cut short: no bone record
                          // can name it, and the bone keeps its place (its index) in the list.
                          CopyText(bone->name, name);
                          allBones->Add(&bone);
                      });
    free(names);
}

CBoneData* CModelData::ReadBone(CLineReader& file, CBoneData* parent)
{
    return ReadBoneRecord(file, parent, ParentDepth(parent) + 1);
}

bool CModelData::WouldCloseCycle(const CBoneData* bone, const CBoneData* parent) const
{
    if (!parent)
    {
        return false;
    }
    for (const CBoneData* up = parent; up; up = up->parent)
    {
        if (up == bone)
        {
            return true;
        }
    }
    return Reaches(bone, parent);
}

CBoneData* CModelData::ReadBoneRecord(CLineReader& file, CBoneData* parent, int depth)
{
    if (depth > kMaxBoneDepth)
    {
        SkipBoneRecords(file, 1);
        return nullptr;
    }
    CBoneData* bone = nullptr;
    KeyLine line;
    while (file.ReadKeyLine(Separators::Bones, line))
    {
        if (line.Is(L"BONE_NAME"))
        {
            // No listed bone has an empty name (one too long for its field is left empty).
            bone = line.value[0] ? FindRecord(allBones, line.value, &CBoneData::name) : nullptr;
            // A bone that is already the parent or above it would become its own ancestor: the record
            // gets a bone of its own instead, as for a name that is not in the list.
            if (bone && WouldCloseCycle(bone, parent))
            {
                bone = nullptr;
            }
            if (!bone)
            {
                bone = new CBoneData();
                m_unlistedBones->Add(&bone);
            }
            if (!parent)
            {
                rootBones->Add(&bone);
            }
            bone->parent = parent;
            CopyValue(bone->name, line);
        }
        else if (line.Is(L"BONE_ID"))
        {
            if (bone)
            {
                CopyValue(bone->id, line);
            }
        }
        else if (line.Is(L"BONE_TYPE"))
        {
            if (bone)
            {
                bone->type = line.IntValue();
            }
        }
        else if (line.Is(L"INV_BIND_MATRIX") || line.Is(L"JOINT_MATRIX"))
        {
            float matrix[16];
            ReadNumberLine(file, kBoneMatrixLine, matrix, 16);
            if (bone)
            {
                memcpy(line.Is(L"JOINT_MATRIX") ? bone->jointMatrix : bone->inverseBindMatrix, matrix,
                       sizeof(matrix));
            }
        }
        else if (line.Is(L"CHILD_COUNT"))
        {
            // A count beyond the end of the file reads nothing more; the loop ends with the file.
            for (int32_t i = 0, n = line.IntValue(); i < n && !file.AtEnd(); ++i)
            {
                CBoneData* child = ReadBoneRecord(file, bone, depth + 1);
                if (child && bone && !Reaches(child, bone))
                {
                    bone->children->Add(&child);
                }
            }
            return bone;
        }
    }
    return bone;
}
