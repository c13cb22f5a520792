/*
 * Paints the square images of the demo models, working out each pixel from its position alone. The
 * public function walks the image and hands every pixel centre to the file-local one, which picks
 * a recipe by material. Most recipes turn wrapping noise into a position on a colour ramp or mix;
 * the character's is a stack of flat bands chosen by v. Nothing is carried from pixel to pixel.
 */
#include "ModelTextures.h"

#include "Noise.h"

#include <algorithm>
#include <cmath>

namespace demogen
{
namespace
{
Rgb Pixel(ModelMaterial material, float u, float v)
{
    switch (material)
    {
    case ModelMaterial::Stone:
    {
        const Rgb stops[] = {{90, 88, 85}, {140, 136, 130}, {185, 180, 172}};
        return Ramp(stops, 3, 0.5f + 0.5f * TileableFbm(u, v, 4, 4, 11));
    }
    case ModelMaterial::Brick:
    {
        // Rows of bricks with mortar lines, every other row shifted by half a brick.
        const float rows = 8;
        const float row = std::floor(v * rows);
        const float x = u * 4 + (int(row) % 2 ? 0.5f : 0.0f);
        // A brick is 32 pixels wide and a row 16 high at image size 128, so 0.06 and 0.12 both
        // cover the first two pixel centres and the joints come out equally thick.
        const bool mortar = v * rows - row < 0.12f || x - std::floor(x) < 0.06f;
        const Rgb brick =
            Mix({150, 60, 45}, {185, 90, 60}, Hash01(uint32_t(row), uint32_t(std::floor(x)), 3));
        return mortar ? Rgb{200, 195, 185} : brick;
    }
    case ModelMaterial::Bark:
    {
        const Rgb stops[] = {{60, 40, 25}, {105, 75, 45}, {130, 95, 60}};
        return Ramp(stops, 3, 0.5f + 0.5f * TileableFbm(u, v, 16, 2, 3, 21));
    }
    case ModelMaterial::Leaves:
    {
        const Cell cell = TileableCells(u, v, 12, 31);
        return Mix({40, 110, 35}, {95, 170, 60}, std::fmin(1.0f, cell.edgeDistance * 3));
    }
    case ModelMaterial::Blades:
    {
        const Rgb stops[] = {{70, 130, 40}, {120, 185, 70}, {170, 210, 100}};
        return Ramp(stops, 3, 0.5f + 0.5f * TileableFbm(u, v, 32, 2, 2, 41));
    }
    case ModelMaterial::Metal:
    {
        // Three whole waves fit between v = 0 and v = 1, so the bands meet at the wrap; a
        // fractional count would leave a step there.
        const float shine = 0.5f + 0.5f * std::sin(v * 2 * 3.14159265f * 3);
        return Mix({70, 72, 78}, {160, 165, 175},
                   shine * 0.7f + 0.3f * (0.5f + 0.5f * TileableFbm(u, v, 8, 2, 51)));
    }
    case ModelMaterial::Skin:
    default:
    {
        // One paint per row, with a faint weave on the cloth.
        static const Rgb paints[kCharacterPaintRows] = {{225, 180, 145}, {70, 45, 25},   {185, 45, 40},
                                                        {50, 70, 125},   {40, 34, 32},   {25, 25, 30},
                                                        {95, 65, 35},    {230, 230, 225}};
        const int row = std::min(kCharacterPaintRows - 1, int(v * kCharacterPaintRows));
        // The rows are matched by enum value, so the paints table must keep the order of
        // CharacterPaint. The cloth varies by about 8 percent around its paint.
        const float weave = row == int(CharacterPaint::Shirt) || row == int(CharacterPaint::Trousers)
                                ? 0.92f + 0.16f * (0.5f + 0.5f * TileableFbm(u, v, 32, 2, 61))
                                : 1.0f;
        const Rgb c = paints[row];
        return {c.r * weave, c.g * weave, c.b * weave};
    }
    }
}
} // namespace

Image MakeModelTexture(ModelMaterial material)
{
    Image image(kModelTextureSize, kModelTextureSize, 3);
    for (int y = 0; y < image.height; ++y)
    {
        for (int x = 0; x < image.width; ++x)
        {
            image.Set(x, y, Pixel(material, (x + 0.5f) / image.width, (y + 0.5f) / image.height));
        }
    }
    return image;
}
} // namespace demogen
