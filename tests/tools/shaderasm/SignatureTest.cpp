// Signature chunks: byte layout, text rows, malformed chunks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Signature.h"
#include "TestSupport.h"
#include "TextCursor.h"

using namespace shaderasm;
using namespace shaderasm_test;

namespace
{

// Checks signature chunks as bytes and as text rows: exact offsets for the plain and the stream
// layout, round trips through decoding and through printing, and the errors for bad rows and
// damaged chunks. Expected elements come from one builder, which leaves stream and padding at
// their defaults for a test to set afterwards. Many comparisons encode both sides and compare the
// bytes, so they cover just the fields that the chosen chunk layout writes.
SignatureElement element(const char* name, uint32_t index, uint8_t mask, uint32_t reg, uint32_t sysValue,
                         uint32_t type, uint8_t rw)
{
    SignatureElement e;
    e.semanticName = name;
    e.semanticIndex = index;
    e.mask = mask;
    e.reg = reg;
    e.systemValue = sysValue;
    e.componentType = type;
    e.rwMask = rw;
    return e;
}

TEST(SignatureEncoding, ElementsThenSharedNamesPaddedWithAB)
{
    Signature sig;
    sig.fourcc = "ISGN";
    sig.elements = {element("POSITION", 0, 0x7, 0, 0, 3, 0x7), element("TEXCOORD", 0, 0x3, 1, 0, 3, 0x3),
                    element("TEXCOORD", 1, 0x3, 2, 0, 3, 0x0)};
    std::vector<uint8_t> d = encodeSignature(sig);
    // header 8 + 3 * 24 = 80; "POSITION\0" at 80, "TEXCOORD\0" at 89, padded to 100.
    ASSERT_EQ(d.size(), 100u);
    EXPECT_EQ(readU32(d, 0), 3u);
    EXPECT_EQ(readU32(d, 4), 8u);
    // Both TEXCOORD elements point at the same copy of the name; their semantic indices tell them
    // apart.
    const uint32_t nameOffsets[] = {80, 89, 89};
    const uint32_t regs[] = {0, 1, 2};
    for (int i = 0; i < 3; ++i)
    {
        // Elements start at 8, 32 and 56. Within each, the name offset is at 0, the semantic index
        // at 4, the component type at 12, the register at 16, and the two mask bytes at 20 and 21.
        size_t at = 8 + 24 * i;
        EXPECT_EQ(readU32(d, at), nameOffsets[i]);
        EXPECT_EQ(readU32(d, at + 12), 3u) << "float";
        EXPECT_EQ(readU32(d, at + 16), regs[i]);
    }
    EXPECT_EQ(readU32(d, 8 + 24 * 2 + 4), 1u) << "semantic index";
    EXPECT_EQ(d[8 + 20], 0x7);
    EXPECT_EQ(d[8 + 21], 0x7);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&d[80])), "POSITION");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&d[89])), "TEXCOORD");
    EXPECT_EQ(d[98], 0xAB);
    EXPECT_EQ(d[99], 0xAB);
}

TEST(SignatureEncoding, StreamLayoutHasTheStreamFirst)
{
    Signature sig;
    sig.fourcc = "OSG5";
    sig.elements = {element("SV_Position", 0, 0xF, 0, 1, 3, 0)};
    sig.elements[0].stream = 2;
    std::vector<uint8_t> d = encodeSignature(sig);
    // Header, one element with its extra stream dword, and "SV_Position" with its terminator: 11 +
    // 1 = 12 bytes, already a multiple of four, so no padding follows.
    ASSERT_EQ(d.size(), 8u + 28u + 12u);
    EXPECT_EQ(readU32(d, 8), 2u);
    EXPECT_EQ(readU32(d, 12), 36u);
    // The leading stream dword moves the other fields up by four, so the system value is at 8 + 12
    // = 20.
    EXPECT_EQ(readU32(d, 20), 1u) << "POS";
}

TEST(SignatureEncoding, DecodeOfEncodeGivesTheElementsBack)
{
    Signature sig;
    sig.fourcc = "PCSG";
    sig.elements = {element("SV_TessFactor", 0, 0x1, 0, 13, 3, 0xE),
                    element("SV_InsideTessFactor", 0, 0x1, 3, 14, 3, 0xE)};
    // A nonzero value shows that padding is carried through the bytes and not reset to zero.
    sig.elements[1].padding = 7;
    Signature back;
    std::string error;
    ASSERT_TRUE(decodeSignature("PCSG", encodeSignature(sig), back, error)) << error;
    ASSERT_EQ(back.elements.size(), 2u);
    EXPECT_EQ(back.elements[1].semanticName, "SV_InsideTessFactor");
    EXPECT_EQ(back.elements[1].systemValue, 14u);
    EXPECT_EQ(back.elements[1].padding, 7u);
    // Covers the fields not compared one by one above.
    EXPECT_EQ(encodeSignature(back), encodeSignature(sig));
}

struct RowCase
{
    // The row text does not say which chunk it belongs to; this picks the layout for encoding,
    // such as OSG5, which stores the stream.
    const char* fourcc;
    const char* row;
    SignatureElement expected;
};

// Works on its own copy of the element, so it can wrap a builder call inside the table below.
SignatureElement withExtras(SignatureElement e, uint32_t stream, uint16_t pad)
{
    e.stream = stream;
    e.padding = pad;
    return e;
}

// Columns are name, index, mask, register, system value, type and an optional read/write mask,
// then key=value extras. Mask bits are x=1, y=2, z=4 and w=8, so yzw is 0xE. N/A stands for
// register 0xFFFFFFFF, system values and types may be plain numbers, and a read/write mask that is
// left out or given as "-" is 0.
const RowCase kRows[] = {
    {"ISGN", "POSITION 0 xyz 0 NONE float xyz", element("POSITION", 0, 0x7, 0, 0, 3, 0x7)},
    {"OSGN", "SV_Target 1 xyzw 1 TARGET float", element("SV_Target", 1, 0xF, 1, 64, 3, 0)},
    {"OSGN", "SV_Depth 0 x N/A DEPTH float", element("SV_Depth", 0, 0x1, 0xFFFFFFFF, 65, 3, 0)},
    {"ISGN", "SV_InstanceID 0 x 3 INSTID uint x", element("SV_InstanceID", 0, 0x1, 3, 8, 1, 0x1)},
    {"OSG5", "SV_RenderTargetArrayIndex 0 x 2 RTINDEX uint yzw stream=1",
     withExtras(element("SV_RenderTargetArrayIndex", 0, 0x1, 2, 4, 1, 0xE), 1, 0)},
    {"ISGN", "ODD 0 x 5 99 7 - pad=3", withExtras(element("ODD", 0, 0x1, 5, 99, 7, 0), 0, 3)},
};

class SignatureRowTest : public ::testing::TestWithParam<RowCase>
{
};

TEST_P(SignatureRowTest, ParsesAndPrintsBack)
{
    const RowCase& c = GetParam();
    TextCursor cursor(c.row);
    SignatureElement e;
    ASSERT_TRUE(parseSignatureRow(cursor, e)) << cursor.diagnostic().message;
    Signature sig;
    sig.fourcc = c.fourcc;
    sig.elements = {c.expected};
    // Copying keeps the same fourcc, so any difference in the bytes comes from the parsed element.
    Signature parsed = sig;
    parsed.elements = {e};
    EXPECT_EQ(encodeSignature(parsed), encodeSignature(sig)) << c.row;

    // The printed table reads back to the same element.
    std::string rows = formatSignatureRows(sig);
    // Skips the heading line; with one element, what remains is a single row whose final newline
    // is then dropped.
    std::string line = rows.substr(rows.find('\n') + 1);
    line.pop_back();
    TextCursor again(line);
    SignatureElement e2;
    ASSERT_TRUE(parseSignatureRow(again, e2)) << line << ": " << again.diagnostic().message;
    parsed.elements = {e2};
    EXPECT_EQ(encodeSignature(parsed), encodeSignature(sig)) << line;
}

INSTANTIATE_TEST_SUITE_P(Rows, SignatureRowTest, ::testing::ValuesIn(kRows));

TEST(SignatureRows, BadRowsNameWhatWasExpected)
{
    // Each row has one bad column, so the message must name that column. The mask zyx fails
    // although its letters are valid, because they are out of order.
    const std::pair<const char*, const char*> cases[] = {
        {"POSITION x xyz 0 NONE float", "expected a semantic index"},
        {"POSITION 0 zyx 0 NONE float", "expected a component mask"},
        {"POSITION 0 xyz 0 SOMETHING float", "expected a system value"},
        {"POSITION 0 xyz 0 NONE half", "expected a component type"},
        {"POSITION 0 xyz 0 NONE float xyz color=1", "expected stream=, minprec= or pad="},
    };
    for (const auto& c : cases)
    {
        TextCursor cursor(c.first);
        SignatureElement e;
        EXPECT_FALSE(parseSignatureRow(cursor, e)) << c.first;
        EXPECT_NE(cursor.diagnostic().message.find(c.second), std::string::npos)
            << c.first << ": " << cursor.diagnostic().message;
    }
}

TEST(SignatureDecoding, MalformedChunksAreRejected)
{
    Signature sig;
    sig.fourcc = "ISGN";
    sig.elements = {element("POSITION", 0, 0x7, 0, 0, 3, 0x7)};
    const std::vector<uint8_t> good = encodeSignature(sig);

    std::vector<std::vector<uint8_t>> bad;
    // Four bytes hold the element count but cut off the table offset.
    bad.push_back(std::vector<uint8_t>(good.begin(), good.begin() + 4)); // no header
    std::vector<uint8_t> count = good;
    // 1000 elements of 24 bytes would need 24000 bytes, while the good chunk has 8 + 24 + 9 = 41,
    // padded to 44.
    writeU32(count, 0, 1000); // more elements than bytes
    bad.push_back(count);
    std::vector<uint8_t> name = good;
    writeU32(name, 8, 5000); // name past the end
    bad.push_back(name);
    std::vector<uint8_t> unterminated = good;
    // The name starts at 32, after header and element; filling through the last byte removes its
    // terminator and leaves no zero to stop at.
    for (size_t i = 32; i < unterminated.size(); ++i)
        unterminated[i] = 'A';
    bad.push_back(unterminated);
    std::vector<uint8_t> first = good;
    // In 32-bit arithmetic this offset plus one 24-byte element wraps around to 8, which would
    // look like a place inside the chunk.
    writeU32(first, 4, 0xFFFFFFF0u); // element table past the end
    bad.push_back(first);

    for (const auto& d : bad)
    {
        Signature out;
        std::string error;
        EXPECT_FALSE(decodeSignature("ISGN", d, out, error));
        EXPECT_NE(error.find("ISGN"), std::string::npos) << error;
    }
}

} // namespace
