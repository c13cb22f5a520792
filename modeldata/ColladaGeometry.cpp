// COLLADA import: mesh geometries and the material bindings of the visual scenes.

#include "modeldata/ColladaText.h"
#include "modeldata/ModelData.h"
#include "modeldata/NumberText.h"

#include <cwchar>
#include <memory>

using namespace collada;

namespace
{
// Turns the document's mesh geometries into CGeometry records and later attaches the material
// symbols of the scene nodes that instance them. ReadGeometry settles the ids first, then
// ReadSource fills the float arrays and ReadPolygons the index lists, which refer to those arrays
// by id. A reader's false stops the whole import, while true with nothing made only skips an
// element. Each new record stays with a unique_ptr, whose deleter also frees its inner arrays,
// until AddOwned puts it in its list. ReadDaeMaterialBindings looks geometries up by id, so it has
// to run after ReadDaeGeometries.
struct GeometryDeleter
{
    void operator()(CGeometry* geometry) const
    {
        geometry->Release();
        delete geometry;
    }
};

struct FloatArrayDeleter
{
    void operator()(CFloatArray* array) const
    {
        delete array->elements;
        delete array;
    }
};

// Frees the two inner arrays with the record, so a polygon element that fails half way leaves
// nothing behind.
struct PolygonDataDeleter
{
    void operator()(CPolygonData* polygons) const
    {
        delete polygons->texcoordArrayIds;
        delete polygons->indices;
        delete polygons;
    }
};

// One source of a mesh. Returns false to stop the import; array is left null for a dropped source.
bool ReadSource(const CXmlNode& source, const std::wstring& positionSourceId, const std::wstring& verticesId,
                CGeometry& geometry, CUnbackedAllowance& allowance,
                std::unique_ptr<CFloatArray, FloatArrayDeleter>& array)
{
    std::wstring sourceId;
    CXmlNode floatArray;
    int32_t count = 0;
    if (!RequiredAttribute(source, L"id", sourceId) || !RequiredFirst(source, L"float_array", floatArray) ||
        !RequiredAttributeNumber(floatArray, L"count", count))
    {
        return false;
    }
    bool isPosition = sourceId == positionSourceId;
    // An empty source is dropped before its accessor is looked for, so a missing accessor does no
    // harm here and vertexCount keeps its value.
    if (count < 1)
    {
        return true;
    }
    CXmlNode accessor;
    int32_t stride = 0;
    if (!RequiredFirst(source, L"technique_common/accessor", accessor) ||
        !RequiredAttributeNumber(accessor, L"stride", stride))
    {
        return false;
    }
    if (isPosition)
    {
        // The division below needs a stride other than zero.
        if (stride == 0)
        {
            return false;
        }
        // Whole vertices only: 24 floats with stride 3 give 8, and so do 25.
        geometry.vertexCount = count / stride;
    }
    array.reset(new CFloatArray());
    // A polygon's VERTEX input names the vertices element, not the source behind it. Storing the
    // position array under the vertices id lets positionArrayId match it directly.
    CopyText(array->id, isPosition ? verticesId.c_str() : sourceId.c_str());
    // With any other stride the array is still kept under its id, but gets no elements. The upper
    // bound also protects the four-float buffer filled below.
    if (stride < 2 || stride > 4)
    {
        return true;
    }
    std::wstring text;
    if (!Text(floatArray, text))
    {
        return false;
    }
    std::vector<float> values =
        ReadFloats(Narrow(text, NumberTextLimit(count)), static_cast<uint64_t>(count));
    // The values fill elements up to the count, zeros where the text has no more; but zeros that only the
    // count asks for come out of the document's allowance, and past it the elements follow the values the
    // text holds, so a huge count allocates nothing the document does not back.
    const size_t read = values.size();
    // This unsigned subtraction needs read to be no larger than count, which is why count is also
    // passed to ReadFloats as its limit.
    const uint64_t missing = static_cast<uint64_t>(count) - read;
    // With count 12 and 7 numbers in the text, 5 zeros are missing and 20 bytes are asked for. If
    // they are granted, 12 values are stored, otherwise 7.
    const size_t filled = allowance.Take(missing * sizeof(float)) ? static_cast<size_t>(count) : read;
    array->elements = new CArray(static_cast<uint64_t>(stride) * sizeof(float));
    // The element count is rounded up: 7 values with stride 3 need (7 + 2) / 3 = 3 elements.
    if (!array->elements->Reserve(static_cast<int64_t>((filled + stride - 1) / stride)))
    {
        return false;
    }
    // The test looks at an element's first component only, so a last, partly filled element is
    // still added, its remaining components zero.
    for (size_t k = 0; k * stride < filled; ++k)
    {
        float element[4] = {};
        for (int32_t c = 0; c < stride; ++c)
        {
            size_t v = k * stride + c;
            element[c] = v < values.size() ? values[v] : 0.0f;
        }
        if (!array->elements->Add(element))
        {
            return false;
        }
    }
    return true;
}

bool AddTexcoordId(CPolygonData& polygons, const std::wstring& sourceId)
{
    // Add copies a full element from the address it gets, so the id goes through a zeroed slot of
    // fixed length rather than straight from the string, which may be shorter.
    wchar_t slot[kTexcoordIdLength] = {};
    return CopyText(slot, sourceId.c_str()) && polygons.texcoordArrayIds->Add(slot);
}

// One input of a polygon element; largestOffset follows the largest offset of any semantic.
bool ReadPolygonInput(const CXmlNode& input, CPolygonData& polygons, int32_t& largestOffset)
{
    std::wstring semantic;
    std::wstring source;
    int32_t offset = 0;
    if (!RequiredAttribute(input, L"semantic", semantic) || !RequiredReference(input, L"source", source) ||
        !RequiredAttributeNumber(input, L"offset", offset))
    {
        return false;
    }
    // This comes before the semantic is looked at, because inputs that are otherwise ignored also
    // take up places in the index list.
    if (offset > largestOffset)
    {
        largestOffset = offset;
    }
    if (semantic == L"VERTEX")
    {
        polygons.positionOffset = offset;
        return CopyText(polygons.positionArrayId, source.c_str());
    }
    if (semantic == L"NORMAL")
    {
        polygons.normalOffset = offset;
        return CopyText(polygons.normalArrayId, source.c_str());
    }
    if (semantic == L"TEXCOORD")
    {
        // Every TEXCOORD input adds its id, but there is one offset field, so the last such input
        // sets it.
        polygons.texcoordOffset = offset;
        return AddTexcoordId(polygons, source);
    }
    if (semantic == L"COLOR")
    {
        polygons.colorOffset = offset;
        return CopyText(polygons.colorArrayId, source.c_str());
    }
    // Other semantics are accepted and leave the record unchanged.
    return true;
}

// One polylist or triangles element. Returns false to stop the import.
bool ReadPolygons(const CXmlNode& element, CPolygonData& polygons)
{
    std::wstring material;
    bool hasMaterial = false;
    if (!OptionalAttribute(element, L"material", material, hasMaterial) ||
        (hasMaterial && !CopyText(polygons.materialId, material.c_str())))
    {
        return false;
    }
    int32_t largestOffset = 0;
    // The inputs must be read before the index text, since its length limit depends on the largest
    // offset. Offsets 0, 1 and 2 mean three indices for each corner.
    if (!ForEachNode(element, L"input",
                     [&](const CXmlNode& input) { return ReadPolygonInput(input, polygons, largestOffset); }))
    {
        return false;
    }
    // The count only bounds the index text.
    int32_t count = 0;
    CXmlNode p;
    std::wstring text;
    if (!CXmlDocument::GetAttributeInt(element, L"count", count) || !RequiredFirst(element, L"p", p) ||
        !Text(p, text))
    {
        return false;
    }
    // Widening before adding 1 keeps the largest 32-bit offset from overflowing.
    std::string indices = Narrow(text, NumberTextLimit(count, static_cast<int64_t>(largestOffset) + 1));
    CNumberCursor cursor(indices.data(), indices.data() + indices.size());
    int32_t index = 0;
    // The list ends where the cursor finds no further number, which is not an error. An index of
    // -1 is stored as 4294967295, because the unsigned cast keeps the sign out of the upper half.
    while (cursor.NextLong(index))
    {
        // The index in the lower 4 bytes, the upper 4 bytes zero.
        uint64_t element = static_cast<uint32_t>(index);
        if (!polygons.indices->Add(&element))
        {
            return false;
        }
    }
    return true;
}

bool ReadGeometry(const CXmlNode& element, CGeometry& geometry, CUnbackedAllowance& allowance)
{
    std::wstring geometryId;
    CXmlNode mesh;
    CXmlNodeList sources;
    CXmlNode vertices;
    std::wstring verticesId;
    CXmlNode vertexInput;
    std::wstring positionSourceId;
    // Each lookup searches a node found by an earlier one, so the order matters. The first input
    // under vertices is taken as the position source whatever its semantic.
    if (!RequiredAttribute(element, L"id", geometryId) || !RequiredFirst(element, L"mesh", mesh) ||
        !SelectAll(mesh, L"source", sources) || !RequiredFirst(mesh, L"vertices", vertices) ||
        !RequiredAttribute(vertices, L"id", verticesId) || !RequiredFirst(vertices, L"input", vertexInput) ||
        !RequiredReference(vertexInput, L"source", positionSourceId))
    {
        return false;
    }
    CopyText(geometry.id, geometryId.c_str());
    bool sourcesRead =
        ForEachNode(sources,
                    [&](const CXmlNode& source)
                    {
                        std::unique_ptr<CFloatArray, FloatArrayDeleter> array;
                        // A null array means a dropped source, and reading goes on with the next
                        // one.
                        return ReadSource(source, positionSourceId, verticesId, geometry, allowance, array) &&
                               (!array || AddOwned(geometry.floatArrays, array));
                    });
    if (!sourcesRead)
    {
        return false;
    }
    CXmlNodeList polygonElements;
    if (!SelectAll(mesh, L"polylist", polygonElements))
    {
        return false;
    }
    // Triangles are read only when the mesh has no polylist; with neither, the geometry is kept
    // without polygon data.
    if (polygonElements.Length() == 0 && !SelectAll(mesh, L"triangles", polygonElements))
    {
        return false;
    }
    return ForEachNode(polygonElements,
                       [&](const CXmlNode& polygonElement)
                       {
                           std::unique_ptr<CPolygonData, PolygonDataDeleter> polygons(new CPolygonData());
                           return ReadPolygons(polygonElement, *polygons) &&
                                  AddOwned(geometry.polygonData, polygons);
                       });
}
} // namespace

bool CModelData::ReadDaeGeometries(CXmlDocument& document)
{
    return ForEachNode(document, L"COLLADA/library_geometries/geometry",
                       [&](const CXmlNode& element)
                       {
                           std::unique_ptr<CGeometry, GeometryDeleter> geometry(new CGeometry());
                           // All geometries draw on the same document allowance, so zeros granted
                           // to one leave less for the next.
                           return ReadGeometry(element, *geometry, document.Allowance()) &&
                                  AddOwned(geometries, geometry);
                       });
}

bool CModelData::ReadDaeMaterialBindings(CXmlDocument& document)
{
    // Built once for all nodes, as the geometry list does not change during this step.
    const CRecordIndex<CGeometry> geometriesById(geometries, &CGeometry::id);
    bool read =
        ForEachNode(document, L"COLLADA/library_visual_scenes/visual_scene/node",
                    [&](const CXmlNode& node)
                    {
                        CXmlNode instance;
                        if (!OptionalFirst(node, L"instance_geometry", instance))
                        {
                            return false;
                        }
                        if (instance.IsNull())
                        {
                            return true;
                        }
                        std::wstring url;
                        // An empty url has to be refused here, because substr(1) throws on an
                        // empty string.
                        if (!RequiredAttribute(instance, L"url", url) || url.empty())
                        {
                            return false;
                        }
                        // Drops the leading character, so "#box" becomes "box".
                        std::wstring geometryId = url.substr(1);
                        return ForEachNode(instance, L"bind_material/technique_common/instance_material",
                                           [&](const CXmlNode& binding)
                                           {
                                               std::wstring symbol;
                                               wchar_t slot[kSymbolLength] = {};
                                               if (!RequiredAttribute(binding, L"symbol", symbol) ||
                                                   !CopyText(slot, symbol.c_str()))
                                               {
                                                   return false;
                                               }
                                               CGeometry* geometry = geometriesById.Find(geometryId.c_str());
                                               // A binding to an unknown geometry is skipped.
                                               // Symbols are not checked for duplicates: two nodes
                                               // that each bind 2 symbols to one geometry leave it
                                               // with 4.
                                               return !geometry || geometry->materialSymbols->Add(slot);
                                           });
                    });
    if (!read)
    {
        return false;
    }
    // Runs after all bindings, when the symbol counts are final. splatMapCount rises to the
    // largest of them and is never lowered: counts of 1, 3 and 2 raise it from 0 to 3.
    for (int64_t g = 0; g < geometries->count; ++g)
    {
        CGeometry* geometry = geometries->PointerAt<CGeometry>(static_cast<int32_t>(g));
        if (geometry && geometry->materialSymbols->count > splatMapCount)
        {
            splatMapCount = static_cast<int32_t>(geometry->materialSymbols->count);
        }
    }
    return true;
}
