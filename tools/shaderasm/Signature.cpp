/*
 * Converts shader signature chunks between bytes and Signature objects, and their elements between
 * those objects and rows of text. decodeSignature checks and reads a chunk, and encodeSignature
 * lays one out afresh. formatSignatureRows prints a line per element, and parseSignatureRow reads
 * one such line into an element. The fourcc decides the element size and thereby which fields
 * exist, so it must be set before encoding or formatting. The name tables serve both text
 * directions, and values without a name are written as numbers.
 */
#include "Signature.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>

#include "TokenTables.h"

namespace shaderasm
{
namespace
{

struct SysValueName
{
    uint32_t value;
    const char* name;
};

// Values missing from the table, such as 20, are printed in decimal by sysValueName, and
// parseSignatureRow accepts a number in that column.
const SysValueName kSysValues[] = {
    {0, "NONE"},     {1, "POS"},       {2, "CLIPDST"},  {3, "CULLDST"},  {4, "RTINDEX"},     {5, "VPINDEX"},
    {6, "VERTID"},   {7, "PRIMID"},    {8, "INSTID"},   {9, "FFACE"},    {10, "SAMPLE"},     {11, "QUADEDGE"},
    {12, "QUADINT"}, {13, "TRIEDGE"},  {14, "TRIINT"},  {15, "LINEDET"}, {16, "LINEDEN"},    {64, "TARGET"},
    {65, "DEPTH"},   {66, "COVERAGE"}, {67, "DEPTHGE"}, {68, "DEPTHLE"}, {69, "STENCILREF"}, {70, "INNERCOV"},
};

// The position in the array is the stored value, so the order must not change.
const char* const kComponentTypes[] = {"unknown", "uint", "int", "float"};

// The 28-byte layout puts a stream number before the 24 common bytes, and the 32-byte one also
// adds a minimum precision after them. Any other fourcc, known or not, gets 24.
size_t elementSize(const std::string& fourcc)
{
    if (fourcc == "OSG5")
        return 28;
    if (fourcc == "ISG1" || fourcc == "OSG1" || fourcc == "PSG1")
        return 32;
    return 24;
}

// Does no bounds check; the caller must make sure that four bytes exist at the offset.
uint32_t readU32(const std::vector<uint8_t>& d, size_t at)
{
    return uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16 | uint32_t(d[at + 3]) << 24;
}

void writeU32(std::vector<uint8_t>& d, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        d.push_back(uint8_t(v >> (8 * i)));
}

std::string sysValueName(uint32_t v)
{
    for (const SysValueName& s : kSysValues)
        if (s.value == v)
            return s.name;
    return std::to_string(v);
}

std::string maskText(uint8_t m)
{
    std::string s;
    for (int i = 0; i < 4; ++i)
        if (m & (1u << i))
            s += "xyzw"[i];
    // Letters can show only the low four bits. If a higher bit is set the whole byte is printed in
    // hex, so 0x13 does not shrink to xy.
    if (m >> 4)
    {
        char buf[8];
        std::snprintf(buf, sizeof(buf), "0x%02x", m);
        return buf;
    }
    return s.empty() ? "-" : s;
}

// Accepts '-' for zero, a number up to 255, or lowercase letters in rising order: xz gives 1 | 4 =
// 5, while zx and xx fail.
bool parseMask(TextCursor& c, uint8_t& out, const char* what)
{
    size_t at = c.offset();
    std::string w;
    if (c.accept('-'))
    {
        out = 0;
        return true;
    }
    if (std::isdigit(static_cast<unsigned char>(c.peek())))
    {
        uint32_t v;
        if (!c.readUnsigned(v, what))
            return false;
        if (v > 255)
            return c.failAt(at, std::string("expected ") + what);
        out = uint8_t(v);
        return true;
    }
    if (!c.readIdentifier(w))
        return c.fail(what);
    out = 0;
    int last = -1;
    for (char ch : w)
    {
        const char* p = std::strchr("xyzw", ch);
        // strchr also matches the terminating zero of "xyzw", so a zero character has to be
        // excluded separately.
        if (!p || !ch || int(p - "xyzw") <= last)
            return c.failAt(at, std::string("expected ") + what);
        last = int(p - "xyzw");
        out |= uint8_t(1u << last);
    }
    return true;
}

} // namespace

bool isSignatureFourcc(const std::string& f)
{
    return f == "ISGN" || f == "OSGN" || f == "PCSG" || f == "OSG5" || f == "ISG1" || f == "OSG1" ||
           f == "PSG1";
}

// On failure error is set, and out may already hold the elements decoded before the bad one.
bool decodeSignature(const std::string& fourcc, const std::vector<uint8_t>& d, Signature& out,
                     std::string& error)
{
    out.fourcc = fourcc;
    out.elements.clear();
    if (d.size() < 8)
    {
        error = fourcc + " chunk is shorter than its 8-byte header";
        return false;
    }
    uint32_t count = readU32(d, 0);
    uint32_t first = readU32(d, 4);
    size_t esize = elementSize(fourcc);
    // first is tested before it is subtracted, so the difference cannot wrap. Dividing the
    // remaining bytes avoids count * esize, which a huge count could overflow. With 56 bytes,
    // first = 8 and 24-byte elements, at most 48 / 24 = 2 fit.
    if (first > d.size() || count > (d.size() - first) / esize)
    {
        error = fourcc + " chunk: " + std::to_string(count) + " elements do not fit in " +
                std::to_string(d.size()) + " bytes";
        return false;
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        // Offsets count from the start of the chunk, for the elements here and for the names
        // below.
        size_t at = first + i * esize;
        SignatureElement e;
        if (esize != 24)
        {
            e.stream = readU32(d, at);
            // Stepping over the stream number lets the reads below use the same offsets for all
            // three layouts.
            at += 4;
        }
        uint32_t nameOffset = readU32(d, at);
        e.semanticIndex = readU32(d, at + 4);
        e.systemValue = readU32(d, at + 8);
        e.componentType = readU32(d, at + 12);
        e.reg = readU32(d, at + 16);
        e.mask = d[at + 20];
        e.rwMask = d[at + 21];
        e.padding = uint16_t(d[at + 22] | d[at + 23] << 8);
        if (esize == 32)
            e.minPrecision = readU32(d, at + 24);
        if (nameOffset >= d.size())
        {
            error = fourcc + " chunk: element " + std::to_string(i) + " name offset is past the chunk";
            return false;
        }
        // The search stops at the end of the chunk, so an unterminated name is reported instead of
        // being read past the data.
        const void* nul = std::memchr(d.data() + nameOffset, 0, d.size() - nameOffset);
        if (!nul)
        {
            error = fourcc + " chunk: element " + std::to_string(i) + " name is not terminated";
            return false;
        }
        e.semanticName.assign(reinterpret_cast<const char*>(d.data() + nameOffset),
                              static_cast<const uint8_t*>(nul) - (d.data() + nameOffset));
        out.elements.push_back(e);
    }
    return true;
}

// Rebuilds the layout from scratch: header, elements, names, padding. Elements start at offset 8
// whatever the decoded chunk used, so the bytes may differ from an equivalent chunk laid out in
// another way.
std::vector<uint8_t> encodeSignature(const Signature& sig)
{
    std::vector<uint8_t> d;
    size_t esize = elementSize(sig.fourcc);
    writeU32(d, uint32_t(sig.elements.size()));
    writeU32(d, 8);
    // Names follow the elements; identical names share one string.
    std::map<std::string, uint32_t> offsets;
    std::string names;
    // Name offsets depend on the total size of the elements, so all of them are worked out before
    // the first element is written. With two 24-byte elements the names start at 8 + 48 = 56; if
    // the first is POSITION, nine bytes with its terminator, the next new name is at 65.
    size_t namesStart = 8 + esize * sig.elements.size();
    std::vector<uint32_t> nameOffsets;
    for (const SignatureElement& e : sig.elements)
    {
        auto it = offsets.find(e.semanticName);
        if (it == offsets.end())
        {
            it = offsets.emplace(e.semanticName, uint32_t(namesStart + names.size())).first;
            names += e.semanticName;
            names += '\0';
        }
        nameOffsets.push_back(it->second);
    }
    for (size_t i = 0; i < sig.elements.size(); ++i)
    {
        const SignatureElement& e = sig.elements[i];
        if (esize != 24)
            writeU32(d, e.stream);
        writeU32(d, nameOffsets[i]);
        writeU32(d, e.semanticIndex);
        writeU32(d, e.systemValue);
        writeU32(d, e.componentType);
        writeU32(d, e.reg);
        d.push_back(e.mask);
        d.push_back(e.rwMask);
        d.push_back(uint8_t(e.padding));
        d.push_back(uint8_t(e.padding >> 8));
        if (esize == 32)
            writeU32(d, e.minPrecision);
    }
    d.insert(d.end(), names.begin(), names.end());
    // Pads the chunk to a multiple of four. One 24-byte element named COLOR takes 8 + 24 + 6 = 38
    // bytes and gets two filler bytes.
    while (d.size() % 4)
        d.push_back(0xAB);
    return d;
}

std::string formatSignatureRows(const Signature& sig)
{
    std::string out = "// Name                 Index   Mask Register SysValue  Format   Used\n";
    char line[512];
    for (const SignatureElement& e : sig.elements)
    {
        std::string type =
            e.componentType < 4 ? kComponentTypes[e.componentType] : std::to_string(e.componentType);
        // All bits set stands for no register; parseSignatureRow turns N/A back into the same
        // value.
        std::string reg = e.reg == 0xFFFFFFFFu ? "N/A" : std::to_string(e.reg);
        std::snprintf(line, sizeof(line), "%-22s %5u %6s %8s %8s %7s %6s", e.semanticName.c_str(),
                      e.semanticIndex, maskText(e.mask).c_str(), reg.c_str(),
                      sysValueName(e.systemValue).c_str(), type.c_str(),
                      e.rwMask ? maskText(e.rwMask).c_str() : "");
        std::string s = line;
        if (sig.fourcc != "ISGN" && sig.fourcc != "OSGN" && sig.fourcc != "PCSG")
        {
            // Holds the place of an empty used mask, so that the column is filled before the
            // extras.
            if (!e.rwMask)
                s += "      -";
            s += " stream=" + std::to_string(e.stream);
            if (elementSize(sig.fourcc) == 32)
                s += " minprec=" + std::to_string(e.minPrecision);
        }
        if (e.padding)
        {
            if (!e.rwMask && s.back() != '-')
                s += "      -";
            s += " pad=" + std::to_string(e.padding);
        }
        // An empty used mask leaves only the column's blanks at the end of the row, and these are
        // dropped.
        while (!s.empty() && s.back() == ' ')
            s.pop_back();
        out += s + "\n";
    }
    return out;
}

// Resets e first, so fields the row does not mention keep the defaults of SignatureElement. On
// failure e may be partly filled.
bool parseSignatureRow(TextCursor& c, SignatureElement& e)
{
    e = SignatureElement();
    size_t at = c.offset();
    if (!c.readIdentifier(e.semanticName))
        return c.fail("a semantic name");
    if (!c.readUnsigned(e.semanticIndex, "a semantic index"))
        return false;
    if (!parseMask(c, e.mask, "a component mask such as xyzw"))
        return false;
    at = c.offset();
    std::string w;
    if (c.readIdentifier(w))
    {
        // N/A is read as three pieces: the identifier N, a slash right behind it, and the
        // identifier A. Any other word sends the cursor back, so that the error points at the
        // start of the column.
        if (!equalsIgnoreCase(w, "N") || !c.acceptRaw('/') || !c.readIdentifier(w) ||
            !equalsIgnoreCase(w, "A"))
        {
            c.setOffset(at);
            return c.fail("a register number");
        }
        e.reg = 0xFFFFFFFFu;
    }
    else if (!c.readUnsigned(e.reg, "a register number"))
    {
        return false;
    }
    at = c.offset();
    if (std::isdigit(static_cast<unsigned char>(c.peek())))
    {
        if (!c.readUnsigned(e.systemValue, "a system value"))
            return false;
    }
    else
    {
        bool found = false;
        // A name is matched without regard to case. An unknown one rewinds before failing, as in
        // the register column.
        if (c.readIdentifier(w))
            for (const SysValueName& s : kSysValues)
                if (equalsIgnoreCase(w, s.name))
                {
                    e.systemValue = s.value;
                    found = true;
                }
        if (!found)
        {
            c.setOffset(at);
            return c.fail("a system value (NONE, POS, TARGET, ...)");
        }
    }
    at = c.offset();
    if (std::isdigit(static_cast<unsigned char>(c.peek())))
    {
        if (!c.readUnsigned(e.componentType, "a component type"))
            return false;
    }
    else
    {
        bool found = false;
        if (c.readIdentifier(w))
            for (uint32_t i = 0; i < 4; ++i)
                if (equalsIgnoreCase(w, kComponentTypes[i]))
                {
                    e.componentType = i;
                    found = true;
                }
        if (!found)
        {
            c.setOffset(at);
            return c.fail("a component type (float, uint, int, unknown)");
        }
    }
    // Optional used mask, then key=value extras.
    if (!c.atEnd())
    {
        size_t save = c.offset();
        std::string key;
        // An identifier followed by '=' is an extra, not a mask, so in a row that goes straight on
        // to stream=0 the used mask stays at its default. The cursor is restored either way
        // because this is only a look ahead.
        bool isKey = c.readIdentifier(key) && c.peek() == '=';
        c.setOffset(save);
        if (!isKey && !parseMask(c, e.rwMask, "a used mask"))
            return false;
    }
    while (!c.atEnd())
    {
        std::string key;
        at = c.offset();
        if (!c.readIdentifier(key) || !c.expect('='))
        {
            c.setOffset(at);
            return c.fail("stream=, minprec=, pad= or end of row");
        }
        uint32_t v;
        if (!c.readUnsigned(v, "a number"))
            return false;
        // Extras may come in any order, and a repeated key overwrites the earlier value. pad is
        // stored in 16 bits, so 65536 fails the test and ends in the error below.
        if (key == "stream")
            e.stream = v;
        else if (key == "minprec")
            e.minPrecision = v;
        else if (key == "pad" && v <= 0xFFFF)
            e.padding = uint16_t(v);
        else
            return c.failAt(at, "expected stream=, minprec= or pad=");
    }
    return true;
}

} // namespace shaderasm
