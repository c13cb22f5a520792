#include "app/Caption.h"

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace
{
const wchar_t kProgramName[] = L"velosari1.0.9";
// The frame-rate text is converted into a small wide buffer of its own before it joins the name.
constexpr size_t kRateLength = 60;
} // namespace

void FormatCaption(double frameRate, wchar_t* caption, size_t count)
{
    char narrow[1024];
    std::snprintf(narrow, sizeof narrow, " [FPS: %.2f (f/s)]", frameRate);
    wchar_t rate[kRateLength];
    // mbstowcs leaves the text unterminated when it fills the buffer; an absurd rate is cut short.
    size_t n = std::mbstowcs(rate, narrow, kRateLength - 1);
    rate[n == size_t(-1) ? 0 : n] = L'\0';
    size_t at = 0;
    for (const wchar_t* part : {kProgramName, static_cast<const wchar_t*>(rate)})
    {
        for (; *part != L'\0' && at + 1 < count; ++part)
        {
            caption[at++] = *part;
        }
    }
    caption[at] = L'\0';
}
