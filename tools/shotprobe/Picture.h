// Screenshots as the end-to-end tests read them: 8-bit RGB pictures from binary PPM files, and what the
// tests ask of a sequence of them (how much changed, where the figure stands, where its shadow lies,
// which way the view turned). Portable C++17; no platform or image library involved.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace shotprobe
{
struct Picture
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb; // rows top to bottom, three bytes a pixel

    Picture() = default;
    Picture(int w, int h) : width(w), height(h), rgb(size_t(w) * h * 3, 0) {}
    uint8_t* At(int x, int y) { return &rgb[(size_t(y) * width + x) * 3]; }
    const uint8_t* At(int x, int y) const { return &rgb[(size_t(y) * width + x) * 3]; }
};

// Binary PPM (P6) with a maximum value of 255, as ImageMagick writes it with -depth 8.
bool ReadPpm(const std::string& path, Picture* out);
bool WritePpm(const std::string& path, const Picture& picture);

// A rectangle of pixels, both corners included.
struct Box
{
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    int Width() const { return x1 - x0 + 1; }
    int Height() const { return y1 - y0 + 1; }
    bool Empty() const { return x1 < x0 || y1 < y0; }
};

struct Region
{
    Box box;
    int pixels = 0;
    double centreX = 0.0, centreY = 0.0; // mean position of the region's pixels
};

// Largest difference of one colour channel between two pixels.
int ColourDistance(const uint8_t* a, const uint8_t* b);
// How sharply the colour changes at a pixel: the larger channel sum of the horizontal and vertical
// central differences. 0 on the picture's border.
int EdgeStrength(const Picture& picture, int x, int y);

// The ground beside the figure: the lower half of the picture without its middle third, where the ground
// near the camera shows and the figure does not.
std::vector<Box> GroundBesideFigure(int width, int height);
// Per mille of the pixels in the boxes whose colour differs by more than `tolerance` in some channel.
int ChangedPerMille(const Picture& a, const Picture& b, int tolerance, const std::vector<Box>& boxes);
// Per mille of b's sharp edges in the boxes that a has at the same place in the same colours: close to
// 1000 while the view stays, low once the ground has moved under the camera. 1000 when b has no sharp
// edge there.
int StableEdgePerMille(const Picture& a, const Picture& b, const std::vector<Box>& boxes);

// The figure the camera follows: what keeps its place in every picture while the world around it moves.
// Each group holds pictures taken with the camera in the same pose relative to the figure and the light
// falling the same way (the character facing one way, at places far apart); within a group the figure
// keeps its colours too. Its sharp edges that stay put within every group, at the same places in all
// groups (far things straight ahead stay put within a group, but not across groups facing other ways),
// gathered near the picture's centre column; its box then takes in what keeps its very colours at every
// stop and hangs together with it below (legs that show no edge against the ground). False when nothing
// there stayed.
bool FindFigure(const std::vector<std::vector<Picture>>& groups, Region* out);
// The figure's shadow when it faces one way: pixels beside the figure's feet that are clearly darker
// than the ground around them in every picture of that way, but not in every picture of the other way
// (the character turned around, so the light falls from the other side and the shadow lies elsewhere),
// next to the figure's box and nearest to its feet. The figure's own dark parts lie in its box, and a
// dark patch of ground keeps no place beside the figure. False when there is none.
bool FindShadow(const std::vector<Picture>& oneWay, const std::vector<Picture>& otherWay, const Box& figure,
                Region* out);
// How far the content of the upper part of the picture moved sideways from `before` to `after`, in
// pixels (positive: to the right). `residual` is the mean luminance difference left at that shift, and
// `residualAtZero` the one without a shift.
int HorizontalShift(const Picture& before, const Picture& after, double* residual, double* residualAtZero);
} // namespace shotprobe
