/*
 * Reads a whole file into a byte vector, and writes one through a temporary file that is renamed
 * over the target. Both functions report failure by returning false with a message that starts
 * with the path concerned. The rename is reached after the write, flush and close have all
 * succeeded.
 */
#include "FileIO.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace shaderasm
{

bool readFileBytes(const std::string& path, std::vector<uint8_t>& out, std::string& error)
{
    out.clear();
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
    {
        error = path + ": cannot open: " + std::strerror(errno);
        return false;
    }
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0)
        out.insert(out.end(), buf, buf + n);
    bool bad = std::ferror(f) != 0;
    std::fclose(f);
    if (bad)
    {
        error = path + ": read error";
        return false;
    }
    return true;
}

bool writeFileAtomically(const std::string& path, const std::vector<uint8_t>& data, std::string& error)
{
    std::string tmp = path + ".tmp" + std::to_string(getpid());
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f)
    {
        error = tmp + ": cannot create: " + std::strerror(errno);
        return false;
    }
    bool ok = data.empty() || std::fwrite(data.data(), 1, data.size(), f) == data.size();
    // The call stands first in each && so that flush and close still run after a short write;
    // otherwise the handle would stay open.
    ok = (std::fflush(f) == 0) && ok;
    ok = (std::fclose(f) == 0) && ok;
    if (!ok)
    {
        error = tmp + ": write failed";
        std::remove(tmp.c_str());
        return false;
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0)
    {
        error = path + ": cannot replace: " + std::strerror(errno);
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

} // namespace shaderasm
