#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace shaderasm
{

struct DisassembleOptions
{
    bool ignoreChecksum = false;
};

struct DisassembleResult
{
    bool ok = false;
    std::string error;
    std::vector<std::string> warnings;
    std::string text;
};

// Container to source text that assembles back to the same bytes.
DisassembleResult disassembleContainer(const std::vector<uint8_t>& bytes, const DisassembleOptions& options);

} // namespace shaderasm
