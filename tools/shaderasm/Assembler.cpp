/*
 * Turns shader assembly text into container bytes in one pass over the lines. run cuts the text
 * into numbered lines, hands those starting with a dot to directive, and joins the others into
 * statements for programStatement, which takes the first as the version and appends the tokens of
 * later ones to program_. Signature and raw blocks become entries in chunks_ when they close; the
 * program chunk is added last, and then the chunks are put in order for buildContainer. A failing
 * step stores its message in result_ and returns false up the call chain. State is not reset, so
 * one object serves one run.
 */
#include "Assembler.h"

#include <cctype>

#include "Container.h"
#include "Instruction.h"
#include "Signature.h"
#include "TextCursor.h"
#include "TokenTables.h"

namespace shaderasm
{
namespace
{

struct Line
{
    int number;
    std::string text; // comment removed
};

// pos is where the chunk was declared: its directive, or the version line for the program chunk.
// The duplicate and not-listed errors point there.
struct ChunkEntry
{
    Chunk chunk;
    SourcePos pos;
};

class SourceAssembler
{
public:
    explicit SourceAssembler(std::string fileName) : file_(std::move(fileName)) {}

    AssembleResult run(const std::string& text);

private:
    // Returns false so that a caller can report and leave in one statement. result_.ok needs no
    // change here, because it starts false and is set only at the end of run.
    bool fail(SourcePos pos, const std::string& message)
    {
        result_.error =
            file_ + ":" + std::to_string(pos.line) + ":" + std::to_string(pos.column) + ": error: " + message;
        return false;
    }
    bool fail(const TextCursor& c) { return fail(c.diagnostic().pos, c.diagnostic().message); }
    TextCursor cursorFor(const Line& l) const;
    bool directive(const std::vector<Line>& lines, size_t& i);
    bool signatureBlock(const std::vector<Line>& lines, size_t& i, const std::string& fourcc, SourcePos at);
    bool rawBlock(const std::vector<Line>& lines, size_t& i, const std::string& fourcc, SourcePos at);
    bool programStatement(TextCursor& c);
    bool version(TextCursor& c);
    bool addChunk(const std::string& fourcc, std::vector<uint8_t> data, SourcePos at);
    bool readFourcc(TextCursor& c, std::string& out);

    std::string file_;
    AssembleResult result_;
    std::vector<ChunkEntry> chunks_;
    // Kept apart from order_ because a .chunks line without names still counts as given. It leaves
    // order_ empty, and the first chunk defined is then reported as not listed.
    bool haveOrder_ = false;
    std::vector<std::pair<std::string, SourcePos>> order_;
    bool haveVersion_ = false;
    SourcePos versionPos_;
    uint32_t versionToken_ = 0;
    // Instruction tokens only. The version and length words in front of them are added in run,
    // once the length is known.
    std::vector<uint32_t> program_;
};

// Gives each character its own source position, with columns counted from 1. A tab counts as one
// column.
TextCursor SourceAssembler::cursorFor(const Line& l) const
{
    std::vector<SourcePos> pos;
    for (size_t i = 0; i < l.text.size(); ++i)
        pos.push_back({l.number, int(i) + 1});
    return TextCursor(l.text, pos);
}

// Takes exactly four letters or digits and leaves the cursor behind them. A fifth one is an error
// rather than the start of another token, so ISGN1 is refused as a whole. On failure the cursor
// goes back to the start of the name.
bool SourceAssembler::readFourcc(TextCursor& c, std::string& out)
{
    c.skipSpace();
    size_t at = c.offset();
    out.clear();
    while (out.size() < 4 && std::isalnum(static_cast<unsigned char>(c.peekRaw())))
    {
        out += c.peekRaw();
        c.setOffset(c.offset() + 1);
    }
    if (out.size() != 4 || std::isalnum(static_cast<unsigned char>(c.peekRaw())))
    {
        c.setOffset(at);
        return c.fail("a four-character chunk name such as ISGN");
    }
    return true;
}

// Keeps chunk names unique, which the ordering code in run relies on when it looks chunks up by
// name. On a duplicate nothing is added and the message names the line of the first definition.
bool SourceAssembler::addChunk(const std::string& fourcc, std::vector<uint8_t> data, SourcePos at)
{
    for (const ChunkEntry& e : chunks_)
        if (e.chunk.fourcc == fourcc)
            return fail(at, "chunk " + fourcc + " is defined twice (first at line " +
                                std::to_string(e.pos.line) + ")");
    chunks_.push_back({Chunk{fourcc, std::move(data)}, at});
    return true;
}

// Enters with i on the .signature line and, on success, leaves it on the .end line, so that the
// loop in run goes on with the line after the block. Blank and comment-only lines are skipped. A
// block without rows is still encoded and stored.
bool SourceAssembler::signatureBlock(const std::vector<Line>& lines, size_t& i, const std::string& fourcc,
                                     SourcePos at)
{
    Signature sig;
    sig.fourcc = fourcc;
    for (++i; i < lines.size(); ++i)
    {
        TextCursor c = cursorFor(lines[i]);
        if (c.atEnd())
            continue;
        if (c.peek() == '.')
        {
            std::string w;
            c.acceptRaw('.');
            if (c.readIdentifier(w) && w == "end" && c.atEnd())
                return addChunk(fourcc, encodeSignature(sig), at);
            return fail(c.position(), "expected a signature row or .end");
        }
        SignatureElement e;
        if (!parseSignatureRow(c, e))
            return fail(c);
        sig.elements.push_back(e);
    }
    return fail(at, "expected .end to close .signature " + fourcc);
}

// Collects hex digits in pairs and ignores white space between them, with i moving as in
// signatureBlock. The pending digit outlives a line, so a 4 ending one line and a 1 starting the
// next give the byte 0x41.
bool SourceAssembler::rawBlock(const std::vector<Line>& lines, size_t& i, const std::string& fourcc,
                               SourcePos at)
{
    std::vector<uint8_t> data;
    // Holds the high digit of an unfinished byte, or -1 for none. Zero cannot mark "none" because
    // it is a valid digit.
    int half = -1;
    SourcePos halfPos;
    for (++i; i < lines.size(); ++i)
    {
        const Line& l = lines[i];
        size_t first = l.text.find_first_not_of(" \t");
        if (first == std::string::npos)
            continue;
        if (l.text[first] == '.')
        {
            TextCursor c = cursorFor(l);
            std::string w;
            c.accept('.');
            if (c.readIdentifier(w) && w == "end" && c.atEnd())
            {
                // Pairing can only be judged at the end of the block. For the digits abc the error
                // points at c, the one left without a partner.
                if (half >= 0)
                    return fail(halfPos, "odd number of hex digits in .chunk " + fourcc);
                return addChunk(fourcc, std::move(data), at);
            }
            return fail({l.number, int(first) + 1}, "expected hex bytes or .end");
        }
        for (size_t k = 0; k < l.text.size(); ++k)
        {
            char ch = l.text[k];
            if (std::isspace(static_cast<unsigned char>(ch)))
                continue;
            if (!std::isxdigit(static_cast<unsigned char>(ch)))
                return fail({l.number, int(k) + 1}, std::string("expected a hex digit, found '") + ch + "'");
            int v = std::isdigit(static_cast<unsigned char>(ch)) ? ch - '0' : (std::tolower(ch) - 'a' + 10);
            if (half < 0)
            {
                half = v;
                halfPos = {l.number, int(k) + 1};
            }
            else
            {
                // The shift binds tighter than the or: 4 followed by f gives 4 << 4 | 15, which is
                // 0x4f.
                data.push_back(uint8_t(half << 4 | v));
                half = -1;
            }
        }
    }
    return fail(at, "expected .end to close .chunk " + fourcc);
}

// Takes i by reference because a block directive consumes the lines up to its .end. The other
// directives end with their own line.
bool SourceAssembler::directive(const std::vector<Line>& lines, size_t& i)
{
    TextCursor c = cursorFor(lines[i]);
    SourcePos at = c.position();
    c.accept('.');
    std::string w;
    if (!c.readIdentifier(w))
        return fail(c.position(), "expected a directive name after '.'");
    if (w == "dwords")
    {
        // Rewinds so that the instruction parser sees the statement from its dot. It goes through
        // programStatement like any other instruction, so its tokens land in program_ in source
        // order.
        c.setOffset(0);
        return programStatement(c);
    }
    if (w == "chunks")
    {
        if (haveOrder_)
            return fail(at, ".chunks given twice");
        haveOrder_ = true;
        while (!c.atEnd())
        {
            std::string f;
            SourcePos p = c.position();
            if (!readFourcc(c, f))
                return fail(c);
            order_.push_back({f, p});
        }
        return true;
    }
    if (w == "signature" || w == "chunk")
    {
        std::string f;
        if (!readFourcc(c, f))
            return fail(c);
        if (!c.atEnd())
            return fail(c.position(), "expected end of line after the chunk name");
        if (w == "signature")
        {
            if (!isSignatureFourcc(f))
                return fail(
                    at,
                    "expected a signature chunk name (ISGN, OSGN, PCSG, OSG5, ISG1, OSG1, PSG1), found " + f);
            return signatureBlock(lines, i, f, at);
        }
        // run builds this chunk itself from the version and the instructions, so a raw one would
        // compete with it.
        if (f == "SHDR" || f == "SHEX")
            return fail(at, "the program chunk is written as a program, not as .chunk");
        return rawBlock(lines, i, f, at);
    }
    if (w == "end")
        return fail(at, ".end without an open .signature or .chunk block");
    return fail(at, "unknown directive '." + w + "' (expected .chunks, .signature, .chunk, .dwords)");
}

bool SourceAssembler::version(TextCursor& c)
{
    SourcePos at = c.position();
    std::string w;
    if (!c.readIdentifier(w))
        return fail(at, "expected a version line such as vs_5_0");
    // PREFIX_MAJOR_MINOR; the token holds 4-bit version numbers.
    size_t u1 = w.find('_');
    // Without a first underscore u2 stays npos. Searching from u1 + 1 would wrap to 0 and scan the
    // word from its start.
    size_t u2 = u1 == std::string::npos ? u1 : w.find('_', u1 + 1);
    uint32_t type = 0, major = 0, minor = 0;
    // Reads one or two digits with a value of at most 15, the limit of a 4-bit field: 12 becomes 1
    // * 10 + 2, while 16 is refused. The test for an empty range comes first, which also keeps to
    // - from from wrapping. A further underscore, as in vs_5_0_1, fails here because the last part
    // is then 0_1.
    auto number = [&](size_t from, size_t to, uint32_t& out)
    {
        if (to <= from || to - from > 2)
            return false;
        out = 0;
        for (size_t k = from; k < to; ++k)
        {
            if (!std::isdigit(static_cast<unsigned char>(w[k])))
                return false;
            out = out * 10 + uint32_t(w[k] - '0');
        }
        return out <= 15;
    };
    // The order matters: u2 must be known to exist before the parts on either side of it are cut
    // out.
    bool good = u2 != std::string::npos && programTypeFromPrefix(w.substr(0, u1), type) &&
                number(u1 + 1, u2, major) && number(u2 + 1, w.size(), minor);
    if (!good)
        return fail(at, "expected a version line such as vs_5_0, found '" + w + "'");
    if (!c.atEnd())
        return fail(c.position(), "expected end of line after the version");
    // Program type from bit 16 up, major version in bits 4 to 7, minor in bits 0 to 3. Type 1 with
    // version 5.0 gives 0x10050.
    versionToken_ = type << 16 | major << 4 | minor;
    haveVersion_ = true;
    versionPos_ = at;
    return true;
}

// The version line has no marker of its own; it is simply the first statement. Once version
// succeeds, each later statement is read as an instruction.
bool SourceAssembler::programStatement(TextCursor& c)
{
    if (!haveVersion_)
        return version(c);
    if (!assembleInstruction(c, program_))
        return fail(c);
    return true;
}

AssembleResult SourceAssembler::run(const std::string& text)
{
    std::vector<Line> lines;
    size_t start = 0;
    int number = 1;
    // The test includes start == size, so text ending in a newline yields a last empty line and
    // empty text yields one line. lines is therefore not empty below, and number ends one past the
    // last line.
    while (start <= text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string l = text.substr(start, end - start);
        // Accepts files with CR LF line ends.
        if (!l.empty() && l.back() == '\r')
            l.pop_back();
        size_t comment = l.find("//");
        // Cutting only the tail leaves the columns of the remaining text unchanged.
        if (comment != std::string::npos)
            l.erase(comment);
        lines.push_back({number++, l});
        if (end == text.size())
            break;
        start = end + 1;
    }
    for (size_t i = 0; i < lines.size(); ++i)
    {
        const Line& l = lines[i];
        size_t first = l.text.find_first_not_of(" \t");
        if (first == std::string::npos)
            continue;
        if (l.text[first] == '.')
        {
            if (!directive(lines, i))
                return result_;
            continue;
        }
        // A statement continues over lines while its braces are open
        // (dcl_immediateConstantBuffer).
        std::string stmt;
        // Runs parallel to stmt, one position per character, so an error in a joined statement
        // still names the line and column it came from.
        std::vector<SourcePos> pos;
        int depth = 0;
        size_t j = i;
        for (; j < lines.size(); ++j)
        {
            for (size_t k = 0; k < lines[j].text.size(); ++k)
            {
                char ch = lines[j].text[k];
                depth += ch == '{' ? 1 : ch == '}' ? -1 : 0;
                stmt += ch;
                pos.push_back({lines[j].number, int(k) + 1});
            }
            if (depth <= 0)
                break;
            // Stands in for the line break, so that the last word of one line and the first of the
            // next do not run together. It needs a position too, or pos would fall out of step
            // with stmt.
            stmt += ' ';
            pos.push_back({lines[j].number, int(lines[j].text.size()) + 1});
        }
        // Reached when a brace is still open at the end of the text. The statement then holds all
        // remaining lines and goes to the parser as it is.
        if (j == lines.size())
            j = lines.size() - 1;
        i = j;
        TextCursor c(stmt, pos);
        if (!programStatement(c))
            return result_;
    }
    if (!haveVersion_)
    {
        fail({number - 1, 1}, "expected a version line such as vs_5_0 (the file has no program)");
        return result_;
    }
    std::vector<uint8_t> prog;
    std::vector<uint32_t> words;
    words.push_back(versionToken_);
    // The length counts dwords and includes the version word and itself, hence the 2. A program
    // without instructions has length 2. programText in the disassembler checks the same rule.
    words.push_back(uint32_t(program_.size() + 2));
    words.insert(words.end(), program_.begin(), program_.end());
    for (uint32_t w : words)
        for (int b = 0; b < 4; ++b)
            prog.push_back(uint8_t(w >> (8 * b)));
    // Major version 5 and up defaults to SHEX and lower ones to SHDR, so vs_4_1 gives SHDR. A name
    // in .chunks overrides this, which lets a disassembled file keep its own. If both are listed
    // the later one wins, and the other is then reported as not defined.
    std::string progName = ((versionToken_ >> 4) & 0xF) >= 5 ? "SHEX" : "SHDR";
    for (const auto& o : order_)
        if (o.first == "SHDR" || o.first == "SHEX")
            progName = o.first;
    if (!addChunk(progName, std::move(prog), versionPos_))
        return result_;

    std::vector<Chunk> ordered;
    // With .chunks given, the list and the definitions must match one to one: a repeated name, a
    // name without a chunk and a chunk without a name each stop the run. No chunk is dropped
    // silently.
    if (haveOrder_)
    {
        for (const auto& o : order_)
        {
            bool found = false;
            for (const auto& other : ordered)
                if (other.fourcc == o.first)
                {
                    fail(o.second, "chunk " + o.first + " listed twice in .chunks");
                    return result_;
                }
            for (const ChunkEntry& e : chunks_)
                if (e.chunk.fourcc == o.first)
                {
                    ordered.push_back(e.chunk);
                    found = true;
                }
            if (!found)
            {
                fail(o.second, ".chunks lists " + o.first + " but the file does not define it");
                return result_;
            }
        }
        for (const ChunkEntry& e : chunks_)
        {
            bool listed = false;
            for (const auto& o : order_)
                listed |= o.first == e.chunk.fourcc;
            if (!listed)
            {
                fail(e.pos, "chunk " + e.chunk.fourcc + " is not listed in .chunks");
                return result_;
            }
        }
    }
    else
    {
        // Default order when there is no .chunks line. Chunks outside this table follow in source
        // order: RDEF, OSGN, ISGN and a 5.0 program come out as ISGN, OSGN, SHEX, RDEF.
        const char* const standard[] = {"ISGN", "ISG1", "OSGN", "OSG5", "OSG1",
                                        "PCSG", "PSG1", "SHDR", "SHEX"};
        for (const char* s : standard)
            for (const ChunkEntry& e : chunks_)
                if (e.chunk.fourcc == s)
                    ordered.push_back(e.chunk);
        for (const ChunkEntry& e : chunks_)
        {
            bool known = false;
            for (const char* s : standard)
                known |= e.chunk.fourcc == s;
            if (!known)
                ordered.push_back(e.chunk);
        }
    }
    result_.container = buildContainer(ordered);
    result_.ok = true;
    return result_;
}

} // namespace

// fileName only prefixes error messages; no file is opened here.
AssembleResult assembleSource(const std::string& text, const std::string& fileName)
{
    SourceAssembler a(fileName);
    return a.run(text);
}

} // namespace shaderasm
