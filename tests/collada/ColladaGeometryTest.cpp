// Mesh geometries and the material bindings of the visual scenes.

#include "ColladaTestSupport.h"

namespace
{
using GeometryTest = ImportTest;

// Count and stride are passed as text so that a case can give values that disagree with the
// numbers, or make no sense. The float_array gets no id of its own: the source's id is the one
// that inputs name.
std::string Source(const std::string& id, const std::string& count, const std::string& stride,
                   const std::string& text)
{
    return "<source id='" + id + "'><float_array count='" + count + "'>" + text +
           "</float_array><technique_common><accessor stride='" + stride + "'/></technique_common></source>";
}

// A mesh geometry whose position source is "<id>-pos", read through the vertices "<id>-vtx".
std::string Geometry(const std::string& id, const std::string& sources, const std::string& primitives = "")
{
    // The POSITION input always names "<id>-pos", whether or not `sources` holds a source of that
    // id, so a caller picks its source ids to match the geometry's id.
    return "<geometry id='" + id + "'><mesh>" + sources + "<vertices id='" + id +
           "-vtx'><input semantic='POSITION' source='#" + id + "-pos'/></vertices>" + primitives +
           "</mesh></geometry>";
}

std::string Geometries(const std::string& geometries)
{
    return "<library_geometries>" + geometries + "</library_geometries>";
}

// Three vertices of a triangle. The id fits geometry "g" only: under another id the POSITION input
// finds no source of its name, and that alone does not fail an import, as the nested instance test
// below relies on with geometry "a".
const std::string kPositions = Source("g-pos", "9", "3", "0 0 0 1 0 0 0 1 0");

TEST_F(GeometryTest, SourcesBecomeFloatArrays)
{
    struct Case
    {
        const char* what;
        std::string source;
        // The count attribute divided by the stride, rounded down, whatever the text holds: 7 / 3
        // gives 2, and 2000000000 / 3 gives 666666666 with only four numbers present.
        int32_t vertexCount;
        // In bytes, four for each float of the stride: strides 2, 3 and 4 give 8, 12 and 16.
        size_t elementSize; // 0: no elements
        // Every float of the stored elements, padding included. Elements are rounded up where
        // vertexCount is rounded down: seven numbers at stride 3 are stored as three elements, or
        // nine floats, while vertexCount is 2.
        std::vector<float> values;
    };
    // Two fills with zeros meet here. Text shorter than a modest count is filled up to the count
    // and then to a whole element (2 numbers, count 7: nine floats). With the huge count only the
    // last element is completed (4 numbers: six floats). In the lenient case 1.5e1 reads as 15, x
    // as 0 and -2abc as -2.
    const Case cases[] = {
        {"count 7, stride 3: the last element is padded",
         Source("g-pos", "7", "3", "1 2 3 4 5 6 7"),
         2,
         12,
         {1, 2, 3, 4, 5, 6, 7, 0, 0}},
        {"more numbers than the count: the rest is ignored",
         Source("g-pos", "4", "2", "1 2 3 4 5 6"),
         2,
         8,
         {1, 2, 3, 4}},
        {"stride 4", Source("g-pos", "4", "4", "1 2 3 4"), 1, 16, {1, 2, 3, 4}},
        {"stride 1: no elements", Source("g-pos", "3", "1", "1 2 3"), 3, 0, {}},
        {"stride 5: no elements", Source("g-pos", "5", "5", "1 2 3 4 5"), 1, 0, {}},
        {"line breaks and tabs between numbers",
         Source("g-pos", "6", "3", "1\n2\t3\r\n 4   5\n\n6"),
         2,
         12,
         {1, 2, 3, 4, 5, 6}},
        {"lenient numbers", Source("g-pos", "3", "3", "1.5e1 x -2abc"), 1, 12, {15, 0, -2}},
        {"fewer numbers than the count: zeros up to the count",
         Source("g-pos", "7", "3", "1 2"),
         2,
         12,
         {1, 2, 0, 0, 0, 0, 0, 0, 0}},
        // A huge count the text does not back adds no zero elements: it would allocate without bound.
        {"huge count, few numbers",
         Source("g-pos", "2000000000", "3", "1 2 3 4"),
         666666666,
         12,
         {1, 2, 3, 4, 0, 0}},
    };
    for (const Case& c : cases)
    {
        CModelData data;
        // The path is a temporary string that lives until the end of this full expression, so the
        // pointer from c_str() stays valid for the whole call.
        ASSERT_TRUE(data.LoadDae(WriteDocument(Geometries(Geometry("g", c.source))).c_str())) << c.what;
        const CGeometry* geometry = GeometryAt(data, 0);
        ASSERT_TRUE(geometry) << c.what;
        EXPECT_EQ(geometry->vertexCount, c.vertexCount) << c.what;
        const CFloatArray* array = FloatArrayAt(geometry, 0);
        ASSERT_TRUE(array) << c.what;
        // The array carries the id of the vertices element, not the source's own "g-pos", because
        // VERTEX inputs refer to the former.
        EXPECT_STREQ(array->id, L"g-vtx") << c.what;
        // An unsupported stride still leaves an array record with its id, but its elements pointer
        // is null, so code that walks the arrays has to test it first.
        if (c.elementSize == 0)
        {
            EXPECT_EQ(array->elements, nullptr) << c.what;
        }
        else
        {
            ASSERT_TRUE(array->elements) << c.what;
            EXPECT_EQ(array->elements->elementSize, c.elementSize) << c.what;
            EXPECT_EQ(Elements(array), c.values) << c.what;
        }
        data.Clear();
    }
}

// A count of 0 and a negative count both drop the source, even though "n" has three numbers in its
// text. The import goes on, and "uv" moves up to index 0.
TEST_F(GeometryTest, SourcesWithoutValuesAreDropped)
{
    ASSERT_TRUE(
        Import(Geometries(Geometry("g", Source("g-pos", "0", "3", "") + Source("n", "-4", "3", "1 2 3") +
                                            Source("uv", "2", "2", "0.5 0.25")))));
    const CGeometry* geometry = GeometryAt(model(), 0);
    ASSERT_TRUE(geometry);
    // The vertex count follows the position source alone: 0 / 3 is 0, and the one uv element does
    // not raise it.
    EXPECT_EQ(geometry->vertexCount, 0);
    ASSERT_EQ(Count(geometry->floatArrays), 1);
    EXPECT_STREQ(FloatArrayAt(geometry, 0)->id, L"uv");
}

TEST_F(GeometryTest, PolygonListsKeepTheirInputsAndIndices)
{
    // The offsets run from 0 to 6 with no input at 5, so the seven numbers in <p> make exactly one
    // corner. The first polylist has no material attribute, and the second is empty.
    const std::string primitives =
        "<polylist count='1'>"
        "<input semantic='VERTEX' source='#g-vtx' offset='0'/><input semantic='NORMAL' source='#n' "
        "offset='1'/>"
        "<input semantic='TEXCOORD' source='#uv0' offset='2'/><input semantic='TEXCOORD' source='#uv1' "
        "offset='3'/>"
        "<input semantic='COLOR' source='#c' offset='4'/><input semantic='TANGENT' source='#t' offset='6'/>"
        "<vcount>3</vcount><p>1 2\n3 -4 5 6 7</p></polylist>"
        "<polylist material='second' count='0'><input semantic='VERTEX' source='#g-vtx' offset='0'/><p></p>"
        "</polylist>"
        "<triangles material='ignored' count='1'><input semantic='VERTEX' source='#g-vtx' offset='0'/>"
        "<p>0 1 2</p></triangles>";
    ASSERT_TRUE(Import(Geometries(Geometry("g", kPositions, primitives))));
    const CGeometry* geometry = GeometryAt(model(), 0);
    ASSERT_TRUE(geometry);
    ASSERT_EQ(Count(geometry->polygonData), 2); // the triangles are not read beside polylists
    const CPolygonData* first = PolygonsAt(geometry, 0);
    // A missing material attribute gives an empty id and is no failure, unlike a missing count,
    // offset or source.
    EXPECT_STREQ(first->materialId, L"");
    // Ids are stored without the leading '#', so they compare directly with the ids of the float
    // arrays.
    EXPECT_STREQ(first->positionArrayId, L"g-vtx");
    EXPECT_STREQ(first->normalArrayId, L"n");
    EXPECT_STREQ(first->colorArrayId, L"c");
    EXPECT_EQ(first->positionOffset, 0);
    EXPECT_EQ(first->normalOffset, 1);
    // Both TEXCOORD inputs share this one field and the later one wins: offsets 2 and 3 leave 3.
    // Their ids are both kept, in document order.
    EXPECT_EQ(first->texcoordOffset, 3);
    EXPECT_EQ(first->colorOffset, 4);
    ASSERT_EQ(Count(first->texcoordArrayIds), 2);
    EXPECT_EQ(TexcoordId(first, 0), L"uv0");
    EXPECT_EQ(TexcoordId(first, 1), L"uv1");
    // The list is flat and unfiltered: the 6 at the unused offset 5, the 7 of the TANGENT input
    // and the negative -4 all stay, so a reader must step by the full corner size.
    EXPECT_EQ(Indices(first), (std::vector<int32_t>{1, 2, 3, -4, 5, 6, 7}));
    const CPolygonData* second = PolygonsAt(geometry, 1);
    EXPECT_STREQ(second->materialId, L"second");
    // A polylist with count 0 and an empty <p> still gets its entry, with no indices.
    EXPECT_EQ(Indices(second), std::vector<int32_t>{});
    // An absent input is marked by -1, since 0 is a real offset.
    EXPECT_EQ(second->normalOffset, -1);
}

// The counterpart of the ignored triangles above: the same kind of element is read once the mesh
// has no polylist.
TEST_F(GeometryTest, TrianglesAreReadWhenThereIsNoPolylist)
{
    ASSERT_TRUE(Import(Geometries(Geometry("g", kPositions,
                                           "<triangles material='m' count='1'><input semantic='VERTEX' "
                                           "source='#g-vtx' offset='0'/><p>0 1 2</p></triangles>"))));
    const CPolygonData* polygons = PolygonsAt(GeometryAt(model(), 0), 0);
    ASSERT_TRUE(polygons);
    EXPECT_STREQ(polygons->materialId, L"m");
    EXPECT_EQ(Indices(polygons), (std::vector<int32_t>{0, 1, 2}));
}

TEST_F(GeometryTest, IndexTextIsBoundedByTheCount)
{
    struct Case
    {
        const char* what;
        std::string triangles;
        std::vector<int32_t> indices;
    };
    // Each index may take 128 bytes: count 1 with one input reads 127 bytes.
    const std::string far = std::string(120, ' ');
    // The first text is 1 + 120 + 1 = 122 bytes and fits. The second is 1 + 120 + 5 + 2 = 128
    // bytes, so the limit of 127 falls between the 2 and the 3; reading on would give a false
    // index 2. In the last case 2147483647 times 128 is already about 2^38, past 32 bits, yet the
    // whole text must be read.
    const Case cases[] = {
        {"within the bound",
         "<triangles count='1'><input semantic='VERTEX' source='#g-vtx' offset='0'/><p>1" + far +
             "2</p></triangles>",
         {1, 2}},
        {"the number cut at the bound is not read",
         "<triangles count='1'><input semantic='VERTEX' source='#g-vtx' "
         "offset='0'/><p>1" +
             far + "     23</p></triangles>",
         {1}},
        {"count 0 reads nothing",
         "<triangles count='0'><input semantic='VERTEX' source='#g-vtx' offset='0'/><p>1 2"
         "</p></triangles>",
         {}},
        {"huge count and offset do not overflow the bound",
         "<triangles count='2147483647'><input semantic='VERTEX' source='#g-vtx' offset='2147483647'/><p>4 5 "
         "6</p>"
         "</triangles>",
         {4, 5, 6}},
    };
    for (const Case& c : cases)
    {
        CModelData data;
        ASSERT_TRUE(data.LoadDae(WriteDocument(Geometries(Geometry("g", kPositions, c.triangles))).c_str()))
            << c.what;
        // Even with count 0 the polygon entry is there to be looked up, and only its index list is
        // empty.
        EXPECT_EQ(Indices(PolygonsAt(GeometryAt(data, 0), 0)), c.indices) << c.what;
        data.Clear();
    }
}

TEST_F(GeometryTest, GeometryFailuresStopTheImportAndKeepEarlierGeometries)
{
    // One vertex and no primitives: a mesh without polygons is a valid geometry.
    const std::string good = Geometry("good", Source("good-pos", "3", "3", "1 2 3"));
    const std::string vertexInput = "<input semantic='VERTEX' source='#b-vtx' offset='0'/>";
    struct Case
    {
        const char* what;
        std::string geometry;
    };
    // Structure is checked more strictly than number text: a count of "many" fails the import,
    // while a stray "x" among the floats above just reads as 0.
    const Case cases[] = {
        {"not a mesh", "<geometry id='b'><convex_mesh/></geometry>"},
        {"no id", "<geometry><mesh/></geometry>"},
        {"no vertices", "<geometry id='b'><mesh>" + Source("s", "3", "3", "1 2 3") + "</mesh></geometry>"},
        {"vertices without input", "<geometry id='b'><mesh><vertices id='v'/></mesh></geometry>"},
        {"position stride 0", Geometry("b", Source("b-pos", "3", "0", "1 2 3"))},
        {"source without float_array",
         Geometry("b",
                  "<source id='s'><technique_common><accessor stride='3'/></technique_common></source>")},
        {"float_array without count", Geometry("b", "<source id='s'><float_array>1</float_array></source>")},
        {"source without accessor",
         Geometry("b", "<source id='s'><float_array count='1'>1</float_array></source>")},
        {"accessor without stride",
         Geometry("b", "<source id='s'><float_array count='1'>1</float_array><technique_common><accessor/>"
                       "</technique_common></source>")},
        {"polygon count that is no number",
         Geometry("b", kPositions, "<triangles count='many'>" + vertexInput + "<p>0</p></triangles>")},
        {"polygon without count",
         Geometry("b", kPositions, "<triangles>" + vertexInput + "<p>0</p></triangles>")},
        {"polygon without p",
         Geometry("b", kPositions, "<triangles count='1'>" + vertexInput + "</triangles>")},
        {"input without offset",
         Geometry("b", kPositions,
                  "<triangles count='1'><input semantic='VERTEX' source='#v'/><p>0</p></triangles>")},
        {"input without source",
         Geometry("b", kPositions,
                  "<triangles count='1'><input semantic='VERTEX' offset='0'/><p>0</p></triangles>")},
        {"material id longer than its field",
         Geometry("b", kPositions,
                  "<triangles material='" + std::string(1024, 'm') + "' count='1'>" + vertexInput +
                      "<p>0</p></triangles>")},
    };
    for (const Case& c : cases)
    {
        CModelData data;
        // The broken geometry stands between two good ones. A count of 1 afterwards shows both
        // that it was not kept and that the reader did not go on to the last one.
        EXPECT_FALSE(data.LoadDae(WriteDocument(Geometries(good + c.geometry + good)).c_str())) << c.what;
        // A failed load does not empty the model. What was read before the failure stays until
        // Clear().
        ASSERT_EQ(Count(data.geometries), 1) << c.what;
        EXPECT_STREQ(GeometryAt(data, 0)->id, L"good") << c.what;
        data.Clear();
    }
}

std::string Scene(const std::string& nodes)
{
    return "<library_visual_scenes><visual_scene id='s'>" + nodes + "</visual_scene></library_visual_scenes>";
}

// The caller writes the '#' of the url itself, so that a case can pass an empty one. Each symbol
// also serves as its own target.
std::string InstanceNode(const std::string& id, const std::string& url,
                         const std::vector<std::string>& symbols)
{
    std::string node =
        "<node id='" + id + "'><instance_geometry url='" + url + "'><bind_material><technique_common>";
    for (const std::string& symbol : symbols)
    {
        node += "<instance_material symbol='" + symbol + "' target='#" + symbol + "'/>";
    }
    return node + "</technique_common></bind_material></instance_geometry></node>";
}

TEST_F(GeometryTest, MaterialBindingsCountTheSymbolsOfEachGeometry)
{
    const std::string geometries = Geometries(Geometry("a", Source("a-pos", "3", "3", "0 0 0")) +
                                              Geometry("b", Source("b-pos", "3", "3", "0 0 0")));
    // Geometry "a" gathers m1 and m2 from n1 and m3 from n3, and "b" gathers m1 from n4. The url
    // of n2 matches no geometry, so its four symbols are dropped without failing the import, and
    // nodes that instance nothing are passed over.
    ASSERT_TRUE(
        Import(geometries + Scene(InstanceNode("n1", "#a", {"m1", "m2"}) + "<node id='plain'/>" +
                                  InstanceNode("n2", "#nothing", {"x1", "x2", "x3", "x4"}) +
                                  InstanceNode("n3", "#a", {"m3"}) + InstanceNode("n4", "#b", {"m1"}) +
                                  "<node id='n5'><node id='deep'>" + "</node></node>")));
    const CGeometry* a = GeometryAt(model(), 0);
    const CGeometry* b = GeometryAt(model(), 1);
    ASSERT_TRUE(a && b);
    ASSERT_EQ(Count(a->materialSymbols), 3);
    EXPECT_EQ(Symbol(a, 0), L"m1");
    EXPECT_EQ(Symbol(a, 1), L"m2");
    EXPECT_EQ(Symbol(a, 2), L"m3");
    EXPECT_EQ(Count(b->materialSymbols), 1);
    // The largest symbol count of a single geometry: max(3, 1) is 3. A sum would give 4, and so
    // would counting the unmatched n2.
    EXPECT_EQ(model().splatMapCount, 3);
}

TEST_F(GeometryTest, NestedInstancesAndDocumentsWithoutScenesAddNoSymbols)
{
    // Symbols are gathered from the top-level nodes of a scene only. The instance here sits one
    // level down, so geometry "a" gets none.
    ASSERT_TRUE(Import(Geometries(Geometry("a", kPositions)) +
                       Scene("<node id='top'>" + InstanceNode("inner", "#a", {"m"}) + "</node>")));
    EXPECT_EQ(Count(GeometryAt(model(), 0)->materialSymbols), 0);
    EXPECT_EQ(model().splatMapCount, 0);

    CModelData data;
    ASSERT_TRUE(data.LoadDae(WriteDocument(Geometries(Geometry("a", kPositions))).c_str()));
    EXPECT_EQ(data.splatMapCount, 0);
    data.Clear();
}

TEST_F(GeometryTest, MaterialBindingFailuresStopTheImport)
{
    struct Case
    {
        const char* what;
        std::string node;
    };
    // An empty url fails, although a url that names no geometry is accepted in the test above.
    const Case cases[] = {
        {"empty url", InstanceNode("n", "", {"m"})},
        {"no url", "<node id='n'><instance_geometry/></node>"},
        {"no symbol",
         "<node id='n'><instance_geometry url='#a'><bind_material><technique_common>"
         "<instance_material target='#m'/></technique_common></bind_material></instance_geometry></node>"},
        {"symbol longer than its slot", InstanceNode("n", "#a", {std::string(512, 's')})},
    };
    for (const Case& c : cases)
    {
        CModelData data;
        EXPECT_FALSE(
            data.LoadDae(WriteDocument(Geometries(Geometry("a", kPositions)) + Scene(c.node)).c_str()))
            << c.what;
        // Geometries are read before the bindings and stay after the failure. A complete import
        // adds one animation record even without channels, so a count of 0 shows that the reader
        // stopped before the animations.
        EXPECT_EQ(Count(data.geometries), 1) << c.what;
        EXPECT_EQ(Count(data.animations), 0) << c.what;
        data.Clear();
    }
    // A symbol of 511 characters fits.
    ASSERT_TRUE(Import(Geometries(Geometry("a", kPositions)) +
                       Scene(InstanceNode("n", "#a", {std::string(511, 's')}))));
    EXPECT_EQ(Symbol(GeometryAt(model(), 0), 0), std::wstring(511, L's'));
}
} // namespace
