#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace shaderasm_test
{

// Text of a file under the test folder (the working directory of the tests).
std::string readText(const std::string& path);

// Assembles a fixture; fails the calling test when it does not assemble.
std::vector<uint8_t> assembleFixture(const std::string& name);

uint32_t readU32(const std::vector<uint8_t>& bytes, size_t at);
void writeU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value);

// Recomputes the container checksum after a test edited the bytes.
void fixChecksum(std::vector<uint8_t>& container);

// Offset of the chunk's data (after its 8-byte header), or 0 when absent.
size_t chunkDataOffset(const std::vector<uint8_t>& container, const char* fourcc);

} // namespace shaderasm_test
