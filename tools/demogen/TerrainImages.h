// The terrain images: a tileable noise texture (pict/MainField/perlin1.jpg) and nine tileable ground
// textures (field001.jpg .. field009.jpg), each of a clearly different material.
#pragma once

#include "Image.h"

#include <string>

namespace demogen
{
constexpr int kTerrainImageSize = 512;
constexpr int kGroundTextureCount = 9;

enum class Ground
{
    Grass,
    DryGrass,
    Dirt,
    Rock,
    Sand,
    Snow,
    Moss,
    Gravel,
    Road
};

// Grey noise, RGB.
Image MakeNoiseTexture();
// Ground texture number i (0..8, in the order of Ground), RGB.
Image MakeGroundTexture(Ground ground);
// Writes the ten images under gameDir/pict/MainField/.
bool WriteTerrainImages(const std::string& gameDir);
} // namespace demogen
