// shotprobe on pictures made here: ground of blocks in random colours that is new in every picture, a
// figure of two rectangles standing on the centre column, its shadow, and the distractions of a real view
// (a horizon, things far ahead, dark patches of ground).
#include "Picture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

using namespace shotprobe;

namespace
{
constexpr int kWidth = 240, kHeight = 160;

// Ground of 6 x 6 blocks in random colours, each channel from `darkest` to 220: every seed gives other
// ground.
Picture Ground(unsigned seed, int darkest = 40)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> channel(darkest, 220);
    Picture p(kWidth, kHeight);
    for (int by = 0; by < kHeight; by += 6)
    {
        for (int bx = 0; bx < kWidth; bx += 6)
        {
            const uint8_t c[3] = {uint8_t(channel(random)), uint8_t(channel(random)),
                                  uint8_t(channel(random))};
            for (int y = by; y < std::min(kHeight, by + 6); ++y)
            {
                for (int x = bx; x < std::min(kWidth, bx + 6); ++x)
                {
                    uint8_t* px = p.At(x, y);
                    px[0] = c[0];
                    px[1] = c[1];
                    px[2] = c[2];
                }
            }
        }
    }
    return p;
}

void Fill(Picture& p, const Box& b, uint8_t r, uint8_t g, uint8_t bl)
{
    for (int y = b.y0; y <= b.y1; ++y)
    {
        for (int x = b.x0; x <= b.x1; ++x)
        {
            uint8_t* px = p.At(x, y);
            px[0] = r;
            px[1] = g;
            px[2] = bl;
        }
    }
}

// Darkens the ground inside the box to 40 per cent, as a shadow does.
void Darken(Picture& p, const Box& b)
{
    for (int y = b.y0; y <= b.y1; ++y)
    {
        for (int x = b.x0; x <= b.x1; ++x)
        {
            uint8_t* px = p.At(x, y);
            for (int c = 0; c < 3; ++c)
            {
                px[c] = uint8_t(px[c] * 2 / 5);
            }
        }
    }
}

// The figure: a torso above two legs, on the centre column (x 120) from y 60 to 110.
const Box kTorso = {112, 60, 127, 85};
const Box kLegs = {114, 86, 125, 110};
const Box kFigure = {112, 60, 127, 110};
const Box kBoots = {114, 111, 125, 118};

void DrawFigure(Picture& p, uint8_t shade)
{
    Fill(p, kTorso, 20, 30, shade);
    Fill(p, kLegs, shade, 20, 20);
}

std::vector<Picture> Stops(unsigned firstSeed, uint8_t shade, int darkest = 40)
{
    std::vector<Picture> stops;
    for (unsigned s = firstSeed; s < firstSeed + 3; ++s)
    {
        stops.push_back(Ground(s, darkest));
        DrawFigure(stops.back(), shade);
    }
    return stops;
}

void ExpectBox(const Box& got, const Box& expected, int tolerance)
{
    EXPECT_NEAR(got.x0, expected.x0, tolerance);
    EXPECT_NEAR(got.y0, expected.y0, tolerance);
    EXPECT_NEAR(got.x1, expected.x1, tolerance);
    EXPECT_NEAR(got.y1, expected.y1, tolerance);
}
} // namespace

TEST(ShotProbe, PpmFilesReadBackAsWritten)
{
    const std::string path = testing::TempDir() + "shotprobe_picture.ppm";
    Picture written = Ground(1);
    ASSERT_TRUE(WritePpm(path, written));
    Picture read;
    ASSERT_TRUE(ReadPpm(path, &read));
    EXPECT_EQ(read.width, kWidth);
    EXPECT_EQ(read.height, kHeight);
    EXPECT_EQ(read.rgb, written.rgb);

    // Only 8-bit binary PPM whole to the last byte.
    const struct
    {
        const char* name;
        std::string bytes;
    } bad[] = {{"16-bit", "P6\n2 1\n65535\n" + std::string(12, '\0')},
               {"text", "P3\n1 1\n255\n0 0 0\n"},
               {"short", "P6\n2 2\n255\n" + std::string(11, '\0')},
               {"no size", "P6\n\n255\n"}};
    for (const auto& b : bad)
    {
        FILE* f = fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(b.bytes.data(), 1, b.bytes.size(), f);
        fclose(f);
        EXPECT_FALSE(ReadPpm(path, &read)) << b.name;
    }
    EXPECT_FALSE(ReadPpm(path + ".missing", &read));
    std::remove(path.c_str());
}

TEST(ShotProbe, ChangeAndStableEdgesOfTheGroundBesideTheFigure)
{
    const std::vector<Box> ground = GroundBesideFigure(kWidth, kHeight);
    ASSERT_EQ(ground.size(), 2u);
    // The lower half, without the middle third where the figure stands.
    ExpectBox(ground[0], {0, 80, 79, 159}, 0);
    ExpectBox(ground[1], {160, 80, 239, 159}, 0);

    Picture a = Ground(1), same = Ground(1), other = Ground(2);
    EXPECT_EQ(ChangedPerMille(a, same, 24, ground), 0);
    EXPECT_EQ(StableEdgePerMille(a, same, ground), 1000);
    EXPECT_GT(ChangedPerMille(a, other, 24, ground), 700);
    EXPECT_LT(StableEdgePerMille(a, other, ground), 60);
    // Whatever happens in the middle third is not the ground's.
    Picture figure = a;
    Fill(figure, {90, 90, 149, 150}, 0, 0, 0);
    EXPECT_EQ(ChangedPerMille(a, figure, 24, ground), 0);
    EXPECT_EQ(StableEdgePerMille(a, figure, ground), 1000);
    // Ground without a sharp edge has nothing that could have moved.
    Picture flat(kWidth, kHeight);
    EXPECT_EQ(StableEdgePerMille(a, flat, ground), 1000);
}

TEST(ShotProbe, FigureIsWhatKeepsItsPlaceWhileTheGroundChanges)
{
    Region figure;
    ASSERT_TRUE(FindFigure({Stops(10, 200)}, &figure));
    ExpectBox(figure.box, kFigure, 1);

    // A figure whose parts stand apart (two legs, the sides of a torso whose top shows no edge) is one.
    std::vector<Picture> apart;
    for (unsigned s = 70; s < 73; ++s)
    {
        apart.push_back(Ground(s));
        Fill(apart.back(), {104, 60, 113, 110}, 20, 30, 200);
        Fill(apart.back(), {122, 60, 131, 100}, 20, 30, 200);
    }
    ASSERT_TRUE(FindFigure({apart}, &figure));
    ExpectBox(figure.box, {104, 60, 131, 110}, 1);

    // With nothing that keeps its place there is no figure.
    EXPECT_FALSE(FindFigure({{Ground(1), Ground(2), Ground(3)}}, &figure));
}

TEST(ShotProbe, FigureLeavesOutTheHorizonThingsOffTheColumnAndThingsFarAhead)
{
    // Stable within each group but no figure: a horizon across the whole picture, a post off the centre
    // column, and a far post straight ahead on the column, which faces another way in the second group.
    std::vector<Picture> oneWay = Stops(20, 200), otherWay = Stops(30, 90);
    for (Picture& p : oneWay)
    {
        Fill(p, {0, 20, kWidth - 1, 24}, 240, 240, 240);
        Fill(p, {30, 40, 36, 120}, 10, 10, 10);
        Fill(p, {118, 30, 122, 52}, 250, 250, 0);
    }
    for (Picture& p : otherWay)
    {
        Fill(p, {0, 20, kWidth - 1, 24}, 240, 240, 240);
        Fill(p, {30, 40, 36, 120}, 10, 10, 10);
        Fill(p, {100, 30, 104, 52}, 250, 250, 0);
    }
    Region figure;
    ASSERT_TRUE(FindFigure({oneWay, otherWay}, &figure));
    // The light falls another way in the second group: the figure's colours differ, its outline does not.
    ExpectBox(figure.box, kFigure, 1);
    // Within one way alone the post straight ahead stands on the figure.
    ASSERT_TRUE(FindFigure({oneWay}, &figure));
    EXPECT_LT(figure.box.y0, kFigure.y0 - 10);
}

TEST(ShotProbe, FigureTakesInLegsThatShowNoEdgeOneWay)
{
    // Facing the other way the legs are grey on ground of nearly their grey (new ground at every stop):
    // their outline shows no sharp edge there, but they keep their colours at every stop both ways.
    std::vector<Picture> oneWay = Stops(90, 200), otherWay = Stops(94, 90);
    for (size_t i = 0; i < otherWay.size(); ++i)
    {
        const uint8_t ground = uint8_t(65 + 15 * i);
        Fill(otherWay[i], {kLegs.x0 - 4, kLegs.y0, kLegs.x1 + 4, kLegs.y1 + 4}, ground, ground, ground);
        Fill(otherWay[i], kLegs, 80, 80, 80);
    }
    Region figure;
    ASSERT_TRUE(FindFigure({oneWay, otherWay}, &figure));
    ExpectBox(figure.box, kFigure, 1);
}

TEST(ShotProbe, FigureTakesInPartsPartedBySeamsThatKeepNoColour)
{
    // Only the torso shows sharp edges; the legs and the boots below it are grey on ground of nearly their
    // grey, each parted from the part above by a seam row whose colour changes from stop to stop.
    std::vector<Picture> stops;
    for (unsigned s = 0; s < 3; ++s)
    {
        stops.push_back(Ground(60 + s));
        Picture& p = stops.back();
        const uint8_t ground = uint8_t(65 + 15 * s), seam = uint8_t(40 + 60 * s);
        Fill(p, {kLegs.x0 - 6, kLegs.y0, kLegs.x1 + 6, kBoots.y1 + 6}, ground, ground, ground);
        Fill(p, kTorso, 20, 30, 200);
        Fill(p, {kLegs.x0, kLegs.y0, kLegs.x1, kLegs.y0}, seam, seam, seam);
        Fill(p, {kLegs.x0, kLegs.y0 + 1, kLegs.x1, kLegs.y1}, 80, 80, 80);
        Fill(p, {kBoots.x0, kBoots.y0, kBoots.x1, kBoots.y0}, seam, seam, seam);
        Fill(p, {kBoots.x0, kBoots.y0 + 1, kBoots.x1, kBoots.y1}, 80, 80, 80);
    }
    Region figure;
    ASSERT_TRUE(FindFigure({stops}, &figure));
    ExpectBox(figure.box, {kTorso.x0, kTorso.y0, kTorso.x1, kBoots.y1}, 1);
}

TEST(ShotProbe, ShadowIsTheDarknessBesideTheFigureOneWayAndNotTheOther)
{
    // Facing one way the shadow lies to the right of the figure's feet, facing the other way to the left.
    const Box right = {128, 96, 170, 110}, left = {70, 96, 111, 110};
    // Ground of light colours: dark patches of their own are what the tests add.
    std::vector<Picture> oneWay = Stops(40, 200, 120), otherWay = Stops(44, 90, 120);
    for (size_t i = 0; i < 3; ++i)
    {
        Darken(oneWay[i], right);
        Darken(otherWay[i], left);
        // Dark ground elsewhere, at another place at each stop, and dark ground far from the figure.
        Darken(oneWay[i], {10 + 40 * int(i), 10, 40 + 40 * int(i), 30});
        Darken(oneWay[i], {0, 125, 25, 150});
        // Dark boots of the figure below the box it was found in, lit alike both ways.
        Fill(oneWay[i], kBoots, 15, 15, 15);
        Fill(otherWay[i], kBoots, 15, 15, 15);
    }
    Region found;
    ASSERT_TRUE(FindShadow(oneWay, otherWay, kFigure, &found));
    ExpectBox(found.box, right, 1);
    EXPECT_GT(found.centreX, kFigure.x1);
    ASSERT_TRUE(FindShadow(otherWay, oneWay, kFigure, &found));
    ExpectBox(found.box, left, 1);
    EXPECT_LT(found.centreX, kFigure.x0);

    // A shadow that lies the same way both ways is no shadow of a figure that turned around; nor is
    // darkness that is there at only some stops.
    std::vector<Picture> alike = Stops(50, 90, 120);
    for (Picture& p : alike)
    {
        Darken(p, right);
        Fill(p, kBoots, 15, 15, 15);
    }
    EXPECT_FALSE(FindShadow(oneWay, alike, kFigure, &found));
    std::vector<Picture> some = Stops(60, 200, 120);
    Darken(some[0], right);
    Darken(some[1], right);
    for (Picture& p : some)
    {
        Fill(p, kBoots, 15, 15, 15);
    }
    EXPECT_FALSE(FindShadow(some, otherWay, kFigure, &found));
}

TEST(ShotProbe, ShiftOfTheUpperPartOfThePicture)
{
    const Picture before = Ground(60);
    for (int shift : {37, -37, 0, 90})
    {
        SCOPED_TRACE(shift);
        // The view turned: what was at x is at x + shift now, new ground came in at the edge.
        Picture after = Ground(61);
        for (int y = 0; y < kHeight; ++y)
        {
            for (int x = 0; x < kWidth; ++x)
            {
                const int from = x - shift;
                if (from >= 0 && from < kWidth)
                {
                    const uint8_t* src = before.At(from, y);
                    uint8_t* dst = after.At(x, y);
                    dst[0] = src[0];
                    dst[1] = src[1];
                    dst[2] = src[2];
                }
            }
        }
        double residual = 0, atZero = 0;
        EXPECT_EQ(HorizontalShift(before, after, &residual, &atZero), shift);
        EXPECT_LT(residual, 1.0);
    }
}
