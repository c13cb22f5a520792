#include "modeldata/XmlDocument.h"

#include <windows.h>
#include <ole2.h>
#include <oleauto.h>
#include <msxml2.h>

namespace
{
// The interface ids, here so that the library needs no import library of GUIDs.
const IID kIidUnknown = {0x00000000, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID kIidDomNode = {0x2933bf80, 0x7b36, 0x11d2, {0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60}};
const IID kIidDomDocument = {0x2933bf81, 0x7b36, 0x11d2, {0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60}};
const IID kIidDomElement = {0x2933bf86, 0x7b36, 0x11d2, {0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60}};

// A BSTR owned for the length of one DOM call.
class CBstr
{
public:
    explicit CBstr(const wchar_t* text) : m_text(SysAllocString(text ? text : L"")) {}
    ~CBstr() { SysFreeString(m_text); }
    CBstr(const CBstr&) = delete;
    CBstr& operator=(const CBstr&) = delete;
    BSTR Get() const { return m_text; }

private:
    BSTR m_text;
};

bool IsLineSpace(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n';
}

bool IsNameChar(wchar_t c)
{
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'_' ||
           c == L'-' || c == L'.' || c == L':' || c >= 0x80;
}

const wchar_t* SkipName(const wchar_t* p)
{
    const wchar_t* start = p;
    while (IsNameChar(*p))
    {
        ++p;
    }
    return p == start ? nullptr : p;
}

// The only expressions the importer uses: element names joined by "/", each step with at most one
// predicate [@name='value'] whose value holds no apostrophe. The platform's parser is not trusted with
// anything else (a stray apostrophe from a document's id crashes it), so the rest is rejected here.
bool IsSimplePath(const wchar_t* p)
{
    for (;;)
    {
        p = SkipName(p);
        if (!p)
        {
            return false;
        }
        if (*p == L'[')
        {
            if (*++p != L'@' || !(p = SkipName(p + 1)) || *p != L'=' || *++p != L'\'')
            {
                return false;
            }
            ++p;
            while (*p && *p != L'\'')
            {
                ++p;
            }
            if (*p != L'\'' || *++p != L']')
            {
                return false;
            }
            ++p;
        }
        if (*p == 0)
        {
            return true;
        }
        if (*p++ != L'/')
        {
            return false;
        }
    }
}

// Reads the attribute's value as a VARIANT; Absent when the DOM hands back no string.
XmlLookup ReadAttribute(const CXmlNode& node, const wchar_t* name, VARIANT& value)
{
    VariantInit(&value);
    if (node.IsNull() || !name)
    {
        return XmlLookup::Error;
    }
    IXMLDOMElement* element = nullptr;
    if (FAILED(node.Get()->QueryInterface(kIidDomElement, reinterpret_cast<void**>(&element))) || !element)
    {
        return XmlLookup::Error;
    }
    CBstr attributeName(name);
    HRESULT hr = element->getAttribute(attributeName.Get(), &value);
    element->Release();
    if (FAILED(hr))
    {
        VariantClear(&value);
        return XmlLookup::Error;
    }
    // S_FALSE with VT_NULL: the element has no such attribute.
    if (value.vt != VT_BSTR)
    {
        VariantClear(&value);
        return XmlLookup::Absent;
    }
    return XmlLookup::Found;
}
} // namespace

CXmlNode& CXmlNode::operator=(CXmlNode&& other) noexcept
{
    if (this != &other)
    {
        Release();
        m_node = other.m_node;
        other.m_node = nullptr;
    }
    return *this;
}

void CXmlNode::Release()
{
    if (m_node)
    {
        m_node->Release();
        m_node = nullptr;
    }
}

void CXmlNode::Attach(IXMLDOMNode* node)
{
    Release();
    m_node = node;
}

void CXmlNodeList::Release()
{
    if (m_list)
    {
        m_list->Release();
        m_list = nullptr;
    }
    m_length = 0;
}

void CXmlNodeList::Attach(IXMLDOMNodeList* list, long length)
{
    Release();
    m_list = list;
    m_length = list ? length : 0;
}

bool CXmlNodeList::Item(long i, CXmlNode& node) const
{
    node.Release();
    if (!m_list || i < 0 || i >= m_length)
    {
        return false;
    }
    IXMLDOMNode* item = nullptr;
    if (FAILED(m_list->get_item(i, &item)) || !item)
    {
        return false;
    }
    node.Attach(item);
    return true;
}

bool CXmlDocument::Create()
{
    Release();
    CLSID clsid;
    if (FAILED(CLSIDFromProgID(L"MSXML2.DOMDocument", &clsid)))
    {
        return false;
    }
    IUnknown* unknown = nullptr;
    if (FAILED(
            CoCreateInstance(clsid, nullptr, CLSCTX_ALL, kIidUnknown, reinterpret_cast<void**>(&unknown))) ||
        !unknown)
    {
        return false;
    }
    HRESULT hr = OleRun(unknown);
    if (SUCCEEDED(hr))
    {
        hr = unknown->QueryInterface(kIidDomDocument, reinterpret_cast<void**>(&m_document));
    }
    unknown->Release();
    if (FAILED(hr) || !m_document)
    {
        m_document = nullptr;
        return false;
    }
    if (FAILED(m_document->put_validateOnParse(VARIANT_FALSE)) ||
        FAILED(m_document->put_async(VARIANT_FALSE)))
    {
        Release();
        return false;
    }
    return true;
}

bool CXmlDocument::Load(const wchar_t* path)
{
    if (!m_document || !path)
    {
        return false;
    }
    VARIANT source;
    VariantInit(&source);
    source.vt = VT_BSTR;
    source.bstrVal = SysAllocString(path);
    if (!source.bstrVal)
    {
        return false;
    }
    VARIANT_BOOL loaded = VARIANT_FALSE;
    HRESULT hr = m_document->load(source, &loaded);
    VariantClear(&source);
    return hr == S_OK && loaded == VARIANT_TRUE;
}

void CXmlDocument::Release()
{
    if (m_document)
    {
        m_document->Release();
        m_document = nullptr;
    }
}

bool CXmlDocument::Root(CXmlNode& node) const
{
    node.Release();
    if (!m_document)
    {
        return false;
    }
    IXMLDOMNode* root = nullptr;
    if (FAILED(m_document->QueryInterface(kIidDomNode, reinterpret_cast<void**>(&root))) || !root)
    {
        return false;
    }
    node.Attach(root);
    return true;
}

bool CXmlDocument::SelectNodes(const CXmlNode& context, const wchar_t* expression, CXmlNodeList& nodes)
{
    nodes.Release();
    if (context.IsNull() || !expression || !IsSimplePath(expression))
    {
        return false;
    }
    CBstr query(expression);
    IXMLDOMNodeList* list = nullptr;
    if (FAILED(context.Get()->selectNodes(query.Get(), &list)) || !list)
    {
        return false;
    }
    long length = 0;
    if (FAILED(list->get_length(&length)) || length < 0)
    {
        list->Release();
        return false;
    }
    nodes.Attach(list, length);
    return true;
}

XmlLookup CXmlDocument::SelectFirst(const CXmlNode& context, const wchar_t* expression, CXmlNode& node)
{
    node.Release();
    if (context.IsNull() || !expression || !IsSimplePath(expression))
    {
        return XmlLookup::Error;
    }
    CBstr query(expression);
    IXMLDOMNode* found = nullptr;
    HRESULT hr = context.Get()->selectSingleNode(query.Get(), &found);
    if (FAILED(hr))
    {
        return XmlLookup::Error;
    }
    if (!found)
    {
        return XmlLookup::Absent;
    }
    node.Attach(found);
    return XmlLookup::Found;
}

XmlLookup CXmlDocument::GetAttribute(const CXmlNode& element, const wchar_t* name, std::wstring& value)
{
    value.clear();
    VARIANT attribute;
    XmlLookup result = ReadAttribute(element, name, attribute);
    if (result == XmlLookup::Found)
    {
        if (attribute.bstrVal)
        {
            value.assign(attribute.bstrVal, SysStringLen(attribute.bstrVal));
        }
        VariantClear(&attribute);
    }
    return result;
}

bool CXmlDocument::GetAttributeInt(const CXmlNode& element, const wchar_t* name, int32_t& value)
{
    value = 0;
    VARIANT attribute;
    if (ReadAttribute(element, name, attribute) != XmlLookup::Found)
    {
        return false;
    }
    HRESULT hr = VariantChangeType(&attribute, &attribute, 0, VT_I4);
    bool converted = SUCCEEDED(hr) && attribute.vt == VT_I4;
    if (converted)
    {
        value = attribute.lVal;
    }
    VariantClear(&attribute);
    return converted;
}

bool CXmlDocument::GetText(const CXmlNode& node, std::wstring& text)
{
    text.clear();
    if (node.IsNull())
    {
        return false;
    }
    BSTR raw = nullptr;
    if (FAILED(node.Get()->get_text(&raw)))
    {
        SysFreeString(raw);
        return false;
    }
    if (raw)
    {
        size_t length = SysStringLen(raw);
        size_t begin = 0;
        while (begin < length && IsLineSpace(raw[begin]))
        {
            ++begin;
        }
        while (length > begin && IsLineSpace(raw[length - 1]))
        {
            --length;
        }
        text.assign(raw + begin, length - begin);
        for (wchar_t& c : text)
        {
            if (IsLineSpace(c))
            {
                c = L' ';
            }
        }
        SysFreeString(raw);
    }
    return true;
}
