#include "Picture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace shotprobe
{
namespace
{
// A sharp edge: the colour changes by this much across three pixels. The figure's outline against the
// ground and the seams between its parts pass it; the soft grain of a ground texture mostly does not.
constexpr int kSharpEdge = 60;
// The same colour in two pictures: rounding, dithering and small animations stay below this.
constexpr int kSameColour = 24;
// A colour kept from stop to stop: the figure standing in the same light; ground that happens to look
// alike at every stop rarely comes this close.
constexpr int kKeptColour = 12;
// Stable edges closer than this belong to one figure.
constexpr int kGatherRadius = 2;
// A shadow pixel is at most this share of the brightness around it.
constexpr double kShadowShare = 0.8;

struct FileCloser
{
    void operator()(FILE* f) const { fclose(f); }
};

// Reads one header number of a PPM, skipping blanks and comments.
bool ReadHeaderNumber(FILE* f, int* out)
{
    int c = fgetc(f);
    while (c == '#' || c == ' ' || c == '\t' || c == '\r' || c == '\n')
    {
        if (c == '#')
        {
            while (c != '\n' && c != EOF)
            {
                c = fgetc(f);
            }
        }
        c = fgetc(f);
    }
    if (c < '0' || c > '9')
    {
        return false;
    }
    long value = 0;
    while (c >= '0' && c <= '9')
    {
        value = value * 10 + (c - '0');
        if (value > 1000000)
        {
            return false;
        }
        c = fgetc(f);
    }
    *out = int(value);
    // The single blank after the last number ends the header.
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

double Luminance(const uint8_t* p)
{
    return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
}

// Connected regions of set cells in a mask, with 8-neighbourhood; each region's cells by index.
std::vector<std::vector<int>> Regions(const std::vector<uint8_t>& mask, int width, int height)
{
    std::vector<std::vector<int>> regions;
    std::vector<uint8_t> seen(mask.size(), 0);
    std::vector<int> stack;
    for (int start = 0; start < int(mask.size()); ++start)
    {
        if (!mask[start] || seen[start])
        {
            continue;
        }
        std::vector<int> cells;
        stack.push_back(start);
        seen[start] = 1;
        while (!stack.empty())
        {
            const int cell = stack.back();
            stack.pop_back();
            cells.push_back(cell);
            const int cx = cell % width, cy = cell / width;
            for (int dy = -1; dy <= 1; ++dy)
            {
                for (int dx = -1; dx <= 1; ++dx)
                {
                    const int x = cx + dx, y = cy + dy;
                    if (x < 0 || y < 0 || x >= width || y >= height)
                    {
                        continue;
                    }
                    const int next = y * width + x;
                    if (mask[next] && !seen[next])
                    {
                        seen[next] = 1;
                        stack.push_back(next);
                    }
                }
            }
        }
        regions.push_back(std::move(cells));
    }
    return regions;
}

// Along one line of cells (`count` cells `stride` apart from `first`): every cell within `radius` of a set
// cell of `in` is set in `out`.
void SpreadAlong(const std::vector<uint8_t>& in, std::vector<uint8_t>& out, size_t first, size_t stride,
                 int count, int radius)
{
    int last = -1000000;
    for (int i = 0; i < count; ++i)
    {
        last = in[first + i * stride] ? i : last;
        out[first + i * stride] = i - last <= radius ? 1 : 0;
    }
    last = 1000000;
    for (int i = count - 1; i >= 0; --i)
    {
        last = in[first + i * stride] ? i : last;
        out[first + i * stride] |= last - i <= radius ? 1 : 0;
    }
}

// Every cell within `radius` (a square) of a set cell.
std::vector<uint8_t> Dilate(const std::vector<uint8_t>& mask, int width, int height, int radius)
{
    std::vector<uint8_t> rows(mask.size(), 0), out(mask.size(), 0);
    for (int y = 0; y < height; ++y)
    {
        SpreadAlong(mask, rows, size_t(y) * width, 1, width, radius);
    }
    for (int x = 0; x < width; ++x)
    {
        SpreadAlong(rows, out, size_t(x), size_t(width), height, radius);
    }
    return out;
}

Region Describe(const std::vector<int>& cells, int width)
{
    Region r;
    r.box = {width, 1 << 30, -1, -1};
    double sx = 0, sy = 0;
    for (int cell : cells)
    {
        const int x = cell % width, y = cell / width;
        r.box.x0 = std::min(r.box.x0, x);
        r.box.y0 = std::min(r.box.y0, y);
        r.box.x1 = std::max(r.box.x1, x);
        r.box.y1 = std::max(r.box.y1, y);
        sx += x;
        sy += y;
    }
    r.pixels = int(cells.size());
    if (r.pixels > 0)
    {
        r.centreX = sx / r.pixels;
        r.centreY = sy / r.pixels;
    }
    return r;
}

bool SameSize(const std::vector<Picture>& pictures)
{
    if (pictures.empty() || pictures[0].width < 3 || pictures[0].height < 3)
    {
        return false;
    }
    for (const Picture& p : pictures)
    {
        if (p.width != pictures[0].width || p.height != pictures[0].height)
        {
            return false;
        }
    }
    return true;
}

// Gap between two boxes in pixels (0 when they touch or overlap).
int Gap(const Box& a, const Box& b)
{
    const int dx = std::max({0, a.x0 - b.x1, b.x0 - a.x1});
    const int dy = std::max({0, a.y0 - b.y1, b.y0 - a.y1});
    return std::max(dx, dy);
}
} // namespace

bool ReadPpm(const std::string& path, Picture* out)
{
    std::unique_ptr<FILE, FileCloser> f(fopen(path.c_str(), "rb"));
    if (!f || fgetc(f.get()) != 'P' || fgetc(f.get()) != '6')
    {
        return false;
    }
    int width = 0, height = 0, maximum = 0;
    if (!ReadHeaderNumber(f.get(), &width) || !ReadHeaderNumber(f.get(), &height) ||
        !ReadHeaderNumber(f.get(), &maximum) || maximum != 255 || width <= 0 || height <= 0)
    {
        return false;
    }
    Picture picture(width, height);
    if (fread(picture.rgb.data(), 1, picture.rgb.size(), f.get()) != picture.rgb.size())
    {
        return false;
    }
    *out = std::move(picture);
    return true;
}

bool WritePpm(const std::string& path, const Picture& picture)
{
    std::unique_ptr<FILE, FileCloser> f(fopen(path.c_str(), "wb"));
    if (!f)
    {
        return false;
    }
    fprintf(f.get(), "P6\n%d %d\n255\n", picture.width, picture.height);
    return fwrite(picture.rgb.data(), 1, picture.rgb.size(), f.get()) == picture.rgb.size();
}

int ColourDistance(const uint8_t* a, const uint8_t* b)
{
    return std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])});
}

int EdgeStrength(const Picture& picture, int x, int y)
{
    if (x <= 0 || y <= 0 || x >= picture.width - 1 || y >= picture.height - 1)
    {
        return 0;
    }
    const uint8_t *l = picture.At(x - 1, y), *r = picture.At(x + 1, y);
    const uint8_t *u = picture.At(x, y - 1), *d = picture.At(x, y + 1);
    int strongest = 0;
    for (int c = 0; c < 3; ++c)
    {
        strongest = std::max(strongest, std::abs(l[c] - r[c]) + std::abs(u[c] - d[c]));
    }
    return strongest;
}

std::vector<Box> GroundBesideFigure(int width, int height)
{
    return {{0, height / 2, width / 3 - 1, height - 1},
            {width - width / 3, height / 2, width - 1, height - 1}};
}

namespace
{
// Calls visit(x, y) for every pixel of the boxes at least `margin` pixels inside a width x height picture.
template <typename Visit>
void ForEachPixelIn(const std::vector<Box>& boxes, int width, int height, int margin, Visit visit)
{
    for (const Box& box : boxes)
    {
        for (int y = std::max(margin, box.y0); y <= std::min(height - 1 - margin, box.y1); ++y)
        {
            for (int x = std::max(margin, box.x0); x <= std::min(width - 1 - margin, box.x1); ++x)
            {
                visit(x, y);
            }
        }
    }
}
} // namespace

int ChangedPerMille(const Picture& a, const Picture& b, int tolerance, const std::vector<Box>& boxes)
{
    if (a.width != b.width || a.height != b.height)
    {
        return 1000;
    }
    long pixels = 0, changed = 0;
    ForEachPixelIn(boxes, a.width, a.height, 0,
                   [&](int x, int y)
                   {
                       ++pixels;
                       changed += ColourDistance(a.At(x, y), b.At(x, y)) > tolerance ? 1 : 0;
                   });
    return pixels == 0 ? 0 : int(changed * 1000 / pixels);
}

int StableEdgePerMille(const Picture& a, const Picture& b, const std::vector<Box>& boxes)
{
    if (a.width != b.width || a.height != b.height)
    {
        return 0;
    }
    long edges = 0, stable = 0;
    ForEachPixelIn(boxes, b.width, b.height, 1,
                   [&](int x, int y)
                   {
                       if (EdgeStrength(b, x, y) >= kSharpEdge)
                       {
                           ++edges;
                           stable += EdgeStrength(a, x, y) >= kSharpEdge &&
                                     ColourDistance(a.At(x, y), b.At(x, y)) <= kSameColour;
                       }
                   });
    return edges == 0 ? 1000 : int(stable * 1000 / edges);
}

// Sharp edges of the first picture of the group that every other picture has at the same place, or one
// pixel beside it, in the same colours: a figure that breathes in its standing pose moves its outline
// by a pixel.
std::vector<uint8_t> StableEdges(const std::vector<Picture>& pictures)
{
    const Picture& first = pictures[0];
    const int w = first.width, h = first.height;
    std::vector<uint8_t> stable(size_t(w) * h, 0);
    for (int y = 1; y < h - 1; ++y)
    {
        for (int x = 1; x < w - 1; ++x)
        {
            bool keeps = EdgeStrength(first, x, y) >= kSharpEdge;
            for (size_t i = 1; i < pictures.size() && keeps; ++i)
            {
                keeps = false;
                for (int dy = -1; dy <= 1 && !keeps; ++dy)
                {
                    for (int dx = -1; dx <= 1 && !keeps; ++dx)
                    {
                        keeps = EdgeStrength(pictures[i], x + dx, y + dy) >= kSharpEdge &&
                                ColourDistance(first.At(x, y), pictures[i].At(x + dx, y + dy)) <= kSameColour;
                    }
                }
            }
            stable[size_t(y) * w + x] = keeps ? 1 : 0;
        }
    }
    return stable;
}

bool FindFigure(const std::vector<std::vector<Picture>>& groups, Region* out)
{
    std::vector<Picture> all;
    for (const std::vector<Picture>& group : groups)
    {
        if (group.empty())
        {
            return false;
        }
        all.insert(all.end(), group.begin(), group.end());
    }
    if (!SameSize(all))
    {
        return false;
    }
    const int w = all[0].width, h = all[0].height;
    // Across groups the light falls another way, which moves an outline by a pixel at most.
    std::vector<uint8_t> stable = StableEdges(groups[0]);
    for (size_t g = 1; g < groups.size(); ++g)
    {
        const std::vector<uint8_t> near = Dilate(StableEdges(groups[g]), w, h, 1);
        for (size_t i = 0; i < stable.size(); ++i)
        {
            stable[i] = stable[i] && near[i];
        }
    }

    // The horizon keeps its place at every stop, facing either way: rows whose stable edges reach across
    // a quarter of the picture are left out, with two rows on either side.
    std::vector<int> rowEdges(h, 0);
    for (int y = 0; y < h; ++y)
    {
        for (int x = 0; x < w; ++x)
        {
            rowEdges[y] += stable[size_t(y) * w + x];
        }
    }
    for (int y = 0; y < h; ++y)
    {
        if (rowEdges[y] > w / 4)
        {
            for (int r = std::max(0, y - 2); r <= std::min(h - 1, y + 2); ++r)
            {
                std::fill(stable.begin() + size_t(r) * w, stable.begin() + size_t(r + 1) * w, uint8_t(0));
            }
        }
    }

    const std::vector<uint8_t> gathered = Dilate(stable, w, h, kGatherRadius);
    std::vector<Region> parts;
    for (const std::vector<int>& cells : Regions(gathered, w, h))
    {
        std::vector<int> own;
        for (int cell : cells)
        {
            if (stable[cell])
            {
                own.push_back(cell);
            }
        }
        parts.push_back(Describe(own, w));
    }
    // The camera looks at a point above the figure's feet, so the figure stands on the centre column: the
    // largest part there that is no wider than a third of the picture begins it.
    const int band = std::max(2, w / 50);
    bool found = false;
    Region best;
    for (const Region& r : parts)
    {
        const bool onColumn = r.box.x0 <= w / 2 + band && r.box.x1 >= w / 2 - band;
        if (onColumn && r.box.Width() <= w / 3 && r.pixels >= 12 && (!found || r.pixels > best.pixels))
        {
            best = r;
            found = true;
        }
    }
    if (!found)
    {
        return false;
    }
    // Parts of the figure whose colours hardly differ from the ground or from each other there (skin on
    // sand, a dark head above a dark shirt), or that move a little while it stands (its arms), leave gaps
    // between its stable edges. Its other parts lie above or below the parts found so far, closer than
    // twice their size, or beside them, closer than a quarter of it; specks are ground that happens to
    // match.
    for (bool grew = true; grew;)
    {
        grew = false;
        const int size = std::max(8, std::max(best.box.Width(), best.box.Height()));
        for (const Region& r : parts)
        {
            const bool inside = r.box.x0 >= best.box.x0 && r.box.x1 <= best.box.x1 &&
                                r.box.y0 >= best.box.y0 && r.box.y1 <= best.box.y1;
            if (inside || r.pixels < std::max(6, best.pixels / 20) || r.box.Width() > w / 3)
            {
                continue;
            }
            const bool above = r.box.x0 <= best.box.x1 && r.box.x1 >= best.box.x0;
            const int gap = std::max(r.box.y0 - best.box.y1, best.box.y0 - r.box.y1);
            const bool stacked = above && gap <= 2 * size;
            const bool beside = Gap(r.box, best.box) <= size / 4;
            if (stacked || beside)
            {
                const int n = best.pixels + r.pixels;
                best.centreX = (best.centreX * best.pixels + r.centreX * r.pixels) / n;
                best.centreY = (best.centreY * best.pixels + r.centreY * r.pixels) / n;
                best.pixels = n;
                best.box = {std::min(best.box.x0, r.box.x0), std::min(best.box.y0, r.box.y0),
                            std::max(best.box.x1, r.box.x1), std::max(best.box.y1, r.box.y1)};
                grew = true;
            }
        }
    }

    // Where its outline shows no edge, the figure still keeps its very colours at every stop of every
    // group, as the ground around it does not: the box takes in what keeps its colours and hangs together
    // with the figure's pixels in its box, down from the box's top and no farther to the side than half
    // the box's width (the sky above and a road alike at every stop stay out or end the growth there).
    const Box column = {std::max(0, best.box.x0 - best.box.Width() / 2), best.box.y0,
                        std::min(w - 1, best.box.x1 + best.box.Width() / 2), h - 1};
    std::vector<uint8_t> kept(size_t(w) * h, 0);
    for (int y = column.y0; y <= column.y1; ++y)
    {
        for (int x = column.x0; x <= column.x1; ++x)
        {
            bool keeps = true;
            for (const std::vector<Picture>& group : groups)
            {
                for (size_t i = 1; i < group.size() && keeps; ++i)
                {
                    keeps = ColourDistance(group[0].At(x, y), group[i].At(x, y)) <= kKeptColour;
                }
            }
            kept[size_t(y) * w + x] = keeps ? 1 : 0;
        }
    }
    // Parts that keep their colours may be parted by a seam that does not (the line between head and
    // shirt, or shirt and legs, moves by a pixel while the figure breathes): a region one seam away from
    // the box hangs together with it too, and each region taken in can bring the next within reach.
    std::vector<Region> keptRegions;
    for (const std::vector<int>& cells : Regions(kept, w, h))
    {
        keptRegions.push_back(Describe(cells, w));
    }
    std::vector<bool> taken(keptRegions.size(), false);
    for (bool grew = true; grew;)
    {
        grew = false;
        for (size_t i = 0; i < keptRegions.size(); ++i)
        {
            const Region& r = keptRegions[i];
            if (!taken[i] && Gap(r.box, best.box) <= 2 && r.pixels >= best.box.Width())
            {
                best.box = {std::min(best.box.x0, r.box.x0), std::min(best.box.y0, r.box.y0),
                            std::max(best.box.x1, r.box.x1), std::max(best.box.y1, r.box.y1)};
                taken[i] = true;
                grew = true;
            }
        }
    }
    *out = best;
    return true;
}

// Pixels outside the figure's box clearly darker than the ground around them in every picture: the mean
// over a square half the figure's height wide, without the figure itself (a dark figure would otherwise
// make its surroundings look bright). Small enough that a dark road is its own surroundings, large
// enough to reach beyond a shadow's width.
std::vector<uint8_t> DarkPixels(const std::vector<Picture>& pictures, const Box& figure)
{
    const int w = pictures[0].width, h = pictures[0].height;
    const int radius = std::clamp(figure.Height() / 4, 8, std::max(8, h / 8));
    auto inFigure = [&](int x, int y)
    { return x >= figure.x0 && x <= figure.x1 && y >= figure.y0 && y <= figure.y1; };
    std::vector<uint8_t> dark(size_t(w) * h, 1);
    std::vector<double> sum(size_t(w + 1) * (h + 1)), count(size_t(w + 1) * (h + 1));
    for (const Picture& p : pictures)
    {
        std::fill(sum.begin(), sum.end(), 0.0);
        std::fill(count.begin(), count.end(), 0.0);
        for (int y = 0; y < h; ++y)
        {
            for (int x = 0; x < w; ++x)
            {
                const bool ground = !inFigure(x, y);
                const size_t i = size_t(y + 1) * (w + 1) + (x + 1);
                sum[i] = (ground ? Luminance(p.At(x, y)) : 0.0) + sum[i - 1] + sum[i - (w + 1)] -
                         sum[i - (w + 1) - 1];
                count[i] = (ground ? 1.0 : 0.0) + count[i - 1] + count[i - (w + 1)] - count[i - (w + 1) - 1];
            }
        }
        for (int y = 0; y < h; ++y)
        {
            for (int x = 0; x < w; ++x)
            {
                const size_t cell = size_t(y) * w + x;
                if (inFigure(x, y))
                {
                    dark[cell] = 0;
                    continue;
                }
                if (!dark[cell])
                {
                    continue;
                }
                const int x0 = std::max(0, x - radius), x1 = std::min(w, x + radius + 1);
                const int y0 = std::max(0, y - radius), y1 = std::min(h, y + radius + 1);
                auto area = [&](const std::vector<double>& t)
                {
                    return t[size_t(y1) * (w + 1) + x1] - t[size_t(y0) * (w + 1) + x1] -
                           t[size_t(y1) * (w + 1) + x0] + t[size_t(y0) * (w + 1) + x0];
                };
                const double n = area(count);
                dark[cell] = n > 0 && Luminance(p.At(x, y)) < kShadowShare * area(sum) / n ? 1 : 0;
            }
        }
    }
    return dark;
}

bool FindShadow(const std::vector<Picture>& oneWay, const std::vector<Picture>& otherWay, const Box& figure,
                Region* out)
{
    std::vector<Picture> all = oneWay;
    all.insert(all.end(), otherWay.begin(), otherWay.end());
    if (oneWay.empty() || otherWay.empty() || !SameSize(all) || figure.Empty())
    {
        return false;
    }
    const int w = all[0].width, h = all[0].height;
    // Dark at every stop of one way but not at every stop of the other: the figure's own dark parts are
    // dark both ways, and a dark patch of ground keeps no place relative to the figure.
    std::vector<uint8_t> dark = DarkPixels(oneWay, figure);
    const std::vector<uint8_t> otherDark = DarkPixels(otherWay, figure);
    for (size_t i = 0; i < dark.size(); ++i)
    {
        dark[i] = dark[i] && !otherDark[i];
    }

    // Nothing else keeps that darkness beside the figure stop after stop. The shadow lies on the ground
    // from the figure's feet (the middle of the box's bottom) on; where it falls behind the figure, it
    // shows beside the body. Of the dark regions that touch the figure's box or come within an eighth of
    // its height, reach down at least to the box's middle (dark things behind the figure's head are no
    // shadow on the ground) and are neither specks nor wider or higher than half the picture, the one
    // that comes nearest to the feet (far dark things that keep their place stand off). A line painted on
    // the ground can cut a thin shadow in two: pieces a few pixels apart are one.
    const int reach = std::max(4, figure.Height() / 8);
    const int least = std::max(32, figure.Width() * figure.Height() / 200);
    const int feetX = (figure.x0 + figure.x1) / 2, feetY = figure.y1;
    const std::vector<uint8_t> joined = Dilate(dark, w, h, 3);
    bool found = false;
    Region best;
    long bestDistance = 0;
    for (const std::vector<int>& joinedCells : Regions(joined, w, h))
    {
        std::vector<int> cells;
        long distance = -1;
        for (int cell : joinedCells)
        {
            if (dark[cell])
            {
                cells.push_back(cell);
                const long dx = cell % w - feetX, dy = cell / w - feetY;
                distance = distance < 0 ? dx * dx + dy * dy : std::min(distance, dx * dx + dy * dy);
            }
        }
        if (int(cells.size()) < least)
        {
            continue;
        }
        Region r = Describe(cells, w);
        const bool low = r.box.y1 >= (figure.y0 + figure.y1) / 2;
        if (Gap(r.box, figure) <= reach && low && r.box.Width() <= w / 2 && r.box.Height() <= h / 2 &&
            (!found || distance < bestDistance || (distance == bestDistance && r.pixels > best.pixels)))
        {
            best = r;
            bestDistance = distance;
            found = true;
        }
    }
    if (found)
    {
        *out = best;
    }
    return found;
}

int HorizontalShift(const Picture& before, const Picture& after, double* residual, double* residualAtZero)
{
    const int w = before.width, h = before.height, band = before.height / 4;
    if (w != after.width || h != after.height || band < 1 || w < 8)
    {
        *residual = *residualAtZero = 0.0;
        return 0;
    }
    // The band of a quarter of the height, within the upper three fifths of the picture (far things,
    // which a turn shifts alike), where `before` has the most detail across it: not a plain sky, whose
    // every shift matches.
    std::vector<double> detail(h, 0.0);
    for (int y = 0; y < h; ++y)
    {
        for (int x = 1; x < w; ++x)
        {
            detail[y] += std::fabs(Luminance(before.At(x, y)) - Luminance(before.At(x - 1, y)));
        }
    }
    int top = 0;
    double most = -1.0;
    for (int y0 = 0; y0 + band <= h * 3 / 5; ++y0)
    {
        double sum = 0.0;
        for (int y = y0; y < y0 + band; ++y)
        {
            sum += detail[y];
        }
        if (sum > most)
        {
            most = sum;
            top = y0;
        }
    }
    std::vector<double> a(size_t(w) * band), b(size_t(w) * band);
    for (int y = 0; y < band; ++y)
    {
        for (int x = 0; x < w; ++x)
        {
            a[size_t(y) * w + x] = Luminance(before.At(x, top + y));
            b[size_t(y) * w + x] = Luminance(after.At(x, top + y));
        }
    }
    // Content at x before is found at x + shift after; shifts keep at least half the width overlapping.
    auto mismatch = [&](int shift)
    {
        double total = 0;
        long n = 0;
        for (int y = 0; y < band; y += 2)
        {
            for (int x = std::max(0, -shift); x < std::min(w, w - shift); x += 2)
            {
                total += std::fabs(a[size_t(y) * w + x] - b[size_t(y) * w + x + shift]);
                ++n;
            }
        }
        return n ? total / n : 1e9;
    };
    int best = 0;
    double bestMismatch = mismatch(0);
    *residualAtZero = bestMismatch;
    for (int shift = -w / 2; shift <= w / 2; ++shift)
    {
        const double m = mismatch(shift);
        if (m < bestMismatch)
        {
            bestMismatch = m;
            best = shift;
        }
    }
    *residual = bestMismatch;
    return best;
}
} // namespace shotprobe
