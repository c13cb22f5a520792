#pragma once

#include <cstdint>
#include <string>

namespace shaderasm
{

// How an instruction's text maps onto its tokens beyond plain operands.
enum class Form
{
    Plain,              // operands only (opcode controls: _sat, _z/_nz, precise)
    Resinfo,            // _uint / _rcpfloat return type
    SampleInfo,         // _uint return type
    Sync,               // _uglobal _ugroup _g _t flags
    GlobalFlags,        // flag names in the opcode token
    ConstantBuffer,     // operand, immediateIndexed|dynamicIndexed
    Sampler,            // operand, mode_*
    Resource,           // dimension suffix, (return types) dword after the operand
    ResourceRaw,        // operand
    ResourceStructured, // operand, stride
    UavTyped,           // like Resource, with _glc
    UavRaw,             // operand, _glc
    UavStructured,      // operand, stride, _glc _opc
    TgsmRaw,            // operand, byte count
    TgsmStructured,     // operand, stride, count
    Input,              // operand
    InputSiv,           // operand, system value name dword
    InputPs,            // interpolation mode, operand
    InputPsSiv,         // interpolation mode, operand, system value name dword
    Temps,              // one dword count
    IndexableTemp,      // xN[size], components
    CustomData,         // immediate constant buffer
    GsInputPrimitive,
    GsOutputTopology,
    Count32,           // one dword count
    ControlPointCount, // count in the opcode token
    TessDomain,
    TessPartitioning,
    TessOutputPrimitive,
    MaxTessFactor, // one float dword
    ThreadGroup,   // three dwords
    IndexRange,    // operand, count
};

struct OpcodeInfo
{
    uint32_t opcode;
    const char* name;
    Form form;
    int numDst; // leading operands written as destinations (masks)
};

const OpcodeInfo* opcodeByNumber(uint32_t opcode);
// Longest table name that prefixes `text` at an underscore boundary.
const OpcodeInfo* opcodeByPrefix(const std::string& lowerText, size_t& matchedLength);

// Program types in the version token.
const char* programTypePrefix(uint32_t type); // "ps", "vs", ... or nullptr
bool programTypeFromPrefix(const std::string& prefix, uint32_t& type);

// Operand register types.
enum OperandType : uint32_t
{
    kOpTemp = 0,
    kOpInput = 1,
    kOpOutput = 2,
    kOpIndexableTemp = 3,
    kOpImmediate32 = 4,
    kOpImmediate64 = 5,
    kOpSampler = 6,
    kOpResource = 7,
    kOpConstantBuffer = 8,
    kOpImmediateConstantBuffer = 9,
    kOpLabel = 10,
    kOpNull = 13,
    kOpStream = 16,
    kOpInputControlPoint = 25,
    kOpOutputControlPoint = 26,
    kOpInputPatchConstant = 27,
    kOpThis = 29,
    kOpUav = 30,
    kOpTgsm = 31,
};

struct RegisterInfo
{
    uint32_t type;
    const char* name;
    int defaultComponents;   // 0, 1 or 4 when no selection is written
    bool numberedFirstIndex; // "r0" rather than "r[0]"
};

const RegisterInfo* registerByType(uint32_t type);
const RegisterInfo* registerByName(const std::string& name); // case-insensitive

// Small name tables: value <-> keyword. Unknown values print as numbers.
struct NameTable
{
    const char* const* names;
    uint32_t count;
    uint32_t base; // value of names[0]
};

extern const NameTable kSystemValueNames; // dcl_*_siv/sgv name tokens
extern const NameTable kResourceDimensionNames;
extern const NameTable kReturnTypeNames;
extern const NameTable kSamplerModeNames;
extern const NameTable kTessDomainNames;
extern const NameTable kTessPartitioningNames;
extern const NameTable kTessOutputPrimitiveNames;
extern const NameTable kInterpolationNames;
extern const NameTable kGlobalFlagNames; // bit i of the flags field
extern const NameTable kMinPrecisionNames;

std::string nameOf(const NameTable& table, uint32_t value); // keyword or decimal
bool valueOf(const NameTable& table, const std::string& name, uint32_t& value);

const char* topologyName(uint32_t value);
bool topologyValue(const std::string& name, uint32_t& value);
std::string inputPrimitiveName(uint32_t value);
bool inputPrimitiveValue(const std::string& name, uint32_t& value);

bool equalsIgnoreCase(const std::string& a, const char* b);
std::string toLower(std::string s);

} // namespace shaderasm
