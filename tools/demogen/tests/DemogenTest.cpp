/*
 * Tests the noise, the terrain images and the button images by measuring properties, with no
 * stored reference pictures. Small helpers reduce an image to a mean colour or to the difference
 * between two lines, and the tests compare those numbers with limits. The image tests look at
 * pixels in memory, before any encoding. The data tests go through the disk instead: they write
 * the set twice into temporary folders, compare the bytes and decode each file.
 */
#include "ButtonImages.h"
#include "Noise.h"
#include "TerrainImages.h"

#include <gtest/gtest.h>
#include <stb_image.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace demogen;

namespace
{
struct MeanColour
{
    // The zeros matter: Mean adds every pixel onto a fresh object before dividing.
    double r = 0, g = 0, b = 0;
};

MeanColour Mean(const Image& image)
{
    MeanColour m;
    for (int y = 0; y < image.height; ++y)
    {
        for (int x = 0; x < image.width; ++x)
        {
            const uint8_t* p = image.At(x, y);
            m.r += p[0];
            m.g += p[1];
            m.b += p[2];
        }
    }
    double n = double(image.width) * image.height;
    return {m.r / n, m.g / n, m.b / n};
}

// Mean absolute difference between two columns (or rows when `rows`), over all channels.
double LineDifference(const Image& image, int a, int b, bool rows)
{
    double sum = 0;
    int n = rows ? image.width : image.height;
    for (int i = 0; i < n; ++i)
    {
        const uint8_t* p = rows ? image.At(i, a) : image.At(a, i);
        const uint8_t* q = rows ? image.At(i, b) : image.At(b, i);
        for (int c = 0; c < image.channels; ++c)
        {
            sum += std::abs(int(p[c]) - int(q[c]));
        }
    }
    return sum / (n * image.channels);
}

// A file that cannot be opened reads as an empty string, so callers must check for that before
// they compare contents.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string TempDir(const char* tag)
{
    char pattern[64];
    std::snprintf(pattern, sizeof pattern, "/tmp/demogen-%s-XXXXXX", tag);
    // mkdtemp replaces the six X in place, so the pattern has to be a writable array, and it must
    // still end in them: a tag over 43 characters would cut them off and the call would fail.
    // Failure is returned as an empty string.
    const char* dir = mkdtemp(pattern);
    return dir ? dir : "";
}

// Paths below the game folder, six buttons and ten terrain images. The extension also tells the
// decoding test which size and channel count to expect, so a new kind of image needs a change
// there too.
const std::vector<std::string>& DataFiles()
{
    static const std::vector<std::string> files = {
        "pict/ButtonClose.png",        "pict/ButtonCloseDown.png",    "pict/ButtonSize.png",
        "pict/ButtonSizeDown.png",     "pict/ButtonMin.png",          "pict/ButtonMinDown.png",
        "pict/MainField/perlin1.jpg",  "pict/MainField/field001.jpg", "pict/MainField/field002.jpg",
        "pict/MainField/field003.jpg", "pict/MainField/field004.jpg", "pict/MainField/field005.jpg",
        "pict/MainField/field006.jpg", "pict/MainField/field007.jpg", "pict/MainField/field008.jpg",
        "pict/MainField/field009.jpg"};
    return files;
}
} // namespace

TEST(Noise, WrapsAtTheUnitSquareEdges)
{
    for (float t : {0.0f, 0.13f, 0.5f, 0.77f})
    {
        EXPECT_NEAR(TileableFbm(0.0f, t, 4, 5, 3), TileableFbm(1.0f, t, 4, 5, 3), 1e-4f) << t;
        EXPECT_NEAR(TileableFbm(t, 0.0f, 64, 16, 2, 3), TileableFbm(t, 1.0f, 64, 16, 2, 3), 1e-4f) << t;
        EXPECT_NEAR(TileableRidge(0.0f, t, 4, 3, 9), TileableRidge(1.0f, t, 4, 3, 9), 1e-4f) << t;
        Cell a = TileableCells(0.0f, t, 24, 5);
        Cell b = TileableCells(1.0f, t, 24, 5);
        // At u = 1 the position falls in column 24, which wraps to column 0, so the same feature
        // point must be found from both sides.
        EXPECT_EQ(a.id, b.id) << t;
        EXPECT_NEAR(a.distance, b.distance, 1e-4f) << t;
    }
}

TEST(TerrainImages, EveryGroundTextureTilesWithoutASeam)
{
    for (int i = 0; i < kGroundTextureCount; ++i)
    {
        Image image = MakeGroundTexture(Ground(i));
        ASSERT_EQ(image.width, kTerrainImageSize);
        int last = image.width - 1;
        // Across the wrap the step must look like any step inside the image.
        double inside = 0.5 * (LineDifference(image, 0, 1, false) + LineDifference(image, 0, 1, true));
        // The limit scales with the texture's own roughness: an average inner step of 6 allows 16
        // across the wrap. The constant 4 leaves room for smooth textures, whose inner steps are
        // close to 0.
        EXPECT_LT(LineDifference(image, last, 0, false), 2.0 * inside + 4.0) << "texture " << i;
        EXPECT_LT(LineDifference(image, last, 0, true), 2.0 * inside + 4.0) << "texture " << i;
    }
}

TEST(TerrainImages, NineGroundTexturesAreDistinct)
{
    std::vector<MeanColour> means;
    for (int i = 0; i < kGroundTextureCount; ++i)
    {
        means.push_back(Mean(MakeGroundTexture(Ground(i))));
    }
    for (int i = 0; i < kGroundTextureCount; ++i)
    {
        for (int j = i + 1; j < kGroundTextureCount; ++j)
        {
            double d = std::hypot(means[i].r - means[j].r, means[i].g - means[j].g, means[i].b - means[j].b);
            // Only mean colours count, so two grounds with different patterns but similar averages
            // fail. Means apart by (8, 8, 4) are exactly 12 apart, which is not enough.
            EXPECT_GT(d, 12.0) << "textures " << i << " and " << j << " look alike";
        }
    }
}

TEST(TerrainImages, NoiseTextureIsGreyAndUsesTheRange)
{
    Image image = MakeNoiseTexture();
    // The limits start reversed, so the first pixel sets both.
    int lo = 255, hi = 0;
    for (int y = 0; y < image.height; ++y)
    {
        for (int x = 0; x < image.width; ++x)
        {
            const uint8_t* p = image.At(x, y);
            ASSERT_EQ(p[0], p[1]);
            ASSERT_EQ(p[1], p[2]);
            lo = std::min<int>(lo, p[0]);
            hi = std::max<int>(hi, p[0]);
        }
    }
    EXPECT_LT(lo, 80);
    EXPECT_GT(hi, 175);
}

TEST(ButtonImages, GlyphStandsOutAndPressedLookDiffers)
{
    for (Glyph g : {Glyph::Close, Glyph::Maximize, Glyph::Minimize})
    {
        Image normal = MakeButtonImage(g, false);
        Image pressed = MakeButtonImage(g, true);
        ASSERT_EQ(normal.channels, 4);
        int glyphPixels = 0;
        for (int y = 0; y < normal.height; ++y)
        {
            for (int x = 0; x < normal.width; ++x)
            {
                ASSERT_EQ(normal.At(x, y)[3], 255);
                // Red above 200 marks the light glyph; the face, with red 112, is not counted.
                glyphPixels += normal.At(x, y)[0] > 200 ? 1 : 0;
            }
        }
        // A stroke glyph covers a visible part of the button, not all of it.
        EXPECT_GT(glyphPixels, 100);
        EXPECT_LT(glyphPixels, normal.width * normal.height / 3);
        // Corners are the face colour, darker when pressed.
        EXPECT_EQ(normal.At(1, 1)[0], 112);
        // The pixel one step in from the corner stands for the face. Its exact value is pinned
        // above, so a new face colour means changing that number.
        EXPECT_LT(pressed.At(1, 1)[0], normal.At(1, 1)[0]);
        EXPECT_NE(normal.pixels, pressed.pixels);
    }
}

TEST(DemoData, WritesDecodableFilesAndTheSameBytesEveryTime)
{
    std::string first = TempDir("a");
    std::string second = TempDir("b");
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    // Both sets come from one process, so state left over from the first run would show up as
    // different bytes in the second.
    for (const std::string& dir : {first, second})
    {
        ASSERT_TRUE(WriteButtonImages(dir));
        ASSERT_TRUE(WriteTerrainImages(dir));
    }
    for (const std::string& file : DataFiles())
    {
        std::string a = ReadAll(first + "/" + file);
        // Without this check a file missing from both folders would pass the comparison below as
        // two equal empty strings.
        ASSERT_FALSE(a.empty()) << file;
        EXPECT_EQ(a, ReadAll(second + "/" + file)) << file;
        int w = 0, h = 0, c = 0;
        // The final 0 asks for no channel conversion, and c receives the file's own count: 4 for
        // the buttons, 3 for the terrain.
        stbi_uc* pixels =
            stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(a.data()), int(a.size()), &w, &h, &c, 0);
        ASSERT_NE(pixels, nullptr) << file;
        stbi_image_free(pixels);
        bool png = file.find(".png") != std::string::npos;
        EXPECT_EQ(w, png ? kButtonImageSize : kTerrainImageSize) << file;
        EXPECT_EQ(c, png ? 4 : 3) << file;
    }
    for (const std::string& dir : {first, second})
    {
        std::string cmd = "rm -rf '" + dir + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
}

TEST(DemoData, ReportsAFolderThatCannotBeMade)
{
    // On Linux /proc is a virtual file system where not even root can make a folder, so the
    // failure does not depend on who runs the test.
    EXPECT_FALSE(WriteButtonImages("/proc/demogen-cannot-write-here"));
}
