// The title bar's caption: the program name directly followed by the frame rate, such as
// "velosari1.0.9 [FPS: 59.94 (f/s)]".
#pragma once

#include <cstddef>

// Size of the caption buffer the title bar paints from, in UTF-16 characters.
constexpr size_t kCaptionLength = 1024;

// Writes the null-terminated caption into `caption` (room for `count` characters, at least 1).
void FormatCaption(double frameRate, wchar_t* caption, size_t count);
