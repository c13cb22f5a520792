// shotprobe: what the end-to-end tests read from screenshots of the display window (binary PPM files).
//   shotprobe compare <a> <b>            -> "<changed per mille> <stable sharp edges per mille>" of the
//                                           ground beside the figure, "<changed per mille>" of the whole
//   shotprobe figure <picture>... [-- <picture>...]...
//                                        -> "<x0> <y0> <x1> <y1> <pixels>" of the figure, or "none";
//                                           "--" begins another group (pictures facing another way)
//   shotprobe shadow <x0> <y0> <x1> <y1> <picture>... -- <picture>...
//                                        -> "<x0> <y0> <x1> <y1> <pixels> <centre x>" of the shadow in the
//                                           pictures before "--" (the figure facing one way), or "none"
//   shotprobe pan <before> <after>       -> "<shift> <residual> <residual without shift>"
// Exit code 0 with an answer, 1 for "none", 2 for wrong arguments or an unreadable picture.
#include "Picture.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace shotprobe;

namespace
{
int Usage()
{
    fprintf(stderr, "usage: shotprobe compare|figure|shadow|pan ... (see the source's head)\n");
    return 2;
}

bool ReadAll(char** paths, int count, std::vector<Picture>* out)
{
    for (int i = 0; i < count; ++i)
    {
        Picture p;
        if (!ReadPpm(paths[i], &p))
        {
            fprintf(stderr, "shotprobe: cannot read %s as an 8-bit binary PPM\n", paths[i]);
            return false;
        }
        out->push_back(std::move(p));
    }
    return true;
}

// Pictures from the arguments first .. count - 1, in groups that "--" separates.
bool ReadGroups(char** argv, int first, int count, std::vector<std::vector<Picture>>* groups)
{
    groups->assign(1, {});
    for (int i = first; i < count; ++i)
    {
        if (std::string(argv[i]) == "--")
        {
            groups->emplace_back();
        }
        else if (!ReadAll(argv + i, 1, &groups->back()))
        {
            return false;
        }
    }
    return true;
}

// Changed pixels differ by more than this in some channel.
constexpr int kChangeTolerance = 24;
} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        return Usage();
    }
    const std::string command = argv[1];
    std::vector<Picture> pictures;
    if (command == "compare" || command == "pan")
    {
        if (argc != 4 || !ReadAll(argv + 2, 2, &pictures))
        {
            return Usage();
        }
        if (command == "compare")
        {
            const std::vector<Box> ground = GroundBesideFigure(pictures[0].width, pictures[0].height);
            const std::vector<Box> whole = {{0, 0, pictures[0].width - 1, pictures[0].height - 1}};
            printf("%d %d %d\n", ChangedPerMille(pictures[0], pictures[1], kChangeTolerance, ground),
                   StableEdgePerMille(pictures[0], pictures[1], ground),
                   ChangedPerMille(pictures[0], pictures[1], kChangeTolerance, whole));
            return 0;
        }
        double residual = 0, atZero = 0;
        const int shift = HorizontalShift(pictures[0], pictures[1], &residual, &atZero);
        printf("%d %.1f %.1f\n", shift, residual, atZero);
        return 0;
    }
    if (command == "figure")
    {
        std::vector<std::vector<Picture>> groups;
        if (!ReadGroups(argv, 2, argc, &groups))
        {
            return 2;
        }
        Region figure;
        if (!FindFigure(groups, &figure))
        {
            printf("none\n");
            return 1;
        }
        printf("%d %d %d %d %d\n", figure.box.x0, figure.box.y0, figure.box.x1, figure.box.y1, figure.pixels);
        return 0;
    }
    if (command == "shadow")
    {
        if (argc < 9)
        {
            return Usage();
        }
        std::vector<std::vector<Picture>> ways;
        if (!ReadGroups(argv, 6, argc, &ways))
        {
            return 2;
        }
        if (ways.size() != 2)
        {
            return Usage();
        }
        Box box{atoi(argv[2]), atoi(argv[3]), atoi(argv[4]), atoi(argv[5])};
        Region shadow;
        if (!FindShadow(ways[0], ways[1], box, &shadow))
        {
            printf("none\n");
            return 1;
        }
        printf("%d %d %d %d %d %.0f\n", shadow.box.x0, shadow.box.y0, shadow.box.x1, shadow.box.y1,
               shadow.pixels, shadow.centreX);
        return 0;
    }
    return Usage();
}
