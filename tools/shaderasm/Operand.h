#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "TextCursor.h"

namespace shaderasm
{

// Where an operand stands: its written selection means a mask for
// destinations and a swizzle or single component for sources.
enum class OperandRole
{
    Destination,
    Declaration, // like Destination; single-value registers (vPrim, ...) declare no components,
                 // and register ranges (T0[0:3]) read .xyzw
    Source,
    SourceFullSwizzleImplied, // dcl_constantbuffer: no selection written means .xyzw
};

bool parseOperand(TextCursor& c, OperandRole role, std::vector<uint32_t>& out);

// Reads one operand starting at tokens[pos] (bounded by end) and renders it.
// Returns false when the tokens are malformed or use an encoding this syntax
// cannot spell; the caller then falls back to raw dwords.
bool renderOperand(const uint32_t* tokens, size_t end, size_t& pos, OperandRole role, std::string& out);

std::string formatValue32(uint32_t bits); // literal text that reads back to the same bits
std::string maskLetters(uint32_t mask);   // "xz"

} // namespace shaderasm
