// The six title-bar button images: close (an x), maximise (a square) and minimise (a bar), each in its
// normal look and its pressed look (darker, with the glyph pushed in).
#pragma once

#include "Image.h"

#include <string>

namespace demogen
{
enum class Glyph
{
    Close,
    Maximize,
    Minimize
};

constexpr int kButtonImageSize = 64;

// RGBA image of kButtonImageSize square.
Image MakeButtonImage(Glyph glyph, bool pressed);
// Writes pict/ButtonClose.png, ButtonCloseDown.png, ButtonSize*.png and ButtonMin*.png under gameDir.
bool WriteButtonImages(const std::string& gameDir);
} // namespace demogen
