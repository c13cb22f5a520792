// The field tiles' program (pipeline 15): the weights its comment gives for the splat vector, the noise
// and the world position, drawn and compared with the same surface drawn by pipeline 0 in the blended
// colour; and its reads of the textures filtered like a plain sample, on a grazing surface and on a road.
#include "PipelineScene.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// The blend as the program's comment gives it.
float Smooth(float a, float b, float x)
{
    const float t = std::clamp((x - a) / (b - a), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}
float RoadAlongX(float x)
{
    return 9 * std::sin(x / 97 - 0.2f) + 5 * std::sin(x / 41 + 0.3f);
}
float RoadAlongY(float y)
{
    return 250 + 9 * std::sin(y / 89 + 2.1f) + 5 * std::sin(y / 37 + 0.2f);
}
float Nearest(float across, float spacing)
{
    return std::fabs(across - spacing * std::nearbyint(across / spacing));
}

struct Splat
{
    float count, layout, decal;
};

// Weights of the nine textures at the world point (x, y) for the noise value n; the road's share goes to
// the decal texture.
std::vector<float> Weights(Splat splat, float n, float x, float y)
{
    const int c = std::clamp(int(splat.count), 1, 9);
    const int layout = std::max(0, int(splat.layout));
    const int d = std::clamp(int(splat.decal), 0, c - 1);
    const int bands = std::max(c - 1, 1);
    const float s = std::clamp((n - 0.27f) / 0.42f, 0.0f, 1.0f) * float(bands - 1);
    const int i = std::min(int(std::floor(s)), std::max(bands - 2, 0));
    const float t = Smooth(0.3f, 0.7f, s - float(i));
    const float px = 1 - Smooth(6, 8, Nearest(y - RoadAlongX(x), 600));
    const float py = 1 - Smooth(6, 8, Nearest(x - RoadAlongY(y), 700));
    const float p = px + py - px * py;
    std::vector<float> w(9, 0.0f);
    w[(d + (i + 1) * layout) % c] += (1 - t) * (1 - p);
    w[(d + (i + 2) * layout) % c] += t * (1 - p);
    w[d] += p; // both roads show the decal texture
    return w;
}

const float kColour[9][3] = {{0.9f, 0.1f, 0.1f}, {0.1f, 0.9f, 0.1f}, {0.1f, 0.1f, 0.9f},
                             {0.9f, 0.9f, 0.1f}, {0.1f, 0.9f, 0.9f}, {0.9f, 0.1f, 0.9f},
                             {0.5f, 0.3f, 0.1f}, {0.2f, 0.5f, 0.7f}, {0.6f, 0.6f, 0.6f}};

uint32_t Blend(const std::vector<float>& w)
{
    float rgb[3] = {0, 0, 0};
    for (int k = 0; k < 9; ++k)
        for (int c = 0; c < 3; ++c)
            rgb[c] += w[k] * kColour[k][c];
    return Rgba(rgb[0], rgb[1], rgb[2], 1.0f);
}

// A square in the plane y = 0 of the mesh facing the camera, with the texture `repeat` times across it.
std::vector<MeshVertex> Square(float half, float repeat = 1.0f)
{
    MeshVertex a = Vertex(-half, 0, -half, 0, -1, 0, 0, repeat),
               b = Vertex(half, 0, -half, 0, -1, 0, repeat, repeat);
    MeshVertex c = Vertex(half, 0, half, 0, -1, 0, repeat, 0), d = Vertex(-half, 0, half, 0, -1, 0, 0, 0);
    return {a, b, c, a, c, d};
}

// Local x (and z) of the centre of pixel column (or row) k of the default camera at depth 10.
float PixelCentre(uint32_t k)
{
    return ((float(k) + 0.5f) / float(PipelineScene::kSize) * 2.0f - 1.0f) * 10.0f / 2.4142136f;
}

// A small texture with detail in every texel, so that filtering shows.
std::vector<uint32_t> Pattern(uint32_t size, uint32_t seed)
{
    std::vector<uint32_t> texels(size * size);
    for (uint32_t i = 0; i < texels.size(); ++i)
    {
        uint32_t h = (i + seed * 7919u) * 2654435761u;
        h ^= h >> 13;
        texels[i] = (h & 0xFFFFFFu) | 0xFF000000u;
    }
    return texels;
}

int LargestDifference(const Pixels& a, const Pixels& b, int& covered)
{
    int largest = 0;
    covered = 0;
    for (uint32_t y = 0; y < a.height; ++y)
        for (uint32_t x = 0; x < a.width; ++x)
        {
            if (a.At(x, y)[3] == 0 && b.At(x, y)[3] == 0)
                continue;
            ++covered;
            for (int c = 0; c < 4; ++c)
                largest = std::max(largest, std::abs(int(a.At(x, y)[c]) - int(b.At(x, y)[c])));
        }
    return largest;
}

class FieldTile : public PipelineScene
{
protected:
    // Moves the mesh to world (x, y, 0) and the camera with it, so the picture stays that of the default
    // scene while the program sees that world position.
    void PlaceAt(float x, float y)
    {
        m_mesh.worldMatrix = Transposed(Translation(x, y, 0));
        const Mat view = {1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, -x, 0, 10 - y, 1};
        m_scene.view = Transposed(view);
    }
    // Pipeline 15 with the splat vector, and pipeline 0 showing the material texture, over the same mesh.
    Pixels DrawTile(Splat splat, const std::vector<MeshVertex>& mesh)
    {
        m_material.splat = {splat.count, splat.layout, splat.decal};
        Pixels p = DrawMain(15, mesh);
        m_material.splat = {0, 0, 0};
        return p;
    }
    void SetSolidSplatTextures()
    {
        for (int k = 0; k < 9; ++k)
            SetSplatTexture(k, Rgba(kColour[k][0], kColour[k][1], kColour[k][2], 1.0f));
    }
};
} // namespace

TEST_F(FieldTile, WeighsTheTexturesBySplatVectorNoiseAndRoads)
{
    SetSolidSplatTextures();
    const float offRoad = 300; // y of a point far from every road
    struct Case
    {
        const char* what;
        Splat splat;
        int noise; // 0 to 255
        float x, y;
    } cases[] = {
        {"first band alone", {9, 1, 8}, 69, 0, offRoad},
        {"fourth band alone", {9, 1, 8}, 115, 0, offRoad},
        {"between the fifth and the sixth band", {9, 1, 8}, 138, 0, offRoad},
        {"between the second and the third band", {9, 1, 8}, 92, 0, offRoad},
        {"noise below the range: the first band", {9, 1, 8}, 0, 0, offRoad},
        {"noise above the range: the last band", {9, 1, 8}, 255, 0, offRoad},
        {"three bands of four textures, counted on from the decal", {4, 3, 2}, 128, 0, offRoad},
        {"the last of those bands", {4, 3, 2}, 200, 0, offRoad},
        {"a step of four through nine textures", {9, 4, 0}, 131, 0, offRoad},
        {"a decal number past the count takes the last texture", {9, 1, 12}, 115, 0, offRoad},
        {"one texture covers everything", {1, 1, 5}, 160, 0, offRoad},
        {"on the road through the start: the decal alone", {9, 1, 8}, 115, 0, RoadAlongX(0)},
        {"half on the road's edge", {9, 1, 8}, 115, 40, RoadAlongX(40) + 7.0f},
        {"near the edge, mostly road", {9, 1, 5}, 100, -75, RoadAlongX(-75) - 6.4f},
        {"on the road along y", {9, 1, 5}, 190, RoadAlongY(100), 100},
        {"on the next road along x", {9, 2, 3}, 115, 1000, 600 + RoadAlongX(1000)},
        {"where the two roads cross, on the edges of both", {9, 1, 8}, 100, 266.495f, 14.009f},
        {"beside the next road along y, far out", {9, 1, 8}, 150, -1400 + RoadAlongY(-1300) + 7.5f, -1300},
    };
    const uint32_t column = kSize / 2, row = kSize / 2;
    for (const Case& c : cases)
    {
        DefaultScene();
        PlaceAt(c.x, c.y);
        SetNoise(float(c.noise) / 255.0f);
        Pixels tile = DrawTile(c.splat, Square(2));
        const std::vector<float> w =
            Weights(c.splat, float(c.noise) / 255.0f, c.x + PixelCentre(column), c.y);
        SetMaterialTexture(Blend(w));
        Pixels expected = DrawMain(0, Square(2));
        ASSERT_EQ(tile.width, kSize) << c.what;
        ASSERT_EQ(expected.width, kSize) << c.what;
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_NEAR(tile.At(column, row)[ch], expected.At(column, row)[ch], 3)
                << c.what << ", channel " << ch;
        EXPECT_GT(expected.At(column, row)[3], 0) << c.what;
    }

    // Without a splat vector the tile shows its material texture.
    DefaultScene();
    SetMaterialTexture(Rgba(0.1f, 0.2f, 0.9f, 1.0f));
    Pixels plain = DrawTile({0, 0, 0}, Square(2));
    Pixels material = DrawMain(0, Square(2));
    int covered = 0;
    EXPECT_LE(LargestDifference(plain, material, covered), 1);
    EXPECT_GT(covered, 500);
}

TEST_F(FieldTile, ReadsTheNoiseAtTheWorldPositionBlendedBetweenTexels)
{
    // An 8 x 8 noise: each texel spans 256 world units, so the value changes little across the square.
    const uint32_t size = 8;
    std::vector<uint32_t> noise(size * size);
    std::vector<float> value(size * size);
    for (uint32_t i = 0; i < noise.size(); ++i)
    {
        const int v = 60 + int((i * 37u) % 150u);
        value[i] = float(v) / 255.0f;
        noise[i] = Rgba(value[i], value[i], value[i], 1.0f);
    }
    SetNoiseImage(size, size, noise);
    SetSolidSplatTextures();
    auto bilinear = [&](float x, float y)
    {
        float u = (x / 2048 + 0.5f) * size - 0.5f, v = (y / 2048 + 0.375f) * size - 0.5f;
        const float fu = std::floor(u), fv = std::floor(v);
        auto at = [&](int i, int j)
        { return value[((j % int(size) + size) % size) * size + (i % int(size) + size) % size]; };
        const int i = int(fu), j = int(fv);
        const float a = u - fu, b = v - fv;
        return (at(i, j) * (1 - a) + at(i + 1, j) * a) * (1 - b) +
               (at(i, j + 1) * (1 - a) + at(i + 1, j + 1) * a) * b;
    };
    // Points away from the roads, on both sides of the origin and across the noise's wrap.
    const float points[][2] = {{0, 300}, {130, 290}, {-900, -310}, {1020, 330}, {-1800, 890}, {1500, -1450}};
    const uint32_t column = kSize / 2, row = kSize / 2;
    for (const auto& point : points)
    {
        DefaultScene();
        PlaceAt(point[0], point[1]);
        const float x = point[0] + PixelCentre(column);
        Pixels tile = DrawTile({9, 1, 8}, Square(2));
        SetMaterialTexture(Blend(Weights({9, 1, 8}, bilinear(x, point[1]), x, point[1])));
        Pixels expected = DrawMain(0, Square(2));
        ASSERT_EQ(tile.width, kSize);
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_NEAR(tile.At(column, row)[ch], expected.At(column, row)[ch], 3)
                << "at " << point[0] << ", " << point[1] << ", channel " << ch;
    }
}

TEST_F(FieldTile, FiltersEachTextureLikeAPlainSample)
{
    // A strip that runs away from the camera: its texels shrink along one axis only, so the anisotropic
    // filter takes many taps, all from the gradients the program passes.
    std::vector<MeshVertex> strip;
    {
        MeshVertex a = Vertex(-3, 0, -2, 0, 0, 1, 0, 0), b = Vertex(3, 0, -2, 0, 0, 1, 6, 0);
        MeshVertex c = Vertex(3, 60, -1, 0, 0, 1, 6, 60), d = Vertex(-3, 60, -1, 0, 0, 1, 0, 60);
        strip = {a, b, c, a, c, d};
    }
    const std::vector<uint32_t> pattern = Pattern(32, 1);
    for (int k = 0; k < 9; ++k)
        SetSplatImage(k, 32, 32, pattern);
    SetMaterialImage(32, 32, pattern);
    SetNoise(115.0f / 255.0f); // the fourth band alone
    PlaceAt(0, 300);
    Pixels tile = DrawTile({9, 1, 8}, strip);
    Pixels plain = DrawMain(0, strip);
    int covered = 0;
    EXPECT_LE(LargestDifference(tile, plain, covered), 1);
    EXPECT_GT(covered, 300);
    // Half and half of two textures that hold the same image: still the plain sample.
    SetNoise(138.0f / 255.0f);
    Pixels blended = DrawTile({9, 1, 8}, strip);
    EXPECT_LE(LargestDifference(blended, plain, covered), 2);

    // On the road along y the decal texture runs with the road: across / 14 + 0.5 and along / 28.
    DefaultScene();
    const float y = 100, x = RoadAlongY(y);
    PlaceAt(x, y);
    std::vector<MeshVertex> road = Square(2, 1);
    for (MeshVertex& v : road)
    {
        v.uv.x = v.position.x / 14.0f + 0.5f;
        v.uv.y = y / 28.0f;
    }
    SetSplatImage(8, 32, 32, Pattern(32, 2));
    SetMaterialImage(32, 32, Pattern(32, 2));
    Pixels onRoad = DrawTile({9, 1, 8}, road);
    Pixels reference = DrawMain(0, road);
    EXPECT_LE(LargestDifference(onRoad, reference, covered), 1);
    EXPECT_GT(covered, 500);
}
