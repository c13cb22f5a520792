#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace shaderasm
{

bool readFileBytes(const std::string& path, std::vector<uint8_t>& out, std::string& error);

// Writes to a temporary file beside `path`, then renames it over `path`, so
// a failed run never leaves a partial file behind.
bool writeFileAtomically(const std::string& path, const std::vector<uint8_t>& data, std::string& error);

} // namespace shaderasm
