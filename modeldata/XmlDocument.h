#pragma once

// The XML document service the COLLADA importer reads through: the platform's DOM
// ("MSXML2.DOMDocument") with node selection by path expressions. Every call reports failure as a
// boolean; an absent node or attribute is no failure and is told apart from one.

#include "modeldata/UnbackedAllowance.h"

#include <cstdint>
#include <string>

struct IXMLDOMDocument;
struct IXMLDOMNode;
struct IXMLDOMNodeList;

// One node (the document itself or an element); owns one COM reference.
class CXmlNode
{
public:
    CXmlNode() = default;
    ~CXmlNode() { Release(); }
    CXmlNode(const CXmlNode&) = delete;
    CXmlNode& operator=(const CXmlNode&) = delete;
    CXmlNode(CXmlNode&& other) noexcept : m_node(other.m_node) { other.m_node = nullptr; }
    CXmlNode& operator=(CXmlNode&& other) noexcept;

    bool IsNull() const { return m_node == nullptr; }
    void Release();

    // Takes over a reference the caller already holds.
    void Attach(IXMLDOMNode* node);
    IXMLDOMNode* Get() const { return m_node; }

private:
    IXMLDOMNode* m_node = nullptr;
};

// A selection result in document order; owns one COM reference.
class CXmlNodeList
{
public:
    CXmlNodeList() = default;
    ~CXmlNodeList() { Release(); }
    CXmlNodeList(const CXmlNodeList&) = delete;
    CXmlNodeList& operator=(const CXmlNodeList&) = delete;

    void Release();
    void Attach(IXMLDOMNodeList* list, long length);

    long Length() const { return m_length; }
    // Node i (from 0); false when the DOM reports an error or i is outside the list.
    bool Item(long i, CXmlNode& node) const;

private:
    IXMLDOMNodeList* m_list = nullptr;
    long m_length = 0;
};

enum class XmlLookup
{
    Found,
    Absent,
    Error,
};

class CXmlDocument
{
public:
    CXmlDocument() = default;
    ~CXmlDocument() { Release(); }
    CXmlDocument(const CXmlDocument&) = delete;
    CXmlDocument& operator=(const CXmlDocument&) = delete;

    // Creates the DOM object with validation on parse and asynchronous loading off. COM must be
    // initialised on the calling thread.
    bool Create();
    // True when the file was read and is well-formed. A document that declares a document type (a DTD)
    // is refused as a malformed one is, before the DOM parses it.
    bool Load(const wchar_t* path);
    void Release();

    // The document as the context node of expressions.
    bool Root(CXmlNode& node) const;
    // What counts alone may still ask for while the loaded document is read (from the file's size).
    CUnbackedAllowance& Allowance() { return m_allowance; }

    // Expressions are element names joined by "/", a step with at most one predicate [@name='value']
    // whose value holds no apostrophe; any other expression is rejected as an error.

    // Every node the expression selects relative to the context; empty when nothing matches.
    static bool SelectNodes(const CXmlNode& context, const wchar_t* expression, CXmlNodeList& nodes);
    // The first node the expression selects; Absent leaves node null.
    static XmlLookup SelectFirst(const CXmlNode& context, const wchar_t* expression, CXmlNode& node);
    // The attribute's text; Absent when the element has no such attribute.
    static XmlLookup GetAttribute(const CXmlNode& element, const wchar_t* name, std::wstring& value);
    // The attribute converted to a 32-bit integer by the platform; false when it is absent, not a
    // number or the DOM reports an error.
    static bool GetAttributeInt(const CXmlNode& element, const wchar_t* name, int32_t& value);
    // The text of the node and its descendants with line breaks and tabs as spaces, trimmed at both
    // ends (number lists are split at spaces only).
    static bool GetText(const CXmlNode& node, std::wstring& text);

private:
    IXMLDOMDocument* m_document = nullptr;
    CUnbackedAllowance m_allowance;
};
