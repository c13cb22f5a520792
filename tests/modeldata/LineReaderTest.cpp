/*
 * Checks how CLineReader cuts a file into wide lines and byte lines, and how SplitFirstTwo cuts a
 * line into its first two words. Test bytes travel through a temporary file: WideLines and
 * ByteLines open it, collect pieces until the reader has no more, and return them for comparison
 * with an expected list. Tests that mix the kinds of read drive a reader directly, because there
 * the position left by one read decides what the next one returns.
 */
#include "TestFiles.h"

#include "modeldata/LineReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using LineReaderTest = JapaneseLocaleTest;

// The capacity counts the terminating zero, so a line longer than capacity - 1 characters arrives
// as several entries.
std::vector<std::wstring> WideLines(const std::string& bytes, size_t capacity)
{
    CTempFile file(bytes);
    CLineReader reader;
    std::vector<std::wstring> lines;
    if (!reader.Open(file.Path()))
    {
        // A file that does not open gives the same empty list as a file without lines.
        return lines;
    }
    std::vector<wchar_t> buffer(capacity);
    while (reader.ReadWideLine(buffer.data(), capacity))
    {
        // The buffer is reused by the next read, so the text is copied out up to its terminating
        // zero.
        lines.emplace_back(buffer.data());
    }
    return lines;
}

std::vector<std::string> ByteLines(const std::string& bytes, size_t capacity)
{
    CTempFile file(bytes);
    CLineReader reader;
    std::vector<std::string> lines;
    if (!reader.Open(file.Path()))
    {
        return lines;
    }
    const char* begin = nullptr;
    const char* end = nullptr;
    while (reader.ReadByteLine(capacity, begin, end))
    {
        lines.emplace_back(begin, end);
    }
    return lines;
}
} // namespace

TEST_F(LineReaderTest, TextModeLineEnds)
{
    using Lines = std::vector<std::wstring>;
    struct Case
    {
        std::string bytes;
        Lines lines;
    };
    // A carriage return is dropped when a line feed follows it directly: of the two before the
    // line feed in the second case, one stays. Literals are split after \x1a because a following A
    // or C would be read as part of the hex escape.
    const Case cases[] = {
        {"A\r\nB\n", Lines{L"A\n", L"B\n"}},
        {"A\rB\r\r\nC", Lines{L"A\rB\r\n", L"C"}}, // a carriage return on its own stays
        {"A\r", Lines{L"A\r"}},
        {"A\nB\x1a"
         "C\nD\n",
         Lines{L"A\n", L"B"}}, // Ctrl-Z ends the text
        {"\x1a"
         "A\n",
         Lines{}},
        {"", Lines{}},
        {"\n\n", Lines{L"\n", L"\n"}},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(WideLines(c.bytes, kKeyLineLength), c.lines);
    }
}

TEST_F(LineReaderTest, BuffersCutLongLinesIntoPieces)
{
    // A capacity of 4 leaves room for three characters, so the line feed no longer fits beside
    // "def" and comes as a piece of its own.
    EXPECT_EQ(WideLines("abcdef\n", 4), (std::vector<std::wstring>{L"abc", L"def", L"\n"}));
    EXPECT_EQ(WideLines("abc\n", 4), (std::vector<std::wstring>{L"abc", L"\n"}));
    // A character of two bytes counts as one.
    EXPECT_EQ(WideLines("\x83\x65\x83\x4e\x83\x58\n", 3),
              (std::vector<std::wstring>{L"\u30c6\u30af", L"\u30b9\n"}));
    EXPECT_EQ(ByteLines("12345\n", 3), (std::vector<std::string>{"12", "34", "5"}));
    // "12" fills the two usable bytes before its line feed is reached; the next read finds that
    // line feed first and returns an empty line.
    EXPECT_EQ(ByteLines("12\n345", 3), (std::vector<std::string>{"12", "", "34", "5"}));
    // A zero byte ends the text of its line; the next line is unaffected.
    EXPECT_EQ(ByteLines(std::string("1 2\0 3\n4", 8), 100), (std::vector<std::string>{"1 2", "4"}));
}

TEST_F(LineReaderTest, LineFeedEndsTheLineAfterALeadByte)
{
    // A lead byte whose next byte is the line feed is no character of its own; the line still ends.
    EXPECT_EQ(WideLines("a\x81\nB\n", kKeyLineLength), (std::vector<std::wstring>{L"a\ufffd\n", L"B\n"}));
    EXPECT_EQ(WideLines("a\x81\r\nB", kKeyLineLength), (std::vector<std::wstring>{L"a\ufffd\n", L"B"}));
    // A lead byte with its trail byte is one character, also at the end of a line.
    EXPECT_EQ(WideLines("\x83\x65\nB", kKeyLineLength), (std::vector<std::wstring>{L"\u30c6\n", L"B"}));
}

TEST_F(LineReaderTest, WideAndByteReadsShareOnePosition)
{
    CTempFile file("KEY\n1 2 3\n\x83\x65\n");
    CLineReader reader;
    ASSERT_TRUE(reader.Open(file.Path()));
    KeyLine line;
    ASSERT_TRUE(reader.ReadKeyLine(Separators::Brackets, line));
    EXPECT_TRUE(line.Is(L"KEY"));
    const char* begin = nullptr;
    const char* end = nullptr;
    ASSERT_TRUE(reader.ReadByteLine(1024, begin, end));
    EXPECT_EQ(std::string(begin, end), "1 2 3");
    wchar_t value[kKeyLineLength];
    reader.ReadNextLineValue(value);
    EXPECT_STREQ(value, L"\u30c6");
    EXPECT_TRUE(reader.AtEnd());
    // At the end of the file the value is overwritten with an empty string, so the text of the
    // previous read does not linger.
    reader.ReadNextLineValue(value);
    EXPECT_STREQ(value, L"");
}

TEST_F(LineReaderTest, SeparatorSets)
{
    struct Case
    {
        Separators separators;
        const wchar_t* text;
        const wchar_t* first;
        const wchar_t* second;
    };
    // A missing word comes back as an empty string, not as null. The same text can split
    // differently by set: a tab parts two words under Bones but stays inside the word under
    // Angles.
    const Case cases[] = {
        {Separators::Brackets, L"[KEY] [value] more", L"KEY", L"value"},
        {Separators::Brackets, L"<KEY>value\n", L"KEY", L"value"},
        {Separators::Angles, L"[KEY] [value]", L"[KEY]", L"[value]"},
        {Separators::Angles, L"KEY\tvalue", L"KEY\tvalue", L""},
        {Separators::Bones, L"\tKEY\tvalue\t", L"KEY", L"value"},
        {Separators::Spaces, L"<a> b", L"<a>", L"b"},
        {Separators::Brackets, L"   \n", L"", L""},
    };
    for (const Case& c : cases)
    {
        std::wstring text = c.text;
        const wchar_t* first = nullptr;
        const wchar_t* second = nullptr;
        // The literal was copied so that the call gets a writable buffer, and the copy outlives
        // the comparisons of both results.
        SplitFirstTwo(&text[0], c.separators, first, second);
        EXPECT_STREQ(first, c.first) << c.text;
        EXPECT_STREQ(second, c.second) << c.text;
    }
}

TEST_F(LineReaderTest, MissingFileAndFolderDoNotOpen)
{
    CLineReader reader;
    EXPECT_FALSE(reader.Open(L"fixtures\\no_such_file.txt"));
    EXPECT_FALSE(reader.Open(L"fixtures"));
    // A reader without an open file counts as being at its end.
    EXPECT_TRUE(reader.AtEnd());
}
