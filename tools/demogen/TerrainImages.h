// The terrain images: a tileable noise texture (pict/MainField/perlin1.jpg) and nine tileable ground
// textures (field001.jpg .. field009.jpg), each of a clearly different material.
#pragma once

#include "Image.h"

#include <string>

namespace demogen
{
constexpr int kTerrainImageSize = 512;
constexpr int kGroundTextureCount = 9;

// In file order. The tile program lays the first eight out in bands along a field-wide noise, each next to
// its neighbours in this list (so snow meets rock, grass meets dirt and moss), and runs the road along its
// winding roads.
enum class Ground
{
    Snow,
    Rock,
    Gravel,
    Dirt,
    Grass,
    Moss,
    DryGrass,
    Sand,
    Road
};

// Grey noise, RGB.
Image MakeNoiseTexture();
// Ground texture number i (0..8, in the order of Ground), RGB.
Image MakeGroundTexture(Ground ground);
// Writes the ten images under gameDir/pict/MainField/.
bool WriteTerrainImages(const std::string& gameDir);
} // namespace demogen
