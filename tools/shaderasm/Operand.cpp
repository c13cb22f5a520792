/*
 * Converts one shader operand between assembly text and its dword tokens, in both directions.
 * parseOperand reads sign, register or literal, indices and selection into an OperandText, fills
 * in defaults that depend on the register and the OperandRole, and only then packs the token.
 * renderOperand unpacks the same bit fields and leaves out selections that the parser's defaults
 * supply, so the default rules of the two functions must change together. Both call themselves for
 * a register used inside an index.
 */
#include "Operand.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "TokenTables.h"

namespace shaderasm
{
namespace
{

const char kComponents[] = "xyzw";

// Position and colour letters, in either case, map to the same 0..3, so .rgba and .xyzw give
// identical tokens. The -1 for other characters is what ends readLetters.
int componentIndex(char ch)
{
    switch (std::tolower(static_cast<unsigned char>(ch)))
    {
    case 'x':
    case 'r':
        return 0;
    case 'y':
    case 'g':
        return 1;
    case 'z':
    case 'b':
        return 2;
    case 'w':
    case 'a':
        return 3;
    default:
        return -1;
    }
}

// Component letters immediately at the cursor (no space skipping).
std::string readLetters(TextCursor& c)
{
    // The result may be empty, and the callers decide what that means: {m:} is a zero mask, while
    // a '.' with no letters after it is an error.
    std::string s;
    while (componentIndex(c.peekRaw()) >= 0)
    {
        s += c.peekRaw();
        c.setOffset(c.offset() + 1);
    }
    return s;
}

// vPrim, oMask, vOutputControlPointID, vForkInstanceID and vJoinInstanceID are
// declared with no component count, though they are read as one component.
bool declaredWithoutComponents(uint32_t type)
{
    return type == 11 || type == 15 || type == 22 || type == 23 || type == 24;
}

// Register ranges such as T0[0:3] follow the same rules in both of these roles, in the parser and
// in the renderer.
bool isDeclarationRole(OperandRole role)
{
    return role == OperandRole::Declaration || role == OperandRole::SourceFullSwizzleImplied;
}

enum Selection
{
    kSelNone,
    kSelMask,
    kSelSwizzle,
    kSelOne
};

// What the text said, before packing. components stays at -1 until a selection or count is
// written, which lets parseOperand tell a missing selection from a written one and reject one that
// is given twice.
struct OperandText
{
    bool neg = false, abs = false;
    int components = -1; // -1: register default
    Selection sel = kSelNone;
    // Read according to sel: four mask bits, four 2-bit component numbers with the first in the
    // low bits, or a single component number.
    uint32_t selBits = 0; // mask, swizzle or component
    uint32_t minPrecision = 0;
    bool hasRawExt = false;
    uint32_t rawExt = 0;
};

// Components must strictly rise, so xx fails just as zx does: both meet i <= last. For xz the bits
// are 1 | 4 = 5. An empty string passes with mask 0, which {m:} needs.
bool lettersToMask(TextCursor& c, size_t at, const std::string& s, uint32_t& mask)
{
    mask = 0;
    int last = -1;
    for (char ch : s)
    {
        int i = componentIndex(ch);
        if (i <= last)
            return c.failAt(at, "expected a write mask with components in xyzw order");
        last = i;
        mask |= 1u << i;
    }
    return true;
}

// Needs at least one letter. A short swizzle repeats its last letter: xy is read as xyyy, giving 0
// | 1 << 2 | 1 << 4 | 1 << 6 = 0x54.
uint32_t lettersToSwizzle(const std::string& s)
{
    uint32_t swz = 0;
    for (int i = 0; i < 4; ++i)
    {
        char ch = s[std::min<size_t>(size_t(i), s.size() - 1)];
        swz |= uint32_t(componentIndex(ch)) << (2 * i);
    }
    return swz;
}

// Reads annotations until the next character is not '{', so having none is fine. A later
// annotation overwrites the fields an earlier one set.
bool parseBraces(TextCursor& c, OperandText& t)
{
    while (c.peek() == '{')
    {
        size_t at = c.offset();
        c.acceptRaw('{');
        std::string word;
        char first = c.peek();
        // A colon straight after the letter marks a selection. In {min16f} the character after m
        // is i, so the cursor goes back and the whole word is read as an identifier below.
        if (first == '1' || first == 'm' || first == 's')
        {
            size_t save = c.offset();
            c.setOffset(save + 1);
            if (c.acceptRaw(':'))
            {
                size_t lettersAt = c.offset();
                std::string letters = readLetters(c);
                // All three forms describe a four-component operand. Even {1:x} picks one
                // component out of four, whereas {c1} says that the operand has just one.
                t.components = 4;
                if (first == 'm')
                {
                    t.sel = kSelMask;
                    if (!lettersToMask(c, lettersAt, letters, t.selBits))
                        return false;
                }
                else if (first == 's')
                {
                    if (letters.size() != 4)
                        return c.failAt(lettersAt, "expected four swizzle components");
                    t.sel = kSelSwizzle;
                    t.selBits = lettersToSwizzle(letters);
                }
                else
                {
                    if (letters.size() != 1)
                        return c.failAt(lettersAt, "expected one component");
                    t.sel = kSelOne;
                    t.selBits = uint32_t(componentIndex(letters[0]));
                }
                if (!c.expect('}'))
                    return false;
                continue;
            }
            c.setOffset(save);
        }
        if (!c.readIdentifier(word))
            return c.fail("an operand annotation");
        uint32_t v = 0;
        if (word == "c0" || word == "c1")
        {
            t.components = word == "c0" ? 0 : 1;
            t.sel = kSelNone;
        }
        else if (word == "ext")
        {
            if (!c.expect(':') || !c.readUnsigned(t.rawExt, "an extended operand token"))
                return false;
            t.hasRawExt = true;
        }
        else if (valueOf(kMinPrecisionNames, word, v))
        {
            t.minPrecision = v;
        }
        else
        {
            return c.failAt(at, "expected an operand annotation ({min16f}, {m:xy}, {ext:N}, ...)");
        }
        if (!c.expect('}'))
            return false;
    }
    return true;
}

// Reads an index whose '[' is already consumed, through its ']'. rep becomes 0 for a number, 2 for
// a register and 3 for both. In data the number precedes the register's tokens whichever was
// written first, so [r0.x + 4] and [4 + r0.x] give the same dwords, in the order renderOperand
// reads them. On failure rep and data are unchanged.
bool parseIndex(TextCursor& c, uint32_t& rep, std::vector<uint32_t>& data)
{
    // [N], [operand], [operand + N] or [N + operand]
    char ch = c.peek();
    uint32_t imm = 0;
    std::vector<uint32_t> rel;
    bool hasImm = false, hasRel = false;
    if (std::isdigit(static_cast<unsigned char>(ch)) || ch == '-')
    {
        if (!c.readValue32(imm))
            return false;
        hasImm = true;
        if (c.accept('+'))
        {
            if (!parseOperand(c, OperandRole::Source, rel))
                return false;
            hasRel = true;
        }
    }
    else
    {
        if (!parseOperand(c, OperandRole::Source, rel))
            return false;
        hasRel = true;
        if (c.accept('+'))
        {
            if (!c.readValue32(imm))
                return false;
            hasImm = true;
        }
    }
    if (!c.expect(']'))
        return false;
    rep = hasRel ? (hasImm ? 3u : 2u) : 0u;
    if (hasImm)
        data.push_back(imm);
    data.insert(data.end(), rel.begin(), rel.end());
    return true;
}

// Shortest %g text that reads back to exactly `value`, always with a point or exponent.
template <typename T, typename Parse> std::string shortestText(T value, int maxDigits, Parse parse)
{
    // The callers pass 9 digits for float and 17 for double, enough for any finite value to
    // survive the round trip. memcmp compares bits, so zeros of different sign do not count as
    // equal.
    char buf[64];
    for (int prec = 1; prec <= maxDigits; ++prec)
    {
        std::snprintf(buf, sizeof(buf), "%.*g", prec, double(value));
        T back = parse(buf);
        if (std::memcmp(&back, &value, sizeof(T)) == 0)
            break;
    }
    std::string s = buf;
    // 1.0 prints as "1" and becomes "1.0" here. The difference matters because formatValue32
    // writes a bare integer for raw integer bits.
    if (s.find_first_of(".e") == std::string::npos)
        s += ".0";
    return s;
}

// A double literal: decimal (with or without a point) or 0x followed by the 64-bit pattern.
bool readValue64(TextCursor& c, uint64_t& out)
{
    c.skipSpace();
    size_t start = c.offset();
    const std::string& t = c.text();
    size_t end = start;
    if (end < t.size() && (t[end] == '-' || t[end] == '+'))
        ++end;
    bool hex = end + 1 < t.size() && t[end] == '0' && (t[end + 1] == 'x' || t[end + 1] == 'X');
    // In decimal a sign belongs to the literal only after e, as in 1e-5. In hex e is a digit, so a
    // following sign ends the token. Reading t[end - 1] is in bounds because a leading sign has
    // already been stepped over.
    while (end < t.size() &&
           (std::isalnum(static_cast<unsigned char>(t[end])) || t[end] == '.' ||
            ((t[end] == '-' || t[end] == '+') && !hex && (t[end - 1] == 'e' || t[end - 1] == 'E'))))
        ++end;
    std::string tok = t.substr(start, end - start);
    char* stop = nullptr;
    // Only an unsigned 0x literal is a bit pattern. With a sign in front the token goes to strtod,
    // which takes it as a hexadecimal number.
    if (hex && tok[0] != '-' && tok[0] != '+')
    {
        errno = 0;
        out = std::strtoull(tok.c_str(), &stop, 16);
        // errno reports a pattern wider than 64 bits, and *stop reports trailing characters such
        // as the g in 0x1g.
        if (errno || *stop || tok.size() < 3)
            return c.fail("a 64-bit value");
    }
    else
    {
        double d = std::strtod(tok.c_str(), &stop);
        if (tok.empty() || *stop)
            return c.fail("a double value");
        std::memcpy(&out, &d, 8);
    }
    c.setOffset(end);
    return true;
}

// Normal numbers and positive zero are written in decimal. Denormals, infinities, NaNs and
// negative zero become the 16-digit pattern, which readValue64 copies back bit for bit.
std::string formatValue64(uint64_t bits)
{
    uint32_t exponent = uint32_t(bits >> 52) & 0x7FF;
    if ((exponent != 0 && exponent != 0x7FF) || bits == 0)
    {
        double d;
        std::memcpy(&d, &bits, 8);
        return shortestText(d, 17, [](const char* t) { return std::strtod(t, nullptr); });
    }
    char buf[24];
    std::snprintf(buf, sizeof(buf), "0x%016llx", static_cast<unsigned long long>(bits));
    return buf;
}

} // namespace

std::string maskLetters(uint32_t mask)
{
    std::string s;
    for (int i = 0; i < 4; ++i)
        if (mask & (1u << i))
            s += kComponents[i];
    return s;
}

// Guesses from the bits alone whether the value was an integer or a float. Patterns within 2^24 of
// zero, read as signed, print as integers: 0xFFFFFFFF gives -1. 1.0f is 0x3F800000, far above that
// limit, so it falls through to the float branch and prints as 1.0. Denormals above the integer
// range, infinities and NaNs end up as hex.
std::string formatValue32(uint32_t bits)
{
    int32_t asInt;
    std::memcpy(&asInt, &bits, 4);
    if (asInt > -(1 << 24) && asInt < (1 << 24))
        return std::to_string(asInt);
    if (bits == 0x80000000u)
        return "-0.0";
    uint32_t exponent = (bits >> 23) & 0xFF;
    if (exponent != 0 && exponent != 0xFF)
    {
        float f;
        std::memcpy(&f, &bits, 4);
        std::string text = shortestText(f, 9, [](const char* t) { return std::strtof(t, nullptr); });
        // Values far from the usual range that need many digits are bit patterns, not numbers.
        float magnitude = std::fabs(f);
        // Counts the characters before the exponent, sign and point included. 1e+30 has one and
        // stays a number despite its size; a value of that size needing nine digits is written as
        // hex.
        size_t digits = text.find_first_of("e") == std::string::npos ? text.size() : text.find('e');
        if ((magnitude >= 1e-6f && magnitude <= 1e7f) || digits <= 4)
            return text;
    }
    char buf[16];
    std::snprintf(buf, sizeof(buf), "0x%08x", bits);
    return buf;
}

// Appends to out only after the whole operand has been accepted, so a failed parse leaves out
// unchanged. The cursor may have moved by then.
bool parseOperand(TextCursor& c, OperandRole role, std::vector<uint32_t>& out)
{
    OperandText t;
    size_t start = c.offset();
    t.neg = c.accept('-');
    t.abs = c.accept('|');
    std::string ident;
    if (!c.readIdentifier(ident))
        return c.fail("an operand");
    uint32_t type = 0;
    uint32_t dims = 0;
    uint32_t reps = 0;
    std::vector<uint32_t> data;
    int defaultComponents = 4;
    // The parenthesis must touch the letter. Otherwise the word is treated as a register name
    // further down.
    if ((ident == "l" || ident == "L") && c.peekRaw() == '(')
    {
        c.acceptRaw('(');
        type = kOpImmediate32;
        do
        {
            uint32_t v;
            if (!c.readValue32(v))
                return false;
            data.push_back(v);
        } while (c.accept(','));
        if (!c.expect(')'))
            return false;
        if (data.size() != 1 && data.size() != 4)
            return c.failAt(start, "expected one or four values in l(...)");
        // The number of values is also the component count, so l(1) is a one-component literal and
        // l(1, 2, 3, 4) a four-component one.
        defaultComponents = int(data.size());
    }
    else if ((ident == "d" || ident == "D") && c.peekRaw() == '(')
    {
        c.acceptRaw('(');
        type = kOpImmediate64;
        do
        {
            uint64_t v = 0;
            if (!readValue64(c, v))
                return false;
            // The low dword comes first: d(1.0) has the pattern 0x3FF0000000000000 and is stored
            // as 0x00000000, 0x3FF00000.
            data.push_back(uint32_t(v));
            data.push_back(uint32_t(v >> 32));
        } while (c.accept(','));
        if (!c.expect(')'))
            return false;
        if (data.size() != 2 && data.size() != 4)
            return c.failAt(start, "expected one or two values in d(...)");
        // Two doubles fill four 32-bit components. renderOperand relies on this code to know
        // whether to read one double or two.
        defaultComponents = data.size() == 2 ? 1 : 4;
    }
    else
    {
        // Splits the identifier into leading letters and a number: cb0 becomes cb and 0. Whatever
        // follows the letters must be digits, so r0x is rejected rather than read as r0.
        size_t split = 0;
        while (split < ident.size() && std::isalpha(static_cast<unsigned char>(ident[split])))
            ++split;
        std::string name = ident.substr(0, split), digits = ident.substr(split);
        for (char ch : digits)
            if (!std::isdigit(static_cast<unsigned char>(ch)))
                return c.failAt(start, "expected a register such as r0, v1, cb0[2], found '" + ident + "'");
        const RegisterInfo* reg = registerByName(name);
        if (!reg)
            return c.failAt(start, "expected a register such as r0, v1, cb0[2], found '" + ident + "'");
        type = reg->type;
        defaultComponents = reg->defaultComponents;
        if (!digits.empty())
        {
            errno = 0;
            unsigned long long v = std::strtoull(digits.c_str(), nullptr, 10);
            // strtoull returns its largest value on overflow, so this test also catches numbers
            // too long for 64 bits.
            if (v > 0xFFFFFFFFull)
                return c.failAt(start, "register number out of range");
            // The number joined to the name is index 0. Its representation bits stay 0, meaning a
            // plain number.
            data.push_back(uint32_t(v));
            dims = 1;
        }
        while (c.peekRaw() == '[')
        {
            if (dims == 3 && role == OperandRole::SourceFullSwizzleImplied)
                break; // the constant buffer size of a range declaration follows
            c.acceptRaw('[');
            if (dims == 3)
                return c.fail("at most three indices");
            // [lower:upper] (register ranges; * for unbounded) stands for two indices.
            size_t save = c.offset();
            // A leading digit may start a range or a plain index. In [5] no colon follows, so the
            // cursor returns to save and parseIndex reads the 5 again. A range fills two of the
            // three index slots, hence dims <= 1: T0[0:3] yields the indices 0, 0, 3.
            uint32_t lower = 0, upper = 0;
            if (dims <= 1 && std::isdigit(static_cast<unsigned char>(c.peek())) && c.readValue32(lower) &&
                c.accept(':'))
            {
                if (!c.accept('*') && !c.readValue32(upper))
                    return false;
                // Both branches above end up here, so the last character consumed tells whether
                // the bound was '*' or a number.
                if (c.text()[c.offset() - 1] == '*')
                    upper = 0xFFFFFFFFu;
                if (!c.expect(']'))
                    return false;
                data.push_back(lower);
                data.push_back(upper);
                dims += 2;
                continue;
            }
            c.setOffset(save);
            uint32_t rep = 0;
            if (!parseIndex(c, rep, data))
                return false;
            // Each index owns three representation bits, starting at bit 22 of the token. Ranges
            // leave theirs at 0 because both bounds are plain numbers.
            reps |= rep << (3 * dims);
            ++dims;
        }
    }
    size_t selAt = c.offset();
    std::string letters;
    if (c.peekRaw() == '.')
    {
        c.acceptRaw('.');
        letters = readLetters(c);
        if (letters.empty())
            return c.fail("component letters after '.'");
    }
    if (!parseBraces(c, t))
        return false;
    // The closing bar follows the annotations, as in |r0.x {min16f}|, which is the order in which
    // renderOperand builds its suffix.
    if (t.abs && !c.expect('|'))
        return false;
    if (!letters.empty())
    {
        if (t.components >= 0)
            return c.failAt(selAt, "selection given twice");
        t.components = 4;
        if (role == OperandRole::Destination || role == OperandRole::Declaration)
        {
            t.sel = kSelMask;
            if (!lettersToMask(c, selAt, letters, t.selBits))
                return false;
        }
        else if (letters.size() == 1)
        {
            // One letter on a source is its own encoding, not a swizzle, so .x and .xxxx assemble
            // to different tokens. renderOperand keeps them apart by writing all four letters of a
            // swizzle.
            t.sel = kSelOne;
            t.selBits = uint32_t(componentIndex(letters[0]));
        }
        else
        {
            t.sel = kSelSwizzle;
            t.selBits = lettersToSwizzle(letters);
        }
    }
    // Defaults for an operand with no written selection. The range rule comes last so that it
    // overrides both the register's own count and the zero for registers declared without
    // components.
    if (t.components < 0)
    {
        t.components = defaultComponents;
        if (role == OperandRole::Declaration && declaredWithoutComponents(type))
            t.components = 0;
        if (dims == 3 && isDeclarationRole(role))
            t.components = 4; // range declarations read .xyzw
        // Four-component literals keep their selection bits at zero; renderOperand refuses a
        // literal that has any set.
        if (t.components == 4 && type != kOpImmediate32 && type != kOpImmediate64)
        {
            // Destinations default to the full mask. Sources and declared ranges get the identity
            // swizzle, 0 | 1 << 2 | 2 << 4 | 3 << 6 = 0xE4.
            if ((role == OperandRole::Destination || role == OperandRole::Declaration) &&
                !(dims == 3 && isDeclarationRole(role)))
            {
                t.sel = kSelMask;
                t.selBits = 0xF;
            }
            else
            {
                t.sel = kSelSwizzle;
                t.selBits = 0xE4;
            }
        }
    }
    // Layout: component code in bits 0-1, selection mode in 2-3, selection in 4-11, type in 12-19,
    // index count in 20-21, index representations in 22-30, extension flag in 31. A source ending
    // in .y has the low bits 2 | 2 << 2 | 1 << 4 = 0x1A.
    uint32_t token = type << 12 | dims << 20 | reps << 22;
    if (t.components == 1)
        token |= 1;
    if (t.components == 4)
    {
        token |= 2;
        if (t.sel == kSelMask)
            token |= t.selBits << 4;
        if (t.sel == kSelSwizzle)
            token |= 1u << 2 | t.selBits << 4;
        if (t.sel == kSelOne)
            token |= 2u << 2 | t.selBits << 4;
    }
    uint32_t mod = (t.neg ? 1u : 0u) | (t.abs ? 2u : 0u);
    bool ext = t.hasRawExt || mod || t.minPrecision;
    if (ext)
        token |= 0x80000000u;
    out.push_back(token);
    // The extension dword must directly follow the operand token and precede the index data. For
    // -|r0| it is 1 | 3 << 6 = 0xC1.
    if (ext)
        out.push_back(t.hasRawExt ? t.rawExt : (1u | mod << 6 | t.minPrecision << 14));
    out.insert(out.end(), data.begin(), data.end());
    return true;
}

// pos advances as dwords are consumed, even when the call then fails, while out is assigned only
// on success. end also bounds the operands nested inside indices.
bool renderOperand(const uint32_t* tokens, size_t end, size_t& pos, OperandRole role, std::string& out)
{
    if (pos >= end)
        return false;
    uint32_t token = tokens[pos++];
    uint32_t compCode = token & 3;
    uint32_t mode = (token >> 2) & 3;
    uint32_t type = (token >> 12) & 0xFF;
    uint32_t dims = (token >> 20) & 3;
    std::string prefix, suffix;
    if (token & 0x80000000u)
    {
        if (pos >= end)
            return false;
        uint32_t ext = tokens[pos++];
        uint32_t mod = (ext >> 6) & 0xFF;
        uint32_t minp = (ext >> 14) & 7;
        // A further extension dword chained to this one has no spelling.
        if ((ext & 0x80000000u) != 0)
            return false;
        // The named forms are used only when they account for every bit of the dword. 0x41 becomes
        // a minus sign. 0x01 carries no modifier, so it is written as {ext:0x00000001}; otherwise
        // the dword would be lost on reassembly.
        if ((ext & 0x3F) == 1 && (ext & ~0x1FFFFu) == 0 && mod <= 3 && (mod || minp) &&
            (minp == 0 || nameOf(kMinPrecisionNames, minp)[0] == 'm'))
        {
            if (mod & 1)
                prefix = "-";
            if (mod & 2)
            {
                prefix += "|";
                suffix = "|";
            }
            if (minp)
                suffix = " {" + nameOf(kMinPrecisionNames, minp) + "}" + suffix;
        }
        else
        {
            char buf[32];
            std::snprintf(buf, sizeof(buf), " {ext:0x%08x}", ext);
            suffix = buf;
        }
    }
    if (compCode == 3)
        return false;
    int comps = compCode == 0 ? 0 : compCode == 1 ? 1 : 4;
    std::string body;
    if (type == kOpImmediate32)
    {
        if (dims != 0 || comps == 0 || (token & 0x0FF0) != 0 || mode != 0)
            return false;
        body = "l(";
        for (int i = 0; i < comps; ++i)
        {
            if (pos >= end)
                return false;
            if (i)
                body += ", ";
            body += formatValue32(tokens[pos++]);
        }
        body += ")";
        out = prefix + body + suffix;
        return true;
    }
    if (type == kOpImmediate64)
    {
        if (dims != 0 || comps == 0 || (token & 0x0FF0) != 0 || mode != 0)
            return false;
        body = "d(";
        for (int i = 0; i < (comps == 4 ? 2 : 1); ++i)
        {
            if (end - pos < 2)
                return false;
            if (i)
                body += ", ";
            body += formatValue64(uint64_t(tokens[pos]) | uint64_t(tokens[pos + 1]) << 32);
            pos += 2;
        }
        out = prefix + body + ")" + suffix;
        return true;
    }
    const RegisterInfo* reg = registerByType(type);
    if (!reg)
        return false;
    body = reg->name;
    // Such registers show even a plain first index in brackets, so a two-index input reads like
    // v[3][1]. parseOperand produces the same index data for v3[1].
    bool bracketFirst = !reg->numberedFirstIndex || (type == kOpInput && dims == 2);
    std::vector<std::string> idx(dims);
    uint32_t immediateIndices = 0;
    for (uint32_t i = 0; i < dims; ++i)
    {
        uint32_t rep = (token >> (22 + 3 * i)) & 7;
        // The number comes before the register's tokens, the order parseIndex stores.
        // Representations other than 0, 2 and 3 are refused below.
        if (rep == 0 || rep == 3)
        {
            if (pos >= end)
                return false;
            idx[i] = std::to_string(tokens[pos++]);
        }
        if (rep == 0)
            immediateIndices |= 1u << i;
        if (rep == 2 || rep == 3)
        {
            std::string rel;
            if (!renderOperand(tokens, end, pos, OperandRole::Source, rel))
                return false;
            idx[i] = rep == 3 ? rel + " + " + idx[i] : rel;
        }
        else if (rep != 0)
        {
            return false;
        }
    }
    // A declaration's register range: id, lower and upper bound (* when unbounded).
    const bool range = dims == 3 && isDeclarationRole(role) && immediateIndices == 7 && !bracketFirst;
    if (range)
    {
        // Range declarations name their registers in capitals (T0[0:3]), as listings do.
        for (char& ch : body)
            ch = char(std::toupper(static_cast<unsigned char>(ch)));
        body += idx[0] + "[" + idx[1] + ":" + (idx[2] == "4294967295" ? std::string("*") : idx[2]) + "]";
    }
    else
    {
        for (uint32_t i = 0; i < dims; ++i)
        {
            // Only a plain number can be joined to the name, since parseOperand accepts nothing
            // but digits there. An index containing a register needs brackets even in first place.
            if (i == 0 && (immediateIndices & 1) && !bracketFirst)
                body += idx[i];
            else
                body += "[" + idx[i] + "]";
        }
    }
    std::string sel;
    // Repeats parseOperand's defaults. {c0} or {c1} is written only where the count differs from
    // what the parser would assume.
    int impliedComponents = reg->defaultComponents;
    if (role == OperandRole::Declaration && declaredWithoutComponents(type))
        impliedComponents = 0;
    if (dims == 3 && isDeclarationRole(role))
        impliedComponents = 4;
    if (comps != impliedComponents)
    {
        if (comps == 0)
            sel = "{c0}";
        if (comps == 1)
            sel = "{c1}";
    }
    if (comps == 4)
    {
        uint32_t bits = (token >> 4) & 0xFF;
        bool dest = role == OperandRole::Destination || role == OperandRole::Declaration;
        if (mode == 0)
        {
            if (bits & 0xF0)
                return false;
            // An empty mask cannot follow a dot, because parseOperand rejects '.' without letters,
            // so mask 0 becomes {m:}. A source with a mask also needs the braces, as its dotted
            // letters would be read as a swizzle.
            sel = dest && bits ? "." + maskLetters(bits) : "{m:" + maskLetters(bits) + "}";
        }
        else if (mode == 1)
        {
            std::string s;
            for (int i = 0; i < 4; ++i)
                s += kComponents[(bits >> (2 * i)) & 3];
            // The identity swizzle is what parseOperand fills in for these cases, so it is left
            // unwritten.
            if (bits == 0xE4 &&
                (role == OperandRole::SourceFullSwizzleImplied || (dims == 3 && isDeclarationRole(role))))
                sel = "";
            else
                sel = dest ? "{s:" + s + "}" : "." + s;
        }
        else if (mode == 2)
        {
            if (bits & 0xFC)
                return false;
            sel = dest ? std::string("{1:") + kComponents[bits] + "}" : std::string(".") + kComponents[bits];
        }
        else
        {
            return false;
        }
    }
    else if ((token & 0xFFC) != 0)
    {
        // Selection bits on an operand of zero or one component have no spelling, so the caller
        // has to fall back to raw dwords.
        return false;
    }
    out = prefix + body + sel + suffix;
    return true;
}

} // namespace shaderasm
