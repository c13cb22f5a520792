#include "modeldata/LineReader.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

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
// bytes used. A byte that is no character of the locale gives one replacement character and reading
// goes on, where the runtime's line reader would end the file there.
size_t DecodeCharacter(const char* text, size_t available, wchar_t& out)
{
    unsigned char c = static_cast<unsigned char>(text[0]);
    if (c < 0x80)
    {
        out = c;
        return 1;
    }
    int length = (isleadbyte(c) && available > 1) ? 2 : 1;
    wchar_t wide = 0;
    if (mbtowc(&wide, text, static_cast<size_t>(length)) == length)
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
    free(m_data);
}

bool CLineReader::Open(const wchar_t* path)
{
    free(m_data);
    m_data = nullptr;
    m_size = m_pos = 0;
    // Text mode: the runtime drops the carriage return of each line end and stops at a Ctrl-Z.
    FILE* file = _wfopen(path, L"rt");
    if (!file)
    {
        return false;
    }
    struct _stat64 info = {};
    size_t room =
        (_fstat64(_fileno(file), &info) == 0 && info.st_size > 0) ? static_cast<size_t>(info.st_size) : 0;
    room += 4096;
    bool ok = true;
    for (;;)
    {
        char* grown = static_cast<char*>(realloc(m_data, room + 1));
        if (!grown)
        {
            ok = false;
            break;
        }
        m_data = grown;
        m_size += fread(m_data + m_size, 1, room - m_size, file);
        if (m_size < room)
        {
            ok = !ferror(file);
            break;
        }
        room *= 2; // the file grew while we read it
    }
    fclose(file);
    if (!ok)
    {
        free(m_data);
        m_data = nullptr;
        m_size = 0;
        return false;
    }
    m_data[m_size] = 0;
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
    const char* feed = static_cast<const char*>(memchr(start, '\n', room));
    size_t taken = feed ? static_cast<size_t>(feed - start) + 1 : room;
    m_pos += taken;
    size_t length = feed ? taken - 1 : taken;
    // A zero byte ends the text of the line, as it ends the runtime's string.
    const char* zero = static_cast<const char*>(memchr(start, 0, length));
    begin = start;
    end = zero ? zero : start + length;
    return true;
}
