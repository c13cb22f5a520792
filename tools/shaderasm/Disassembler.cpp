/*
 * Turns container bytes into source text that the assembler can read back. disassembleContainer
 * visits the chunks in file order, collecting their names for the .chunks line, signature and raw
 * blocks in body, and the instructions in program, which is printed last wherever its chunk stood.
 * The .chunks line is what preserves the original order. A signature is printed as rows only when
 * that reproduces its bytes exactly, and as hex otherwise. The text is set only on success.
 */
#include "Disassembler.h"

#include <cctype>
#include <cstdio>

#include "Container.h"
#include "Instruction.h"
#include "Signature.h"
#include "TextCursor.h"
#include "TokenTables.h"

namespace shaderasm
{
namespace
{

// Writes 32 bytes per line in groups of four, the form rawBlock reads. 36 bytes give one full line
// and one of a single group; an empty chunk gives just the opening and closing lines.
std::string rawChunkText(const Chunk& c)
{
    std::string out = ".chunk " + c.fourcc + "\n";
    char buf[4];
    for (size_t i = 0; i < c.data.size(); ++i)
    {
        std::snprintf(buf, sizeof(buf), "%02x", c.data[i]);
        out += buf;
        // The line-end test comes first because bytes 31 and 63 also end a group, and would
        // otherwise get a space instead of a newline.
        if (i + 1 == c.data.size() || i % 32 == 31)
            out += "\n";
        else if (i % 4 == 3)
            out += " ";
    }
    return out + ".end\n";
}

// Accepts the same characters as readFourcc in the assembler. The length is not checked here;
// readContainer supplies names of four bytes.
bool printableFourcc(const std::string& f)
{
    for (char ch : f)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            return false;
    return true;
}

// The printed rows parse back to the same elements (names must be plain identifiers).
bool signatureTextReadsBack(const Signature& sig)
{
    std::string rows = formatSignatureRows(sig);
    Signature back;
    back.fourcc = sig.fourcc;
    // Parsing starts after the first line of the formatted text, and each row is expected to end
    // in a newline.
    size_t start = rows.find('\n') + 1;
    while (start < rows.size())
    {
        size_t end = rows.find('\n', start);
        TextCursor c(rows.substr(start, end - start));
        SignatureElement e;
        if (!parseSignatureRow(c, e))
            return false;
        back.elements.push_back(e);
        start = end + 1;
    }
    // Compares encoded bytes rather than fields, so any difference that would reach the container
    // counts.
    return encodeSignature(back) == encodeSignature(sig);
}

// Program chunk to text; false with an error when it is malformed.
bool programText(const Chunk& c, std::string& out, std::string& error)
{
    const std::vector<uint8_t>& d = c.data;
    // The 8 bytes are the version and length words, which even an empty program has.
    if (d.size() < 8 || d.size() % 4)
    {
        error = c.fourcc + " chunk size " + std::to_string(d.size()) +
                " is not a whole program (8+ bytes, multiple of 4)";
        return false;
    }
    std::vector<uint32_t> w(d.size() / 4);
    for (size_t i = 0; i < w.size(); ++i)
        w[i] = uint32_t(d[4 * i]) | uint32_t(d[4 * i + 1]) << 8 | uint32_t(d[4 * i + 2]) << 16 |
               uint32_t(d[4 * i + 3]) << 24;
    uint32_t type = w[0] >> 16, major = (w[0] >> 4) & 0xF, minor = w[0] & 0xF;
    const char* prefix = programTypePrefix(type);
    // Bits 8 to 15 have no place in the printed version line, so a token that uses them would be
    // lost on reassembly and is refused instead.
    if (!prefix || (w[0] & 0xFF00) != 0)
    {
        error = c.fourcc + " chunk: unknown program version token " + std::to_string(w[0]);
        return false;
    }
    // The length word counts itself and the version word, as run in the assembler writes it.
    if (w[1] != w.size())
    {
        error = c.fourcc + " chunk: program length " + std::to_string(w[1]) +
                " dwords does not match the chunk's " + std::to_string(w.size());
        return false;
    }
    out = std::string(prefix) + "_" + std::to_string(major) + "_" + std::to_string(minor) + "\n";
    int depth = 0;
    for (size_t pos = 2; pos < w.size();)
    {
        size_t len = instructionLength(&w[pos], w.size() - pos);
        // A length of 0 would also keep pos from advancing, so the loop depends on this check.
        if (!len)
        {
            error = c.fourcc + " chunk: instruction at dword " + std::to_string(pos) +
                    " has length 0 or runs past the end of the program";
            return false;
        }
        depth += indentBefore(&w[pos]);
        // Surplus block ends would make depth negative, and the cast to size_t below would turn
        // that into a huge indent.
        if (depth < 0)
            depth = 0;
        std::string line = disassembleInstruction(&w[pos], len);
        std::string indent(size_t(depth) * 2, ' ');
        size_t nl;
        // An instruction may print as several lines; each gets the indent, and what remains after
        // the last newline is written below the loop.
        while ((nl = line.find('\n')) != std::string::npos)
        {
            out += indent + line.substr(0, nl + 1);
            line.erase(0, nl + 1);
        }
        out += indent + line + "\n";
        depth += indentAfter(&w[pos]);
        pos += len;
    }
    return true;
}

} // namespace

DisassembleResult disassembleContainer(const std::vector<uint8_t>& bytes, const DisassembleOptions& options)
{
    DisassembleResult r;
    std::vector<Chunk> chunks;
    ContainerReadResult read = readContainer(bytes, chunks);
    if (!read.ok)
    {
        r.error = read.error;
        return r;
    }
    if (!read.checksumMatches)
    {
        // A mismatch stops the work unless the caller chose to ignore it, in which case it becomes
        // a warning.
        if (!options.ignoreChecksum)
        {
            r.error = "container checksum does not match its contents (corrupt file?)";
            return r;
        }
        r.warnings.push_back("container checksum does not match; reassembly writes the correct one");
    }
    if (!read.canonicalLayout)
        r.warnings.push_back("container layout has gaps or an unusual version; reassembly packs the chunks");
    std::string head = "// DXBC container, " + std::to_string(bytes.size()) + " bytes\n.chunks";
    std::string body, program;
    bool haveProgram = false;
    for (const Chunk& c : chunks)
    {
        if (!printableFourcc(c.fourcc))
        {
            r.error = "chunk name is not four letters or digits";
            return r;
        }
        // Compares addresses to skip the chunk itself. The assembler refuses a second chunk of the
        // same name, so such a container could not be written back.
        for (const Chunk& other : chunks)
            if (&other != &c && other.fourcc == c.fourcc)
            {
                r.error = "container holds more than one " + c.fourcc + " chunk";
                return r;
            }
        head += " " + c.fourcc;
        if (isSignatureFourcc(c.fourcc))
        {
            Signature sig;
            std::string err;
            if (!decodeSignature(c.fourcc, c.data, sig, err))
            {
                r.error = err;
                return r;
            }
            // Two separate tests: the first shows that decoding kept every byte, the second that
            // the printed rows do too. A chunk that decodes but fails either one is kept as hex
            // with a note.
            if (encodeSignature(sig) == c.data && signatureTextReadsBack(sig))
            {
                body += "\n.signature " + c.fourcc + "\n" + formatSignatureRows(sig) + ".end\n";
                continue;
            }
            body += "\n// " + c.fourcc + " is not in the usual layout; kept as bytes\n" + rawChunkText(c);
            continue;
        }
        if (c.fourcc == "SHDR" || c.fourcc == "SHEX")
        {
            // The two names differ, so the duplicate test above does not catch this pair, and the
            // text has room for one program only.
            if (haveProgram)
            {
                r.error = "container holds both an SHDR and an SHEX program chunk";
                return r;
            }
            std::string err;
            if (!programText(c, program, err))
            {
                r.error = err;
                return r;
            }
            haveProgram = true;
            continue;
        }
        body += "\n" + rawChunkText(c);
    }
    // The assembler needs a version line, so text without a program could not be assembled again.
    if (!haveProgram)
    {
        r.error = "container has no SHDR or SHEX program chunk";
        return r;
    }
    r.text = head + "\n" + body + "\n" + program;
    r.ok = true;
    return r;
}

} // namespace shaderasm
