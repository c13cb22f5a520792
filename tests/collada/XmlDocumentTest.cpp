/*
 * Checks how XML documents are loaded, searched by simple paths and read for attributes and text.
 * Most tests share a fixture that starts COM, loads one file and keeps its root, from which the
 * helpers select. The root lies above the COLLADA element, so paths from it begin with that name.
 * The tests keep three outcomes apart: something found, nothing there, and an expression or node
 * that cannot be used.
 */
#include "modeldata/XmlDocument.h"

#include <gtest/gtest.h>
#include <objbase.h>

#include <string>
#include <vector>

namespace
{
class XmlDocumentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The order matters: COM has to be running before the document is created, and the root
        // can only be taken from a loaded document. Each assertion stops the setup at the first
        // step that fails.
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        ASSERT_TRUE(m_document.Create());
        ASSERT_TRUE(m_document.Load(L"fixtures/xml_services.dae"));
        ASSERT_TRUE(m_document.Root(m_root));
    }
    void TearDown() override
    {
        // The members outlive TearDown, so their COM references are given up here by hand. Left to
        // the destructors, they would be released after CoUninitialize.
        m_root.Release();
        m_document.Release();
        CoUninitialize();
    }

    // Returns the id attributes in the order of the node list. An expression that matches nothing
    // passes and gives an empty list, while a rejected expression or a node without an id fails
    // the test.
    std::vector<std::wstring> Ids(const wchar_t* expression)
    {
        std::vector<std::wstring> ids;
        CXmlNodeList nodes;
        EXPECT_TRUE(CXmlDocument::SelectNodes(m_root, expression, nodes)) << expression;
        for (long i = 0; i < nodes.Length(); ++i)
        {
            CXmlNode node;
            EXPECT_TRUE(nodes.Item(i, node));
            std::wstring id;
            EXPECT_EQ(CXmlDocument::GetAttribute(node, L"id", id), XmlLookup::Found);
            ids.push_back(id);
        }
        return ids;
    }

    // A failed lookup is recorded as a test failure, but the node is still returned and the
    // calling test runs on with it.
    CXmlNode First(const wchar_t* expression)
    {
        CXmlNode node;
        EXPECT_EQ(CXmlDocument::SelectFirst(m_root, expression, node), XmlLookup::Found) << expression;
        return node;
    }

    CXmlDocument m_document;
    CXmlNode m_root;
};

TEST(XmlDocumentLoad, MissingAndMalformedFilesDoNotLoad)
{
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    {
        // The inner block destroys the document before CoUninitialize is called.
        CXmlDocument document;
        ASSERT_TRUE(document.Create());
        EXPECT_FALSE(document.Load(L"fixtures/no_such_file.dae"));
        EXPECT_FALSE(document.Load(L"fixtures/malformed.dae"));
        EXPECT_FALSE(document.Load(nullptr));
        // The same object loads a good file after three failures, so a failed load does not spoil
        // it.
        EXPECT_TRUE(document.Load(L"fixtures/xml_services.dae"));
    }
    CoUninitialize();
}

TEST(XmlDocumentLoad, NothingWorksWithoutADocument)
{
    // Create is not called here, so loading fails and the root stays null. The null root then
    // serves as the context node of the static functions.
    CXmlDocument document;
    CXmlNode root;
    EXPECT_FALSE(document.Load(L"fixtures/xml_services.dae"));
    EXPECT_FALSE(document.Root(root));
    CXmlNodeList nodes;
    EXPECT_FALSE(CXmlDocument::SelectNodes(root, L"COLLADA", nodes));
    EXPECT_EQ(CXmlDocument::SelectFirst(root, L"COLLADA", root), XmlLookup::Error);
    std::wstring text;
    EXPECT_FALSE(CXmlDocument::GetText(root, text));
}

TEST_F(XmlDocumentTest, PathsMatchUnderTheDefaultNamespaceInDocumentOrder)
{
    EXPECT_EQ(Ids(L"COLLADA/library_images/image"), (std::vector<std::wstring>{L"first", L"second"}));
    EXPECT_EQ(Ids(L"COLLADA/library_effects/effect[@id='fx1']"), (std::vector<std::wstring>{L"fx1"}));
    // Attribute values compare exactly, letter case included.
    EXPECT_TRUE(Ids(L"COLLADA/library_effects/effect[@id='FX1']").empty());
    // No match is a successful selection with an empty list, not an error.
    EXPECT_TRUE(Ids(L"COLLADA/library_cameras/camera").empty());
}

TEST_F(XmlDocumentTest, SelectionIsRelativeToTheContextNode)
{
    CXmlNode effects = First(L"COLLADA/library_effects");
    CXmlNodeList nodes;
    ASSERT_TRUE(CXmlDocument::SelectNodes(effects, L"effect", nodes));
    EXPECT_EQ(nodes.Length(), 2);
    CXmlNode node;
    // The valid indices are 0 and 1, so this is the first one past the end.
    EXPECT_FALSE(nodes.Item(2, node));
    EXPECT_FALSE(nodes.Item(-1, node));
    // From an element, a path from the root finds nothing.
    EXPECT_EQ(CXmlDocument::SelectFirst(effects, L"COLLADA/library_images", node), XmlLookup::Absent);
    EXPECT_TRUE(node.IsNull());
}

// The accepted syntax is narrower than XPath: a leading or double slash, a double-quoted value and
// two predicates in a row are valid there but count as errors here. Both selection functions have
// to refuse the same expressions.
TEST_F(XmlDocumentTest, ExpressionsOutsideSimplePathsAreErrors)
{
    // An id with an apostrophe, put between the apostrophes unchanged, breaks the expression.
    for (const wchar_t* expression :
         {L"COLLADA/library_effects/effect[@id='f'x']", L"COLLADA/library_effects/effect[@id='f''x']",
          L"COLLADA/library_effects/effect[@id='fx1", L"COLLADA/library_effects/effect[@id='fx1']x",
          L"COLLADA/[", L"COLLADA//effect", L"COLLADA/", L"/COLLADA", L"", L"effect[id='fx1']",
          L"effect[@id=fx1]", L"effect[@id=\"fx1\"]", L"effect[@id='a'][@id='b']"})
    {
        CXmlNodeList nodes;
        CXmlNode node;
        EXPECT_FALSE(CXmlDocument::SelectNodes(m_root, expression, nodes)) << expression;
        EXPECT_EQ(CXmlDocument::SelectFirst(m_root, expression, node), XmlLookup::Error) << expression;
        EXPECT_TRUE(node.IsNull());
    }
}

TEST_F(XmlDocumentTest, PredicateValuesAreTakenAsTheyStand)
{
    // Characters that mean something in a path are plain text between the apostrophes.
    for (const wchar_t* expression :
         {L"COLLADA/library_effects/effect[@id='']", L"COLLADA/library_effects/effect[@id='a]b/c[d']",
          L"COLLADA/library_effects/effect[@id='a\"b']", L"COLLADA/library_effects/effect[@id='x&y<z fx1']"})
    {
        // The selection must succeed with no nodes. A parser that ended the value at the bracket,
        // slash or quote would report an error instead.
        CXmlNodeList nodes;
        EXPECT_TRUE(CXmlDocument::SelectNodes(m_root, expression, nodes)) << expression;
        EXPECT_EQ(nodes.Length(), 0) << expression;
        CXmlNode node;
        EXPECT_EQ(CXmlDocument::SelectFirst(m_root, expression, node), XmlLookup::Absent) << expression;
    }
    // A predicate that does match picks one of the two images, which shows that the empty results
    // above do not come from predicates matching nothing at all.
    EXPECT_EQ(Ids(L"COLLADA/library_images/image[@id='second']"), (std::vector<std::wstring>{L"second"}));
}

TEST_F(XmlDocumentTest, AttributesPresentEmptyAndAbsent)
{
    CXmlNode note = First(L"COLLADA/library_effects/effect/note");
    std::wstring value = L"stale";
    EXPECT_EQ(CXmlDocument::GetAttribute(note, L"count", value), XmlLookup::Found);
    EXPECT_EQ(value, L"12");
    EXPECT_EQ(CXmlDocument::GetAttribute(note, L"empty", value), XmlLookup::Found);
    EXPECT_EQ(value, L"");
    // The value is empty after the previous lookup, so it is filled again to show that an absent
    // attribute clears it.
    value = L"stale";
    EXPECT_EQ(CXmlDocument::GetAttribute(note, L"missing", value), XmlLookup::Absent);
    EXPECT_EQ(value, L"");
    // Names compare exactly.
    EXPECT_EQ(CXmlDocument::GetAttribute(note, L"COUNT", value), XmlLookup::Absent);
}

TEST_F(XmlDocumentTest, IntegerAttributesConvertOrFail)
{
    CXmlNode note = First(L"COLLADA/library_effects/effect/note");
    struct Case
    {
        const wchar_t* name;
        bool converts;
        int32_t value;
    };
    for (const Case& c : {Case{L"count", true, 12}, Case{L"bad", false, 0}, Case{L"empty", false, 0},
                          Case{L"missing", false, 0}})
    {
        // The start value is none of the expected results, so a conversion that fails without
        // writing 0 is noticed.
        int32_t value = -5;
        EXPECT_EQ(CXmlDocument::GetAttributeInt(note, c.name, value), c.converts) << c.name;
        EXPECT_EQ(value, c.value) << c.name;
    }
}

TEST_F(XmlDocumentTest, TextTurnsLineBreaksAndTabsIntoSpacesAndIsTrimmed)
{
    std::wstring text;
    ASSERT_TRUE(CXmlDocument::GetText(First(L"COLLADA/library_geometries/geometry/float_array"), text));
    EXPECT_EQ(text, L"1 2 3 4 5 6");
    ASSERT_TRUE(CXmlDocument::GetText(First(L"COLLADA/library_images/image[@id='second']/init_from"), text));
    EXPECT_EQ(text, L"second.png");
    // The text of an element includes its descendants'.
    ASSERT_TRUE(CXmlDocument::GetText(First(L"COLLADA/library_effects/effect/note"), text));
    EXPECT_EQ(text, L"outer inner tail");
    // An element without text is a success with an empty string, not a failure.
    ASSERT_TRUE(CXmlDocument::GetText(First(L"COLLADA/library_effects/effect[@id='FX2']"), text));
    EXPECT_EQ(text, L"");
}
} // namespace
