// Instruction and operand encodings, checked against token values worked out by hand from the
// tokenized program format.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Instruction.h"
#include "Operand.h"
#include "TextCursor.h"

using namespace shaderasm;

namespace
{

// Checks single instructions in both directions between text and dword tokens, without a container
// around them. The table feeds two parameterised tests: one assembles the text and compares
// tokens, the other disassembles the tokens and assembles the result again. Both go through
// assemble(), which returns an empty list on failure, so a failed parse can never equal a row's
// tokens. Separate tests below cover the printing of literals, the fallback forms for encodings
// that have no plain spelling, and the decoding of instruction lengths.
struct EncodingCase
{
    const char* text;
    // The complete instruction, starting with the opcode token; every extended token, index and
    // literal value takes a dword of its own.
    std::vector<uint32_t> tokens;
    bool canonical; // disassembly prints exactly `text`
};

// Assembles one instruction. On failure the output is cleared, since tokens may already have been
// appended before the error was found, and the message goes to error if the caller passed one.
std::vector<uint32_t> assemble(const std::string& text, std::string* error = nullptr)
{
    TextCursor c(text);
    std::vector<uint32_t> out;
    if (!assembleInstruction(c, out))
    {
        if (error)
            *error = c.diagnostic().message;
        out.clear();
    }
    return out;
}

// Take the first row. 0x05000036 is length 5 in bits 24 to 30 and opcode 0x36, mov. 0x001000f2 is
// an r register with the write mask in bits 4 to 7, f for xyzw, and the next dword is its index,
// 0. 0x00101e46 is a v register with a swizzle in bits 4 to 11, two bits per component: e4 reads
// 0, 1, 2, 3, or xyzw. Its index is 1. In the next row, the top bit of 0x8010001a announces an
// extra dword, 0x41, for the minus sign.
const EncodingCase kCases[] = {
    // arithmetic, masks, swizzles, modifiers, saturate
    {"mov r0.xyzw, v1.xyzw", {0x05000036, 0x001000f2, 0, 0x00101e46, 1}, true},
    {"add_sat o0.x, -r1.y, |cb0[2].z|",
     {0x0a002000, 0x00102012, 0, 0x8010001a, 0x41, 1, 0x8020802a, 0x81, 0, 2},
     true},
    {"mov r0.xyzw, -|r1.xyzw|", {0x06000036, 0x001000f2, 0, 0x80100e46, 0xc1, 1}, true},
    {"mov o0.x, vPrim", {0x04000036, 0x00102012, 0, 0x0000b001}, true},
    {"mov r0.x, vForkInstanceID.x", {0x04000036, 0x00100012, 0, 0x0001700a}, true},
    // relative indexing and literals
    {"mul r0.xyzw, cb0[r0.x + 4].xyzw, l(1.0, 2.0, 3.0, 4.0)",
     {0x0d000038, 0x001000f2, 0, 0x06208e46, 0, 4, 0x0010000a, 0, 0x00004002, 0x3f800000, 0x40000000,
      0x40400000, 0x40800000},
     true},
    {"mov r0.xyzw, x0[r1.y + 0].xyzw", {0x08000036, 0x001000f2, 0, 0x06203e46, 0, 0, 0x0010001a, 1}, true},
    {"mov r0.xyzw, x0[r1.y].xyzw", {0x07000036, 0x001000f2, 0, 0x04203e46, 0, 0x0010001a, 1}, true},
    {"mov o0.xyzw, vicp[2][0].xyzw", {0x06000036, 0x001020f2, 0, 0x00219e46, 2, 0}, true},
    {"case l(3)", {0x03000006, 0x00004001, 3}, true},
    // flow control with the zero / non-zero test
    {"if_nz r0.x", {0x0304001f, 0x0010000a, 0}, true},
    {"breakc_z r1.y", {0x03000003, 0x0010001a, 1}, true},
    {"discard_nz v0.w", {0x0304000d, 0x0010103a, 0}, true},
    // texture instructions with their extended opcode tokens
    {"sample_indexable(texture2d)(float,float,float,float) r0.xyzw, v1.xyxx, t0.xyzw, s0",
     {0x8b000045, 0x800000c2, 0x00155543, 0x001000f2, 0, 0x00101046, 1, 0x00107e46, 0, 0x00106000, 0},
     true},
    {"sample_l_aoffimmi(1,-1,0) r0.xyzw, v0.xyxx, t0.xyzw, s0, l(0)",
     {0x8c000048, 0x0001e201, 0x001000f2, 0, 0x00101046, 0, 0x00107e46, 0, 0x00106000, 0, 0x00004001, 0},
     true},
    {"ld_indexable(texture2darray)(float,float,float,float) r0.xyzw, r1.xyzw, t2.xyzw",
     {0x8900002d, 0x80000202, 0x00155543, 0x001000f2, 0, 0x00100e46, 1, 0x00107e46, 2},
     true},
    {"resinfo_uint r0.xy, l(0), t0.xyzw", {0x0700103d, 0x00100032, 0, 0x00004001, 0, 0x00107e46, 0}, true},
    {"deriv_rtx_coarse r0.xy, v1.xyxx", {0x0500007a, 0x00100032, 0, 0x00101046, 1}, true},
    // declarations
    {"dcl_globalFlags refactoringAllowed", {0x0100086a}, true},
    {"dcl_constantbuffer CB2[525], dynamicIndexed", {0x04000859, 0x00208e46, 2, 525}, true},
    {"dcl_sampler s0, mode_comparison", {0x0300085a, 0x00106000, 0}, true},
    {"dcl_resource_texture2darray (float,float,float,float) t1", {0x04004058, 0x00107000, 1, 0x5555}, true},
    {"dcl_input_ps linear v1.xy", {0x03001062, 0x00101032, 1}, true},
    {"dcl_input_sgv v2.x, instance_id", {0x04000060, 0x00101012, 2, 8}, true},
    {"dcl_output_siv o1.x, rendertarget_array_index", {0x04000067, 0x00102012, 1, 4}, true},
    {"dcl_indexableTemp x0[8], 4", {0x04000069, 0, 8, 4}, true},
    {"dcl_input vForkInstanceID", {0x0200005f, 0x00017000}, true},
    {"dcl_input vDomain.xy", {0x0200005f, 0x0001c032}, true},
    {"dcl_immediateConstantBuffer { { 1.0, 0, 0, 0 }, { 0, 2, 0, 0 } }",
     {0x00001835, 10, 0x3f800000, 0, 0, 0, 0, 2, 0, 0},
     false},
    // geometry shader
    {"dcl_inputprimitive triangle", {0x0100185d}, true},
    {"dcl_outputtopology trianglestrip", {0x0100285c}, true},
    {"dcl_maxout 3", {0x0200005e, 3}, true},
    {"emit_stream m0", {0x03000075, 0x00110000, 0}, true},
    {"cut_stream m1", {0x03000076, 0x00110000, 1}, true},
    // hull and domain shaders
    {"hs_fork_phase", {0x01000073}, true},
    {"dcl_hs_fork_phase_instance_count 4", {0x02000099, 4}, true},
    {"dcl_input_control_point_count 3", {0x01001893}, true},
    {"dcl_tessellator_domain domain_tri", {0x01001095}, true},
    {"dcl_tessellator_partitioning partitioning_fractional_odd", {0x01001896}, true},
    {"dcl_tessellator_output_primitive output_triangle_cw", {0x01001897}, true},
    {"dcl_hs_max_tessfactor l(64.0)", {0x02000098, 0x42800000}, true},
    {"ldms_indexable(texture2dms)(float,float,float,float) r0.xyzw, r1.xyzw, t0.xyzw, l(0)",
     {0x8b00002e, 0x80000102, 0x00155543, 0x001000f2, 0, 0x00100e46, 1, 0x00107e46, 0, 0x00004001, 0},
     true},
    {"emit_then_cut", {0x01000014}, true},
    // shader-model 5.1 register ranges and spaces
    {"dcl_sampler S0[1:*], mode_default, space=1", {0x0600005a, 0x00306e46, 0, 1, 0xffffffff, 1}, true},
    {"dcl_constantbuffer CB0[2:2][6], immediateIndexed, space=1",
     {0x07000059, 0x00308e46, 0, 2, 2, 6, 1},
     true},
    {"dcl_resource_texture2d (float,float,float,float) T0[0:3], space=0",
     {0x07001858, 0x00307e46, 0, 0, 3, 0x5555, 0},
     true},
    {"dcl_resource_structured T2[3:3], 4, space=1", {0x070000a2, 0x00307e46, 2, 3, 3, 4, 1}, true},
    {"sample_indexable(texture2d)(float,float,float,float) r0.xyzw, v1.xyxx, t0[1].xyzw, s0[2]",
     {0x8d000045, 0x800000c2, 0x00155543, 0x001000f2, 0, 0x00101046, 1, 0x00207e46, 0, 1, 0x00206000, 0, 2},
     true},
    // operand annotations for encodings the plain selection cannot spell
    {"mov r0.xyzw, r1{m:xy}", {0x05000036, 0x001000f2, 0, 0x00100032, 1}, true},
    {"mov r0{s:xyzw}, r1.xyzw", {0x05000036, 0x00100e46, 0, 0x00100e46, 1}, true},
    {"mov r0.x, r1.x {min16f}", {0x06000036, 0x00100012, 0, 0x8010000a, 0x00004001, 1}, true},
    {"mov r0.x, r1.x {ext:0x00000001}", {0x06000036, 0x00100012, 0, 0x8010000a, 0x00000001, 1}, true},
    {"sincos null, r0.x, r1.x", {0x0600004d, 0x0000d000, 0x00100012, 0, 0x0010000a, 1}, true},
    {"dcl_input vPrim", {0x0200005f, 0x0000b000}, true},
    {"dcl_output oDepth", {0x02000065, 0x0000c001}, true},
    // accepted spellings that print differently
    {"emitThenCut", {0x01000014}, false},
    {"ld_ms_indexable(texture2dms)(float,float,float,float) r0.xyzw, r1.xyzw, t0.xyzw, l(0)",
     {0x8b00002e, 0x80000102, 0x00155543, 0x001000f2, 0, 0x00100e46, 1, 0x00107e46, 0, 0x00004001, 0},
     false},
    {"mov r0, v1", {0x05000036, 0x001000f2, 0, 0x00101e46, 1}, false},
    {"MOV r0.rgba, v1.xyzw", {0x05000036, 0x001000f2, 0, 0x00101e46, 1}, false},
    {"mov r0.xy, v1.xy", {0x05000036, 0x00100032, 0, 0x00101546, 1}, false},
    {"dcl_hs_max_tessfactor 64.000000", {0x02000098, 0x42800000}, false},
    {"mov r0.x, l(0x3f800000)", {0x05000036, 0x00100012, 0, 0x00004001, 0x3f800000}, false},
    {"mov r0.x, l(-1)", {0x05000036, 0x00100012, 0, 0x00004001, 0xffffffff}, false},
};

// Empty on purpose: it exists to let both tests below run over the same rows.
class EncodingTest : public ::testing::TestWithParam<EncodingCase>
{
};

TEST_P(EncodingTest, AssemblesToTheExpectedTokens)
{
    const EncodingCase& c = GetParam();
    std::string error;
    // The parser's message is printed with the mismatch, as the empty list alone would not tell
    // why a row failed.
    EXPECT_EQ(assemble(c.text, &error), c.tokens) << c.text << ": " << error;
}

TEST_P(EncodingTest, DisassemblesBackToTheSameTokens)
{
    const EncodingCase& c = GetParam();
    // Starts from the hand-worked tokens and not from the output of assemble(), so the two
    // directions are checked independently.
    std::string text = disassembleInstruction(c.tokens.data(), c.tokens.size());
    // Several spellings can share one encoding: "mov r0, v1" and "mov r0.xyzw, v1.xyzw" give the
    // same five tokens. The disassembler sees only those, so it can print just one of them, and
    // the other rows are held to their tokens alone.
    if (c.canonical)
    {
        EXPECT_EQ(text, c.text);
    }
    // Raw .dwords text would pass the round trip below without any decoding, so it has to be ruled
    // out first. The 7 is the length of ".dwords".
    EXPECT_NE(text.compare(0, 7, ".dwords"), 0) << text;
    EXPECT_EQ(assemble(text), c.tokens) << text;
}

INSTANTIATE_TEST_SUITE_P(Instructions, EncodingTest, ::testing::ValuesIn(kCases));

TEST(ImmediateConstantBuffer, PrintsOneRowPerLine)
{
    // This instruction keeps its length in the second dword, not in bits 24 to 30 of the first. It
    // counts both header dwords: 2 + two rows of 4 values = 10.
    const std::vector<uint32_t> tokens = {0x00001835, 10, 0x3f800000, 0, 0, 0, 0, 2, 0, 0};
    // The line break falls inside the outer braces, with the second row indented to line up under
    // the brace of the first.
    EXPECT_EQ(disassembleInstruction(tokens.data(), tokens.size()),
              "dcl_immediateConstantBuffer { { 1.0, 0, 0, 0 },\n"
              "                              { 0, 2, 0, 0 } }");
}

TEST(Literals, PrintedValuesReadBackToTheSameBits)
{
    const uint32_t values[] = {0,          1,          0xffffffff, 0x3e4ccccd, 0x80000000, 0x7fc00000,
                               0x7f800000, 0x00000001, 0x00800000, 0x4b800000, 0xcb800001, 0x12345678};
    for (uint32_t v : values)
    {
        std::vector<uint32_t> tokens = {0x04000036, 0x00100012, 0, 0x00004001, v};
        std::string text = disassembleInstruction(tokens.data(), tokens.size());
        EXPECT_EQ(assemble(text), tokens) << text;
    }
}

TEST(Literals, PrintAsIntegersFloatsOrBitPatterns)
{
    // A dword carries no type, so the form is chosen from the bits. 0x00ffffff prints as a decimal
    // integer, but 0x01000001 is already past the range for that and prints as hex. 0x3f800000
    // prints as 1.0, with the point to keep it apart from the integer 1. Negative zero needs its
    // sign and its point, since "0" would read back as different bits, and a NaN is given in hex.
    const std::pair<uint32_t, const char*> cases[] = {
        {0, "0"},
        {0xffffffff, "-1"},
        {0x00ffffff, "16777215"},
        {0x3f800000, "1.0"},
        {0xbe4ccccd, "-0.2"},
        {0x3eaaaaab, "0.33333334"},
        {0x501502f9, "1e+10"},
        {0x80000000, "-0.0"},
        {0x12345678, "0x12345678"},
        {0x7fc00000, "0x7fc00000"},
        {0x00000001 | 0x00400000, "4194305"},
        {0x01000001, "0x01000001"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatValue32(c.first), c.second) << std::hex << c.first;
}

TEST(Fallback, UnspellableInstructionsBecomeRawDwords)
{
    // An opcode number that is not defined, and a mov whose operand uses an
    // n-component selection: both must still reassemble exactly.
    const std::vector<std::vector<uint32_t>> cases = {
        {0x010007ff},
        {0x05000036, 0x001000f3, 0, 0x00101e46, 1},
    };
    for (const auto& tokens : cases)
    {
        // The first case has all eleven opcode bits set. In the second, the low two bits of the
        // destination operand are 3, where the usual four-component operand 0x001000f2 has 2.
        std::string text = disassembleInstruction(tokens.data(), tokens.size());
        EXPECT_EQ(text.compare(0, 7, ".dwords"), 0) << text;
        EXPECT_EQ(assemble(text), tokens) << text;
    }
}

TEST(Fallback, UnknownControlBitsAreKeptWithTheReadableText)
{
    std::vector<uint32_t> tokens = {0x05800036, 0x001000f2, 0, 0x00101e46, 1}; // bit 23 set on mov
    std::string text = disassembleInstruction(tokens.data(), tokens.size());
    // The braces hold the opcode token without its length: 0x05800036 less the 5 in bits 24 to 30
    // leaves 0x00800036. The reader thus still sees a mov, and the extra bit survives.
    EXPECT_NE(text.find("{opc:0x00800036}"), std::string::npos) << text;
    EXPECT_EQ(assemble(text), tokens) << text;
}

TEST(Fallback, PreciseMaskRoundTrips)
{
    std::vector<uint32_t> tokens = assemble("mul [precise(xy)] r0.xy, r1.xyxx, r2.xyxx");
    // An empty list would make tokens[0] below an out-of-range access, so the test has to stop
    // here.
    ASSERT_FALSE(tokens.empty());
    // The precise mask takes four bits from bit 19 up, x lowest: xy is binary 0011, so the masked
    // token must be 0x00180000.
    EXPECT_EQ(tokens[0] & 0x00780000u, 0x3u << 19);
    std::string text = disassembleInstruction(tokens.data(), tokens.size());
    EXPECT_EQ(assemble(text), tokens) << text;
}

// A result of 0 is the error value, which no valid instruction can have as each takes at least one
// dword. The second argument is how many dwords are available from the start of the instruction.
TEST(InstructionLength, RejectsZeroAndOverlongLengths)
{
    const uint32_t zero[] = {0x00000036};
    EXPECT_EQ(instructionLength(zero, 1), 0u);
    // The token claims 5 dwords, but only 3 are there.
    const uint32_t tooLong[] = {0x05000036, 0, 0};
    EXPECT_EQ(instructionLength(tooLong, 3), 0u);
    // The length counts the two header dwords, so a value below 2 cannot be right even though it
    // fits the buffer.
    const uint32_t icbTooShort[] = {0x00001835, 1};
    EXPECT_EQ(instructionLength(icbTooShort, 2), 0u);
    // One data dword is not a full row of four, yet the length is accepted: only its bounds are
    // judged here, not the content.
    const uint32_t icb[] = {0x00001835, 3, 7};
    EXPECT_EQ(instructionLength(icb, 3), 3u);
}

} // namespace
