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

// The image of a material, RGB.
Image MakeModelTexture(ModelMaterial material);
} // namespace demogen
