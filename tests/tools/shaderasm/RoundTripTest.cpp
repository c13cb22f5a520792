// Whole shaders: assemble, disassemble, assemble again to the same bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Assembler.h"
#include "Container.h"
#include "Disassembler.h"
#include "TestSupport.h"

using namespace shaderasm;
using namespace shaderasm_test;

namespace
{

// Takes each listed shader fixture through the assembler and checks the resulting container in two
// ways: its chunks, checksum and program header are read back, and its disassembly is assembled
// again and compared byte for byte. Both checks draw their cases from one table, so a new shader
// needs one row with its chunk order and version token. The remaining tests pin exact disassembly
// text, the chunk order used without a .chunks line, and a program chunk named by that line.
struct FixtureCase
{
    const char* file;
    std::vector<std::string> chunkOrder;
    // First dword of the program chunk: program type in the upper half, major and minor version in
    // the two low nibbles. A vs_5_0 program has type 1 and so gives 0x00010050.
    uint32_t versionToken;
};

const FixtureCase kFixtures[] = {
    {"vs_skin.asm", {"ISGN", "OSGN", "SHEX"}, 0x00010050},
    {"ps_texture.asm", {"ISGN", "OSGN", "SHEX"}, 0x00000050},
    {"gs_layer.asm", {"ISGN", "OSG5", "SHEX"}, 0x00020050},
    {"hs_tri.asm", {"ISGN", "OSGN", "PCSG", "SHEX"}, 0x00030050},
    {"ds_tri.asm", {"ISGN", "PCSG", "OSGN", "SHEX", "SFI0"}, 0x00040050},
    {"ps_sm4.asm", {"SHDR"}, 0x00000040},
    {"ps_listing.asm", {"ISGN", "OSGN", "SHEX"}, 0x00000050},
};

class FixtureTest : public ::testing::TestWithParam<FixtureCase>
{
};

TEST_P(FixtureTest, ContainerHasTheChunksInOrderAndAValidChecksum)
{
    const FixtureCase& f = GetParam();
    std::vector<uint8_t> bytes = assembleFixture(f.file);
    ASSERT_FALSE(bytes.empty());
    std::vector<Chunk> chunks;
    ContainerReadResult r = readContainer(bytes, chunks);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.checksumMatches);
    EXPECT_TRUE(r.canonicalLayout);
    std::vector<std::string> order;
    for (const Chunk& c : chunks)
        order.push_back(c.fourcc);
    EXPECT_EQ(order, f.chunkOrder);
    // A program sits under SHEX or SHDR (ps_sm4.asm has the latter), and an offset of 0 means the
    // name was not found.
    size_t prog = chunkDataOffset(bytes, "SHEX");
    if (prog == 0)
        prog = chunkDataOffset(bytes, "SHDR");
    ASSERT_NE(prog, 0u);
    EXPECT_EQ(readU32(bytes, prog), f.versionToken);
    // The second program dword counts dwords, its own two header dwords included, while the dword
    // just before the data is the chunk size in bytes. A lone ret has length 3 and size 12.
    EXPECT_EQ(readU32(bytes, prog + 4) * 4, readU32(bytes, prog - 4)) << "program length matches chunk size";
}

TEST_P(FixtureTest, DisassemblyAssemblesToTheSameBytes)
{
    const FixtureCase& f = GetParam();
    std::vector<uint8_t> bytes = assembleFixture(f.file);
    DisassembleResult d = disassembleContainer(bytes, DisassembleOptions());
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_TRUE(d.warnings.empty());
    EXPECT_EQ(d.text.find(".dwords"), std::string::npos) << d.text;
    AssembleResult again = assembleSource(d.text, "disassembly");
    ASSERT_TRUE(again.ok) << again.error << "\n" << d.text;
    // Comparing whole containers also covers the checksum, the chunk order and the padding.
    EXPECT_EQ(again.container, bytes);
}

INSTANTIATE_TEST_SUITE_P(Shaders, FixtureTest, ::testing::ValuesIn(kFixtures));

TEST(Disassembly, PrintsSignaturesRawChunksAndIndentedFlowControl)
{
    std::vector<uint8_t> bytes = assembleFixture("ds_tri.asm");
    DisassembleResult d = disassembleContainer(bytes, DisassembleOptions());
    ASSERT_TRUE(d.ok) << d.error;
    // This fixture puts PCSG before OSGN, unlike the default order, so the text must carry the
    // order for reassembly to match.
    EXPECT_NE(d.text.find(".chunks ISGN PCSG OSGN SHEX SFI0\n"), std::string::npos);
    EXPECT_NE(d.text.find(".chunk SFI0\n02000000 00000000\n.end\n"), std::string::npos);
    EXPECT_NE(d.text.find("SV_InsideTessFactor        0      x        3   TRIINT   float      x\n"),
              std::string::npos)
        << d.text;
    EXPECT_NE(d.text.find("\nds_5_0\n"), std::string::npos);
    EXPECT_NE(d.text.find("mad r0.xyzw, vDomain.xxxx, vicp[0][0].xyzw, r0.xyzw\n"), std::string::npos);

    DisassembleResult ps = disassembleContainer(assembleFixture("ps_texture.asm"), DisassembleOptions());
    ASSERT_TRUE(ps.ok);
    EXPECT_NE(ps.text.find("if_nz v3.x\n  mov r0.xyz, -r0.xyzx\nelse\n  mov_sat r0.xyz, |r1.xyzx|\nendif\n"),
              std::string::npos)
        << ps.text;
}

TEST(Assembly, DefaultChunkOrderPutsSignaturesBeforeTheProgram)
{
    // ds_tri.asm without its .chunks line: standard order, raw chunk last.
    std::string text = readText("fixtures/ds_tri.asm");
    size_t at = text.find(".chunks");
    ASSERT_NE(at, std::string::npos);
    // Erases up to the newline but not the newline itself, so the later lines keep their numbers.
    text.erase(at, text.find('\n', at) - at);
    AssembleResult r = assembleSource(text, "ds_tri.asm");
    ASSERT_TRUE(r.ok) << r.error;
    std::vector<Chunk> chunks;
    ASSERT_TRUE(readContainer(r.container, chunks).ok);
    std::vector<std::string> order;
    for (const Chunk& c : chunks)
        order.push_back(c.fourcc);
    // OSGN now precedes PCSG, the reverse of the fixture's own order, which shows that the default
    // was applied.
    EXPECT_EQ(order, (std::vector<std::string>{"ISGN", "OSGN", "PCSG", "SHEX", "SFI0"}));
}

TEST(Assembly, ProgramChunkNameCanBeOverridden)
{
    AssembleResult r = assembleSource(".chunks SHDR\nvs_5_0\nret\n", "t.asm");
    ASSERT_TRUE(r.ok) << r.error;
    std::vector<Chunk> chunks;
    ASSERT_TRUE(readContainer(r.container, chunks).ok);
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].fourcc, "SHDR");
    // Three little-endian dwords: version 0x00010050, length 3, and ret as 0x0100003e, opcode 0x3e
    // with an instruction length of 1 in the top byte.
    EXPECT_EQ(chunks[0].data, (std::vector<uint8_t>{0x50, 0, 1, 0, 3, 0, 0, 0, 0x3e, 0, 0, 1}));
}

} // namespace
