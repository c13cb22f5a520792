// Textures of the demo objects and the character, named by their model files: small tileable
// power-of-two images, each of a recognisable material.
#pragma once

#include "Image.h"

#include <string>

namespace demogen
{
constexpr int kModelTextureSize = 128;

enum class ModelMaterial
{
    Stone,
    Brick,
    Bark,
    Leaves,
    Blades,
    Metal,
    Skin
};

// The character's texture (ModelMaterial::Skin) is a palette: row k of kCharacterPaintRows equal rows
// holds paint k, and each part of the figure takes its uv from one row.
constexpr int kCharacterPaintRows = 8;
enum class CharacterPaint
{
    Skin,
    Hair,
    Shirt,
    Trousers,
    Shoes,
    Eyes,
    Belt,
    Spare
};

// The image of a material, RGB.
Image MakeModelTexture(ModelMaterial material);
} // namespace demogen
