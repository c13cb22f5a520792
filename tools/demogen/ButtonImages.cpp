#include "ButtonImages.h"

#include <algorithm>
#include <cmath>

namespace demogen
{
namespace
{
// A shade lighter than the title bar (100, 70, 70): the button reads as a button, the glyph stands out.
constexpr Rgb kFace = {112, 82, 82};
constexpr Rgb kFacePressed = {62, 40, 40};
constexpr Rgb kGlyph = {240, 222, 222};
constexpr Rgb kGlyphPressed = {200, 180, 180};
constexpr Rgb kInsetShadow = {40, 24, 24};

float SegmentDistance(float px, float py, float ax, float ay, float bx, float by)
{
    float vx = bx - ax, vy = by - ay;
    float t = std::clamp(((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy), 0.0f, 1.0f);
    return std::hypot(px - (ax + t * vx), py - (ay + t * vy));
}

// Whether the point (in unit button coordinates) lies on the glyph's strokes.
bool OnGlyph(Glyph glyph, float x, float y)
{
    const float half = 0.045f; // half the stroke width
    switch (glyph)
    {
    case Glyph::Close:
        return SegmentDistance(x, y, 0.3f, 0.3f, 0.7f, 0.7f) < half ||
               SegmentDistance(x, y, 0.7f, 0.3f, 0.3f, 0.7f) < half;
    case Glyph::Maximize:
    {
        bool inOuter = x > 0.3f - half && x < 0.7f + half && y > 0.3f - half && y < 0.7f + half;
        bool inInner = x > 0.3f + half && x < 0.7f - half && y > 0.3f + half && y < 0.7f - half;
        return inOuter && !inInner;
    }
    case Glyph::Minimize:
        return x > 0.28f && x < 0.72f && y > 0.62f && y < 0.62f + 2 * half;
    }
    return false;
}
} // namespace

Image MakeButtonImage(Glyph glyph, bool pressed)
{
    const int n = kButtonImageSize;
    const int samples = 4; // per axis, for smooth stroke edges
    const float shift = pressed ? 2.0f / n : 0.0f;
    Image image(n, n, 4);
    for (int y = 0; y < n; ++y)
    {
        for (int x = 0; x < n; ++x)
        {
            int hits = 0;
            for (int sy = 0; sy < samples; ++sy)
            {
                for (int sx = 0; sx < samples; ++sx)
                {
                    float u = (x + (sx + 0.5f) / samples) / n - shift;
                    float v = (y + (sy + 0.5f) / samples) / n - shift;
                    hits += OnGlyph(glyph, u, v) ? 1 : 0;
                }
            }
            Rgb face = pressed ? kFacePressed : kFace;
            // The pressed look is inset: a dark rim along the top and left edges.
            if (pressed && (x < 3 || y < 3))
            {
                face = kInsetShadow;
            }
            image.Set(x, y, Mix(face, pressed ? kGlyphPressed : kGlyph, float(hits) / (samples * samples)));
        }
    }
    return image;
}

bool WriteButtonImages(const std::string& gameDir)
{
    struct Entry
    {
        Glyph glyph;
        const char* name;
    };
    const Entry entries[] = {
        {Glyph::Close, "ButtonClose"}, {Glyph::Maximize, "ButtonSize"}, {Glyph::Minimize, "ButtonMin"}};
    bool ok = true;
    for (const Entry& e : entries)
    {
        ok = WritePng(gameDir + "/pict/" + e.name + ".png", MakeButtonImage(e.glyph, false)) && ok;
        ok = WritePng(gameDir + "/pict/" + e.name + "Down.png", MakeButtonImage(e.glyph, true)) && ok;
    }
    return ok;
}
} // namespace demogen
