#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "TextCursor.h"

namespace shaderasm
{

// One statement of the program body (after the version line) to tokens.
bool assembleInstruction(TextCursor& c, std::vector<uint32_t>& out);

// Length in dwords of the instruction at tokens[0], or 0 when it is
// malformed or does not fit in `available`.
size_t instructionLength(const uint32_t* tokens, size_t available);

// Text for one instruction. The text is checked by assembling it again; an
// instruction this syntax cannot spell exactly is written as ".dwords".
std::string disassembleInstruction(const uint32_t* tokens, size_t length);

// Nesting change for indentation: -1 before the line, +1 after it.
int indentBefore(const uint32_t* tokens);
int indentAfter(const uint32_t* tokens);

} // namespace shaderasm
