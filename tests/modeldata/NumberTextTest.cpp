// The readers convert numbers in place; every result must be exactly what the C runtime's strtod and
// strtol give for the same piece.
#include "modeldata/NumberText.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// Splits at spaces only, and runs of spaces give no empty pieces. A tab stays inside its piece:
// "1\t2 3" gives "1\t2" and "3".
std::vector<std::string> SpacePieces(const std::string& line)
{
    std::vector<std::string> pieces;
    size_t at = 0;
    while (at < line.size())
    {
        size_t start = line.find_first_not_of(' ', at);
        if (start == std::string::npos)
        {
            break;
        }
        size_t end = line.find(' ', start);
        // The last piece may run to the end of the line with no space after it.
        end = end == std::string::npos ? line.size() : end;
        pieces.push_back(line.substr(start, end - start));
        at = end;
    }
    return pieces;
}

// Comparing bit patterns is stricter than ==: it tells -0.0 from 0.0, and it lets a NaN equal an
// identical NaN. memcpy reads the bits without breaking the aliasing rules.
uint64_t Bits(double value)
{
    uint64_t bits;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}

uint32_t Bits(float value)
{
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// The piece as in-place text, as UTF-16 text and as terminated text after blanks: each conversion gives
// what its runtime counterpart gives.
void ExpectSameAsStrtod(const std::string& piece)
{
    char* runtimeEnd = nullptr;
    double expected = strtod(piece.c_str(), &runtimeEnd);
    const char* stop = nullptr;
    // The piece is given by its two ends. The stop position must match too: for text with no
    // number, such as "abc", strtod gives 0 and leaves its end pointer at the start.
    double actual = PieceToDouble(piece.data(), piece.data() + piece.size(), &stop);
    EXPECT_EQ(Bits(actual), Bits(expected)) << "piece \"" << piece << "\": " << actual << " vs " << expected;
    EXPECT_EQ(stop - piece.data(), runtimeEnd - piece.c_str()) << "piece \"" << piece << "\"";

    // The wide conversion of this runtime is off by one unit in the last place of about one double in
    // 13,000, which the floats the readers keep do not show (none in 900,000 random numbers); the exact
    // conversion gives the correctly rounded double.
    const std::wstring wide(piece.begin(), piece.end());
    // Copying char by char into wide text is enough for ASCII pieces. Both results are narrowed to
    // float before their bits are compared.
    EXPECT_EQ(Bits(static_cast<float>(WidePieceToDouble(wide.c_str()))),
              Bits(static_cast<float>(wcstod(wide.c_str(), nullptr))))
        << "piece \"" << piece << "\"";
    // strtod skips leading white space, tabs included, so TextToDouble has to do the same.
    const std::string blanks = " \t " + piece;
    EXPECT_EQ(Bits(TextToDouble(blanks.c_str())), Bits(strtod(blanks.c_str(), nullptr)))
        << "piece \"" << piece << "\"";
}
} // namespace

TEST(NumberTextTest, FixtureNumbersMatchStrtodBitForBit)
{
    std::ifstream file("fixtures/numbers.txt");
    ASSERT_TRUE(file.good());
    std::string line;
    int pieces = 0;
    while (std::getline(file, line))
    {
        for (const std::string& piece : SpacePieces(line))
        {
            ExpectSameAsStrtod(piece);
            ++pieces;
        }
    }
    // Without a minimum, an empty or cut-off fixture would pass with nothing compared.
    EXPECT_GT(pieces, 50);
}

TEST(NumberTextTest, RandomNumbersMatchStrtodBitForBit)
{
    // The fixed seed makes a failing number come up again on the next run.
    std::mt19937_64 random(20240611);
    std::uniform_int_distribution<int> digits(1, 24);
    // The range goes past both ends of double, about 4.9e-324 and 1.8e308, so long forms can also
    // underflow to 0 or overflow to infinity.
    std::uniform_int_distribution<int> exponent(-330, 310);
    std::uniform_int_distribution<int> digit(0, 9);
    char text[128];
    for (int i = 0; i < 20000; ++i)
    {
        // Shortest round-trip forms, float-precision forms and long digit strings with any exponent.
        uint64_t bits = random();
        double value;
        memcpy(&value, &bits, sizeof(value));
        // Random bits can form an infinity or a NaN, which are not decimal numbers; such a round
        // is skipped whole.
        if (!std::isfinite(value))
        {
            continue;
        }
        // 17 significant digits are enough to identify any double, and the 9 used below are enough
        // for any float.
        snprintf(text, sizeof(text), "%.17g", value);
        ExpectSameAsStrtod(text);
        // The remainder is below 2000000, so the values run from -1000 to just under 1000 in steps
        // of about 0.001.
        snprintf(text, sizeof(text), "%.9g", static_cast<float>(random() % 2000000) / 1000.0f - 1000.0f);
        ExpectSameAsStrtod(text);
        std::string longForm = (random() & 1) ? "-" : "";
        int count = digits(random);
        for (int d = 0; d < count; ++d)
        {
            longForm += static_cast<char>('0' + digit(random));
            // The point can only follow the first digit, giving forms such as "-7.204e-12", or
            // "7.e5" when there is a single digit.
            if (d == 0 && (random() & 1))
            {
                longForm += '.';
            }
        }
        longForm += "e" + std::to_string(exponent(random));
        ExpectSameAsStrtod(longForm);
    }
}

TEST(NumberTextTest, FloatsOfALineAreStrtodResultsRounded)
{
    // By piece: -2.5e3\t7 reads as -2500 and its 7 is dropped, 1e40 is too big for a float, 1e-50
    // becomes 0 and abc reads as 0. 3.4028235677973366e38 lies on the edge where rounding to float
    // turns from the largest float to infinity.
    const std::string line = "  0.1 -2.5e3\t7 1e40 1e-50 abc 3.4028235677973366e38   9 ";
    float values[8];
    CNumberCursor cursor(line.data(), line.data() + line.size());
    cursor.Floats(values, 8);
    std::vector<std::string> pieces = SpacePieces(line);
    // Seven pieces for eight requested floats: this bounds the loop and leaves values[7] as the
    // missing one.
    ASSERT_EQ(pieces.size(), 7u);
    for (size_t i = 0; i < pieces.size(); ++i)
    {
        EXPECT_EQ(Bits(values[i]), Bits(static_cast<float>(strtod(pieces[i].c_str(), nullptr)))) << pieces[i];
    }
    // A missing number reads as 0.
    EXPECT_EQ(values[7], 0.0f);
}

TEST(NumberTextTest, LongsMatchStrtolOn32BitLong)
{
    // The cases cover signs without digits, text after the digits, and both 32-bit limits with the
    // values just beyond them, which strtol clamps. In base 10, "0x10" gives 0 and stops at the x.
    const char* cases[] = {"0",          "7",          "-7",          "+7",          "\t12",
                           "12abc",      "abc",        "-",           "+",           "- 5",
                           "2147483647", "2147483648", "-2147483648", "-2147483649", "99999999999999999999",
                           "007",        "1.9",        "0x10"};
    for (const char* text : cases)
    {
        const char* stop = nullptr;
        int32_t actual = PieceToLong(text, text + strlen(text), &stop);
        char* runtimeEnd = nullptr;
        long expected = strtol(text, &runtimeEnd, 10);
        EXPECT_EQ(actual, expected) << "piece \"" << text << "\"";
        // EXPECT_EQ compares these pointers by address, not by text, so both conversions must stop
        // at the same character.
        EXPECT_EQ(stop, runtimeEnd) << "piece \"" << text << "\"";
        const std::string blanks = "  " + std::string(text);
        EXPECT_EQ(TextToLong(blanks.c_str()), strtol(blanks.c_str(), nullptr, 10))
            << "text \"" << blanks << "\"";
    }
}

TEST(NumberTextTest, WidePiecesBeyondAsciiGoToTheRuntime)
{
    // Full-width and Arabic-Indic digits, wide and no-break spaces and an accented letter. What
    // they convert to is left to wcstod; the test asks only for the same result.
    const wchar_t* cases[] = {L"\uff11", L"1\uff10", L"\u30001.5", L"2.5\u00e9", L"\u00a07", L"-\u0661"};
    for (const wchar_t* piece : cases)
    {
        // The full double is compared here, without narrowing to float, because these pieces are
        // expected to get the runtime's own result.
        EXPECT_EQ(Bits(WidePieceToDouble(piece)), Bits(wcstod(piece, nullptr)))
            << testing::PrintToString(std::wstring(piece));
    }
    // A piece too long for the quick copy.
    const std::wstring digits(300, L'7');
    // 300 sevens make about 7.8e299, still below the largest double, so the comparison is between
    // finite values and not two infinities.
    EXPECT_EQ(Bits(WidePieceToDouble(digits.c_str())), Bits(wcstod(digits.c_str(), nullptr)));
}

TEST(NumberTextTest, CursorTakesEveryPieceOfAnIndexLine)
{
    const std::string line = "0 1 2 -3 x 2147483648 5\t6";
    CNumberCursor cursor(line.data(), line.data() + line.size());
    std::vector<int32_t> values;
    int32_t value = 0;
    while (cursor.NextLong(value))
    {
        values.push_back(value);
    }
    // A piece without a number gives 0 and doesn't end the loop, so x keeps its place in the
    // sequence. 2147483648 is clamped to 2147483647, and 5\t6 is one piece that yields 5.
    EXPECT_EQ(values, (std::vector<int32_t>{0, 1, 2, -3, 0, 2147483647, 5}));
}

TEST(NumberTextTest, CountPiecesSplitsAtSpacesOnly)
{
    struct Case
    {
        const char* line;
        int64_t pieces;
    };
    // A tab doesn't separate pieces, so "1\t2 3" counts as 2, in line with the cursor, which takes
    // one number from such a piece.
    const Case cases[] = {
        {"", 0},
        {"   ", 0},
        {"1", 1},
        {" 1 2  3 ", 3},
        {"1\t2 3", 2},
        {"0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17", 18},
        {"                1", 1},                 // a piece right after a full block of spaces
        {"123456789012345 6", 2},                 // a piece across the block boundary
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", 1}, // one piece over several blocks
        {"               a b               c d", 4},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(CountPieces(c.line, c.line + strlen(c.line)), c.pieces) << "\"" << c.line << "\"";
    }
}

TEST(NumberTextTest, ShortDecimalsMatchStrtodBitForBit)
{
    // Decimals of up to 19 digits around the edges of the exact quick conversion (2^53, 10^22).
    std::mt19937_64 random(7);
    char text[96];
    // 9007199254740992 is 2^53, and the value after it is the first whole number a double can't
    // hold. The last entry is the largest with 19 digits.
    const uint64_t edges[] = {
        0, 1, 9007199254740991ull, 9007199254740992ull, 9007199254740993ull, 9999999999999999999ull};
    for (uint64_t w : edges)
    {
        // 10^22 is the largest power of ten that a double holds exactly, so going to 25 either way
        // covers both sides of that edge.
        for (int e = -25; e <= 25; ++e)
        {
            snprintf(text, sizeof(text), "%llue%d", static_cast<unsigned long long>(w), e);
            ExpectSameAsStrtod(text);
        }
    }
    for (int i = 0; i < 50000; ++i)
    {
        int digits = 1 + static_cast<int>(random() % 19);
        uint64_t limit = 1;
        for (int d = 0; d < digits; ++d)
        {
            // With 19 digits the limit is 10^19, which still fits in 64 unsigned bits; a twentieth
            // digit would overflow.
            limit *= 10;
        }
        uint64_t w = random() % limit;
        int point = static_cast<int>(random() % (digits + 1));
        std::string number = std::to_string(w);
        // Leading zeros bring the number to the chosen length: 42 with 5 digits becomes "00042",
        // and a point at 2 makes it "00.042". As w is below the limit, it has no more than that
        // many digits and the subtraction can't wrap.
        number.insert(0, static_cast<size_t>(digits) - number.size(), '0');
        // The point may also land at either end, giving ".00042" or "00042.".
        number.insert(static_cast<size_t>(point), ".");
        if (random() & 1)
        {
            number += "e" + std::to_string(static_cast<int>(random() % 51) - 25);
        }
        ExpectSameAsStrtod(((random() & 3) == 0 ? "-" : "") + number);
    }
}
