#include "modeldata/XmlDocument.h"

#include <windows.h>
#include <ole2.h>
#include <oleauto.h>
#include <msxml2.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace
{
// The interface ids, here so that the library needs no import library of GUIDs.
const IID kIidUnknown = {0x00000000, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID kIidDomNode = {0x2933bf80, 0x7b36, 0x11d2, {0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60}};
const IID kIidDomDocument = {0x2933bf81, 0x7b36, 0x11d2, {0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60}};
const IID kIidDomElement = {0x2933bf86, 0x7b36, 0x11d2, {0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60}};
const IID kIidDomDocument2 = {0x2933bf95, 0x7b36, 0x11d2, {0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60}};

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

// The code units of a file's text from its start, in the encoding its first bytes tell (a byte-order
// mark, or the "<" that every document starts with, in units of one, two or four bytes).
class CUnitReader
{
public:
    explicit CUnitReader(HANDLE file) : m_file(file) {}

    // False when the start is in no encoding that is read here.
    bool Start()
    {
        uint8_t b[4] = {};
        size_t have = 0;
        while (have < 4 && Fill() && m_at < m_size)
        {
            b[have++] = m_buffer[m_at++];
        }
        m_at = 0;
        auto is = [&](std::initializer_list<int> bytes)
        {
            size_t i = 0;
            for (int v : bytes)
            {
                if (i >= have || b[i++] != v)
                {
                    return false;
                }
            }
            return true;
        };
        size_t mark = 0;
        if (is({0xEF, 0xBB, 0xBF}))
        {
            mark = 3;
        }
        else if (is({0xFF, 0xFE, 0x00, 0x00}) || is({0x00, 0x00, 0xFE, 0xFF}))
        {
            m_width = 4;
            m_bigEndian = b[0] == 0;
            mark = 4;
        }
        else if (is({0xFF, 0xFE}) || is({0xFE, 0xFF}))
        {
            m_width = 2;
            m_bigEndian = b[0] == 0xFE;
            mark = 2;
        }
        else if (is({'<', 0, 0, 0}) || is({0, 0, 0, '<'}))
        {
            m_width = 4;
            m_bigEndian = b[0] == 0;
        }
        else if (is({'<', 0}) || is({0, '<'}))
        {
            m_width = 2;
            m_bigEndian = b[0] == 0;
        }
        m_at = mark;
        return true;
    }

    // The next unit; -1 at the end of the file.
    int64_t Next()
    {
        uint32_t unit = 0;
        for (int i = 0; i < m_width; ++i)
        {
            if (m_at >= m_size && !Fill())
            {
                return -1;
            }
            const uint32_t byte = m_buffer[m_at++];
            unit = m_bigEndian ? (unit << 8) | byte : unit | (byte << (8 * i));
        }
        return unit;
    }

private:
    // Reads more of the file once the buffer is used up; false at the end of the file.
    bool Fill()
    {
        if (m_at < m_size)
        {
            return true;
        }
        if (m_size > 0 && m_size < sizeof(m_buffer))
        {
            return false; // the last read already reached the end
        }
        DWORD got = 0;
        if (!ReadFile(m_file, m_buffer, sizeof(m_buffer), &got, nullptr) || got == 0)
        {
            m_size = 0;
            m_at = 0;
            return false;
        }
        m_size = got;
        m_at = 0;
        return true;
    }

    HANDLE m_file;
    uint8_t m_buffer[1 << 16];
    size_t m_size = 0;
    size_t m_at = 0;
    int m_width = 1;
    bool m_bigEndian = false;
};

bool IsXmlSpace(int64_t unit)
{
    return unit == ' ' || unit == '\t' || unit == '\r' || unit == '\n';
}

// Reads up to and including the closing text (such as "?>" or "-->"); false at the end of the file.
bool SkipPast(CUnitReader& reader, const char* closing)
{
    const size_t length = strlen(closing);
    size_t matched = 0;
    for (int64_t unit = reader.Next(); unit >= 0; unit = reader.Next())
    {
        if (unit == static_cast<unsigned char>(closing[matched]))
        {
            if (++matched == length)
            {
                return true;
            }
        }
        else
        {
            // The closings looked for repeat no prefix of themselves but their first character.
            matched = unit == static_cast<unsigned char>(closing[0]) ? 1 : 0;
        }
    }
    return false;
}

enum class Prolog
{
    Plain,        // declaration, comments and processing instructions, then the root element
    DocumentType, // a document type declaration, or another "<!" declaration, before the root
    Unrecognised, // no text that a document can start with, in any encoding read here
    Unreadable,   // the file cannot be opened
};

// What comes before the document's root element, read as a parser reads it; size receives the file's
// size in bytes.
Prolog ReadProlog(const wchar_t* path, uint64_t& size)
{
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE)
    {
        return Prolog::Unreadable;
    }
    LARGE_INTEGER bytes = {};
    size = GetFileSizeEx(file, &bytes) && bytes.QuadPart > 0 ? static_cast<uint64_t>(bytes.QuadPart) : 0;
    CUnitReader reader(file);
    Prolog prolog = Prolog::Unrecognised;
    if (reader.Start())
    {
        for (;;)
        {
            int64_t unit = reader.Next();
            while (IsXmlSpace(unit))
            {
                unit = reader.Next();
            }
            if (unit != '<')
            {
                // The end of the file, or text where a document has none: no document in any case.
                prolog = unit < 0 ? Prolog::Plain : Prolog::Unrecognised;
                break;
            }
            unit = reader.Next();
            if (unit == '?')
            {
                if (!SkipPast(reader, "?>"))
                {
                    prolog = Prolog::Plain;
                    break;
                }
                continue;
            }
            if (unit == '!')
            {
                if (reader.Next() == '-' && reader.Next() == '-')
                {
                    if (!SkipPast(reader, "-->"))
                    {
                        prolog = Prolog::Plain;
                        break;
                    }
                    continue;
                }
                prolog = Prolog::DocumentType;
                break;
            }
            prolog = Prolog::Plain;
            break;
        }
    }
    CloseHandle(file);
    return prolog;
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
    // A model document has no use for a document type: its entities could make the parser expand text
    // without end or read other files. Where the DOM honours these settings it refuses such documents
    // itself; Load looks for a document type before the DOM sees the file in any case.
    m_document->put_resolveExternals(VARIANT_FALSE);
    IXMLDOMDocument2* settings = nullptr;
    if (SUCCEEDED(m_document->QueryInterface(kIidDomDocument2, reinterpret_cast<void**>(&settings))) &&
        settings)
    {
        VARIANT on;
        VariantInit(&on);
        on.vt = VT_BOOL;
        on.boolVal = VARIANT_TRUE;
        VARIANT off = on;
        off.boolVal = VARIANT_FALSE;
        CBstr prohibitDtd(L"ProhibitDTD");
        CBstr resolveExternals(L"ResolveExternals");
        settings->setProperty(prohibitDtd.Get(), on);
        settings->setProperty(resolveExternals.Get(), off);
        settings->Release();
    }
    return true;
}

bool CXmlDocument::Load(const wchar_t* path)
{
    if (!m_document || !path)
    {
        return false;
    }
    // A document with a document type fails as a malformed one does; so does one whose start cannot be
    // checked for it.
    uint64_t size = 0;
    if (ReadProlog(path, size) != Prolog::Plain)
    {
        return false;
    }
    m_allowance = CUnbackedAllowance(size);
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
