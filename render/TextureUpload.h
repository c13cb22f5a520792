// Arithmetic of the start-up texture uploads.
#pragma once

#include <cstdint>

// Row pitch of a texture row in the upload buffer: the image's row pitch with its low 8 bits cleared, plus
// 256. Always a multiple of 256 and always larger than the image's row pitch.
constexpr uint64_t UploadRowPitch(uint64_t imageRowPitch)
{
    return (imageRowPitch & ~uint64_t(0xFF)) + 256;
}
