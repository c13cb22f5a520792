/*
 * Turns XML nodes into the ids, names and number lists that the COLLADA import works on. The
 * lookup helpers fold the XML layer's found, absent and error results into one bool, where false
 * stops the import. Numbers take a fixed path: the node's wide text is fetched, NumberTextLimit
 * derives a byte budget from the declared count, Narrow converts and cuts to that budget, and
 * ReadFloats or ReadInts parses the result. ReadSource runs this path for one source and appends
 * to the caller's SourceLists, the only state kept between calls.
 */
#include "modeldata/ColladaText.h"

#include "modeldata/ModelRecords.h"
#include "modeldata/NumberText.h"

#include <climits>
#include <cstdlib>
#include <cwchar>

namespace collada
{
bool RequiredFirst(const CXmlNode& context, const wchar_t* expression, CXmlNode& node)
{
    return CXmlDocument::SelectFirst(context, expression, node) == XmlLookup::Found;
}

bool OptionalFirst(const CXmlNode& context, const wchar_t* expression, CXmlNode& node)
{
    return CXmlDocument::SelectFirst(context, expression, node) != XmlLookup::Error;
}

bool SelectAll(const CXmlNode& context, const wchar_t* expression, CXmlNodeList& nodes)
{
    return CXmlDocument::SelectNodes(context, expression, nodes);
}

bool SelectAll(const CXmlDocument& document, const wchar_t* expression, CXmlNodeList& nodes)
{
    CXmlNode root;
    return document.Root(root) && SelectAll(root, expression, nodes);
}

bool OptionalAttribute(const CXmlNode& element, const wchar_t* name, std::wstring& value, bool& present,
                       size_t maxLength)
{
    present = false;
    XmlLookup lookup = CXmlDocument::GetAttribute(element, name, value);
    if (lookup == XmlLookup::Error)
    {
        return false;
    }
    // Set before the length test, so an attribute that is too long returns false with present
    // already true; test the return value first.
    present = lookup == XmlLookup::Found;
    return value.size() <= maxLength;
}

bool RequiredAttribute(const CXmlNode& element, const wchar_t* name, std::wstring& value, size_t maxLength)
{
    bool present = false;
    return OptionalAttribute(element, name, value, present, maxLength) && present;
}

bool RequiredReference(const CXmlNode& element, const wchar_t* name, std::wstring& value, size_t maxLength)
{
    // The whole attribute must fit its field before the "#" goes.
    if (!RequiredAttribute(element, name, value, maxLength))
    {
        return false;
    }
    // An empty attribute and a lone "#" both succeed with an empty value, so a useless reference
    // shows only when the caller's lookup misses.
    if (!value.empty())
    {
        value.erase(0, 1);
    }
    return true;
}

bool RequiredAttributeNumber(const CXmlNode& element, const wchar_t* name, int32_t& value)
{
    std::wstring text;
    value = 0;
    if (!RequiredAttribute(element, name, text))
    {
        return false;
    }
    value = ToInt(text);
    return true;
}

bool Text(const CXmlNode& node, std::wstring& text)
{
    return CXmlDocument::GetText(node, text);
}

bool BoundedText(const CXmlNode& node, std::wstring& text, size_t maxLength)
{
    return CXmlDocument::GetText(node, text) && text.size() <= maxLength;
}

bool BuildExpression(const wchar_t* head, const std::wstring& value, const wchar_t* tail,
                     std::wstring& expression)
{
    expression.assign(head);
    expression += value;
    expression += tail;
    return expression.size() <= kMaxText;
}

std::string Narrow(const std::wstring& text, uint64_t limit, bool* tooLong)
{
    std::string out;
    // Only a starting size: one wide character may become several bytes, and the smaller of the
    // two keeps a limit of UINT64_MAX from being reserved.
    out.reserve(text.size() < limit ? text.size() : static_cast<size_t>(limit));
    std::mbstate_t state{};
    char bytes[MB_LEN_MAX];
    size_t i = 0;
    for (; i < text.size(); ++i)
    {
        wchar_t c = text[i];
        size_t length = 1;
        // ASCII skips the locale conversion. A zero character also goes this way and is kept as
        // one byte.
        if (c < 0x80)
        {
            bytes[0] = static_cast<char>(c);
        }
        else
        {
            length = std::wcrtomb(bytes, c, &state);
            if (length == static_cast<size_t>(-1) || length == 0)
            {
                // Not in the locale's encoding: no number, and it must not end the text.
                state = std::mbstate_t{};
                bytes[0] = '?';
                length = 1;
            }
        }
        // Tested before appending, so a multibyte character goes in whole or not at all, and a
        // limit of 0 gives an empty string.
        if (out.size() + length > limit)
        {
            break;
        }
        out.append(bytes, length);
    }
    bool cut = i < text.size();
    if (tooLong)
    {
        *tooLong = cut;
    }
    // At this point i is the first character left out. With "12 345" and a limit of 4, out is "12
    // 3" and text[4] is '4', so it shrinks to "12". With a limit of 2 the character left out is
    // the space, so "12" is complete and stays. A cut piece with no space before it leaves
    // nothing.
    if (cut && text[i] != L' ')
    {
        // The cut split a piece: drop what is left of it rather than read a shortened number.
        size_t space = out.rfind(' ');
        out.resize(space == std::string::npos ? 0 : space);
    }
    return out;
}

uint64_t NumberTextLimit(int64_t count, int64_t groupSize)
{
    if (count < 1 || groupSize < 1)
    {
        return 0;
    }
    uint64_t n = static_cast<uint64_t>(count);
    uint64_t g = static_cast<uint64_t>(groupSize);
    // Texts are far shorter than this; the cap only keeps the product from wrapping.
    if (n > UINT64_MAX / kBytesPerNumber / g)
    {
        return UINT64_MAX;
    }
    // A count of 3 gives 3 x 1 x 128 - 1 = 383 bytes. The check above divides by g, which the
    // first test keeps at 1 or more.
    return n * g * kBytesPerNumber - 1;
}

std::vector<std::wstring> SplitNames(const std::wstring& text)
{
    std::vector<std::wstring> names;
    size_t i = 0;
    while (i < text.size())
    {
        while (i < text.size() && text[i] == L' ')
        {
            ++i;
        }
        size_t start = i;
        while (i < text.size() && text[i] != L' ')
        {
            ++i;
        }
        // Trailing spaces bring the scan to the end with no characters taken; without this test
        // they would add an empty name.
        if (i > start)
        {
            names.emplace_back(text, start, i - start);
        }
    }
    return names;
}

int32_t ToInt(const std::wstring& text)
{
    std::string bytes = Narrow(text, kMaxText);
    const char* stop = nullptr;
    return PieceToLong(bytes.data(), bytes.data() + bytes.size(), &stop);
}

std::vector<float> ReadFloats(const std::string& text, uint64_t maxCount)
{
    std::vector<float> values;
    CNumberCursor cursor(text.data(), text.data() + text.size());
    float value = 0;
    // The size is tested first, so no number is parsed beyond maxCount, and a maxCount of 0 reads
    // none.
    while (values.size() < maxCount && cursor.NextFloat(value))
    {
        values.push_back(value);
    }
    return values;
}

std::vector<int32_t> ReadInts(const std::string& text)
{
    std::vector<int32_t> values;
    CNumberCursor cursor(text.data(), text.data() + text.size());
    int32_t value = 0;
    while (cursor.NextLong(value))
    {
        values.push_back(value);
    }
    return values;
}

void MatrixFrom(const std::vector<float>& values, size_t start, float (&matrix)[16])
{
    for (size_t k = 0; k < 16; ++k)
    {
        // With 20 values and start 16, matrix[0] to matrix[3] take values[16] to values[19] and
        // the other twelve become 0.
        matrix[k] = start + k < values.size() ? values[start + k] : 0.0f;
    }
}

bool AddPointer(CArray* list, const void* record)
{
    // The list's elements are the pointers themselves, so Add gets the address of the pointer, not
    // of the record. A null list fails just as one that cannot grow.
    return list && list->Add(&record);
}
void SourceLists::Add(const std::wstring& sourceId, std::vector<float> sourceValues)
{
    // Must run before the push, while ids.size() is still the new entry's position. emplace leaves
    // an existing key alone, so a repeated id keeps pointing to its first source.
    first.emplace(sourceId, ids.size());
    ids.push_back(sourceId);
    values.push_back(std::move(sourceValues));
}

const std::vector<float>* SourceLists::ValuesOf(const std::wstring& sourceId) const
{
    auto found = first.find(sourceId);
    // The pointer goes into the values vector, and a later Add may move its elements; look values
    // up after the last source is added.
    return found == first.end() ? nullptr : &values[found->second];
}

bool ReadSource(const CXmlNode& source, SourceLists& lists)
{
    std::wstring sourceId;
    CXmlNode floatArray;
    // Ids beyond a working slot are refused rather than cut, since lookups compare them whole.
    if (!RequiredAttribute(source, L"id", sourceId, kMaxSlotText) ||
        !OptionalFirst(source, L"float_array", floatArray))
    {
        return false;
    }
    std::vector<float> values;
    if (!floatArray.IsNull())
    {
        int32_t count = 0;
        std::wstring text;
        if (!RequiredAttributeNumber(floatArray, L"count", count) || !Text(floatArray, text))
        {
            return false;
        }
        if (count > 0)
        {
            // The count bounds both the bytes converted and the numbers kept. A count of 0 or less
            // skips this and leaves the list empty without failing.
            values = ReadFloats(Narrow(text, NumberTextLimit(count)), static_cast<uint64_t>(count));
        }
    }
    // Added even without numbers, which keeps ids and values paired; ValuesOf then returns an
    // empty list for this id, not null.
    lists.Add(sourceId, std::move(values));
    return true;
}
} // namespace collada
