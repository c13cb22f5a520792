/*
 * Translates one shader instruction between source text and its dwords, in both directions.
 * Assembling reads the mnemonic with its suffixes and groups, finds the opcode entry, and lets
 * that entry's form choose how the operands are parsed; the dwords are appended as opcode token,
 * extended tokens, then body. Disassembling switches on the same form, then assembles its own text
 * again and falls back to raw dwords if the result differs. The two switches therefore have to
 * change together. Rendering reads up to the length it is given, so that length has to be bounded
 * first, as instructionLength does.
 */
#include "Instruction.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "Operand.h"
#include "TokenTables.h"

namespace shaderasm
{
namespace
{

const uint32_t kOpcodeCustomData = 53;
const uint32_t kCustomDataIcb = 3;
const uint32_t kSatBit = 1u << 13;
const uint32_t kTestNonZeroBit = 1u << 18;
const uint32_t kPreciseShift = 19;
// Set on the opcode token or on an extended token when another extended token follows it; the last
// one in the chain has it clear.
const uint32_t kExtendedBit = 0x80000000u;

bool isConditional(uint32_t opcode)
{
    // breakc, callc, continuec, discard, if, retc
    return opcode == 3 || opcode == 5 || opcode == 8 || opcode == 13 || opcode == 31 || opcode == 63;
}

std::string hex32(uint32_t v)
{
    char buf[16];
    std::snprintf(buf, sizeof(buf), "0x%08x", v);
    return buf;
}

// --- assembling --------------------------------------------------------------

struct Group
{
    // Kept because groups are checked only after the whole mnemonic has been read, when the cursor
    // is already past them; errors still point at the group.
    size_t at = 0;
    bool ints = false;
    std::vector<int32_t> values;
    std::vector<std::string> words;
    bool hasStride = false;
    uint32_t stride = 0;
};

// The first character after the parenthesis decides the kind: a digit or sign means integers,
// anything else means words. The two cannot be mixed in one group. The caller has already seen the
// '(', so the result of that first expect is not tested.
bool parseGroup(TextCursor& c, Group& g)
{
    g.at = c.offset();
    c.expect('(');
    char ch = c.peek();
    if (std::isdigit(static_cast<unsigned char>(ch)) || ch == '-' || ch == '+')
    {
        g.ints = true;
        do
        {
            int32_t v;
            if (!c.readSigned(v, "an integer"))
                return false;
            g.values.push_back(v);
        } while (c.accept(','));
    }
    else
    {
        do
        {
            std::string w;
            if (!c.readIdentifier(w))
                return c.fail("a type name");
            // A stride is kept apart from the words, so a group of one dimension name plus
            // "stride=16" still counts as one word when its shape is matched later. The word
            // "stride" without '=' is stored like any other.
            if (w == "stride" && c.accept('='))
            {
                if (!c.readUnsigned(g.stride, "a stride"))
                    return false;
                g.hasStride = true;
            }
            else
            {
                g.words.push_back(w);
            }
        } while (c.accept(','));
    }
    return c.expect(')');
}

// Packs four type names into 16 bits, the first name in the lowest four. Four names that each have
// the value 5 give 0x5555. The same packing serves declarations, as a dword of their own, and
// extended tokens, shifted left by 6.
bool returnTypes(TextCursor& c, const Group& g, uint32_t& packed)
{
    packed = 0;
    if (g.words.size() != 4 || g.hasStride)
        return c.failAt(g.at, "expected four return types such as (float,float,float,float)");
    for (int i = 0; i < 4; ++i)
    {
        uint32_t v;
        if (!valueOf(kReturnTypeNames, g.words[i], v))
            return c.failAt(
                g.at, "expected a return type (unorm, snorm, sint, uint, float, mixed, double), found '" +
                          g.words[i] + "'");
        packed |= v << (4 * i);
    }
    return true;
}

// A keyword looked up by `lookup`, or a plain number for values without a name.
template <typename Lookup> bool readKeyword(TextCursor& c, Lookup lookup, uint32_t& value, const char* what)
{
    size_t at = c.offset();
    std::string w;
    if (std::isdigit(static_cast<unsigned char>(c.peek())))
        return c.readUnsigned(value, what);
    if (!c.readIdentifier(w) || !lookup(w, value))
    {
        // By the time the lookup rejects a word the cursor has moved past it, so it goes back for
        // the error to be reported at the word itself.
        c.setOffset(at);
        return c.fail(what);
    }
    return true;
}

bool readName(TextCursor& c, const NameTable& table, uint32_t& value, const char* what)
{
    return readKeyword(
        c, [&](const std::string& w, uint32_t& v) { return valueOf(table, w, v); }, value, what);
}

bool readWordValue(TextCursor& c, bool (*lookup)(const std::string&, uint32_t&), uint32_t& value,
                   const char* what)
{
    return readKeyword(c, lookup, value, what);
}

// Shader-model 5.1 resource declarations name a register range (three indices) and end with
// the register space.
bool takesRegisterSpace(Form form)
{
    return form == Form::ConstantBuffer || form == Form::Sampler || form == Form::Resource ||
           form == Form::ResourceRaw || form == Form::ResourceStructured || form == Form::UavTyped ||
           form == Form::UavRaw || form == Form::UavStructured;
}

// Bits 20 and 21 of the first operand token hold the number of indices. The test makes sense only
// once parseOperand has filled the body; an empty body counts as no range.
bool isRangeDeclaration(const std::vector<uint32_t>& body)
{
    return !body.empty() && ((body[0] >> 20) & 3) == 3;
}

// Accepts an empty list, as for an instruction without operands. The first numDst operands are
// parsed as destinations and the rest as sources. The list ends where no comma follows, so the
// text decides how many operands there are.
bool parseOperandList(TextCursor& c, int numDst, std::vector<uint32_t>& out)
{
    if (c.atEnd())
        return true;
    int i = 0;
    do
    {
        OperandRole role = i < numDst ? OperandRole::Destination : OperandRole::Source;
        if (!parseOperand(c, role, out))
            return false;
        ++i;
    } while (c.accept(','));
    return true;
}

// Nested braces only group the values for the reader: {{1,2,3,4},{5,6,7,8}} and {1,2,3,4,5,6,7,8}
// append the same eight dwords. Short rows are not padded, and {} gives no data.
bool parseIcb(TextCursor& c, std::vector<uint32_t>& data)
{
    if (!c.expect('{'))
        return false;
    if (c.accept('}'))
        return true;
    do
    {
        if (c.accept('{'))
        {
            do
            {
                uint32_t v;
                if (!c.readValue32(v))
                    return false;
                data.push_back(v);
            } while (c.accept(','));
            if (!c.expect('}'))
                return false;
        }
        else
        {
            uint32_t v;
            if (!c.readValue32(v))
                return false;
            data.push_back(v);
        }
    } while (c.accept(','));
    return c.expect('}');
}

// The caller has consumed the dot. Values are appended as written, with no check of opcode or
// length, which lets the disassembler's fallback carry dwords that have no other spelling.
bool assembleRaw(TextCursor& c, std::vector<uint32_t>& out)
{
    std::string w;
    if (!c.readIdentifier(w) || w != "dwords")
        return c.fail("'.dwords'");
    do
    {
        uint32_t v;
        if (!c.readUnsigned(v, "a dword"))
            return false;
        out.push_back(v);
    } while (c.accept(','));
    return true;
}

} // namespace

// Parses one statement and appends its dwords to out. Except for the .dwords form, which appends
// as it reads, out is not touched until the statement has been accepted, so a failure leaves it as
// it was.
bool assembleInstruction(TextCursor& c, std::vector<uint32_t>& out)
{
    size_t start = c.offset();
    if (c.accept('.'))
        return assembleRaw(c, out);
    std::string name;
    if (!c.readIdentifier(name))
        return c.fail("an instruction");
    std::vector<Group> groups;
    uint32_t precise = 0;
    bool hasRawControls = false;
    uint32_t rawControls = 0;
    for (;;)
    {
        // A suffix may follow a group as well as the name. It is glued to the name while the
        // groups are collected separately, so
        // resinfo_indexable(texture2d)(float,float,float,float)_uint becomes the name
        // resinfo_indexable_uint with two groups.
        if (c.peekRaw() == '_')
        {
            std::string more;
            c.readIdentifier(more);
            name += more;
            continue;
        }
        char ch = c.peek();
        if (ch == '(')
        {
            groups.emplace_back();
            if (!parseGroup(c, groups.back()))
                return false;
        }
        else if (ch == '[' && c.text().compare(c.offset(), 8, "[precise") == 0)
        {
            c.setOffset(c.offset() + 8);
            // A bare [precise] covers all four components. With letters the mask starts again from
            // zero and gains one bit per letter, x being bit 0, so [precise(xz)] gives 5.
            precise = 0xF;
            if (c.accept('('))
            {
                precise = 0;
                std::string letters;
                if (!c.readIdentifier(letters))
                    return c.fail("component letters");
                for (char l : letters)
                {
                    const char* p = std::strchr("xyzw", l);
                    // strchr also finds the terminating zero of "xyzw", so a zero character needs
                    // its own test to be refused.
                    if (!p || !l)
                        return c.fail("component letters");
                    precise |= 1u << (p - "xyzw");
                }
                if (!c.expect(')'))
                    return false;
            }
            if (!c.expect(']'))
                return false;
        }
        else if (ch == '{' && c.text().compare(c.offset(), 5, "{opc:") == 0)
        {
            c.setOffset(c.offset() + 5);
            if (!c.readUnsigned(rawControls, "opcode token bits") || !c.expect('}'))
                return false;
            // The top eight bits are excluded because they hold the length and the extended bit,
            // both worked out at the end from the tokens actually produced.
            if (rawControls > 0x00FFFFFFu)
                return c.failAt(start, "{opc:} takes the low 24 bits of the opcode token");
            hasRawControls = true;
        }
        else
        {
            break;
        }
    }
    std::string lower = toLower(name);
    size_t matched = 0;
    // Opcode names can themselves be the start of a longer name, so the lookup works on a prefix
    // and reports through matched how many characters belong to the opcode. What remains is read
    // as suffixes.
    const OpcodeInfo* info = opcodeByPrefix(lower, matched);
    if (!info)
        return c.failAt(start, "expected an instruction, found '" + name + "'");
    uint32_t token = info->opcode;
    std::vector<uint32_t> ext;  // extended opcode tokens
    std::vector<uint32_t> body; // operands and trailing dwords
    const Form form = info->form;

    // Suffix segments.
    bool aoffimmi = false, indexable = false;
    uint32_t dimension = 0;
    // At the top of each pass p is the position just before a segment, on its underscore, and q is
    // the next underscore or the end. For "_aoffimmi_indexable" the passes yield "aoffimmi" and
    // then "indexable". Empty segments from doubled underscores are skipped.
    size_t p = matched;
    while (p < lower.size())
    {
        size_t q = lower.find('_', p + 1);
        if (q == std::string::npos)
            q = lower.size();
        std::string seg = lower.substr(p + 1, q - p - 1);
        p = q;
        uint32_t v = 0;
        if (seg.empty())
            continue;
        // The form takes part in most tests because one suffix can mean different bits: _uint puts
        // 2 into bits 11 and 12 for Resinfo but sets bit 11 alone for SampleInfo. _z is accepted
        // without setting anything, since it names the clear state of the bit that _nz sets.
        if (seg == "sat")
            token |= kSatBit;
        else if (seg == "nz")
            token |= kTestNonZeroBit;
        else if (seg == "z")
        {
        }
        else if (seg == "aoffimmi")
            aoffimmi = true;
        else if (seg == "indexable")
            indexable = true;
        else if (form == Form::Resinfo && seg == "uint")
            token |= 2u << 11;
        else if (form == Form::Resinfo && seg == "rcpfloat")
            token |= 1u << 11;
        else if (form == Form::SampleInfo && seg == "uint")
            token |= 1u << 11;
        else if (form == Form::Sync && seg == "t")
            token |= 1u << 11;
        else if (form == Form::Sync && seg == "g")
            token |= 1u << 12;
        else if (form == Form::Sync && seg == "ugroup")
            token |= 1u << 13;
        else if (form == Form::Sync && seg == "uglobal")
            token |= 1u << 14;
        else if ((form == Form::Resource || form == Form::UavTyped) && dimension == 0 &&
                 valueOf(kResourceDimensionNames, seg, v))
            dimension = v;
        else if ((form == Form::UavTyped || form == Form::UavRaw || form == Form::UavStructured) &&
                 seg == "glc")
            token |= 1u << 16;
        else if ((form == Form::UavTyped || form == Form::UavRaw || form == Form::UavStructured) &&
                 seg == "rov")
            token |= 1u << 17;
        else if (form == Form::UavStructured && seg == "opc")
            token |= 1u << 23;
        else
            return c.failAt(start, "unknown suffix '_" + seg + "' on '" + std::string(info->name) + "'");
    }
    // Zero stands for "no dimension seen", both here and in the suffix test that accepts a
    // dimension only once. For other forms it stays zero, so merging it into the token below
    // changes nothing.
    if ((form == Form::Resource || form == Form::UavTyped) && dimension == 0)
        return c.failAt(start, "expected a resource dimension suffix such as _texture2d");
    token |= dimension << 11;

    uint32_t declReturn = 0;
    bool haveDeclReturn = false, usedOffsets = false, usedDim = false;
    // Groups are handled after all suffixes because their meaning depends on them: three integers
    // are offsets only if _aoffimmi was given. Each group is recognised by its shape, not its
    // position, and extended tokens are stored in the order the groups were written, which lets
    // the disassembler reproduce either order.
    for (const Group& g : groups)
    {
        if (g.ints && g.values.size() == 3 && aoffimmi && !usedOffsets)
        {
            uint32_t e = 1;
            // Each offset becomes a four-bit two's complement field, starting at bits 9, 13 and
            // 17, on top of type code 1. For (1,0,-1) the parts are 0x200, 0 and 0x1E0000, giving
            // 0x1E0201.
            for (int i = 0; i < 3; ++i)
            {
                if (g.values[i] < -8 || g.values[i] > 7)
                    return c.failAt(g.at, "expected offsets in -8..7");
                e |= (uint32_t(g.values[i]) & 0xF) << (9 + 4 * i);
            }
            ext.push_back(e);
            usedOffsets = true;
        }
        else if (g.ints && g.values.size() == 1 && form == Form::Resource)
        {
            // The count goes into seven bits from bit 16, hence the limit of 127. Leaving the
            // group out is the same as writing (0).
            if (g.values[0] < 0 || g.values[0] > 127)
                return c.failAt(g.at, "expected a sample count");
            token |= uint32_t(g.values[0]) << 16;
        }
        else if (!g.ints && g.words.size() == 4 && !g.hasStride)
        {
            // Four 4-bit types: a dword after a declaration's operand, else an extended opcode token.
            uint32_t packed;
            if (!returnTypes(c, g, packed))
                return false;
            if (form == Form::Resource || form == Form::UavTyped)
            {
                declReturn = packed;
                haveDeclReturn = true;
            }
            else
            {
                // Type code 3 sits in the low six bits and the packed types start at bit 6, so a
                // packed value of 0x5555 becomes 0x155543.
                ext.push_back(3u | packed << 6);
            }
        }
        else if (!g.ints && g.words.size() == 1 && indexable && !usedDim)
        {
            uint32_t dim;
            if (!valueOf(kResourceDimensionNames, g.words[0], dim))
                return c.failAt(g.at, "expected a resource dimension such as (texture2d)");
            // The stride has twelve bits, 11 to 22, and a larger one would spill into the bits
            // above. The dimension occupies bits 6 to 10: value 3 without a stride gives the token
            // 0xC2.
            if (g.stride > 0xFFF)
                return c.failAt(g.at, "stride too large");
            ext.push_back(2u | dim << 6 | g.stride << 11);
            usedDim = true;
        }
        else
        {
            return c.failAt(g.at, "unexpected parenthesised group for '" + std::string(info->name) + "'");
        }
    }
    // These suffixes leave no trace of their own in the dwords; the group's extended token is what
    // records them. A suffix without its group would silently vanish, so it is refused.
    if (aoffimmi && !usedOffsets)
        return c.failAt(start, "expected _aoffimmi offsets such as (1,0,0)");
    if (indexable && !usedDim)
        return c.failAt(start, "expected a resource dimension such as (texture2d)");
    if ((form == Form::Resource || form == Form::UavTyped) && !haveDeclReturn)
        return c.failAt(start, "expected return types such as (float,float,float,float)");
    token |= precise << kPreciseShift;

    uint32_t v = 0;
    // Each case appends to body in stream order: first the operand, then its trailing dwords.
    // Small settings go into the opcode token from bit 11 upwards instead. renderDecl reads the
    // declaration forms back in the same order.
    switch (form)
    {
    case Form::Plain:
    case Form::Resinfo:
    case Form::SampleInfo:
    case Form::Sync:
        if (!parseOperandList(c, info->numDst, body))
            return false;
        break;
    case Form::GlobalFlags:
        if (!c.atEnd())
        {
            do
            {
                if (std::isdigit(static_cast<unsigned char>(c.peek())))
                {
                    if (!c.readUnsigned(v, "a flag"))
                        return false;
                    // A number stands for flag bits counted from the first flag, so it is shifted
                    // as a whole, while a name gives a bit position. The disassembler writes flag
                    // 12 as 4096 when it has no name, and 4096 shifted by 11 sets bit 23 again.
                    token |= v << 11;
                    // In a do-while loop, continue still evaluates the condition, so the '|'
                    // before the next flag is consumed here too.
                    continue;
                }
                if (!readName(c, kGlobalFlagNames, v, "a global flag such as refactoringAllowed"))
                    return false;
                token |= 1u << (11 + v);
            } while (c.accept('|'));
        }
        break;
    case Form::ConstantBuffer:
    {
        if (!parseOperand(c, OperandRole::SourceFullSwizzleImplied, body))
            return false;
        // Only the range form stores the size as a dword of its own, behind the operand; without a
        // range nothing more is read before the comma.
        if (isRangeDeclaration(body))
        {
            // CB0[lower:upper][size]
            if (!c.expect('[') || !c.readUnsigned(v, "a constant buffer size") || !c.expect(']'))
                return false;
            body.push_back(v);
        }
        if (!c.expect(','))
            return false;
        std::string w;
        size_t at = c.offset();
        if (!c.readIdentifier(w) ||
            !(equalsIgnoreCase(w, "immediateIndexed") || equalsIgnoreCase(w, "dynamicIndexed")))
        {
            c.setOffset(at);
            return c.fail("immediateIndexed or dynamicIndexed");
        }
        if (equalsIgnoreCase(w, "dynamicIndexed"))
            token |= 1u << 11;
        break;
    }
    case Form::Sampler:
        if (!parseOperand(c, OperandRole::Declaration, body) || !c.expect(',') ||
            !readName(c, kSamplerModeNames, v, "a sampler mode (mode_default, mode_comparison, mode_mono)"))
            return false;
        token |= v << 11;
        break;
    case Form::Resource:
    case Form::UavTyped:
        if (!parseOperand(c, OperandRole::Declaration, body))
            return false;
        body.push_back(declReturn);
        break;
    case Form::ResourceRaw:
    case Form::UavRaw:
    case Form::Input:
        if (!parseOperand(c, OperandRole::Declaration, body))
            return false;
        break;
    case Form::ResourceStructured:
    case Form::UavStructured:
    case Form::TgsmRaw:
    case Form::IndexRange:
        if (!parseOperand(c, OperandRole::Declaration, body))
            return false;
        // The comma is optional for these forms, although the disassembler writes one.
        c.accept(',');
        if (!c.readUnsigned(v, form == Form::IndexRange ? "a register count"
                               : form == Form::TgsmRaw  ? "a byte count"
                                                        : "a stride"))
            return false;
        body.push_back(v);
        break;
    case Form::TgsmStructured:
        if (!parseOperand(c, OperandRole::Declaration, body) || !c.expect(',') ||
            !c.readUnsigned(v, "a stride"))
            return false;
        body.push_back(v);
        if (!c.expect(',') || !c.readUnsigned(v, "a structure count"))
            return false;
        body.push_back(v);
        break;
    case Form::InputSiv:
    case Form::InputPs:
    case Form::InputPsSiv:
    {
        if (form != Form::InputSiv)
        {
            std::string mode;
            // Collects interpolation words until something else appears. That word belongs to the
            // operand, so the cursor is put back before it. The words are lowercased and joined by
            // single spaces, because a mode such as "linear centroid" is looked up as one phrase.
            for (;;)
            {
                size_t at = c.offset();
                std::string w;
                if (!c.readIdentifier(w))
                    break;
                std::string lw = toLower(w);
                if (lw != "constant" && lw != "linear" && lw != "centroid" && lw != "noperspective" &&
                    lw != "sample")
                {
                    c.setOffset(at);
                    break;
                }
                mode += (mode.empty() ? "" : " ") + lw;
            }
            // With no mode written the field stays zero, which matches the rendering side, where
            // zero prints nothing.
            if (!mode.empty())
            {
                if (!valueOf(kInterpolationNames, mode, v))
                    return c.failAt(start, "unknown interpolation mode '" + mode + "'");
                token |= v << 11;
            }
        }
        if (!parseOperand(c, OperandRole::Declaration, body))
            return false;
        // InputPs ends with its operand; the other two forms carry a system value as a further
        // dword.
        if (form != Form::InputPs)
        {
            if (!c.expect(',') || !readName(c, kSystemValueNames, v, "a system value name such as position"))
                return false;
            body.push_back(v);
        }
        break;
    }
    case Form::Temps:
    case Form::Count32:
        if (!c.readUnsigned(v, "a count"))
            return false;
        body.push_back(v);
        break;
    case Form::IndexableTemp:
    {
        std::string reg;
        uint32_t size, comps;
        size_t at = c.offset();
        // This is not encoded as an operand but as three plain dwords: x0[4], 4 gives 0, 4, 4. The
        // identifier swallows the digits along with the x, so after this check the cursor returns
        // to just behind the x to read the register number.
        if (!c.readIdentifier(reg) || (reg[0] != 'x' && reg[0] != 'X') || reg.size() < 2)
        {
            c.setOffset(at);
            return c.fail("an indexable temp such as x0[4]");
        }
        c.setOffset(at + 1);
        if (!c.readUnsigned(v, "a register number") || !c.expect('[') || !c.readUnsigned(size, "a size") ||
            !c.expect(']') || !c.expect(',') || !c.readUnsigned(comps, "a component count"))
            return false;
        body.push_back(v);
        body.push_back(size);
        body.push_back(comps);
        break;
    }
    case Form::CustomData:
    {
        std::vector<uint32_t> data;
        if (!parseIcb(c, data))
            return false;
        // This form finishes here and skips the common ending, because its length is a full second
        // dword rather than seven bits in the token, so the 127 limit does not apply. That length
        // counts the two header dwords: eight values give 10.
        if (!c.atEnd())
            return c.fail("end of statement");
        out.push_back(token | kCustomDataIcb << 11);
        out.push_back(uint32_t(data.size() + 2));
        out.insert(out.end(), data.begin(), data.end());
        return true;
    }
    case Form::GsInputPrimitive:
        if (!readWordValue(c, inputPrimitiveValue, v,
                           "an input primitive (point, line, triangle, lineadj, triangleadj)"))
            return false;
        token |= v << 11;
        break;
    case Form::GsOutputTopology:
        if (!readWordValue(c, topologyValue, v, "an output topology (pointlist, linestrip, trianglestrip)"))
            return false;
        token |= v << 11;
        break;
    case Form::ControlPointCount:
        if (!c.readUnsigned(v, "a control point count"))
            return false;
        // The count has six bits, 11 to 16; 64 would already set the bit above them.
        if (v > 63)
            return c.fail("a control point count up to 63");
        token |= v << 11;
        break;
    case Form::TessDomain:
        if (!readName(c, kTessDomainNames, v, "a domain (domain_isoline, domain_tri, domain_quad)"))
            return false;
        token |= v << 11;
        break;
    case Form::TessPartitioning:
        if (!readName(c, kTessPartitioningNames, v, "a partitioning such as partitioning_integer"))
            return false;
        token |= v << 11;
        break;
    case Form::TessOutputPrimitive:
        if (!readName(c, kTessOutputPrimitiveNames, v, "an output primitive such as output_triangle_cw"))
            return false;
        token |= v << 11;
        break;
    case Form::MaxTessFactor:
    {
        std::string w;
        size_t at = c.offset();
        // Accepts both l(64.0) and a bare value. If the text does not begin with l and a
        // parenthesis, whatever was read as an identifier is given back, and the closing
        // parenthesis is demanded only when the opening one was found.
        bool wrapped = c.readIdentifier(w) && (w == "l" || w == "L") && c.acceptRaw('(');
        if (!wrapped)
            c.setOffset(at);
        if (!c.readValue32(v) || (wrapped && !c.expect(')')))
            return false;
        body.push_back(v);
        break;
    }
    case Form::ThreadGroup:
        for (int i = 0; i < 3; ++i)
        {
            if ((i && !c.expect(',')) || !c.readUnsigned(v, "a thread count"))
                return false;
            body.push_back(v);
        }
        break;
    }
    // The space is the last dword of the body, so it can be read only after the case above has
    // added its own. A structured range thus ends with the stride and then the space.
    if (takesRegisterSpace(form) && isRangeDeclaration(body))
    {
        std::string w;
        size_t at = c.offset();
        if (!c.expect(','))
            return false;
        if (!c.readIdentifier(w) || w != "space" || !c.accept('='))
        {
            // Puts the cursor back to just behind the comma, so the error points at the place
            // where space=N belongs.
            c.setOffset(at);
            c.accept(',');
            return c.fail("space=N after a register range");
        }
        if (!c.readUnsigned(v, "a register space"))
            return false;
        body.push_back(v);
    }
    if (!c.atEnd())
        return c.fail(form == Form::Plain ? "',' or end of statement" : "end of statement");
    // The length counts the opcode token itself and has to fit the seven bits from bit 24, hence
    // the limit of 127 dwords.
    size_t length = 1 + ext.size() + body.size();
    if (length > 127)
        return c.failAt(start, "instruction longer than 127 dwords");
    // Raw controls replace everything gathered in the low 24 bits, including the opcode number and
    // suffix bits. This must come before the length and extended bit are added, as those are still
    // computed for this text.
    if (hasRawControls)
        token = (token & 0xFF000000u) | rawControls;
    token |= uint32_t(length) << 24;
    if (!ext.empty())
        token |= kExtendedBit;
    // Marks all extended tokens but the last, so that a reader knows where the chain stops. With
    // two of them, the opcode token and the first carry the bit and the second does not. Writing i
    // + 1 < size also avoids wrapping below zero when there are none.
    for (size_t i = 0; i + 1 < ext.size(); ++i)
        ext[i] |= kExtendedBit;
    out.push_back(token);
    out.insert(out.end(), ext.begin(), ext.end());
    out.insert(out.end(), body.begin(), body.end());
    return true;
}

// --- disassembling -----------------------------------------------------------

size_t instructionLength(const uint32_t* tokens, size_t available)
{
    // Zero means that no whole instruction can be taken from here; any other result is at most
    // available. A caller stepping through a stream must stop on zero, since it would not advance.
    if (available == 0)
        return 0;
    size_t len;
    // Custom data keeps its length in the second dword, so that dword must exist before it is
    // read. A length under 2 could not cover the header.
    if ((tokens[0] & 0x7FF) == kOpcodeCustomData)
    {
        if (available < 2)
            return 0;
        len = tokens[1];
        if (len < 2)
            return 0;
    }
    else
    {
        len = (tokens[0] >> 24) & 0x7F;
    }
    if (len == 0 || len > available)
        return 0;
    return len;
}

namespace
{

// Reads a declaration back, adding suffixes to mn and operands to args. It returns false for
// values that the text form cannot express, which sends the instruction to the raw fallback. Token
// bits it has decoded are recorded in explained, so the caller can tell which ones are still
// missing from the text.
bool renderDecl(const OpcodeInfo& info, const uint32_t* t, size_t len, size_t pos, uint32_t& explained,
                std::string& mn, std::string& args)
{
    const uint32_t token = t[0];
    // Extracts a field and marks its bits as explained in one step; ctl(11, 4) uses the mask
    // 0x7800. Reading the token directly in a case would leave those bits to be printed again as
    // {opc:}.
    auto ctl = [&](int shift, int bits)
    {
        uint32_t m = ((1u << bits) - 1) << shift;
        explained |= m;
        return (token & m) >> shift;
    };
    auto operand = [&](OperandRole role, std::string& s) { return renderOperand(t, len, pos, role, s); };
    // Takes the next dword and advances pos, or fails at the end of the instruction rather than
    // reading beyond it.
    auto dword = [&](uint32_t& v)
    {
        if (pos >= len)
            return false;
        v = t[pos++];
        return true;
    };
    std::string op;
    uint32_t v = 0;
    // Looking at t[1] for the operand is valid because the caller rejects declarations with
    // extended tokens, so the operand directly follows the opcode token.
    const bool range = takesRegisterSpace(info.form) && len > 1 && ((t[1] >> 20) & 3) == 3;
    switch (info.form)
    {
    case Form::GlobalFlags:
    {
        uint32_t flags = ctl(11, 13);
        std::string s;
        for (uint32_t i = 0; i < 13; ++i)
        {
            if (!(flags & (1u << i)))
                continue;
            if (!s.empty())
                s += " | ";
            s += i < kGlobalFlagNames.count ? kGlobalFlagNames.names[i] : std::to_string(1u << i);
        }
        args = s;
        break;
    }
    case Form::ConstantBuffer:
        if (!operand(OperandRole::SourceFullSwizzleImplied, op))
            return false;
        if (op.compare(0, 2, "cb") == 0)
            op = "CB" + op.substr(2);
        if (range)
        {
            if (!dword(v))
                return false;
            op += "[" + std::to_string(v) + "]";
        }
        args = op + (ctl(11, 1) ? ", dynamicIndexed" : ", immediateIndexed");
        break;
    case Form::Sampler:
        if (!operand(OperandRole::Declaration, op))
            return false;
        args = op + ", " + nameOf(kSamplerModeNames, ctl(11, 4));
        break;
    case Form::Resource:
    case Form::UavTyped:
    {
        uint32_t dim = ctl(11, 5);
        if (dim < 1 || dim > 12)
            return false;
        mn += "_" + nameOf(kResourceDimensionNames, dim);
        if (info.form == Form::Resource)
        {
            uint32_t samples = ctl(16, 7);
            // A zero count is normally left out, since the assembler takes a missing group as
            // zero. Dimensions 4 and 9 show it in any case.
            if (samples || dim == 4 || dim == 9)
                mn += "(" + std::to_string(samples) + ")";
        }
        else
        {
            if (ctl(16, 1))
                mn += "_glc";
            if (ctl(17, 1))
                mn += "_rov";
        }
        if (!operand(OperandRole::Declaration, op) || !dword(v))
            return false;
        std::string rt = "(";
        for (int i = 0; i < 4; ++i)
        {
            uint32_t r = (v >> (4 * i)) & 0xF;
            if (r < 1 || r > 9)
                return false;
            rt += (i ? "," : "") + nameOf(kReturnTypeNames, r);
        }
        // The text holds just four types of four bits each, so anything in the upper half of the
        // dword would be lost.
        if (v >> 16)
            return false;
        args = rt + ") " + op;
        break;
    }
    case Form::UavRaw:
    case Form::UavStructured:
        if (ctl(16, 1))
            mn += "_glc";
        if (ctl(17, 1))
            mn += "_rov";
        if (info.form == Form::UavStructured && ctl(23, 1))
            mn += "_opc";
        // fall through
    case Form::ResourceRaw:
    case Form::ResourceStructured:
    case Form::TgsmRaw:
    case Form::TgsmStructured:
    case Form::IndexRange:
    case Form::Input:
        if (!operand(OperandRole::Declaration, op))
            return false;
        args = op;
        // Three of the forms sharing this code end with the operand. The others have one trailing
        // dword, and TgsmStructured has a second.
        if (info.form == Form::UavRaw || info.form == Form::ResourceRaw || info.form == Form::Input)
            break;
        if (!dword(v))
            return false;
        args += ", " + std::to_string(v);
        if (info.form == Form::TgsmStructured)
        {
            if (!dword(v))
                return false;
            args += ", " + std::to_string(v);
        }
        break;
    case Form::InputSiv:
    case Form::InputPs:
    case Form::InputPsSiv:
    {
        std::string mode;
        if (info.form != Form::InputSiv)
        {
            uint32_t m = ctl(11, 4);
            // The field is four bits wide, but values 8 to 15 are refused as having no mode to
            // print.
            if (m > 7)
                return false;
            if (m)
                mode = nameOf(kInterpolationNames, m) + " ";
        }
        if (!operand(OperandRole::Declaration, op))
            return false;
        args = mode + op;
        if (info.form != Form::InputPs)
        {
            if (!dword(v))
                return false;
            args += ", " + nameOf(kSystemValueNames, v);
        }
        break;
    }
    case Form::Temps:
    case Form::Count32:
        if (!dword(v))
            return false;
        args = std::to_string(v);
        break;
    case Form::IndexableTemp:
    {
        uint32_t size, comps;
        if (!dword(v) || !dword(size) || !dword(comps))
            return false;
        args = "x" + std::to_string(v) + "[" + std::to_string(size) + "], " + std::to_string(comps);
        break;
    }
    case Form::GsInputPrimitive:
    {
        std::string n = inputPrimitiveName(ctl(11, 6));
        // A value without a name is printed as a number, which readKeyword accepts in place of a
        // word. Calling ctl again only marks the same bits twice.
        args = n.empty() ? std::to_string(ctl(11, 6)) : n;
        break;
    }
    case Form::GsOutputTopology:
    {
        const char* n = topologyName(ctl(11, 7));
        args = n ? n : std::to_string(ctl(11, 7));
        break;
    }
    case Form::ControlPointCount:
        args = std::to_string(ctl(11, 6));
        break;
    case Form::TessDomain:
        args = nameOf(kTessDomainNames, ctl(11, 2));
        break;
    case Form::TessPartitioning:
        args = nameOf(kTessPartitioningNames, ctl(11, 3));
        break;
    case Form::TessOutputPrimitive:
        args = nameOf(kTessOutputPrimitiveNames, ctl(11, 3));
        break;
    case Form::MaxTessFactor:
        if (!dword(v))
            return false;
        args = "l(" + formatValue32(v) + ")";
        break;
    case Form::ThreadGroup:
    {
        uint32_t y, z;
        if (!dword(v) || !dword(y) || !dword(z))
            return false;
        args = std::to_string(v) + ", " + std::to_string(y) + ", " + std::to_string(z);
        break;
    }
    default:
        return false;
    }
    // Mirrors the assembler, which appends the space after all the other dwords of the
    // declaration.
    if (range)
    {
        if (!dword(v))
            return false;
        args += ", space=" + std::to_string(v);
    }
    // Dwords left over would be missing from the text, so the declaration counts as rendered only
    // if all of it was consumed.
    return pos == len;
}

bool renderIcb(const uint32_t* t, size_t len, std::string& out)
{
    // Everything above the opcode number is compared at once, so a token with further bits set
    // beside the custom data class is refused too.
    if ((t[0] >> 11) != kCustomDataIcb || (t[0] & 0x7FF) != kOpcodeCustomData)
        return false;
    out = "dcl_immediateConstantBuffer {";
    // 29 is the length of the opening text including its brace, which lines up later rows under
    // the first.
    const std::string indent(29, ' ');
    // Data starts after the two header dwords and is split into rows of four, the last possibly
    // shorter: a length of 8 holds six values, printed as rows of four and two. With no data the
    // result is an empty pair of braces, which parseIcb accepts.
    for (size_t i = 2; i < len; i += 4)
    {
        if (i > 2)
            out += ",\n" + indent;
        out += " {";
        for (size_t j = i; j < i + 4 && j < len; ++j)
            out += (j > i ? ", " : " ") + formatValue32(t[j]);
        out += " }";
    }
    out += " }";
    return true;
}

// Builds the text in mn and args and assigns out only on success. The caller depends on this: an
// empty text tells it that nothing could be rendered.
bool renderInstruction(const uint32_t* t, size_t len, std::string& out)
{
    const uint32_t token = t[0];
    const uint32_t opcode = token & 0x7FF;
    if (opcode == kOpcodeCustomData)
        return renderIcb(t, len, out);
    const OpcodeInfo* info = opcodeByNumber(opcode);
    if (!info)
        return false;
    size_t pos = 1;
    std::string mn = info->name;
    std::string groups;
    bool aoff = false, indexable = false;
    if (token & kExtendedBit)
    {
        bool more = true;
        // Follows the chain of extended tokens, turning each into one parenthesised group in
        // stream order. Running out of dwords while another token is announced is a failure.
        while (more)
        {
            if (pos >= len)
                return false;
            uint32_t e = t[pos++];
            more = (e & kExtendedBit) != 0;
            uint32_t type = e & 0x3F;
            if (type == 1)
            {
                // The mask keeps the type code and the three offset fields. Any other bit apart
                // from the chain bit has no spelling, and a second offset token could not be
                // matched to a single _aoffimmi suffix.
                if ((e & 0x7FFFFFFFu & ~0x001FFE01u) != 0 || aoff)
                    return false;
                aoff = true;
                groups += "(";
                for (int i = 0; i < 3; ++i)
                {
                    int32_t o = int32_t((e >> (9 + 4 * i)) & 0xF);
                    // Undoes the four-bit two's complement: 7 stays 7, 8 becomes -8 and 15 becomes
                    // -1.
                    if (o > 7)
                        o -= 16;
                    groups += (i ? "," : "") + std::to_string(o);
                }
                groups += ")";
            }
            else if (type == 2)
            {
                uint32_t dim = (e >> 6) & 0x1F;
                uint32_t stride = (e >> 11) & 0xFFF;
                // Bits 23 to 30 lie beyond the stride and must be clear, the dimension must be in
                // 1 to 12, and only one such token can be expressed.
                if ((e & 0x7FFFFFFFu) >> 23 || dim < 1 || dim > 12 || indexable)
                    return false;
                indexable = true;
                groups += "(" + nameOf(kResourceDimensionNames, dim);
                if (stride)
                    groups += ", stride=" + std::to_string(stride);
                groups += ")";
            }
            else if (type == 3)
            {
                if ((e & 0x7FFFFFFFu) >> 22)
                    return false;
                groups += "(";
                for (int i = 0; i < 4; ++i)
                {
                    uint32_t r = (e >> (6 + 4 * i)) & 0xF;
                    if (r < 1 || r > 9)
                        return false;
                    groups += (i ? "," : "") + nameOf(kReturnTypeNames, r);
                }
                groups += ")";
            }
            else
            {
                return false;
            }
        }
    }
    uint32_t explained = 0;
    std::string args;
    bool plain = info->form == Form::Plain || info->form == Form::Resinfo || info->form == Form::Sync ||
                 info->form == Form::SampleInfo;
    if (plain)
    {
        // The two suffixes have a fixed order while the groups follow the tokens. This still reads
        // back correctly because the assembler pairs groups with suffixes by shape.
        if (aoff)
            mn += "_aoffimmi";
        if (indexable)
            mn += "_indexable";
        mn += groups;
        if (info->form == Form::Resinfo)
        {
            uint32_t rt = (token >> 11) & 3;
            explained |= 3u << 11;
            // Value 3 has no suffix. Zero is the default and prints none, so the other two are the
            // ones spelled out.
            if (rt == 3)
                return false;
            if (rt == 1)
                mn += "_rcpfloat";
            if (rt == 2)
                mn += "_uint";
        }
        if (info->form == Form::SampleInfo)
        {
            explained |= 1u << 11;
            if (token & (1u << 11))
                mn += "_uint";
        }
        if (info->form == Form::Sync)
        {
            explained |= 0xFu << 11;
            if (token & (1u << 14))
                mn += "_uglobal";
            if (token & (1u << 13))
                mn += "_ugroup";
            if (token & (1u << 12))
                mn += "_g";
            if (token & (1u << 11))
                mn += "_t";
        }
        explained |= kSatBit | kTestNonZeroBit | 0xFu << kPreciseShift;
        if (token & kSatBit)
            mn += "_sat";
        // For the conditional opcodes a clear bit is a real choice, test for zero, and is written
        // out as _z. For other opcodes a clear bit prints nothing.
        if (isConditional(opcode))
            mn += (token & kTestNonZeroBit) ? "_nz" : "_z";
        else if (token & kTestNonZeroBit)
            mn += "_nz";
        uint32_t precise = (token >> kPreciseShift) & 0xF;
        if (precise)
            mn += " [precise(" + maskLetters(precise) + ")]";
        int i = 0;
        // Operands are read until the instruction's length is used up, with destinations first,
        // the same split that parseOperandList makes.
        while (pos < len)
        {
            std::string op;
            OperandRole role = i < info->numDst ? OperandRole::Destination : OperandRole::Source;
            if (!renderOperand(t, len, pos, role, op))
                return false;
            args += (i ? ", " : "") + op;
            ++i;
        }
    }
    else
    {
        // Any extended token has produced a group by now, and the declaration syntax has no place
        // for one.
        if (!groups.empty())
            return false;
        if (!renderDecl(*info, t, len, pos, explained, mn, args))
            return false;
    }
    // Bits 11 to 23 that nothing has decoded are kept by printing the low 24 bits whole. A plain
    // instruction with opcode 0 and a stray bit 11 gets {opc:0x00000800}. The length and extended
    // bit are left out because the assembler derives them again.
    uint32_t unexplained = token & 0x00FFF800u & ~explained;
    if (unexplained)
        mn += " {opc:" + hex32(token & 0x00FFFFFFu) + "}";
    out = args.empty() ? mn : mn + " " + args;
    return true;
}

} // namespace

// Text is returned only if assembling it gives back exactly the same dwords; otherwise the
// instruction is written as .dwords. A gap in either direction therefore costs readability, not
// correctness. The tokens must be readable up to length.
std::string disassembleInstruction(const uint32_t* tokens, size_t length)
{
    std::string text;
    if (renderInstruction(tokens, length, text))
    {
        TextCursor c(text);
        std::vector<uint32_t> back;
        // The sizes are compared first, so that memcmp does not read past the end of a shorter
        // result.
        if (assembleInstruction(c, back) && back.size() == length &&
            std::memcmp(back.data(), tokens, length * 4) == 0)
            return text;
    }
    std::string raw = ".dwords ";
    for (size_t i = 0; i < length; ++i)
        raw += (i ? ", " : "") + hex32(tokens[i]);
    // Text exists here only when rendering worked but did not reassemble to the same dwords. It is
    // kept as a hint in a comment, with line breaks replaced because the comment ends at the first
    // one.
    if (!text.empty())
    {
        std::string flat = text;
        for (char& ch : flat)
            if (ch == '\n')
                ch = ' ';
        raw += "  // " + flat;
    }
    return raw;
}

// Gives the change of depth for the instruction's own line, while indentAfter gives the change for
// the lines behind it. Else, case and default appear in both: they step out for themselves and in
// again for their body. A switch with two cases sums to +1, -1 +1, -1 +1, -1, which is zero, so
// the depth is restored.
int indentBefore(const uint32_t* tokens)
{
    uint32_t op = tokens[0] & 0x7FF;
    // case, default, else, endif, endloop, endswitch
    return (op == 6 || op == 10 || op == 18 || op == 21 || op == 22 || op == 23) ? -1 : 0;
}

int indentAfter(const uint32_t* tokens)
{
    uint32_t op = tokens[0] & 0x7FF;
    // case, default, else, if, loop, switch
    return (op == 6 || op == 10 || op == 18 || op == 31 || op == 48 || op == 76) ? 1 : 0;
}

} // namespace shaderasm
