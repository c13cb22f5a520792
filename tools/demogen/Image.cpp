/*
 * Stores float colours as bytes, blends them, and saves images as PNG or JPG through
 * stb_image_write. Both writers first create the target's folders, working up from the path's
 * parent, and stop with false if that fails.
 */
#include "Image.h"

#include <stb_image_write.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <sys/stat.h>

namespace demogen
{
namespace
{
uint8_t ToByte(float v)
{
    // Clamping comes first so that the cast cannot wrap: 300 is stored as 255, not 44.
    return uint8_t(std::lround(std::clamp(v, 0.0f, 255.0f)));
}

std::string ParentOf(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}
} // namespace

void Image::Set(int x, int y, Rgb c)
{
    uint8_t* p = At(x, y);
    p[0] = ToByte(c.r);
    p[1] = ToByte(c.g);
    p[2] = ToByte(c.b);
    if (channels == 4)
    {
        p[3] = 255;
    }
}

Rgb Mix(Rgb a, Rgb b, float t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Rgb Ramp(const Rgb* stops, int n, float t)
{
    t = std::clamp(t, 0.0f, 1.0f) * float(n - 1);
    // With 3 stops, t = 0.75 scales to 1.5 and mixes stops 1 and 2 halfway. The cap at n - 2 keeps
    // stops[i + 1] valid at t = 1, so n must be at least 2.
    int i = std::min(int(t), n - 2);
    return Mix(stops[i], stops[i + 1], t - float(i));
}

bool MakeDirectories(const std::string& folder)
{
    if (folder.empty())
    {
        return true;
    }
    struct stat st;
    if (stat(folder.c_str(), &st) == 0)
    {
        return S_ISDIR(st.st_mode);
    }
    if (!MakeDirectories(ParentOf(folder)))
    {
        return false;
    }
    // EEXIST covers a folder that appeared after the stat above.
    return mkdir(folder.c_str(), 0755) == 0 || errno == EEXIST;
}

bool WritePng(const std::string& path, const Image& image)
{
    return MakeDirectories(ParentOf(path)) &&
           stbi_write_png(path.c_str(), image.width, image.height, image.channels, image.pixels.data(),
                          image.width * image.channels) != 0;
}

bool WriteJpg(const std::string& path, const Image& image, int quality)
{
    return MakeDirectories(ParentOf(path)) &&
           stbi_write_jpg(path.c_str(), image.width, image.height, image.channels, image.pixels.data(),
                          quality) != 0;
}
} // namespace demogen
