// demogen <game dir>: writes the demo data set into the game's working directory.
#include "ButtonImages.h"
#include "FieldModels.h"
#include "TerrainImages.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: demogen <game dir>\n");
        return 2;
    }
    const std::string gameDir = argv[1];
    bool ok = demogen::WriteButtonImages(gameDir);
    ok = demogen::WriteTerrainImages(gameDir) && ok;
    ok = demogen::WriteFieldModels(gameDir) && ok;
    if (!ok)
    {
        std::fprintf(stderr, "demogen: could not write the demo data into %s\n", gameDir.c_str());
        return 1;
    }
    return 0;
}
