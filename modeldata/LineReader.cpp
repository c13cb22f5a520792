#include "modeldata/LineReader.h"

#include <windows.h>

#include <emmintrin.h>

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr wchar_t kReplacement = 0xFFFD;

bool IsSeparator(wchar_t c, Separators separators)
{
    switch (c)
    {
    case L' ':
    case L'\n':
        return true;
    case L'[':
    case L']':
        return separators == Separators::Brackets;
    case L'<':
    case L'>':
        return separators != Separators::Spaces;
    case L'\t':
        return separators == Separators::Bones;
    default:
        return false;
    }
}
// One character of the locale's multibyte text (a lead byte takes the next byte with it); returns the
// bytes used. A byte that is no character of the locale, or a lead byte whose next byte cannot follow it,
// gives one replacement character for that one byte and reading goes on with the next byte, where the
// runtime's line reader would end the file there. The locale's code page decides, with invalid sequences
// refused: the runtime's own conversion here turns any pair into a default character, a line feed after
// a lead byte included, which would join two lines.
size_t DecodeCharacter(const char* text, size_t available, wchar_t& out)
{
    unsigned char c = static_cast<unsigned char>(text[0]);
    if (c < 0x80)
    {
        out = c;
        return 1;
    }
    const int length = (isleadbyte(c) && available > 1) ? 2 : 1;
    wchar_t wide = 0;
    if (MultiByteToWideChar(___lc_codepage_func(), MB_ERR_INVALID_CHARS, text, length, &wide, 1) == 1)
    {
        out = wide;
        return static_cast<size_t>(length);
    }
    out = kReplacement;
    return 1;
}
} // namespace

void MultibyteToWide(const char* begin, const char* end, wchar_t* out, size_t capacity)
{
    size_t written = 0;
    while (begin < end && written + 1 < capacity)
    {
        begin += DecodeCharacter(begin, static_cast<size_t>(end - begin), out[written++]);
    }
    out[written] = 0;
}

int32_t KeyLine::IntValue() const
{
    return static_cast<int32_t>(wcstol(value, nullptr, 10));
}

CLineReader::~CLineReader()
{
    Close();
}

void CLineReader::Close()
{
    if (m_view)
    {
        UnmapViewOfFile(m_view);
    }
    free(m_copy);
    m_view = nullptr;
    m_copy = nullptr;
    m_data = nullptr;
    m_size = m_pos = 0;
}

const char* FindByte(const char* begin, const char* end, char c)
{
    const __m128i needle = _mm_set1_epi8(c);
    while (end - begin >= 16)
    {
        __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin));
        int hits = _mm_movemask_epi8(_mm_cmpeq_epi8(block, needle));
        if (hits)
        {
            return begin + __builtin_ctz(static_cast<unsigned>(hits));
        }
        begin += 16;
    }
    for (; begin < end; ++begin)
    {
        if (*begin == c)
        {
            return begin;
        }
    }
    return nullptr;
}

bool CLineReader::Open(const wchar_t* path)
{
    Close();
    // Shared as the runtime's fopen shares it. The file is mapped rather than copied: fresh memory
    // costs more than the reading itself, and a mapped file cannot be cut short while it is mapped.
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE)
    {
        return false;
    }
    LARGE_INTEGER size = {};
    bool ok = GetFileSizeEx(file, &size) != 0 && static_cast<uint64_t>(size.QuadPart) <= SIZE_MAX;
    const size_t length = ok ? static_cast<size_t>(size.QuadPart) : 0;
    const char* raw = nullptr;
    if (ok && length > 0)
    {
        HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
        if (mapping)
        {
            m_view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
            CloseHandle(mapping);
        }
        if (m_view)
        {
            raw = static_cast<const char*>(m_view);
        }
        else
        {
            // Not mappable: read it instead.
            m_copy = static_cast<char*>(malloc(length));
            DWORD got = 0;
            size_t done = 0;
            while (m_copy && done < length &&
                   ReadFile(file, m_copy + done,
                            static_cast<DWORD>(length - done > 0x40000000 ? 0x40000000 : length - done), &got,
                            nullptr) &&
                   got > 0)
            {
                done += got;
            }
            ok = m_copy && done == length;
            raw = m_copy;
        }
    }
    CloseHandle(file);
    if (!ok)
    {
        Close();
        return false;
    }
    m_allowance = CUnbackedAllowance(length);
    if (length == 0)
    {
        return true;
    }

    // Text mode: the text ends at the first Ctrl-Z, and each carriage return before a line feed goes.
    const char* cut = FindByte(raw, raw + length, 0x1a);
    const size_t textLength = cut ? static_cast<size_t>(cut - raw) : length;
    const char* firstReturn = FindByte(raw, raw + textLength, '\r');
    if (!firstReturn)
    {
        m_data = raw;
        m_size = textLength;
        return true;
    }
    char* text = static_cast<char*>(malloc(textLength));
    if (!text)
    {
        Close();
        return false;
    }
    size_t written = 0;
    const char* p = raw;
    const char* end = raw + textLength;
    for (const char* mark = firstReturn; mark; mark = FindByte(p, end, '\r'))
    {
        memcpy(text + written, p, static_cast<size_t>(mark - p));
        written += static_cast<size_t>(mark - p);
        p = mark + 1;
        if (p == end || *p != '\n')
        {
            text[written++] = '\r'; // a carriage return on its own stays
        }
    }
    memcpy(text + written, p, static_cast<size_t>(end - p));
    written += static_cast<size_t>(end - p);
    // The translated copy replaces the mapping or the read buffer.
    if (m_view)
    {
        UnmapViewOfFile(m_view);
        m_view = nullptr;
    }
    free(m_copy);
    m_copy = text;
    m_data = text;
    m_size = written;
    return true;
}

bool CLineReader::ReadWideLine(wchar_t* buffer, size_t capacity)
{
    buffer[0] = 0;
    if (AtEnd() || capacity < 2)
    {
        return false;
    }
    size_t out = 0;
    while (out + 1 < capacity && m_pos < m_size)
    {
        unsigned char c = static_cast<unsigned char>(m_data[m_pos]);
        if (c < 0x80)
        {
            buffer[out++] = c;
            ++m_pos;
            if (c == '\n')
            {
                break;
            }
            continue;
        }
        m_pos += DecodeCharacter(m_data + m_pos, m_size - m_pos, buffer[out++]);
    }
    buffer[out] = 0;
    return true;
}

void SplitFirstTwo(wchar_t* text, Separators separators, const wchar_t*& first, const wchar_t*& second)
{
    static const wchar_t kEmpty[] = L"";
    const wchar_t* tokens[2] = {kEmpty, kEmpty};
    wchar_t* p = text;
    for (int t = 0; t < 2 && *p; ++t)
    {
        while (*p && IsSeparator(*p, separators))
        {
            ++p;
        }
        if (!*p)
        {
            break;
        }
        tokens[t] = p;
        while (*p && !IsSeparator(*p, separators))
        {
            ++p;
        }
        if (*p)
        {
            *p++ = 0;
        }
    }
    first = tokens[0];
    second = tokens[1];
}

bool CLineReader::ReadKeyLine(Separators separators, KeyLine& line)
{
    if (!ReadWideLine(line.text, kKeyLineLength))
    {
        return false;
    }
    SplitFirstTwo(line.text, separators, line.key, line.value);
    return true;
}

void CLineReader::ReadNextLineValue(wchar_t* field)
{
    wchar_t text[kKeyLineLength];
    ReadWideLine(text, kKeyLineLength);
    const wchar_t* first = nullptr;
    const wchar_t* second = nullptr;
    SplitFirstTwo(text, Separators::Spaces, first, second);
    wcscpy(field, first); // a token of a 1023-character line always fits
}

bool CLineReader::ReadByteLine(size_t capacity, const char*& begin, const char*& end)
{
    begin = end = m_data ? m_data + m_pos : nullptr;
    if (AtEnd() || capacity < 2)
    {
        return false;
    }
    size_t room = m_size - m_pos;
    if (room > capacity - 1)
    {
        room = capacity - 1;
    }
    const char* start = m_data + m_pos;
    const char* feed = FindByte(start, start + room, '\n');
    size_t taken = feed ? static_cast<size_t>(feed - start) + 1 : room;
    m_pos += taken;
    size_t length = feed ? taken - 1 : taken;
    // A zero byte ends the text of the line, as it ends the runtime's string.
    const char* zero = FindByte(start, start + length, 0);
    begin = start;
    end = zero ? zero : start + length;
    return true;
}
