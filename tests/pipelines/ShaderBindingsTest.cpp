// The shader programs read only what the game binds: b0 to b2, t4, t16 to t23, t32 to t47, t48 to t50 and
// s0. b3, b4, t3, t5 and t6 are never bound, so a program that declared them would read nothing.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace
{
std::vector<std::string> SourcesIn(const std::string& folder, const char* pattern)
{
    std::vector<std::string> paths;
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((folder + pattern).c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return paths;
    do
        paths.push_back(folder + found.cFileName);
    while (FindNextFileA(find, &found));
    FindClose(find);
    return paths;
}

bool Allowed(char kind, int reg)
{
    switch (kind)
    {
    case 'b':
        return reg >= 0 && reg <= 2;
    case 't':
        return reg == 4 || (reg >= 16 && reg <= 23) || (reg >= 32 && reg <= 50);
    case 's':
        return reg == 0;
    }
    return false;
}
} // namespace

TEST(ShaderBindings, ProgramsDeclareOnlyTheRegistersTheGameBinds)
{
    const std::string folder = SHADER_SOURCE_DIR;
    std::vector<std::string> files = SourcesIn(folder, "*.asm");
    // One program per shader object the game reads: 33, and 3 of the geometry-shader slice route.
    ASSERT_EQ(files.size(), 36u) << "one program per shader object the game reads, in " << folder;
    for (const std::string& path : SourcesIn(folder, "include/*.inc"))
        files.push_back(path);
    // Declarations name every register a program reads: constant buffers, resources and samplers.
    const std::regex declaration(
        R"(dcl_(constantbuffer\s+CB|resource_\w+\s+\([^)]*\)\s+t|sampler\s+s)(\d+))");
    int declarations = 0;
    for (const std::string& path : files)
    {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        const std::string source = text.str();
        for (std::sregex_iterator it(source.begin(), source.end(), declaration), end; it != end; ++it)
        {
            const char kind = (*it)[1].str()[0] == 'c' ? 'b' : (*it)[1].str()[0] == 'r' ? 't' : 's';
            const int reg = std::stoi((*it)[2].str());
            EXPECT_TRUE(Allowed(kind, reg)) << path << ": " << it->str();
            ++declarations;
        }
    }
    // The scan found the programs' declarations (it would pass vacuously on empty files).
    EXPECT_GT(declarations, 50);
}
