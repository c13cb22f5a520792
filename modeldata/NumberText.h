#pragma once

// Lenient number conversions of the text formats, on pieces of a line that the caller has split at
// spaces. Each gives exactly what the C runtime's conversion gives for the piece (leading blanks
// skipped, the number ends at the first character that cannot continue it, no number gives 0), but
// works in place on [begin, end) without a terminator. Every double is bit-identical to strtod's.

#include <cstddef>
#include <cstdint>

// As strtod on the piece; *stop receives where the number ended (begin when there was none).
double PieceToDouble(const char* begin, const char* end, const char** stop);
// As strtol (base 10, clamped to the 32-bit range) on the piece.
int32_t PieceToLong(const char* begin, const char* end, const char** stop);

// As wcstod on a terminated piece of UTF-16 text (a piece holds no space): a piece of ASCII characters
// goes through PieceToDouble, any other through the runtime, so every result is wcstod's.
double WidePieceToDouble(const wchar_t* piece);
// As strtod on a terminated text, which may start with spaces.
double TextToDouble(const char* text);
// As strtol (base 10, 32-bit) on a terminated text, which may start with spaces.
int32_t TextToLong(const char* text);

// Number of pieces of a line split at spaces.
int64_t CountPieces(const char* begin, const char* end);

// Walks the pieces of a line of 8-bit text split at spaces only (a tab is no separator).
class CNumberCursor
{
public:
    CNumberCursor(const char* begin, const char* end) : m_p(begin), m_end(end) {}

    // The next piece as strtod converts it, stored as a float; a line without more pieces gives 0 and
    // false.
    bool NextFloat(float& value)
    {
        if (!SkipSpaces())
        {
            value = 0;
            return false;
        }
        const char* stop = m_p;
        value = static_cast<float>(PieceToDouble(m_p, m_end, &stop));
        SkipPiece(stop);
        return true;
    }
    // The next piece as strtol converts it; false when the line has no more pieces.
    bool NextLong(int32_t& value)
    {
        if (!SkipSpaces())
        {
            value = 0;
            return false;
        }
        const char* stop = m_p;
        value = PieceToLong(m_p, m_end, &stop);
        SkipPiece(stop);
        return true;
    }
    // Fills out with the next count numbers; missing ones are 0.
    void Floats(float* out, int count)
    {
        for (int i = 0; i < count; ++i)
        {
            NextFloat(out[i]);
        }
    }

private:
    bool SkipSpaces()
    {
        while (m_p < m_end && *m_p == ' ')
        {
            ++m_p;
        }
        return m_p < m_end;
    }
    // What follows the number up to the next space is no part of it.
    void SkipPiece(const char* stop)
    {
        m_p = stop > m_p ? stop : m_p;
        while (m_p < m_end && *m_p != ' ')
        {
            ++m_p;
        }
    }

    const char* m_p;
    const char* m_end;
};
