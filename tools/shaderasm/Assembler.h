#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace shaderasm
{

struct AssembleResult
{
    bool ok = false;
    std::string error; // "file:line:column: error: ..."
    std::vector<uint8_t> container;
};

// Whole source file (directives, signature and raw chunk blocks, program) to a container.
AssembleResult assembleSource(const std::string& text, const std::string& fileName);

} // namespace shaderasm
