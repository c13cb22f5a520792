/*
 * Generates the ground and noise images in memory and writes them as JPEG files. One generic loop
 * supplies u and v for each pixel, and a colour function turns them into a colour, so a ground is
 * defined wholly by its branch of the switch. The branches combine wrapping noise and cells with
 * whole numbers of waves or dashes, which is what lets opposite edges meet. The writer numbers the
 * files by the order of the Ground enum.
 */
#include "TerrainImages.h"

#include "Noise.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace demogen
{
namespace
{
constexpr float kTwoPi = 6.28318531f;
constexpr int kJpegQuality = 90;

// Maps noise from about [-1, 1] to [0, 1]: -0.4 gives 0.3. The clamp catches the sums that
// overshoot, so 1.2 gives 1.
float Unit(float n)
{
    return std::clamp(n * 0.5f + 0.5f, 0.0f, 1.0f);
}

Rgb Scale(Rgb c, float s)
{
    return {c.r * s, c.g * s, c.b * s};
}

// Blades of grass: fine noise stretched along v, over a coarse patchy tone.
Rgb Grassy(float u, float v, const Rgb* ramp, int seed)
{
    float patches = Unit(TileableFbm(u, v, 4, 4, seed));
    float blades = Unit(TileableFbm(u, v, 64, 16, 2, seed + 10));
    // With 64 noise cells across and 16 along, a blade is about 8 pixels wide and 32 long at image
    // size 512. Brightness runs from 0.75 to 1.25 of the patch colour.
    return Scale(Ramp(ramp, 3, patches), 0.75f + 0.5f * blades);
}

Rgb GroundColour(Ground ground, float u, float v)
{
    switch (ground)
    {
    case Ground::Grass:
    {
        static const Rgb ramp[] = {{40, 95, 30}, {70, 140, 45}, {110, 170, 60}};
        return Grassy(u, v, ramp, 1);
    }
    case Ground::DryGrass:
    {
        static const Rgb ramp[] = {{130, 110, 50}, {180, 155, 75}, {215, 190, 110}};
        return Grassy(u, v, ramp, 21);
    }
    case Ground::Dirt:
    {
        static const Rgb ramp[] = {{70, 45, 25}, {115, 78, 45}, {150, 110, 70}};
        Rgb c = Ramp(ramp, 3, Unit(TileableFbm(u, v, 8, 5, 41)));
        Cell pebble = TileableCells(u, v, 32, 43);
        return pebble.distance < 0.18f ? Scale(c, 0.6f) : c;
    }
    case Ground::Rock:
    {
        static const Rgb ramp[] = {{85, 85, 90}, {125, 122, 120}, {165, 160, 155}};
        Rgb c = Ramp(ramp, 3, Unit(TileableFbm(u, v, 4, 5, 61)));
        float crack = TileableRidge(u, v, 8, 1, 63);
        // With one octave the ridge is (1 - |n|) squared, so 0.94 keeps only |n| below about 0.03,
        // a thin line along the zero crossings. More octaves would be averaged and seldom reach
        // it.
        return crack > 0.94f ? Scale(c, 0.45f) : c;
    }
    case Ground::Sand:
    {
        static const Rgb ramp[] = {{195, 170, 120}, {225, 205, 150}, {240, 225, 180}};
        // The 16 ripples are a whole number and the noise that bends them wraps too, so the sine
        // meets itself at v = 1.
        float ripple = 0.5f + 0.5f * std::sin(kTwoPi * (v * 16.0f + 0.8f * TileableFbm(u, v, 2, 2, 81)));
        float grain = Unit(TileableFbm(u, v, 128, 1, 83));
        return Ramp(ramp, 3, 0.55f * ripple + 0.45f * grain);
    }
    case Ground::Snow:
    {
        static const Rgb ramp[] = {{200, 210, 230}, {230, 236, 248}, {250, 252, 255}};
        return Ramp(ramp, 3, Unit(TileableFbm(u, v, 4, 5, 101)));
    }
    case Ground::Moss:
    {
        static const Rgb soil = {55, 45, 30};
        static const Rgb ramp[] = {{30, 70, 25}, {60, 105, 35}, {95, 130, 45}};
        float cover = Unit(TileableFbm(u, v, 8, 4, 121));
        Rgb moss = Ramp(ramp, 3, Unit(TileableFbm(u, v, 32, 3, 123)));
        // Cover up to 0.35 is bare soil and from 0.6 on full moss; 0.475 gives an even mix.
        return Mix(soil, moss, std::clamp((cover - 0.35f) * 4.0f, 0.0f, 1.0f));
    }
    case Ground::Gravel:
    {
        Cell stone = TileableCells(u, v, 24, 141);
        // Hashing the stone's id gives all its pixels one shade from 95 to 185, also where the
        // stone crosses the tile border, since the ids wrap.
        float shade = 95.0f + 90.0f * Hash01(stone.id, 141u, 7u);
        Rgb c = {shade, shade * 0.97f, shade * 0.92f};
        // Dark joints between the stones, and a rounded top on each.
        if (stone.edgeDistance < 0.08f)
        {
            return Scale(c, 0.35f);
        }
        return Scale(c, 1.1f - 0.5f * stone.distance);
    }
    case Ground::Road:
    {
        // The tile program maps u across the road (0 and 1 are its two sides) and v along it.
        float speckle = Unit(TileableFbm(u, v, 128, 2, 161));
        float tone = Unit(TileableFbm(u, v, 4, 3, 163));
        Rgb c = Scale({60, 60, 64}, 0.8f + 0.25f * tone + 0.25f * speckle);
        const float side = std::fabs(u - 0.5f);
        // Worn, dusty margins that fade into the ground beside the road.
        if (side > 0.44f)
        {
            c = Mix(c, Rgb{120, 105, 80}, std::min(1.0f, (side - 0.44f) * 16.0f) * (0.6f + 0.4f * speckle));
        }
        // A solid line along each side and a dashed centre line, four dashes per tile.
        const bool edge = side > 0.39f && side < 0.415f;
        // The 0.2 shift puts a dash across the tile border: it covers v from 0.95 to 1 and goes on
        // from 0 to 0.1. Each dash is 0.15 long with a gap of 0.1.
        const bool dash = side < 0.02f && std::fmod(v * 4.0f + 0.2f, 1.0f) < 0.6f;
        return edge || dash ? Rgb{225, 220, 200} : c;
    }
    }
    // Reached only by a value outside the enum; the magenta makes it stand out.
    return {255, 0, 255};
}

template <class Colour> Image Generate(Colour colour)
{
    const int n = kTerrainImageSize;
    Image image(n, n, 3);
    for (int y = 0; y < n; ++y)
    {
        for (int x = 0; x < n; ++x)
        {
            // u and v stop at 511/512. The value at 1 equals that at 0 and belongs to the first
            // pixel of the next tile, so drawing it here would double that line.
            image.Set(x, y, colour(float(x) / n, float(y) / n));
        }
    }
    return image;
}
} // namespace

Image MakeNoiseTexture()
{
    return Generate(
        [](float u, float v)
        {
            float g = 255.0f * Unit(TileableFbm(u, v, 4, 6, 7));
            return Rgb{g, g, g};
        });
}

Image MakeGroundTexture(Ground ground)
{
    return Generate([ground](float u, float v) { return GroundColour(ground, u, v); });
}

bool WriteTerrainImages(const std::string& gameDir)
{
    const std::string folder = gameDir + "/pict/MainField/";
    bool ok = WriteJpg(folder + "perlin1.jpg", MakeNoiseTexture(), kJpegQuality);
    for (int i = 0; i < kGroundTextureCount; ++i)
    {
        char name[32];
        std::snprintf(name, sizeof name, "field%03d.jpg", i + 1);
        // The write comes before && so that one failure does not skip the remaining files.
        ok = WriteJpg(folder + name, MakeGroundTexture(Ground(i)), kJpegQuality) && ok;
    }
    return ok;
}
} // namespace demogen
