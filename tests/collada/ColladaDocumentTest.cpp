// The import driver (path, id, folder, stopping) and the images and materials steps.

#include "ColladaTestSupport.h"

#include <windows.h>

namespace
{
using DocumentTest = ImportTest;

// The smallest content that gives a record, so the path cases below differ only in their file
// names.
const char* kOneImage =
    "<library_images><image id='img'><init_from>a.png</init_from></image></library_images>";

// The id is the file name without a final lower-case ".dae". An upper-case extension stays in the
// id, only the last of two extensions is removed, and a file named just ".dae" takes the name of
// its folder.
TEST_F(DocumentTest, IdAndFolderComeFromThePath)
{
    struct Case
    {
        std::wstring name;
        const wchar_t* id;
    };
    // The folder must exist before a document is written into it. The result is not checked, so
    // one left by an earlier run does no harm.
    CreateDirectoryW((Folder() + L"sub.x").c_str(), nullptr);
    for (const Case& c : {Case{L"plain.dae", L"plain"}, Case{L"upper.DAE", L"upper.DAE"},
                          Case{L"sub.x\\.dae", L"sub.x"}, Case{L"twice.dae.dae", L"twice.dae"}})
    {
        CModelData data;
        std::wstring path = WriteDocument(kOneImage, c.name);
        EXPECT_TRUE(data.LoadDae(path.c_str()));
        EXPECT_STREQ(data.id, c.id);
        // The expected folder keeps its trailing separator, hence the + 1, so a file name can be
        // appended to it directly.
        std::wstring folder = path.substr(0, path.find_last_of(L"\\/") + 1);
        EXPECT_STREQ(data.folder, folder.c_str());
        data.Clear();
    }
}

TEST_F(DocumentTest, ForwardSlashesSeparateToo)
{
    // The path is taken as written: the ".." stays in the folder and is not resolved. It is
    // relative, so the test must run in the directory that holds fixtures.
    ASSERT_TRUE(model().LoadDae(L"fixtures/../fixtures/textured_mesh.dae"));
    EXPECT_STREQ(model().folder, L"fixtures/../fixtures/");
    EXPECT_STREQ(model().id, L"textured_mesh");
}

TEST_F(DocumentTest, DocumentsThatDoNotLoadGiveNoRecords)
{
    // 9 + 1100 + 4 = 1113 characters. Such a path is refused before its folder is kept, so the
    // folder is expected empty although the path has one.
    std::wstring longPath = L"fixtures/" + std::wstring(1100, L'a') + L".dae";
    struct Case
    {
        std::wstring path;
        const wchar_t* folder;
    };
    // A missing or malformed file still leaves the folder filled in, while the id stays empty. A
    // caller therefore can't take a filled folder as a sign of success.
    for (const Case& c :
         {Case{L"fixtures/missing.dae", L"fixtures/"}, Case{L"fixtures/malformed.dae", L"fixtures/"},
          Case{L"missing.dae", L""}, Case{longPath, L""}})
    {
        CModelData data;
        EXPECT_FALSE(data.LoadDae(c.path.c_str()));
        EXPECT_STREQ(data.folder, c.folder);
        EXPECT_STREQ(data.id, L"");
        // The animation list is empty as well, whereas a successful import of a document without
        // libraries adds one animation.
        for (const CArray* list :
             {data.geometries, data.materials, data.textures, data.rootBones, data.allBones, data.animations})
        {
            EXPECT_EQ(Count(list), 0);
        }
        data.Clear();
    }
    CModelData data;
    // A null path is reported as an ordinary failure.
    EXPECT_FALSE(data.LoadDae(nullptr));
    data.Clear();
}

// The bytes of ASCII text as UTF-16LE with its byte-order mark.
std::string Utf16(const std::string& text)
{
    // FF FE is the little-endian mark, so the low byte of each character must come first below.
    std::string bytes = "\xff\xfe";
    for (char c : text)
    {
        bytes += c;
        // The high byte is zero for ASCII only; '<' becomes 3C 00. The text then holds embedded
        // zeros, so it has to travel as a std::string with its length and not as a C string.
        bytes += '\0';
    }
    return bytes;
}

// A document type makes the whole load fail, whatever it declares and in either encoding. The
// second half shows that the check looks for a real declaration and not for the characters alone.
TEST_F(DocumentTest, DocumentsWithADocumentTypeFailAsMalformedOnesDo)
{
    const std::string head = "<?xml version=\"1.0\"?>\n";
    const std::string root =
        "<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">";
    const std::string image =
        "<library_images><image id='img'><init_from>a.png</init_from></image></library_images>";
    const std::string tail = "</COLLADA>\n";
    // The file's content is itself a usable image name. Were the external entity expanded, the
    // import would yield a texture called a.png and the checks below would fail.
    WriteFile("a.png", L"secret.txt");
    // One entity of a thousand characters referenced a hundred times, in an element nobody reads.
    std::string references;
    // Expanded, the references would come to 100 x 1000 = 100,000 characters from a short
    // document.
    for (int i = 0; i < 100; ++i)
    {
        references += "&e;";
    }
    const std::string expansion = "<!DOCTYPE COLLADA [<!ENTITY e \"" + std::string(1000, 'x') + "\">]>\n";
    // Each of these documents carries an image element, so a texture count of zero shows that the
    // refusal comes before any record is made.
    const std::string refused[] = {
        head + expansion + root + "<asset>" + references + "</asset>" + image + tail,
        // An external entity naming a file beside the document.
        head + "<!DOCTYPE COLLADA [<!ENTITY file SYSTEM \"secret.txt\">]>\n" + root +
            "<library_images><image id='img'><init_from>&file;</init_from></image></library_images>" + tail,
        // A document type without a subset, after a comment and a processing instruction.
        head + "<!-- made by hand -->\n<?tool x?>\n<!DOCTYPE COLLADA>\n" + root + image + tail,
        Utf16(head + "<!DOCTYPE COLLADA>\n" + root + image + tail),
    };
    for (const std::string& text : refused)
    {
        SCOPED_TRACE(text.substr(0, 80));
        CModelData data;
        std::wstring path = WriteFile(text, L"typed.dae");
        EXPECT_FALSE(data.LoadDae(path.c_str()));
        EXPECT_STREQ(data.id, L"");
        // The same state as after a missing or malformed file: folder set, id empty, no records.
        EXPECT_STREQ(data.folder, Folder().c_str());
        EXPECT_EQ(Count(data.textures), 0);
        data.Clear();
    }
    // The words alone, in a comment or in text, declare nothing.
    const std::string loaded[] = {
        head + "<!-- no <!DOCTYPE here -->\n" + root + image + tail,
        head + root + "<asset><![CDATA[<!DOCTYPE x>]]></asset>" + image + tail,
        Utf16(head + root + image + tail),
    };
    // The UTF-16 document here has no document type and loads, so its counterpart above is refused
    // for the declaration and not for the encoding.
    for (const std::string& text : loaded)
    {
        SCOPED_TRACE(text.substr(0, 80));
        CModelData data;
        std::wstring path = WriteFile(text, L"plain.dae");
        EXPECT_TRUE(data.LoadDae(path.c_str()));
        // The count is asserted, not just expected, because the next line reads record 0.
        ASSERT_EQ(Count(data.textures), 1);
        EXPECT_STREQ(TextureAt(data, 0)->imageFileName, L"a.png");
        data.Clear();
    }
}

TEST_F(DocumentTest, DocumentWithoutLibrariesGivesOnlyTheEmptyAnimation)
{
    ASSERT_TRUE(Import("<asset/>"));
    EXPECT_EQ(Count(model().textures), 0);
    EXPECT_EQ(Count(model().materials), 0);
    EXPECT_EQ(Count(model().geometries), 0);
    EXPECT_EQ(Count(model().rootBones), 0);
    // A completed import adds an animation even when the document has none, here one without
    // channels. A count of zero thus marks an import that stopped early.
    ASSERT_EQ(Count(model().animations), 1);
    EXPECT_EQ(Count(AnimationAt(model(), 0)->channels), 0);
}

TEST_F(DocumentTest, ImageWithoutInitFromStopsTheImportAndKeepsEarlierImages)
{
    // Image "one" is stored, "two" fails for lack of init_from, and "three" is never reached
    // although it is valid. The material after them shows whether a later step still runs.
    EXPECT_FALSE(Import("<library_images>"
                        "<image id='one'><init_from>one.png</init_from></image>"
                        "<image id='two'/>"
                        "<image id='three'><init_from>three.png</init_from></image>"
                        "</library_images>"
                        "<library_materials><material id='m'><instance_effect url='#e'/></material>"
                        "</library_materials>"));
    ASSERT_EQ(Count(model().textures), 1);
    EXPECT_STREQ(TextureAt(model(), 0)->textureId, L"one");
    // Later steps do not run.
    EXPECT_EQ(Count(model().materials), 0);
    // Not even the empty animation of a completed import is added.
    EXPECT_EQ(Count(model().animations), 0);
}

TEST_F(DocumentTest, ImageFailuresStopTheImport)
{
    // 1024 characters are too many both for an image id and for its file name; the import fails
    // instead of cutting them short.
    const std::string longName(1024, 'n');
    // The first element is spelled as a std::string because all elements of the braced list must
    // have one type, and the two concatenations already are strings.
    for (const std::string& images : {std::string("<image><init_from>a.png</init_from></image>"),
                                      "<image id='" + longName + "'><init_from>a.png</init_from></image>",
                                      "<image id='i'><init_from>" + longName + "</init_from></image>"})
    {
        CModelData data;
        // The temporary path lives until the end of the full expression, so its c_str() stays
        // valid during the load.
        EXPECT_FALSE(data.LoadDae(WriteDocument("<library_images>" + images + "</library_images>").c_str()));
        EXPECT_EQ(Count(data.textures), 0);
        data.Clear();
    }
}

// One material "m" whose effect reference is url, among the given effects.
std::string MaterialDocument(const std::string& url, const std::string& effects)
{
    // The id and the name attribute differ on purpose, so the test can tell which one ends up in
    // the record. The url is placed between single quotes and so can't contain an apostrophe here.
    return "<library_effects>" + effects +
           "</library_effects><library_materials><material id='m' name='Name'><instance_effect url='" + url +
           "'/></material></library_materials>";
}

std::string Effect(const std::string& id, const std::string& profile)
{
    return "<effect id='" + id + "'><profile_COMMON>" + profile + "</profile_COMMON></effect>";
}

// A texture is found through two links: texture 'samp' names the sampler parameter, whose source
// 'surf' names the surface parameter, whose init_from gives "img". That last text becomes the
// material's textureId; MaterialDocument defines no such image, so the id is not checked against
// the images.
const std::string kSamplerAndSurface =
    "<newparam sid='surf'><surface type='2D'><init_from>img</init_from></surface>"
    "</newparam><newparam sid='samp'><sampler2D><source>surf</source></sampler2D>"
    "</newparam>";

// Texture and colour are looked up independently, in phong first and then in lambert. Whatever is
// not found keeps its initial value, an empty texture id or zero colour parts.
TEST_F(DocumentTest, MaterialsReadTheDiffuseTextureAndColour)
{
    struct Case
    {
        const char* what;
        std::string document;
        const wchar_t* textureId;
        std::vector<float> diffuse;
    };
    // The four parts differ from each other and are exact in binary, so a swapped or leftover part
    // shows up in the comparison.
    const std::string phongColour =
        "<technique sid='a'><phong><diffuse><color>0.5 0.25 1 0.75</color></diffuse>"
        "</phong></technique>";
    // The last case shows that a second effect overwrites only what it supplies: the first leaves
    // 0.5 0.25 1 0.75, the second reads "0 1", and the result is 0 1 1 0.75. In the case without
    // #, "fx" loses its f and selects effect "x", hence 1 0 0 1.
    const Case cases[] = {
        {"phong colour with lambert texture: each falls back on its own",
         MaterialDocument("#fx",
                          Effect("fx", kSamplerAndSurface + phongColour +
                                           "<technique sid='b'><lambert><diffuse><texture texture='samp'/>"
                                           "</diffuse></lambert></technique>")),
         L"img",
         {0.5f, 0.25f, 1, 0.75f}},
        {"lambert colour",
         MaterialDocument("#fx", Effect("fx", "<technique><lambert><diffuse><color>1 1 1 1</color></diffuse>"
                                              "</lambert></technique>")),
         L"",
         {1, 1, 1, 1}},
        {"three numbers keep alpha 0",
         MaterialDocument("#fx",
                          Effect("fx", "<technique><phong><diffuse><color>0.1 0.2 0.3</color></diffuse>"
                                       "</phong></technique>")),
         L"",
         {0.1f, 0.2f, 0.3f, 0}},
        {"five numbers: the fifth is ignored, non-numbers read 0",
         MaterialDocument("#fx",
                          Effect("fx", "<technique><phong><diffuse><color>x 2 3e-1 4 5</color></diffuse>"
                                       "</phong></technique>")),
         L"",
         {0, 2, 0.3f, 4}},
        {"an url without # still loses its first character",
         MaterialDocument("fx", Effect("fx", phongColour) +
                                    Effect("x", "<technique><phong><diffuse><color>1 0 0 1</color></diffuse>"
                                                "</phong></technique>")),
         L"",
         {1, 0, 0, 1}},
        {"no matching effect", MaterialDocument("#nothing", Effect("fx", phongColour)), L"", {0, 0, 0, 0}},
        {"empty url", MaterialDocument("", Effect("fx", phongColour)), L"", {0, 0, 0, 0}},
        {"sampler declared below the technique is not found",
         MaterialDocument("#fx",
                          Effect("fx", "<technique>" + kSamplerAndSurface +
                                           "<phong><diffuse><texture texture='samp'/></diffuse></phong>"
                                           "</technique>")),
         L"",
         {0, 0, 0, 0}},
        {"sampler naming no surface keeps no texture",
         MaterialDocument("#fx",
                          Effect("fx", "<newparam sid='samp'><sampler2D><source>none</source></sampler2D>"
                                       "</newparam><technique><phong><diffuse><texture texture='samp'/>"
                                       "</diffuse></phong></technique>")),
         L"",
         {0, 0, 0, 0}},
        {"other shading models are not read",
         MaterialDocument("#fx", Effect("fx", "<technique><blinn><diffuse><color>1 1 1 1</color></diffuse>"
                                              "</blinn></technique>")),
         L"",
         {0, 0, 0, 0}},
        {"two effects with the id: both are read in order",
         MaterialDocument("#fx", Effect("fx", phongColour) +
                                     Effect("fx", "<technique><phong><diffuse><color>0 1</color></diffuse>"
                                                  "</phong></technique>")),
         L"",
         {0, 1, 1, 0.75f}},
    };
    for (const Case& c : cases)
    {
        CModelData data;
        // Every case succeeds: an effect, sampler or surface that can't be found is no error, and
        // the material is still recorded.
        EXPECT_TRUE(data.LoadDae(WriteDocument(c.document).c_str())) << c.what;
        ASSERT_EQ(Count(data.materials), 1) << c.what;
        const CMaterial* material = MaterialAt(data, 0);
        // The record's name comes from the id attribute, "m", and not from the name attribute,
        // "Name".
        EXPECT_STREQ(material->name, L"m") << c.what;
        EXPECT_STREQ(material->textureId, c.textureId) << c.what;
        // The comparison is exact, so text such as 3e-1 must parse to the same float as the
        // literal 0.3f.
        EXPECT_EQ(std::vector<float>(material->diffuse, material->diffuse + 4), c.diffuse) << c.what;
        data.Clear();
    }
}

TEST_F(DocumentTest, MaterialFailuresStopTheImportAndKeepEarlierMaterials)
{
    // This material is valid and stands on both sides of the faulty one in each document below.
    const std::string first = "<material id='first'><instance_effect url='#fx'/></material>";
    const std::string effect =
        Effect("fx", "<technique><phong><diffuse><color>1 1 1 1</color></diffuse></phong>"
                     "</technique>");
    // The texture element is present but lacks the attribute that names its sampler. That is an
    // error, unlike a phong block with no texture element at all.
    const std::string textureWithout = Effect("tx", "<technique><phong><diffuse><texture/></diffuse></phong>"
                                                    "</technique>");
    // 1100 digits are a readable number, so only the length can make this colour fail.
    const std::string longColour =
        Effect("lc", "<technique><phong><diffuse><color>" + std::string(1100, '1') +
                         "</color></diffuse></phong></technique>");
    // A sid that merely matches nothing would leave the texture empty and let the import succeed;
    // at 1000 characters the import fails instead.
    const std::string longSid =
        Effect("ls", "<technique><phong><diffuse><texture texture='" + std::string(1000, 's') +
                         "'/></diffuse></phong></technique>");
    struct Case
    {
        const char* what;
        std::string material;
    };
    // In the apostrophe case the url is delimited by double quotes, so the XML is well formed and
    // the failure comes from the lookup of the id.
    const Case cases[] = {
        {"apostrophe in the effect id", "<material id='second'><instance_effect url=\"#f'x\"/></material>"},
        {"no instance_effect", "<material id='second'/>"},
        {"no url", "<material id='second'><instance_effect/></material>"},
        {"no id", "<material><instance_effect url='#fx'/></material>"},
        {"texture without its texture attribute",
         "<material id='second'><instance_effect url='#tx'/></material>"},
        {"colour text longer than its buffer",
         "<material id='second'><instance_effect url='#lc'/></material>"},
        {"built expression longer than its buffer",
         "<material id='second'><instance_effect url='#ls'/></material>"},
    };
    for (const Case& c : cases)
    {
        CModelData data;
        // All the effects are in every document, yet the first material still loads: an effect is
        // read only when a material refers to it.
        EXPECT_FALSE(data.LoadDae(WriteDocument("<library_effects>" + effect + textureWithout + longColour +
                                                longSid + "</library_effects><library_materials>" + first +
                                                c.material + first + "</library_materials>")
                                      .c_str()))
            << c.what;
        // One record means two things: the faulty material left no partial record, and the valid
        // one after it was not read.
        ASSERT_EQ(Count(data.materials), 1) << c.what;
        EXPECT_STREQ(MaterialAt(data, 0)->name, L"first") << c.what;
        // The earlier material keeps its colour too, so a caller may find complete records after a
        // failed load.
        EXPECT_EQ(MaterialAt(data, 0)->diffuse[0], 1.0f) << c.what;
        data.Clear();
    }
}
} // namespace
