#include "modeldata/NumberText.h"

#include <emmintrin.h>

#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// Blanks that strtod and strtol skip; a space never reaches them (pieces are split at spaces).
inline bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

inline bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

const char* PieceEnd(const char* p, const char* end)
{
    const void* space = memchr(p, ' ', static_cast<size_t>(end - p));
    return space ? static_cast<const char*>(space) : end;
}

// The C runtime on a terminated copy: for what the fast path does not take (hexadecimal, infinity,
// not-a-number, out-of-range values, stray signs).
double RuntimeStrtod(const char* begin, const char* end, const char** stop)
{
    const char* pieceEnd = PieceEnd(begin, end);
    size_t length = static_cast<size_t>(pieceEnd - begin);
    char local[256];
    std::string heap;
    char* text = local;
    if (length >= sizeof(local))
    {
        heap.assign(begin, length);
        text = &heap[0];
    }
    else
    {
        memcpy(local, begin, length);
        local[length] = 0;
    }
    char* parsedEnd = nullptr;
    double value = strtod(text, &parsedEnd);
    *stop = begin + (parsedEnd - text);
    return value;
}
const double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                               1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The common case exactly and quickly: at most 19 digits making an integer w <= 2^53 and a power of
// ten 10^e with |e| <= 22. Both are exact doubles, so one multiplication or division rounds once,
// correctly, and gives what every correctly rounding conversion gives. False for anything else.
bool QuickDecimal(const char* p, const char* end, double& value, const char** stop)
{
    uint64_t digits = 0;
    int count = 0;
    int scale = 0;
    for (; p < end && IsDigit(*p); ++p, ++count)
    {
        digits = digits * 10 + static_cast<uint64_t>(*p - '0');
    }
    int whole = count;
    if (p < end && *p == '.')
    {
        for (++p; p < end && IsDigit(*p); ++p, ++count)
        {
            digits = digits * 10 + static_cast<uint64_t>(*p - '0');
        }
        scale = whole - count;
    }
    if (count == 0 || count > 19)
    {
        return false;
    }
    if (p < end && (*p | 0x20) == 'e')
    {
        const char* q = p + 1;
        bool negativeExponent = false;
        if (q < end && (*q == '-' || *q == '+'))
        {
            negativeExponent = *q == '-';
            ++q;
        }
        if (q < end && IsDigit(*q))
        {
            int exponent = 0;
            for (; q < end && IsDigit(*q); ++q)
            {
                if (exponent > 1000)
                {
                    return false;
                }
                exponent = exponent * 10 + (*q - '0');
            }
            scale += negativeExponent ? -exponent : exponent;
            p = q;
        }
        // Otherwise the number ends before the 'e'.
    }
    if (digits > (uint64_t(1) << 53) || scale < -22 || scale > 22)
    {
        return false;
    }
    value = scale < 0 ? static_cast<double>(digits) / kPowersOfTen[-scale]
                      : static_cast<double>(digits) * kPowersOfTen[scale];
    *stop = p;
    return true;
}
// Leading white space other than spaces is skipped, then one sign is taken; returns where the digits
// start.
inline const char* SkipBlanksAndSign(const char* p, const char* end, bool& negative)
{
    while (p < end && *p != ' ' && IsBlank(*p))
    {
        ++p;
    }
    if (p < end && (*p == '-' || *p == '+'))
    {
        negative = *p == '-';
        ++p;
    }
    return p;
}

// Blanks and spaces at the start of a terminated text, which the runtime's conversions skip.
const char* SkipSpaces(const char* text)
{
    while (IsBlank(*text))
    {
        ++text;
    }
    return text;
}

// A plain decimal exactly, correctly rounded as the runtime's conversions round it; false for what
// only the runtime reads (hexadecimal numbers, infinity, not-a-number, stray signs).
bool PlainDecimal(const char* begin, const char* end, double& value, const char** stop)
{
    bool negative = false;
    const char* p = SkipBlanksAndSign(begin, end, negative);
    // Plain decimals without their sign go the quick way or through from_chars.
    const bool hexadecimal = p + 1 < end && *p == '0' && (p[1] | 0x20) == 'x';
    if (hexadecimal || p == end || !(IsDigit(*p) || *p == '.'))
    {
        return false;
    }
    double magnitude = 0;
    if (!QuickDecimal(p, end, magnitude, stop))
    {
        std::from_chars_result result = std::from_chars(p, end, magnitude, std::chars_format::general);
        if (result.ec != std::errc())
        {
            return false;
        }
        *stop = result.ptr;
    }
    value = negative ? -magnitude : magnitude;
    return true;
}
} // namespace

double PieceToDouble(const char* begin, const char* end, const char** stop)
{
    double value = 0;
    return PlainDecimal(begin, end, value, stop) ? value : RuntimeStrtod(begin, end, stop);
}

int32_t PieceToLong(const char* begin, const char* end, const char** stop)
{
    bool negative = false;
    const char* p = SkipBlanksAndSign(begin, end, negative);
    if (p == end || !IsDigit(*p))
    {
        *stop = begin;
        return 0;
    }
    // Accumulate as a negative number so that INT32_MIN fits; saturate like strtol's 32-bit long.
    int64_t value = 0;
    bool overflow = false;
    for (; p < end && IsDigit(*p); ++p)
    {
        if (!overflow)
        {
            value = value * 10 - (*p - '0');
            overflow = value < static_cast<int64_t>(INT32_MIN) - 1;
        }
    }
    *stop = p;
    if (negative)
    {
        return (overflow || value < INT32_MIN) ? INT32_MIN : static_cast<int32_t>(value);
    }
    return (overflow || -value > INT32_MAX) ? INT32_MAX : static_cast<int32_t>(-value);
}

double WidePieceToDouble(const wchar_t* piece)
{
    // A plain decimal is ASCII text, which the exact conversion reads as the wide one does; the rest
    // (other characters, not-a-number and the like, very long pieces) is the runtime's own.
    char narrow[64];
    size_t length = 0;
    for (; piece[length]; ++length)
    {
        if (piece[length] >= 0x80 || length == sizeof(narrow))
        {
            return wcstod(piece, nullptr);
        }
        narrow[length] = static_cast<char>(piece[length]);
    }
    double value = 0;
    const char* stop = nullptr;
    return PlainDecimal(narrow, narrow + length, value, &stop) ? value : wcstod(piece, nullptr);
}

double TextToDouble(const char* text)
{
    text = SkipSpaces(text);
    const char* stop = nullptr;
    return PieceToDouble(text, text + strlen(text), &stop);
}

int32_t TextToLong(const char* text)
{
    text = SkipSpaces(text);
    const char* stop = nullptr;
    return PieceToLong(text, text + strlen(text), &stop);
}

int64_t CountPieces(const char* begin, const char* end)
{
    // A piece starts where a byte that is no space follows a space (or the line start); sixteen bytes
    // at a time.
    int64_t pieces = 0;
    unsigned previousSpace = 1;
    const __m128i spaces = _mm_set1_epi8(' ');
    const char* p = begin;
    for (; end - p >= 16; p += 16)
    {
        unsigned space = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), spaces)));
        unsigned before = ((space << 1) | previousSpace) & 0xffffu;
        pieces += __builtin_popcount(~space & before & 0xffffu);
        previousSpace = space >> 15;
    }
    for (; p < end; ++p)
    {
        unsigned space = *p == ' ' ? 1u : 0u;
        pieces += (!space && previousSpace) ? 1 : 0;
        previousSpace = space;
    }
    return pieces;
}
