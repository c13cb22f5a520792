#pragma once

// Helpers shared by the COLLADA import steps: required and optional lookups through the XML document
// service, the bounded reading of texts and number lists, and the building of path expressions. Every
// function that can stop the import returns false for it.

#include "modeldata/ModelRecords.h"
#include "modeldata/XmlDocument.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace collada
{
// Longest text of a fixed field or of a built expression (1024 characters with the terminator).
constexpr size_t kMaxText = 1023;
// Longest source id or joint name kept in a working slot (512 characters with the terminator).
constexpr size_t kMaxSlotText = 511;
// Number texts are read up to count x this many bytes, less one.
constexpr uint64_t kBytesPerNumber = 128;

// The first node the expression selects; false (import stops) when absent or on a DOM error.
bool RequiredFirst(const CXmlNode& context, const wchar_t* expression, CXmlNode& node);
// The first node or none (node left null); false only on a DOM error.
bool OptionalFirst(const CXmlNode& context, const wchar_t* expression, CXmlNode& node);
// Every node the expression selects; false on a DOM error.
bool SelectAll(const CXmlNode& context, const wchar_t* expression, CXmlNodeList& nodes);
// The same relative to the document.
bool SelectAll(const CXmlDocument& document, const wchar_t* expression, CXmlNodeList& nodes);
// Calls visit(node) for every node of the list in order; false (the import stops) when a node cannot
// be read or visit returns false.
template <typename Visit> bool ForEachNode(const CXmlNodeList& nodes, Visit visit)
{
    for (long i = 0; i < nodes.Length(); ++i)
    {
        CXmlNode node;
        if (!nodes.Item(i, node) || !visit(node))
        {
            return false;
        }
    }
    return true;
}
// The same for the nodes the expression selects on the context (a node or the document).
template <typename Context, typename Visit>
bool ForEachNode(const Context& context, const wchar_t* expression, Visit visit)
{
    CXmlNodeList nodes;
    return SelectAll(context, expression, nodes) && ForEachNode(nodes, visit);
}

// The attribute's text; false when it is absent, too long (more than maxLength characters) or the DOM
// reports an error.
bool RequiredAttribute(const CXmlNode& element, const wchar_t* name, std::wstring& value,
                       size_t maxLength = kMaxText);
// As RequiredAttribute, but an absent attribute gives present = false and an empty value.
bool OptionalAttribute(const CXmlNode& element, const wchar_t* name, std::wstring& value, bool& present,
                       size_t maxLength = kMaxText);
// A required reference attribute ("#id") without its first character, whatever that is.
bool RequiredReference(const CXmlNode& element, const wchar_t* name, std::wstring& value,
                       size_t maxLength = kMaxText);
// A required attribute read as a lenient 32-bit integer (text that is no number reads as 0).
bool RequiredAttributeNumber(const CXmlNode& element, const wchar_t* name, int32_t& value);
// The element's text (line breaks as spaces, trimmed).
bool Text(const CXmlNode& node, std::wstring& text);
// The element's text; false when it holds more than maxLength characters.
bool BoundedText(const CXmlNode& node, std::wstring& text, size_t maxLength = kMaxText);

// head + value + tail; false when the expression would exceed kMaxText characters.
bool BuildExpression(const wchar_t* head, const std::wstring& value, const wchar_t* tail,
                     std::wstring& expression);

// The text in the runtime's multibyte encoding, cut to at most limit bytes. A piece split by the cut is
// dropped with the rest, so a cut text loses whole numbers only. tooLong (optional) tells whether
// anything was cut.
std::string Narrow(const std::wstring& text, uint64_t limit, bool* tooLong = nullptr);
// count x kBytesPerNumber x groupSize - 1 bytes, 0 when count is below 1, without overflow.
uint64_t NumberTextLimit(int64_t count, int64_t groupSize = 1);

// The names of a text split at spaces (runs count as one).
std::vector<std::wstring> SplitNames(const std::wstring& text);
// Lenient conversions: the longest leading part that forms a number; 0 when there is none.
int32_t ToInt(const std::wstring& text);
// Every number of the text, at most maxCount.
std::vector<float> ReadFloats(const std::string& text, uint64_t maxCount = UINT64_MAX);
std::vector<int32_t> ReadInts(const std::string& text);
// A 4x4 matrix from values[start..start+15]; values past the end read as 0.
void MatrixFrom(const std::vector<float>& values, size_t start, float (&matrix)[16]);

// The records of a list of record pointers by a text field: for each text the first record that holds
// it, as a search of the list from its start finds it. Records appended to the list later are added
// with Add.
template <typename T> class CRecordIndex
{
public:
    CRecordIndex(const CArray* list, wchar_t (T::*field)[kTextLength]) : m_field(field)
    {
        for (int64_t i = 0; list && i < list->count; ++i)
        {
            Add(list->PointerAt<T>(static_cast<int32_t>(i)), i);
        }
    }
    void Add(T* record, int64_t position)
    {
        if (record)
        {
            m_records.emplace(record->*m_field, Entry{record, position});
        }
    }
    // The record, or null; position receives its place in the list (-1 when there is none).
    T* Find(const wchar_t* text, int64_t* position = nullptr) const
    {
        auto found = text ? m_records.find(text) : m_records.end();
        const bool hit = found != m_records.end();
        if (position)
        {
            *position = hit ? found->second.position : -1;
        }
        return hit ? found->second.record : nullptr;
    }

private:
    struct Entry
    {
        T* record;
        int64_t position;
    };
    wchar_t (T::*m_field)[kTextLength];
    std::unordered_map<std::wstring, Entry> m_records;
};

// Appends a record pointer to a list of 8-byte elements; false when the list cannot grow.
bool AddPointer(CArray* list, const void* record);
// Appends the record and hands its ownership to the list's owner; on failure the caller keeps it.
template <typename Owner> bool AddOwned(CArray* list, Owner& record)
{
    if (!AddPointer(list, record.get()))
    {
        return false;
    }
    record.release();
    return true;
}

// The "source" children of a skin or an animation: their ids and the numbers of their float arrays,
// paired by position.
struct SourceLists
{
    std::vector<std::wstring> ids;
    std::vector<std::vector<float>> values;         // values[i] belongs to ids[i]
    std::unordered_map<std::wstring, size_t> first; // the first position of each id

    // Appends a source.
    void Add(const std::wstring& sourceId, std::vector<float> sourceValues);
    // The values of the first source with this id, or null.
    const std::vector<float>* ValuesOf(const std::wstring& sourceId) const;
};
// Appends the source's id (at most kMaxSlotText characters) and the numbers of its first float_array,
// at most its count of them (none without one).
bool ReadSource(const CXmlNode& source, SourceLists& lists);
} // namespace collada
