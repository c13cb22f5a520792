// Bad source: every error names file:line:column and what was expected.
#include <gtest/gtest.h>

#include <string>

#include "Assembler.h"

using namespace shaderasm;

namespace
{

// Feeds short faulty sources to the assembler and checks that each one fails without a container
// and with an error that starts at the right place. A row of the table holds the source, the exact
// position and a part of the message, and the parameterised test runs once per row. The closing
// test is the opposite case: source full of comments and odd spacing that must assemble as if they
// were not there.
struct ErrorCase
{
    const char* source;
    const char* location; // "file:line:column"
    // Matched anywhere in the error, so the rest of the wording can change without breaking the
    // row.
    const char* message;  // part of the message
};

// Lines and columns count from 1. In "mov r0.yx, v0.x" the register starts at column 5 and the
// error points at the dot of the mask, column 7. Text that is missing at the end of a line is
// reported where the statement stops: after "mov r0.x, " that is column 11. A block without its
// .end is reported at the line that opened it, and a missing part of the opcode, such as a
// dimension suffix, at the start of the instruction.
const ErrorCase kErrors[] = {
    {"", "t.asm:1:1", "expected a version line such as vs_5_0"},
    {"vs_9\nret\n", "t.asm:1:1", "expected a version line such as vs_5_0, found 'vs_9'"},
    {"xs_5_0\n", "t.asm:1:1", "expected a version line"},
    {"vs_5_0\nfrobnicate r0.x\n", "t.asm:2:1", "expected an instruction, found 'frobnicate'"},
    {"vs_5_0\nmov r0.yx, v0.x\n", "t.asm:2:7", "write mask with components in xyzw order"},
    {"vs_5_0\nmov r0.x, \n", "t.asm:2:11", "expected an operand, found end of statement"},
    {"vs_5_0\nmov r0.x, q7.x\n", "t.asm:2:11", "expected a register such as r0"},
    {"vs_5_0\nmov r0.x v0.x\n", "t.asm:2:10", "expected ',' or end of statement, found 'v0'"},
    {"vs_5_0\nmov r0.x, cb0[r1.x + 4 .x\n", "t.asm:2:24", "expected ']'"},
    {"vs_5_0\nmov r0.x, l(1.0, 2.0)\n", "t.asm:2:11", "expected one or four values in l(...)"},
    {"vs_5_0\nmov r0.x, l(1.0q)\n", "t.asm:2:13", "expected a number"},
    {"vs_5_0\nmov_fast r0.x, v0.x\n", "t.asm:2:1", "unknown suffix '_fast'"},
    {"vs_5_0\ndcl_output_siv o0.xyzw, somewhere\n", "t.asm:2:25", "expected a system value name"},
    {"vs_5_0\ndcl_constantbuffer CB0[4], sometimes\n", "t.asm:2:28", "immediateIndexed or dynamicIndexed"},
    {"ps_5_0\ndcl_resource_texture2d t0\n", "t.asm:2:1", "expected return types"},
    {"ps_5_0\ndcl_resource (float,float,float,float) t0\n", "t.asm:2:1", "resource dimension suffix"},
    {"ps_5_0\nsample_indexable(texture9d)(float,float,float,float) r0, v0, t0, s0\n", "t.asm:2:17",
     "expected a resource dimension"},
    {"ps_5_0\ndcl_immediateConstantBuffer { { 1.0, 2.0 },\n  { 3.0, x } }\n", "t.asm:3:10",
     "expected a number"},
    {".frob\nvs_5_0\n", "t.asm:1:1", "unknown directive '.frob'"},
    {".end\n", "t.asm:1:1", ".end without an open"},
    {".signature ISGN\nPOSITION 0 xyz 0 NONE float\n", "t.asm:1:1", "expected .end to close .signature ISGN"},
    {".signature XSGN\n.end\n", "t.asm:1:1", "expected a signature chunk name"},
    {".signature ISGN\nPOSITION 0 xyz zero NONE float\n.end\n", "t.asm:2:16", "expected a register number"},
    {".chunk STAT\n0102 0g\n.end\nvs_5_0\n", "t.asm:2:7", "expected a hex digit, found 'g'"},
    {".chunk STAT\n010\n.end\nvs_5_0\n", "t.asm:2:3", "odd number of hex digits"},
    {".chunk SHEX\n.end\n", "t.asm:1:1", "the program chunk is written as a program"},
    {".chunks ISGN SHEX\nvs_5_0\nret\n", "t.asm:1:9", ".chunks lists ISGN but the file does not define it"},
    {".chunks SHEX\n.signature ISGN\n.end\nvs_5_0\n", "t.asm:2:1", "chunk ISGN is not listed in .chunks"},
    {".signature ISGN\n.end\n.signature ISGN\n.end\nvs_5_0\n", "t.asm:3:1", "chunk ISGN is defined twice"},
    {"vs_5_0\n.dwords 0x1, zz\n", "t.asm:2:14", "expected a dword"},
    {"ps_5_1\ndcl_sampler S0[1:1], mode_default, spice=1\n", "t.asm:2:36",
     "expected space=N after a register range"},
    {"ps_5_1\ndcl_sampler S0[1:1], mode_default\n", "t.asm:2:34", "expected ','"},
};

class ErrorTest : public ::testing::TestWithParam<ErrorCase>
{
};

TEST_P(ErrorTest, ReportsPositionAndExpectation)
{
    const ErrorCase& c = GetParam();
    AssembleResult r = assembleSource(c.source, "t.asm");
    EXPECT_FALSE(r.ok);
    // A failed run must not hand back a partly built container.
    EXPECT_TRUE(r.container.empty());
    // The 9 is the length of ": error: ". Comparing it along with the position pins the column's
    // last digit, so 2:1 does not match an error at 2:11.
    EXPECT_EQ(r.error.compare(0, std::string(c.location).size() + 9, std::string(c.location) + ": error: "),
              0)
        << r.error;
    EXPECT_NE(r.error.find(c.message), std::string::npos) << r.error;
}

INSTANTIATE_TEST_SUITE_P(BadSource, ErrorTest, ::testing::ValuesIn(kErrors));

TEST(Comments, AreIgnoredEverywhere)
{
    AssembleResult a = assembleSource("vs_5_0\nmov r0.x, v0.x\nret\n", "a.asm");
    // Differs from the first source by a comment before the version line, comments after
    // statements, a blank line, indentation, one CR LF line end and a last line with no newline.
    AssembleResult b =
        assembleSource("// header\nvs_5_0 // version\n\n  mov r0.x, v0.x   // copy\r\nret\n// end", "b.asm");
    ASSERT_TRUE(a.ok) << a.error;
    ASSERT_TRUE(b.ok) << b.error;
    // The two sources also go by different file names, so equal bytes show that the name does not
    // enter the container.
    EXPECT_EQ(a.container, b.container);
}

} // namespace
