/*
 * Computes the four checksum words of a container by running the MD5 block transform over
 * everything after its first 20 bytes. containerChecksum feeds whole 64-byte blocks to Md5State in
 * order, then one or two closing blocks with the bit count in front instead of near the end as in
 * standard MD5. Writing and reading containers both use it, so any change in the result makes
 * existing files fail the check.
 */
#include "Checksum.h"

#include <cstring>

namespace shaderasm
{
namespace
{

// c must be 1 to 31, since a shift by 32 is undefined. The kShift values run from 4 to 23.
uint32_t rotl(uint32_t x, int c)
{
    return (x << c) | (x >> (32 - c));
}

const int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                        5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                        4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                        6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

struct Md5State
{
    uint32_t a = 0x67452301, b = 0xefcdab89, c = 0x98badcfe, d = 0x10325476;

    // Mixes exactly 64 bytes at p into a to d. The result depends on the earlier blocks, so the
    // order of calls matters.
    void block(const uint8_t* p)
    {
        static uint32_t k[64];
        static bool ready = false;
        if (!ready)
        {
            // floor(abs(sin(i + 1)) * 2^32), tabulated once.
            const uint32_t table[64] = {
                0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613,
                0xfd469501, 0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193,
                0xa679438e, 0x49b40821, 0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d,
                0x02441453, 0xd8a1e681, 0xe7d3fbc8, 0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed,
                0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a, 0xfffa3942, 0x8771f681, 0x6d9d6122,
                0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70, 0x289b7ec6, 0xeaa127fa,
                0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665, 0xf4292244,
                0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
                0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb,
                0xeb86d391};
            std::memcpy(k, table, sizeof(k));
            ready = true;
        }
        uint32_t m[16];
        // Builds little-endian words byte by byte, so neither the host's byte order nor the
        // alignment of p matters.
        for (int i = 0; i < 16; ++i)
            m[i] = uint32_t(p[i * 4]) | uint32_t(p[i * 4 + 1]) << 8 | uint32_t(p[i * 4 + 2]) << 16 |
                   uint32_t(p[i * 4 + 3]) << 24;
        uint32_t A = a, B = b, C = c, D = d;
        for (int i = 0; i < 64; ++i)
        {
            uint32_t f;
            int g;
            if (i < 16)
            {
                f = (B & C) | (~B & D);
                g = i;
            }
            else if (i < 32)
            {
                f = (D & B) | (~D & C);
                // Each round visits the 16 words in its own order; here step 17 reads word (5 * 17
                // + 1) % 16 = 6.
                g = (5 * i + 1) % 16;
            }
            else if (i < 48)
            {
                f = B ^ C ^ D;
                g = (3 * i + 5) % 16;
            }
            else
            {
                f = C ^ (B | ~D);
                g = (7 * i) % 16;
            }
            uint32_t t = D;
            D = C;
            C = B;
            B = B + rotl(A + f + k[i] + m[g], kShift[i]);
            A = t;
        }
        a += A;
        b += B;
        c += C;
        d += D;
    }
};

void putU32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

} // namespace

std::array<uint32_t, 4> containerChecksum(const uint8_t* data, size_t size)
{
    const size_t skip = 20; // magic + checksum
    Md5State s;
    // Keeps size - skip from wrapping around; a shorter size counts as no data to hash.
    if (size < skip)
        size = skip;
    const uint8_t* p = data + skip;
    size_t n = size - skip;
    const uint32_t bits = uint32_t(n * 8);
    size_t full = n / 64;
    for (size_t i = 0; i < full; ++i)
        s.block(p + i * 64);
    const uint8_t* rest = p + full * 64;
    size_t left = n % 64;
    uint8_t blk[64];
    std::memset(blk, 0, sizeof(blk));
    // A single closing block holds 4 bytes of bit count, the tail, the 0x80 marker and a last word
    // at byte 60. With 55 tail bytes the marker sits at 59 and fits; with 56 it would hit the last
    // word, so the tail gets a block of its own.
    if (left >= 56)
    {
        std::memcpy(blk, rest, left);
        blk[left] = 0x80;
        s.block(blk);
        std::memset(blk, 0, sizeof(blk));
        putU32(blk, bits);
        putU32(blk + 60, (bits >> 2) | 1);
        s.block(blk);
    }
    else
    {
        putU32(blk, bits);
        std::memcpy(blk + 4, rest, left);
        blk[4 + left] = 0x80;
        // Equals 2 * n + 1 while bits does not overflow: 100 hashed bytes give bits = 800 and a
        // last word of 200 | 1 = 201.
        putU32(blk + 60, (bits >> 2) | 1);
        s.block(blk);
    }
    return {s.a, s.b, s.c, s.d};
}

} // namespace shaderasm
