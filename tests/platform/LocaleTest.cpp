// The text formats are decoded by the C runtime under the "Japanese" locale. These checks pin down what
// the readers rely on from the runtime the program is built against.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cwchar>

namespace
{
struct JapaneseLocale : ::testing::Test
{
    void SetUp() override { ASSERT_NE(_wsetlocale(LC_ALL, L"Japanese"), nullptr); }
    void TearDown() override { _wsetlocale(LC_ALL, L"C"); }
};
} // namespace

TEST_F(JapaneseLocale, ShiftJisTextDecodesToUnicode)
{
    // "テクスチャ" in Shift-JIS.
    const char sjis[] = "\x83\x65\x83\x4e\x83\x58\x83\x60\x83\x83";
    wchar_t out[16] = {};
    ASSERT_EQ(mbstowcs(out, sjis, 16), 5u);
    EXPECT_STREQ(out, L"\u30c6\u30af\u30b9\u30c1\u30e3");
}

TEST_F(JapaneseLocale, TextModeFileReadsWideLines)
{
    const char* path = "locale_test.tmp";
    FILE* f = fopen(path, "wb");
    ASSERT_NE(f, nullptr);
    fputs("NAME \x83\x65\x83\x4e\r\nX\r\n", f);
    fclose(f);
    FILE* r = _wfopen(L"locale_test.tmp", L"rt");
    ASSERT_NE(r, nullptr);
    wchar_t line[64] = {};
    ASSERT_NE(fgetws(line, 64, r), nullptr);
    fclose(r);
    remove(path);
    // Text mode turns CR LF into LF and the multibyte characters into single wide characters.
    EXPECT_STREQ(line, L"NAME \u30c6\u30af\n");
}
