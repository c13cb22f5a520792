/*
 * Packs chunks into container bytes and takes them apart again. The layout is a 32-byte header, a
 * table of 4-byte chunk offsets, then per chunk a 4-byte name, a 4-byte data size and the data,
 * with numbers in little-endian order. buildContainer fills in the checksum last; readContainer
 * stops at the first structural error, but reports a wrong checksum or unusual layout only as
 * flags, leaving that decision to its caller.
 */
#include "Container.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "Checksum.h"

namespace shaderasm
{
namespace
{

// Does no range check: the caller must know that four bytes exist at this offset.
uint32_t readU32(const std::vector<uint8_t>& d, size_t at)
{
    return uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16 | uint32_t(d[at + 3]) << 24;
}

void putU32(std::vector<uint8_t>& d, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        d[at + i] = uint8_t(v >> (8 * i));
}

// 4 bytes of magic, 16 of checksum, then version, total size and chunk count at 4 bytes each.
const size_t kHeaderSize = 32;

// A chunk name for messages: other bytes than letters and digits as \xNN.
std::string printableName(const uint8_t* p)
{
    std::string s;
    for (int i = 0; i < 4; ++i)
    {
        if (std::isalnum(p[i]))
        {
            s += char(p[i]);
        }
        else
        {
            char buf[8];
            std::snprintf(buf, sizeof(buf), "\\x%02x", p[i]);
            s += buf;
        }
    }
    return s;
}

} // namespace

// Each fourcc must hold at least four characters, as four are copied without a check. Data is not
// padded, so a chunk of odd length leaves the next one unaligned.
std::vector<uint8_t> buildContainer(const std::vector<Chunk>& chunks)
{
    // One chunk with 12 data bytes gives 32 + 4 + 8 + 12 = 56 bytes, and its offset is 36.
    size_t size = kHeaderSize + 4 * chunks.size();
    for (const Chunk& c : chunks)
        size += 8 + c.data.size();
    std::vector<uint8_t> out(size, 0);
    std::memcpy(out.data(), "DXBC", 4);
    putU32(out, 20, 1);
    putU32(out, 24, uint32_t(size));
    putU32(out, 28, uint32_t(chunks.size()));
    size_t at = kHeaderSize + 4 * chunks.size();
    for (size_t i = 0; i < chunks.size(); ++i)
    {
        putU32(out, kHeaderSize + 4 * i, uint32_t(at));
        std::memcpy(out.data() + at, chunks[i].fourcc.data(), 4);
        putU32(out, at + 4, uint32_t(chunks[i].data.size()));
        if (!chunks[i].data.empty())
            std::memcpy(out.data() + at + 8, chunks[i].data.data(), chunks[i].data.size());
        at += 8 + chunks[i].data.size();
    }
    // Must come after all other writes, because the sum covers everything from byte 20 on. The
    // checksum field lies before that and does not affect it.
    std::array<uint32_t, 4> sum = containerChecksum(out.data(), out.size());
    for (int i = 0; i < 4; ++i)
        putU32(out, 4 + 4 * i, sum[i]);
    return out;
}

// chunks is cleared first and filled while checking, so after an error it may hold the chunks
// before the bad one. Use it only when ok is set.
ContainerReadResult readContainer(const std::vector<uint8_t>& file, std::vector<Chunk>& chunks)
{
    ContainerReadResult r;
    chunks.clear();
    if (file.size() < kHeaderSize)
    {
        r.error = "truncated container: " + std::to_string(file.size()) + " bytes, the header alone needs 32";
        return r;
    }
    if (std::memcmp(file.data(), "DXBC", 4) != 0)
    {
        r.error = "not a DXBC container (the file does not start with 'DXBC')";
        return r;
    }
    uint32_t version = readU32(file, 20);
    uint32_t total = readU32(file, 24);
    uint32_t count = readU32(file, 28);
    if (total != file.size())
    {
        r.error = "container size field says " + std::to_string(total) + " bytes but the file has " +
                  std::to_string(file.size()) + (total > file.size() ? " (truncated)" : "");
        return r;
    }
    // Dividing the space left avoids the overflow that count * 4 could have. A 40-byte file has
    // room for two table entries.
    if (count > (file.size() - kHeaderSize) / 4)
    {
        r.error = "chunk count " + std::to_string(count) + " does not fit in the file";
        return r;
    }
    bool canonical = version == 1;
    size_t expectAt = kHeaderSize + 4 * size_t(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t off = readU32(file, kHeaderSize + 4 * i);
        // The first test keeps the subtraction in the second from wrapping. Together they
        // guarantee the 8 header bytes that the size check below subtracts.
        if (off > file.size() || file.size() - off < 8)
        {
            r.error = "chunk " + std::to_string(i) + " header at offset " + std::to_string(off) +
                      " is past the end";
            return r;
        }
        uint32_t size = readU32(file, off + 4);
        if (size > file.size() - off - 8)
        {
            r.error = "chunk " + std::to_string(i) + " (" + printableName(file.data() + off) + ") size " +
                      std::to_string(size) + " runs past the end of the file";
            return r;
        }
        // A gap, an overlap or a table out of file order shows up here. The chunk is still read;
        // only the layout flag is lost.
        if (off != expectAt)
            canonical = false;
        expectAt = size_t(off) + 8 + size;
        Chunk c;
        c.fourcc.assign(reinterpret_cast<const char*>(file.data() + off), 4);
        c.data.assign(file.begin() + off + 8, file.begin() + off + 8 + size);
        chunks.push_back(std::move(c));
    }
    // Catches bytes left over behind the last chunk.
    if (expectAt != file.size())
        canonical = false;
    std::array<uint32_t, 4> sum = containerChecksum(file.data(), file.size());
    // The sum is laid out in file byte order so that it can be compared with bytes 4 to 19
    // directly.
    uint8_t want[16];
    for (int i = 0; i < 4; ++i)
        for (int b = 0; b < 4; ++b)
            want[4 * i + b] = uint8_t(sum[i] >> (8 * b));
    r.checksumMatches = std::memcmp(want, file.data() + 4, 16) == 0;
    r.canonicalLayout = canonical;
    r.ok = true;
    return r;
}

} // namespace shaderasm
