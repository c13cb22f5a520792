#pragma once

// The line rules of the program's text formats (model, animation and collider files). The file is read
// once, in text mode, into memory; key lines are then decoded to UTF-16 by the C runtime's multibyte
// conversion of the current locale, as its wide line reader would, and number lines are taken as 8-bit
// text. Every read takes a line up to a buffer size less one character or byte; the rest of a longer
// line stays and is read as the next line.

#include <cstddef>
#include <cstdint>
#include <cwchar>

#include "modeldata/UnbackedAllowance.h"

// Separator sets of key lines; the line end always separates.
enum class Separators
{
    Brackets, // space [ ] < >
    Angles,   // space < >
    Bones,    // space tab < >
    Spaces,   // space
};

// Room of a key line: 1023 characters and the terminator.
constexpr size_t kKeyLineLength = 1024;

// One key line, split into its first two tokens.
struct KeyLine
{
    wchar_t text[kKeyLineLength];
    const wchar_t* key;   // terminated; empty for a line without tokens
    const wchar_t* value; // terminated; empty when the line has one token

    bool Is(const wchar_t* name) const { return wcscmp(key, name) == 0; }
    // The value converted as the runtime's wide integer conversion does (no digits give 0).
    int32_t IntValue() const;
};

class CLineReader
{
public:
    CLineReader() = default;
    ~CLineReader();
    CLineReader(const CLineReader&) = delete;
    CLineReader& operator=(const CLineReader&) = delete;

    // Reads the whole file as text mode gives it (a carriage return before a line feed dropped, the
    // text ending at a Ctrl-Z). False when it cannot be opened or read.
    bool Open(const wchar_t* path);
    bool AtEnd() const { return m_pos >= m_size; }

    // A line as UTF-16 into buffer, at most capacity - 1 characters, terminated, with its line feed
    // when that fitted. False (buffer empty) at the end of the file.
    bool ReadWideLine(wchar_t* buffer, size_t capacity);
    // A key line (1023 characters) split at the separators.
    bool ReadKeyLine(Separators separators, KeyLine& line);
    // The first token of the next line split at spaces, into a field of kKeyLineLength characters;
    // empty at the end of the file.
    void ReadNextLineValue(wchar_t* field);
    // A line as 8-bit text of at most capacity - 1 bytes, without its line feed, up to a zero byte.
    // False (empty range) at the end of the file.
    bool ReadByteLine(size_t capacity, const char*& begin, const char*& end);

    // What counts alone may still ask for while this file is read (set when it opens, from its size).
    CUnbackedAllowance& Allowance() { return m_allowance; }

private:
    void Close();

    const char* m_data = nullptr; // the file's text after the text-mode translation
    size_t m_size = 0;
    size_t m_pos = 0;
    const void* m_view = nullptr; // the file mapped into memory, when m_data lies in it
    char* m_copy = nullptr;       // our own copy, when m_data lies in it
    CUnbackedAllowance m_allowance;
};

// First place of byte c in [begin, end), or null.
const char* FindByte(const char* begin, const char* end, char c);

// Decodes 8-bit text of the locale into out (at most capacity - 1 characters), terminated.
void MultibyteToWide(const char* begin, const char* end, wchar_t* out, size_t capacity);

// Splits text in place at the separators as the runtime's tokenizer does and returns the first two
// tokens (empty when missing); the rest of the text is left alone.
void SplitFirstTwo(wchar_t* text, Separators separators, const wchar_t*& first, const wchar_t*& second);

// Splits text in place at spaces and the line end; calls piece(token) for every token, in order.
template <typename Piece> void ForEachSpacePiece(wchar_t* text, Piece piece)
{
    wchar_t* p = text;
    while (*p)
    {
        while (*p == L' ' || *p == L'\n')
        {
            ++p;
        }
        if (!*p)
        {
            break;
        }
        wchar_t* start = p;
        while (*p && *p != L' ' && *p != L'\n')
        {
            ++p;
        }
        bool more = *p != 0;
        *p = 0;
        piece(start);
        if (more)
        {
            ++p;
        }
    }
}
