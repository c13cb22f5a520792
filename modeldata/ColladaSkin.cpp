// COLLADA import: skin controllers (bind-shape matrices, weights tables and the joint bones).

#include "modeldata/ColladaText.h"
#include "modeldata/ModelData.h"

#include <cwchar>
#include <memory>
#include <unordered_map>

using namespace collada;

namespace
{
// Below this a weight is no influence; equal weights keep the order in which they came.
constexpr float kWeightEpsilon = 0.000001f;
// Longest bind-shape matrix text, in bytes.
constexpr uint64_t kMaxBindShapeBytes = 2047;

// The working lists of one controller: its skins' sources and joint names.
struct SkinLists
{
    SourceLists sources;
    std::vector<std::wstring> jointNames;
};

bool ReadSkinSource(const CXmlNode& source, SkinLists& lists)
{
    CXmlNode nameArray;
    if (!ReadSource(source, lists.sources) || !OptionalFirst(source, L"Name_array", nameArray))
    {
        return false;
    }
    if (nameArray.IsNull())
    {
        return true;
    }
    int32_t count = 0;
    if (!RequiredAttributeNumber(nameArray, L"count", count))
    {
        return false;
    }
    if (count <= 0)
    {
        return true;
    }
    std::wstring text;
    if (!Text(nameArray, text) || text.size() >= NumberTextLimit(count))
    {
        return false;
    }
    for (std::wstring& name : SplitNames(text))
    {
        if (name.size() > kMaxSlotText)
        {
            return false;
        }
        lists.jointNames.push_back(std::move(name));
    }
    return true;
}

// Inserts one influence into a row kept in descending order of weight, at most kWeightSlots long.
void InsertInfluence(BoneWeight** row, float joint, float weight)
{
    for (int s = 0; s < kWeightSlots; ++s)
    {
        if (row[s]->weight + kWeightEpsilon < weight)
        {
            for (int t = kWeightSlots - 1; t > s; --t)
            {
                *row[t] = *row[t - 1];
            }
            row[s]->boneIndex = joint;
            row[s]->weight = weight;
            return;
        }
    }
}

// The number of rows the position arrays of a geometry's polygon lists need: every position element
// gets a row, so the mesh build finds one for each position index.
int64_t PositionRows(const CGeometry& geometry)
{
    const CRecordIndex<CFloatArray> arrays(geometry.floatArrays, &CFloatArray::id);
    int64_t rows = 0;
    for (int64_t i = 0; i < geometry.polygonData->count; ++i)
    {
        CPolygonData* polygons = geometry.polygonData->PointerAt<CPolygonData>(static_cast<int32_t>(i));
        CFloatArray* positions = polygons ? arrays.Find(polygons->positionArrayId) : nullptr;
        if (positions && positions->elements && positions->elements->count > rows)
        {
            rows = positions->elements->count;
        }
    }
    return rows;
}

// What the controllers step looks up for every skin: geometries by id, bones by name (new joint bones
// join as they are made) and the position rows of each geometry, which the step does not change.
struct SkinIndexes
{
    explicit SkinIndexes(const CModelData& model)
        : geometries(model.geometries, &CGeometry::id), bones(model.allBones, &CBoneData::name)
    {
    }
    int64_t PositionRowsOf(const CGeometry* geometry)
    {
        auto found = positionRows.find(geometry);
        if (found == positionRows.end())
        {
            found = positionRows.emplace(geometry, PositionRows(*geometry)).first;
        }
        return found->second;
    }

    const CRecordIndex<CGeometry> geometries;
    CRecordIndex<CBoneData> bones;
    std::unordered_map<const CGeometry*, int64_t> positionRows;
};

// One skin; false stops the import.
bool ReadSkin(CModelData& model, SkinIndexes& indexes, CUnbackedAllowance& allowance, const CXmlNode& skin,
              SkinLists& lists)
{
    std::wstring geometryId;
    if (!RequiredReference(skin, L"source", geometryId))
    {
        return false;
    }
    CGeometry* geometry = indexes.geometries.Find(geometryId.c_str());
    if (!geometry)
    {
        return true;
    }

    CXmlNode bindShape;
    if (!OptionalFirst(skin, L"bind_shape_matrix", bindShape))
    {
        return false;
    }
    if (!bindShape.IsNull())
    {
        std::wstring text;
        bool tooLong = false;
        if (!Text(bindShape, text))
        {
            return false;
        }
        std::string bytes = Narrow(text, kMaxBindShapeBytes, &tooLong);
        if (tooLong)
        {
            return false;
        }
        if (bytes.empty())
        {
            return true;
        }
        MatrixFrom(ReadFloats(bytes), 0, geometry->bindShapeMatrix);
    }

    if (!ForEachNode(skin, L"source", [&](const CXmlNode& source) { return ReadSkinSource(source, lists); }))
    {
        return false;
    }

    CXmlNode jointInput, inverseBindInput, vertexWeights, weightJointInput, weightInput, vcount;
    std::wstring inverseBindSource, weightSource;
    int32_t count = 0;
    if (!RequiredFirst(skin, L"joints/input[@semantic='JOINT']", jointInput) ||
        !RequiredFirst(skin, L"joints/input[@semantic='INV_BIND_MATRIX']", inverseBindInput) ||
        !RequiredFirst(skin, L"vertex_weights", vertexWeights) ||
        !RequiredFirst(skin, L"vertex_weights/input[@semantic='JOINT']", weightJointInput) ||
        !RequiredFirst(skin, L"vertex_weights/input[@semantic='WEIGHT']", weightInput) ||
        !RequiredFirst(skin, L"vertex_weights/vcount", vcount) ||
        !RequiredReference(inverseBindInput, L"source", inverseBindSource) ||
        !RequiredReference(weightInput, L"source", weightSource) ||
        !CXmlDocument::GetAttributeInt(vertexWeights, L"count", count))
    {
        return false;
    }

    std::wstring vcountText;
    if (!Text(vcount, vcountText))
    {
        return false;
    }
    std::vector<int32_t> vcounts = ReadInts(Narrow(vcountText, NumberTextLimit(count)));
    if (count > 0 && static_cast<int64_t>(vcounts.size()) > count)
    {
        vcounts.resize(static_cast<size_t>(count));
    }

    // One row per position element, and one per vertex the vcount list gives beyond them; up to the
    // count when the zero rows beyond those fit the document's allowance, so a huge count allocates
    // nothing the document does not back.
    geometry->ReleaseWeights();
    if (count > 0)
    {
        int64_t rows = indexes.PositionRowsOf(geometry);
        if (static_cast<int64_t>(vcounts.size()) > rows)
        {
            rows = static_cast<int64_t>(vcounts.size());
        }
        if (count > rows && allowance.Take(static_cast<uint64_t>(count - rows) * CGeometry::kWeightRowBytes))
        {
            rows = count;
        }
        if (rows > INT32_MAX || (rows > 0 && !geometry->AllocateWeights(static_cast<int32_t>(rows))))
        {
            return false;
        }
    }
    if (vcounts.empty())
    {
        return true;
    }

    const std::vector<float>* weights = lists.sources.ValuesOf(weightSource);
    const std::vector<float>* inverseBinds = lists.sources.ValuesOf(inverseBindSource);
    // Where each joint's bone stands in the all-bones list, which orders the mesh's bone matrices.
    std::vector<int64_t> boneOfJoint(lists.jointNames.size());
    for (size_t p = 0; p < lists.jointNames.size(); ++p)
    {
        const std::wstring& name = lists.jointNames[p];
        if (indexes.bones.Find(name.c_str(), &boneOfJoint[p]))
        {
            continue;
        }
        boneOfJoint[p] = model.allBones->count;
        std::unique_ptr<CBoneData> bone(new CBoneData());
        CopyText(bone->name, name.c_str());
        if (inverseBinds)
        {
            MatrixFrom(*inverseBinds, 16 * p, bone->inverseBindMatrix);
        }
        CBoneData* made = bone.get();
        if (!AddOwned(model.allBones, bone))
        {
            delete bone->children;
            return false;
        }
        indexes.bones.Add(made, boneOfJoint[p]);
    }

    CXmlNode v;
    std::wstring vText;
    if (!RequiredFirst(vertexWeights, L"v", v) || !Text(v, vText))
    {
        return false;
    }
    std::vector<int32_t> pairs = ReadInts(Narrow(vText, NumberTextLimit(count)));
    if (!geometry->weights)
    {
        return true;
    }
    size_t q = 0;
    for (size_t r = 0; r < vcounts.size(); ++r)
    {
        // A pair the v list does not hold is no influence (it is not joint 0 with the first weight).
        for (int32_t k = 0; k < vcounts[r] && q + 1 < pairs.size(); ++k, q += 2)
        {
            int32_t weightIndex = pairs[q + 1];
            float weight = 0.0f;
            if (weights && weightIndex >= 0 && static_cast<size_t>(weightIndex) < weights->size())
            {
                weight = (*weights)[static_cast<size_t>(weightIndex)];
            }
            // A joint index is a position in the skin's joint names; the table holds the bone's index.
            int64_t joint = pairs[q];
            if (joint >= 0 && static_cast<size_t>(joint) < boneOfJoint.size())
            {
                joint = boneOfJoint[static_cast<size_t>(joint)];
            }
            InsertInfluence(geometry->weights[r], static_cast<float>(joint), weight);
        }
    }
    return true;
}
} // namespace

bool CModelData::ReadDaeControllers(CXmlDocument& document)
{
    SkinIndexes indexes(*this);
    return ForEachNode(document, L"COLLADA/library_controllers/controller",
                       [&](const CXmlNode& controller)
                       {
                           SkinLists lists;
                           return ForEachNode(
                               controller, L"skin",
                               [&](const CXmlNode& skin)
                               { return ReadSkin(*this, indexes, document.Allowance(), skin, lists); });
                       });
}
