/*
 * Checks the caption text against literal strings, then its truncation in buffers that are too
 * short.
 */
#include "app/Caption.h"

#include <gtest/gtest.h>

#include <cwchar>

TEST(Caption, NameFollowedByTheRateWithTwoDecimals)
{
    struct Case
    {
        double rate;
        const wchar_t* caption;
    };
    // 59.055118 and 0.030303 show rounding to two decimals, 0.0 that the zeros are kept.
    const Case cases[] = {
        {0.0, L"velosari1.0.9 [FPS: 0.00 (f/s)]"},        {59.94, L"velosari1.0.9 [FPS: 59.94 (f/s)]"},
        {59.055118, L"velosari1.0.9 [FPS: 59.06 (f/s)]"}, {0.030303, L"velosari1.0.9 [FPS: 0.03 (f/s)]"},
        {1234.5, L"velosari1.0.9 [FPS: 1234.50 (f/s)]"},
    };
    for (const Case& c : cases)
    {
        wchar_t caption[kCaptionLength];
        FormatCaption(c.rate, caption, kCaptionLength);
        EXPECT_STREQ(caption, c.caption) << c.rate;
    }
}

TEST(Caption, StaysTerminatedInsideItsBuffers)
{
    // The largest rate a float measurement can give: the rate text is cut to its buffer of 60.
    wchar_t caption[kCaptionLength];
    FormatCaption(3.4e38, caption, kCaptionLength);
    EXPECT_EQ(std::wcsncmp(caption, L"velosari1.0.9 [FPS: 3", 21), 0);
    // 13 characters of name, then at most 59 of rate text, as one of its 60 is the terminator.
    EXPECT_LE(std::wcslen(caption), 13u + 59u);

    // Room for 7 characters and the terminator.
    wchar_t small[8];
    FormatCaption(59.94, small, 8);
    EXPECT_STREQ(small, L"velosar");
}
