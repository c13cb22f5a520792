/*
 * Scans one statement from left to right, turning characters into identifiers and numbers for a
 * parser. The accept and read calls share the offset pos_ and move it past what they consume.
 * Accepting a character or reading an identifier just returns false on a mismatch, so a caller can
 * try something else. The expect and number calls go through fail, which records a diagnostic at
 * the cursor and returns false. Number readers put the cursor back first, so the message points at
 * the start of the bad token.
 */
#include "TextCursor.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace shaderasm
{
namespace
{
// The cast is needed because ctype functions are undefined for negative values, which a plain char
// can hold for non-ASCII bytes.
bool isIdentStart(char c)
{
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
bool isIdentChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}
} // namespace

TextCursor::TextCursor(std::string text, std::vector<SourcePos> positions)
    : text_(std::move(text)), positions_(std::move(positions))
{
}

TextCursor::TextCursor(const std::string& singleLine) : text_(singleLine)
{
    // Gives character i column i + 1, keeping positions_ as long as text_.
    for (size_t i = 0; i < text_.size(); ++i)
        positions_.push_back({1, int(i) + 1});
}

void TextCursor::skipSpace()
{
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_])))
        ++pos_;
}

bool TextCursor::atEnd()
{
    skipSpace();
    return pos_ >= text_.size();
}

char TextCursor::peek()
{
    skipSpace();
    return peekRaw();
}

char TextCursor::peekRaw() const
{
    return pos_ < text_.size() ? text_[pos_] : '\0';
}

bool TextCursor::accept(char c)
{
    skipSpace();
    return acceptRaw(c);
}

bool TextCursor::acceptRaw(char c)
{
    if (pos_ < text_.size() && text_[pos_] == c)
    {
        ++pos_;
        return true;
    }
    return false;
}

bool TextCursor::expect(char c)
{
    if (accept(c))
        return true;
    return fail(std::string("'") + c + "'");
}

bool TextCursor::readIdentifier(std::string& out)
{
    skipSpace();
    if (pos_ >= text_.size() || !isIdentStart(text_[pos_]))
        return false;
    size_t start = pos_;
    while (pos_ < text_.size() && isIdentChar(text_[pos_]))
        ++pos_;
    out = text_.substr(start, pos_ - start);
    return true;
}

// Collects a token greedily, including letters that may not belong, so that the strto* check on
// *end rejects 12abc whole instead of leaving abc behind. On failure the leading space stays
// skipped.
bool TextCursor::readNumberToken(std::string& out)
{
    skipSpace();
    size_t start = pos_;
    if (pos_ < text_.size() && (text_[pos_] == '-' || text_[pos_] == '+'))
        ++pos_;
    size_t digits = pos_;
    while (pos_ < text_.size())
    {
        // A sign continues the token just after an exponent letter: 1e-5 is one token, but 0x1e-5
        // stops after 0x1e because e is a hex digit there.
        char c = text_[pos_];
        if (isIdentChar(c) || c == '.' || c == '#')
        {
            ++pos_;
        }
        else if ((c == '-' || c == '+') && pos_ > digits &&
                 (text_[pos_ - 1] == 'e' || text_[pos_ - 1] == 'E') &&
                 !(pos_ - digits >= 2 && (text_[digits + 1] == 'x' || text_[digits + 1] == 'X')))
        {
            ++pos_;
        }
        else
        {
            break;
        }
    }
    if (pos_ == digits || !std::isdigit(static_cast<unsigned char>(text_[digits])))
    {
        pos_ = start;
        return false;
    }
    out = text_.substr(start, pos_ - start);
    return true;
}

bool TextCursor::readUnsigned(uint32_t& out, const char* what)
{
    size_t start = pos_;
    std::string tok;
    // Signs are refused here because strtoull would accept -1 and wrap it to a huge value.
    if (!readNumberToken(tok) || tok[0] == '-' || tok[0] == '+')
    {
        pos_ = start;
        return fail(what);
    }
    // strtoull sets errno on overflow but does not clear it on success, so an older error would
    // look like a failure.
    errno = 0;
    char* end = nullptr;
    unsigned long long v = std::strtoull(tok.c_str(), &end, 0);
    if (errno || *end || v > 0xFFFFFFFFull)
    {
        pos_ = start;
        return fail(what);
    }
    out = uint32_t(v);
    return true;
}

bool TextCursor::readSigned(int32_t& out, const char* what)
{
    size_t start = pos_;
    std::string tok;
    if (!readNumberToken(tok))
        return fail(what);
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(tok.c_str(), &end, 0);
    if (errno || *end || v < INT32_MIN || v > INT32_MAX)
    {
        pos_ = start;
        return fail(what);
    }
    out = int32_t(v);
    return true;
}

bool TextCursor::readFloat(float& out)
{
    size_t start = pos_;
    std::string tok;
    if (!readNumberToken(tok))
        return fail("a number");
    char* end = nullptr;
    out = std::strtof(tok.c_str(), &end);
    if (*end)
    {
        pos_ = start;
        return fail("a number");
    }
    return true;
}

// Produces raw bits: 1.0 gives 0x3F800000, while 1 gives the integer 1.
bool TextCursor::readValue32(uint32_t& out)
{
    size_t start = pos_;
    std::string tok;
    if (!readNumberToken(tok))
        return fail("a number");
    std::string body = (tok[0] == '-' || tok[0] == '+') ? tok.substr(1) : tok;
    bool neg = tok[0] == '-';
    // Hex is recognised first, since the e in 0x1e would otherwise select the float path.
    bool hex = body.size() > 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'X');
    char* end = nullptr;
    if (!hex && body.find_first_of(".eE") != std::string::npos)
    {
        float f = std::strtof(tok.c_str(), &end);
        if (*end)
        {
            pos_ = start;
            return fail("a number");
        }
        std::memcpy(&out, &f, 4);
        return true;
    }
    errno = 0;
    unsigned long long v = std::strtoull(body.c_str(), &end, 0);
    // The magnitude was parsed without its sign, so -2147483648 is the lowest value that fits; it
    // becomes 0x80000000.
    if (errno || *end || (neg && v > 0x80000000ull) || v > 0xFFFFFFFFull)
    {
        pos_ = start;
        return fail("a 32-bit number");
    }
    out = neg ? uint32_t(0u - uint32_t(v)) : uint32_t(v);
    return true;
}

SourcePos TextCursor::position()
{
    skipSpace();
    if (pos_ < positions_.size())
        return positions_[pos_];
    // At the end of the text, report one column past the last character.
    if (!positions_.empty())
    {
        SourcePos p = positions_.back();
        p.column += 1;
        return p;
    }
    return {1, 1};
}

bool TextCursor::fail(const std::string& expected)
{
    // position() must run first: it skips space, so text_[pos_] below is the offending character.
    diag_.pos = position();
    std::string found;
    if (pos_ >= text_.size())
    {
        found = "end of statement";
    }
    else
    {
        size_t n = 1;
        if (isIdentChar(text_[pos_]))
            while (pos_ + n < text_.size() && isIdentChar(text_[pos_ + n]))
                ++n;
        found = "'" + text_.substr(pos_, n) + "'";
    }
    diag_.message = "expected " + expected + ", found " + found;
    return false;
}

bool TextCursor::failAt(size_t offset, const std::string& message)
{
    pos_ = offset;
    diag_.pos = position();
    diag_.message = message;
    return false;
}

} // namespace shaderasm
