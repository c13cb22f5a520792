/*
 * Builds a length-limited message from a fixed prefix and the image path in a stack buffer, then
 * passes it to ShowFatalMessage.
 */
#include "render/MissingTexture.h"

#include "render/FatalMessage.h"

#include <initializer_list>

namespace
{
constexpr size_t kMessageLength = 1024;
constexpr wchar_t kMissingTexturePrefix[] = L"テクスチャ画像が見つかりません:\n\n ";
} // namespace

void FormatMissingTextureText(wchar_t* text, size_t capacity, const wchar_t* path)
{
    if (!text || capacity == 0)
    {
        return;
    }
    size_t length = 0;
    for (const wchar_t* part : {kMissingTexturePrefix, path ? path : L""})
    {
        // The + 1 reserves room for the terminator: a capacity of 4 takes three characters and
        // drops the rest.
        for (; *part && length + 1 < capacity; ++part)
        {
            text[length++] = *part;
        }
    }
    text[length] = L'\0';
}

void ShowMissingTextureAndExit(const wchar_t* path)
{
    wchar_t text[kMessageLength];
    FormatMissingTextureText(text, kMessageLength, path);
    ShowFatalMessage(text);
}
