#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "TextCursor.h"

namespace shaderasm
{

struct SignatureElement
{
    std::string semanticName;
    uint32_t semanticIndex = 0;
    uint32_t systemValue = 0;   // D3D_NAME value
    uint32_t componentType = 0; // 0 unknown, 1 uint, 2 int, 3 float
    uint32_t reg = 0;
    uint8_t mask = 0;
    uint8_t rwMask = 0;        // read mask for inputs, never-written mask for outputs
    uint16_t padding = 0;      // normally zero; kept so odd containers round-trip
    uint32_t stream = 0;       // OSG5 / *SG1 only
    uint32_t minPrecision = 0; // *SG1 only
};

struct Signature
{
    std::string fourcc; // ISGN, OSGN, PCSG, OSG5, ISG1, OSG1, PSG1
    std::vector<SignatureElement> elements;
};

bool isSignatureFourcc(const std::string& fourcc);

// Decodes a signature chunk body; false (with a reason) when it is malformed.
bool decodeSignature(const std::string& fourcc, const std::vector<uint8_t>& data, Signature& out,
                     std::string& error);
std::vector<uint8_t> encodeSignature(const Signature& sig);

// Table text between ".signature FOURCC" and ".end" (header comment included).
std::string formatSignatureRows(const Signature& sig);
// One table row: NAME INDEX MASK REGISTER SYSVALUE FORMAT [USED] [key=value ...]
bool parseSignatureRow(TextCursor& c, SignatureElement& out);

} // namespace shaderasm
