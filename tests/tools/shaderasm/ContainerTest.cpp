// Container layout, checksum and the disassembler's handling of damaged containers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Checksum.h"
#include "Container.h"
#include "Disassembler.h"
#include "Signature.h"
#include "Assembler.h"
#include "TestSupport.h"

using namespace shaderasm;
using namespace shaderasm_test;

namespace
{

// Builds containers in memory, from hand-made chunks or assembled fixtures, and checks their
// checksum and byte layout. Other tests damage a copy and expect the disassembler either to fail
// with an error or to give text that assembles back to the same bytes. Where a check behind the
// checksum is the target, the bytes are changed first and fixChecksum() runs after, or the stale
// checksum would itself be an error. The last tests probe which signatures, chunk sets and version
// numbers the text form can express.
std::vector<uint8_t> containerOfSize(size_t payload)
{
    std::vector<Chunk> chunks = {{"TEST", std::vector<uint8_t>(payload)}};
    // The bytes run 1, 8, 15 and so on, wrapping at 256; as 7 is odd, no value repeats within 256
    // bytes, so a shifted or swapped byte would show.
    for (size_t i = 0; i < payload; ++i)
        chunks[0].data[i] = uint8_t(i * 7 + 1);
    return buildContainer(chunks);
}

struct PinnedChecksum
{
    // One chunk makes a container of 32 + 4 + 8 + payload bytes, and the first 20 are not hashed.
    // So 36 gives 60 hashed bytes, 40 gives exactly one block of 64, and 100 gives 124, a block
    // plus 60.
    size_t payload; // hashed bytes: 24 + payload
    std::array<uint32_t, 4> sum;
};

// Regression values from this implementation, which reproduces the checksums of containers
// written by the standard compiler. The sizes cover a short final block (< 56 bytes), a long
// one (>= 56: an extra length block), an exact block, and a full block plus a long tail.
const PinnedChecksum kPinned[] = {
    {0, {0x38f21f24, 0xeeb6071a, 0xe6974c5d, 0xc470fe8f}},
    {36, {0x15bb1fea, 0xaba4a937, 0x8d0b1d0a, 0x6cfb4388}},
    {40, {0x42966bf8, 0xedda44fe, 0x3bcf7a6e, 0xa6b6dc60}},
    {100, {0xc15e364e, 0x7ace8fed, 0x100d8754, 0xc4ec9dca}},
};

TEST(Checksum, PinnedValuesForEachFinalBlockForm)
{
    for (const PinnedChecksum& p : kPinned)
    {
        std::vector<uint8_t> c = containerOfSize(p.payload);
        EXPECT_EQ(containerChecksum(c.data(), c.size()), p.sum) << p.payload;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(readU32(c, 4 + 4 * i), p.sum[i]) << "stored little-endian after the magic";
    }
}

TEST(Checksum, CoversEveryByteAfterTheChecksumField)
{
    // Payloads 3 and 35 are not whole dwords, which the other sizes are except 130.
    for (size_t payload : {0u, 3u, 20u, 24u, 35u, 100u, 130u})
    {
        std::vector<uint8_t> c = containerOfSize(payload);
        std::array<uint32_t, 4> base = containerChecksum(c.data(), c.size());
        for (size_t at = 0; at < c.size(); ++at)
        {
            // One bit is flipped in a fresh copy each time. The sum is recomputed, not read from
            // the header, so changes to bytes 0 to 19 must leave it as it was.
            std::vector<uint8_t> m = c;
            m[at] ^= 0x01;
            std::array<uint32_t, 4> sum = containerChecksum(m.data(), m.size());
            if (at < 20)
                EXPECT_EQ(sum, base) << "byte " << at << " is magic or checksum";
            else
                EXPECT_NE(sum, base) << "payload " << payload << " byte " << at;
        }
    }
}

TEST(Container, LayoutIsHeaderOffsetsThenChunks)
{
    std::vector<Chunk> chunks = {{"AAAA", {1, 2, 3, 4}}, {"BBBB", {}}};
    std::vector<uint8_t> c = buildContainer(chunks);
    // Header 32, two offsets of 4, then a chunk header of 8 with 4 data bytes, then a bare chunk
    // header for the empty chunk: 60 in all.
    ASSERT_EQ(c.size(), 32u + 8u + 12u + 8u);
    EXPECT_EQ(std::memcmp(c.data(), "DXBC", 4), 0);
    EXPECT_EQ(readU32(c, 20), 1u);
    EXPECT_EQ(readU32(c, 24), c.size());
    EXPECT_EQ(readU32(c, 28), 2u);
    // Offsets count from the start of the container: the first chunk follows the offset table at
    // 32 + 2 * 4 = 40, the second comes 8 + 4 bytes later at 52.
    EXPECT_EQ(readU32(c, 32), 40u);
    EXPECT_EQ(readU32(c, 36), 52u);
    EXPECT_EQ(std::memcmp(c.data() + 40, "AAAA", 4), 0);
    // The chunk's size field counts its data alone, without the 8 bytes of name and size before
    // it, so the data starts at 48.
    EXPECT_EQ(readU32(c, 44), 4u);
    EXPECT_EQ(c[48], 1);

    std::vector<Chunk> back;
    ContainerReadResult r = readContainer(c, back);
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.checksumMatches);
    EXPECT_TRUE(r.canonicalLayout);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].data, chunks[0].data);
    EXPECT_EQ(back[1].fourcc, "BBBB");
}

TEST(DamagedContainer, EveryTruncationIsAnErrorNotACrash)
{
    std::vector<uint8_t> good = assembleFixture("hs_tri.asm");
    ASSERT_FALSE(good.empty());
    // Runs from an empty container to one that lacks just its last byte. The checksum is not
    // renewed, so any error text will do here.
    for (size_t n = 0; n < good.size(); ++n)
    {
        std::vector<uint8_t> cut(good.begin(), good.begin() + n);
        DisassembleResult r = disassembleContainer(cut, DisassembleOptions());
        EXPECT_FALSE(r.ok) << n;
        EXPECT_FALSE(r.error.empty()) << n;
    }
}

struct Damage
{
    const char* what;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*apply)(std::vector<uint8_t>&);
    const char* message;
};

// Values are picked to reach the edges of the range checks. A count of 0x40000000 offsets takes
// 2^32 bytes, which is 0 in 32-bit arithmetic, and a chunk size of 0xFFFFFFF0 wraps once an offset
// of 16 or more is added. A chunk offset 4 bytes before the end leaves no room for the 8-byte
// chunk header.
const Damage kDamage[] = {
    {"magic", [](std::vector<uint8_t>& c) { c[0] = 'X'; }, "not a DXBC container"},
    {"size field", [](std::vector<uint8_t>& c) { writeU32(c, 24, uint32_t(c.size() + 4)); }, "truncated"},
    {"chunk count", [](std::vector<uint8_t>& c) { writeU32(c, 28, 0x40000000); }, "does not fit"},
    {"chunk offset", [](std::vector<uint8_t>& c) { writeU32(c, 32, uint32_t(c.size() - 4)); },
     "past the end"},
    {"chunk size", [](std::vector<uint8_t>& c) { writeU32(c, readU32(c, 32) + 4, 0xFFFFFFF0u); },
     "runs past the end"},
    {"program length",
     [](std::vector<uint8_t>& c)
     {
         size_t p = chunkDataOffset(c, "SHEX");
         // The second dword of the program holds its length in dwords; 100 more no longer agrees
         // with the size of the chunk.
         writeU32(c, p + 4, readU32(c, p + 4) + 100);
     },
     "does not match"},
    {"instruction length",
     [](std::vector<uint8_t>& c)
     {
         size_t p = chunkDataOffset(c, "SHEX");
         // Instructions start at the third dword, and bits 24 to 30 hold the length: setting them
         // all claims 127 dwords.
         writeU32(c, p + 8, readU32(c, p + 8) | 0x7F000000u);
     },
     "runs past the end of the program"},
    {"zero instruction length",
     [](std::vector<uint8_t>& c)
     {
         size_t p = chunkDataOffset(c, "SHEX");
         // A length of 0 would keep a reader on the same instruction for ever, so it needs an
         // error of its own.
         writeU32(c, p + 8, readU32(c, p + 8) & 0x00FFFFFFu);
     },
     "length 0"},
    {"signature name offset",
     [](std::vector<uint8_t>& c)
     {
         size_t p = chunkDataOffset(c, "ISGN");
         // The elements follow two header dwords, so this is the first element's name offset.
         writeU32(c, p + 8, 0x10000);
     },
     "name offset is past the chunk"},
};

class DamageTest : public ::testing::TestWithParam<Damage>
{
};

TEST_P(DamageTest, IsReportedClearly)
{
    std::vector<uint8_t> c = assembleFixture("vs_skin.asm");
    ASSERT_FALSE(c.empty());
    GetParam().apply(c);
    fixChecksum(c);
    DisassembleResult r = disassembleContainer(c, DisassembleOptions());
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find(GetParam().message), std::string::npos) << GetParam().what << ": " << r.error;
}

INSTANTIATE_TEST_SUITE_P(Fields, DamageTest, ::testing::ValuesIn(kDamage));

TEST(DamagedContainer, WrongChecksumIsAnErrorUnlessIgnored)
{
    std::vector<uint8_t> c = assembleFixture("ps_sm4.asm");
    // Byte 4 belongs to the stored checksum, so the content stays intact and the lax reading below
    // can succeed, with the mismatch as its one warning.
    c[4] ^= 0xFF;
    DisassembleResult strict = disassembleContainer(c, DisassembleOptions());
    EXPECT_FALSE(strict.ok);
    EXPECT_NE(strict.error.find("checksum"), std::string::npos);
    DisassembleOptions lax;
    lax.ignoreChecksum = true;
    DisassembleResult r = disassembleContainer(c, lax);
    EXPECT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.warnings.size(), 1u);
    EXPECT_NE(r.warnings[0].find("checksum"), std::string::npos);
}

TEST(DamagedContainer, ArbitraryProgramBytesNeverBreakTheRoundTrip)
{
    // Any program word replaced by any of a few patterns either disassembles to text that
    // assembles back to the same bytes or is rejected with an error.
    std::vector<uint8_t> good = assembleFixture("ps_texture.asm");
    size_t p = chunkDataOffset(good, "SHEX");
    ASSERT_NE(p, 0u);
    // The length includes the version and length dwords themselves, which is why the loop below
    // starts at word 2.
    size_t words = readU32(good, p + 4);
    const uint32_t patterns[] = {0, 0xFFFFFFFF, 0x80000000, 0x01000000, 0x7FFFFFFF, 0x00A00000, 0x12345678};
    int rejected = 0, reproduced = 0;
    for (size_t w = 2; w < words; ++w)
        for (uint32_t pattern : patterns)
        {
            std::vector<uint8_t> c = good;
            writeU32(c, p + 4 * w, pattern);
            fixChecksum(c);
            DisassembleResult r = disassembleContainer(c, DisassembleOptions());
            if (!r.ok)
            {
                EXPECT_FALSE(r.error.empty());
                ++rejected;
                continue;
            }
            AssembleResult again = assembleSource(r.text, "mutated");
            ASSERT_TRUE(again.ok) << again.error << "\n" << r.text;
            EXPECT_EQ(again.container, c) << "word " << w << " = " << pattern;
            ++reproduced;
        }
    // Both outcomes must occur, or the loop could pass with every mutation rejected and no round
    // trip tried.
    EXPECT_GT(rejected, 0);
    EXPECT_GT(reproduced, 0);
}

} // namespace

namespace
{

// As little-endian dwords this is 0x00010050, the version; 3, the length including these first
// two; and 0x0100003e, one instruction of length 1.
std::vector<uint8_t> programChunk()
{
    // vs_5_0 with a single ret
    return {0x50, 0, 1, 0, 3, 0, 0, 0, 0x3e, 0, 0, 1};
}

TEST(Disassembly, SignatureWhoseNameIsNoIdentifierIsKeptAsBytes)
{
    Signature sig;
    sig.fourcc = "ISGN";
    SignatureElement e;
    // Fields on a .signature line are set apart by blanks, so a name with a space in it cannot be
    // written there and the chunk falls back to hex bytes.
    e.semanticName = "TWO WORDS";
    e.mask = 1;
    sig.elements = {e};
    std::vector<uint8_t> c = buildContainer({{"ISGN", encodeSignature(sig)}, {"SHEX", programChunk()}});
    DisassembleResult r = disassembleContainer(c, DisassembleOptions());
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_NE(r.text.find(".chunk ISGN\n"), std::string::npos) << r.text;
    AssembleResult again = assembleSource(r.text, "again");
    ASSERT_TRUE(again.ok) << again.error;
    EXPECT_EQ(again.container, c);
}

TEST(Disassembly, ContainersThisSyntaxCannotHoldAreRefused)
{
    // In order: a chunk name used twice, two program chunks, no program at all, and a name with a
    // control character. That last literal is split because B and C are hex digits and would
    // otherwise be read as part of the \x escape.
    const std::vector<std::vector<Chunk>> cases = {
        {{"ISGN", {0, 0, 0, 0, 8, 0, 0, 0}}, {"ISGN", {0, 0, 0, 0, 8, 0, 0, 0}}, {"SHEX", programChunk()}},
        {{"SHDR", programChunk()}, {"SHEX", programChunk()}},
        {{"RDEF", {1, 2}}},
        {{"A\x01"
          "BC",
          {}},
         {"SHEX", programChunk()}},
    };
    for (const auto& chunks : cases)
    {
        DisassembleResult r = disassembleContainer(buildContainer(chunks), DisassembleOptions());
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.error.empty());
    }
}

TEST(Assembly, VersionNumbersUpToFifteen)
{
    AssembleResult r = assembleSource("cs_15_12\nret\n", "v.asm");
    ASSERT_TRUE(r.ok) << r.error;
    // The low byte holds major 15 and minor 12 as the hex digits f and c. Each has four bits, so
    // 16 does not fit; the upper half, 5, is the compute shader type.
    EXPECT_EQ(readU32(r.container, chunkDataOffset(r.container, "SHEX")), 0x000500fcu);
    EXPECT_FALSE(assembleSource("cs_16_0\nret\n", "v.asm").ok);
    EXPECT_FALSE(assembleSource("vs_5\nret\n", "v.asm").ok);
}

} // namespace
