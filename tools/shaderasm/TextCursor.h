#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace shaderasm
{

struct SourcePos
{
    int line = 0;
    int column = 0;
};

struct Diagnostic
{
    SourcePos pos;
    std::string message;
};

// Reads one statement. Every character keeps its source position, so a
// statement joined from several lines still reports exact line:column.
class TextCursor
{
public:
    TextCursor(std::string text, std::vector<SourcePos> positions);
    explicit TextCursor(const std::string& singleLine); // line 1, columns from 1

    void skipSpace();
    bool atEnd();                                       // only space remains
    char peek();                                        // after skipping space; '\0' at end
    char peekRaw() const;                               // no skipping
    bool accept(char c);                                // skips space first
    bool acceptRaw(char c);                             // no skipping
    bool expect(char c);                                // accept or fail("'c'")
    bool readIdentifier(std::string& out);              // [A-Za-z_][A-Za-z0-9_]*, skips space first
    bool readUnsigned(uint32_t& out, const char* what); // decimal or 0x hex
    bool readSigned(int32_t& out, const char* what);
    bool readValue32(uint32_t& out); // literal: float, integer or 0x hex
    bool readFloat(float& out);

    size_t offset() const { return pos_; }
    void setOffset(size_t o) { pos_ = o; }
    SourcePos position();                   // position of the next non-space character
    bool fail(const std::string& expected); // "expected ..." at the cursor
    bool failAt(size_t offset, const std::string& message);
    const Diagnostic& diagnostic() const { return diag_; }
    const std::string& text() const { return text_; }

private:
    bool readNumberToken(std::string& out);

    std::string text_;
    std::vector<SourcePos> positions_;
    size_t pos_ = 0;
    Diagnostic diag_;
};

} // namespace shaderasm
