/*
 * Holds the fixed vocabulary of Direct3D shader assembly and translates between its numbers and
 * its spellings in both directions. Lookups scan small constant arrays, which suits numberings
 * with gaps, and pointers they return refer to static data that the caller must not free.
 * Enumerations without gaps are wrapped as NameTable objects and go through nameOf and valueOf,
 * while topologies and input primitives have holes and get their own functions. Text matching
 * ignores case, except that opcodeByPrefix expects text already in lower case. There is no mutable
 * state, so calls can come in any order.
 */
#include "TokenTables.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace shaderasm
{
namespace
{

using F = Form;

// Rows hold the opcode number, its spelling, a form telling which operand layout applies, and a
// count that is 0 for else or ret, 1 for add and 2 for imul or sincos, which have two
// destinations. Numbers such as 107, 112 and 120 are absent, so a row's index is not its opcode
// and the table must be searched. Row order is free for prefix matching, because the longest
// spelling wins. Several opcodes may share a form: dcl_output and dcl_stream both use F::Input.
const OpcodeInfo kOpcodes[] = {
    {0, "add", F::Plain, 1},
    {1, "and", F::Plain, 1},
    {2, "break", F::Plain, 0},
    {3, "breakc", F::Plain, 0},
    {4, "call", F::Plain, 0},
    {5, "callc", F::Plain, 0},
    {6, "case", F::Plain, 0},
    {7, "continue", F::Plain, 0},
    {8, "continuec", F::Plain, 0},
    {9, "cut", F::Plain, 0},
    {10, "default", F::Plain, 0},
    {11, "deriv_rtx", F::Plain, 1},
    {12, "deriv_rty", F::Plain, 1},
    {13, "discard", F::Plain, 0},
    {14, "div", F::Plain, 1},
    {15, "dp2", F::Plain, 1},
    {16, "dp3", F::Plain, 1},
    {17, "dp4", F::Plain, 1},
    {18, "else", F::Plain, 0},
    {19, "emit", F::Plain, 0},
    {20, "emit_then_cut", F::Plain, 0},
    {21, "endif", F::Plain, 0},
    {22, "endloop", F::Plain, 0},
    {23, "endswitch", F::Plain, 0},
    {24, "eq", F::Plain, 1},
    {25, "exp", F::Plain, 1},
    {26, "frc", F::Plain, 1},
    {27, "ftoi", F::Plain, 1},
    {28, "ftou", F::Plain, 1},
    {29, "ge", F::Plain, 1},
    {30, "iadd", F::Plain, 1},
    {31, "if", F::Plain, 0},
    {32, "ieq", F::Plain, 1},
    {33, "ige", F::Plain, 1},
    {34, "ilt", F::Plain, 1},
    {35, "imad", F::Plain, 1},
    {36, "imax", F::Plain, 1},
    {37, "imin", F::Plain, 1},
    {38, "imul", F::Plain, 2},
    {39, "ine", F::Plain, 1},
    {40, "ineg", F::Plain, 1},
    {41, "ishl", F::Plain, 1},
    {42, "ishr", F::Plain, 1},
    {43, "itof", F::Plain, 1},
    {44, "label", F::Plain, 0},
    {45, "ld", F::Plain, 1},
    {46, "ldms", F::Plain, 1},
    {47, "log", F::Plain, 1},
    {48, "loop", F::Plain, 0},
    {49, "lt", F::Plain, 1},
    {50, "mad", F::Plain, 1},
    {51, "min", F::Plain, 1},
    {52, "max", F::Plain, 1},
    {53, "dcl_immediateConstantBuffer", F::CustomData, 0},
    {54, "mov", F::Plain, 1},
    {55, "movc", F::Plain, 1},
    {56, "mul", F::Plain, 1},
    {57, "ne", F::Plain, 1},
    {58, "nop", F::Plain, 0},
    {59, "not", F::Plain, 1},
    {60, "or", F::Plain, 1},
    {61, "resinfo", F::Resinfo, 1},
    {62, "ret", F::Plain, 0},
    {63, "retc", F::Plain, 0},
    {64, "round_ne", F::Plain, 1},
    {65, "round_ni", F::Plain, 1},
    {66, "round_pi", F::Plain, 1},
    {67, "round_z", F::Plain, 1},
    {68, "rsq", F::Plain, 1},
    {69, "sample", F::Plain, 1},
    {70, "sample_c", F::Plain, 1},
    {71, "sample_c_lz", F::Plain, 1},
    {72, "sample_l", F::Plain, 1},
    {73, "sample_d", F::Plain, 1},
    {74, "sample_b", F::Plain, 1},
    {75, "sqrt", F::Plain, 1},
    {76, "switch", F::Plain, 0},
    {77, "sincos", F::Plain, 2},
    {78, "udiv", F::Plain, 2},
    {79, "ult", F::Plain, 1},
    {80, "uge", F::Plain, 1},
    {81, "umul", F::Plain, 2},
    {82, "umad", F::Plain, 1},
    {83, "umax", F::Plain, 1},
    {84, "umin", F::Plain, 1},
    {85, "ushr", F::Plain, 1},
    {86, "utof", F::Plain, 1},
    {87, "xor", F::Plain, 1},
    {88, "dcl_resource", F::Resource, 1},
    {89, "dcl_constantbuffer", F::ConstantBuffer, 0},
    {90, "dcl_sampler", F::Sampler, 1},
    {91, "dcl_indexrange", F::IndexRange, 1},
    {92, "dcl_outputtopology", F::GsOutputTopology, 0},
    {93, "dcl_inputprimitive", F::GsInputPrimitive, 0},
    {94, "dcl_maxout", F::Count32, 0},
    {95, "dcl_input", F::Input, 1},
    {96, "dcl_input_sgv", F::InputSiv, 1},
    {97, "dcl_input_siv", F::InputSiv, 1},
    {98, "dcl_input_ps", F::InputPs, 1},
    {99, "dcl_input_ps_sgv", F::InputPsSiv, 1},
    {100, "dcl_input_ps_siv", F::InputPsSiv, 1},
    {101, "dcl_output", F::Input, 1},
    {102, "dcl_output_sgv", F::InputSiv, 1},
    {103, "dcl_output_siv", F::InputSiv, 1},
    {104, "dcl_temps", F::Temps, 0},
    {105, "dcl_indexableTemp", F::IndexableTemp, 0},
    {106, "dcl_globalFlags", F::GlobalFlags, 0},
    {108, "lod", F::Plain, 1},
    {109, "gather4", F::Plain, 1},
    {110, "samplepos", F::Plain, 1},
    {111, "sampleinfo", F::SampleInfo, 1},
    {113, "hs_decls", F::Plain, 0},
    {114, "hs_control_point_phase", F::Plain, 0},
    {115, "hs_fork_phase", F::Plain, 0},
    {116, "hs_join_phase", F::Plain, 0},
    {117, "emit_stream", F::Plain, 0},
    {118, "cut_stream", F::Plain, 0},
    {119, "emit_then_cut_stream", F::Plain, 0},
    {121, "bufinfo", F::Plain, 1},
    {122, "deriv_rtx_coarse", F::Plain, 1},
    {123, "deriv_rtx_fine", F::Plain, 1},
    {124, "deriv_rty_coarse", F::Plain, 1},
    {125, "deriv_rty_fine", F::Plain, 1},
    {126, "gather4_c", F::Plain, 1},
    {127, "gather4_po", F::Plain, 1},
    {128, "gather4_po_c", F::Plain, 1},
    {129, "rcp", F::Plain, 1},
    {130, "f32tof16", F::Plain, 1},
    {131, "f16tof32", F::Plain, 1},
    {132, "uaddc", F::Plain, 2},
    {133, "usubb", F::Plain, 2},
    {134, "countbits", F::Plain, 1},
    {135, "firstbit_hi", F::Plain, 1},
    {136, "firstbit_lo", F::Plain, 1},
    {137, "firstbit_shi", F::Plain, 1},
    {138, "ubfe", F::Plain, 1},
    {139, "ibfe", F::Plain, 1},
    {140, "bfi", F::Plain, 1},
    {141, "bfrev", F::Plain, 1},
    {142, "swapc", F::Plain, 2},
    {143, "dcl_stream", F::Input, 1},
    {147, "dcl_input_control_point_count", F::ControlPointCount, 0},
    {148, "dcl_output_control_point_count", F::ControlPointCount, 0},
    {149, "dcl_tessellator_domain", F::TessDomain, 0},
    {150, "dcl_tessellator_partitioning", F::TessPartitioning, 0},
    {151, "dcl_tessellator_output_primitive", F::TessOutputPrimitive, 0},
    {152, "dcl_hs_max_tessfactor", F::MaxTessFactor, 0},
    {153, "dcl_hs_fork_phase_instance_count", F::Count32, 0},
    {154, "dcl_hs_join_phase_instance_count", F::Count32, 0},
    {155, "dcl_thread_group", F::ThreadGroup, 0},
    {156, "dcl_uav_typed", F::UavTyped, 1},
    {157, "dcl_uav_raw", F::UavRaw, 1},
    {158, "dcl_uav_structured", F::UavStructured, 1},
    {159, "dcl_tgsm_raw", F::TgsmRaw, 1},
    {160, "dcl_tgsm_structured", F::TgsmStructured, 1},
    {161, "dcl_resource_raw", F::ResourceRaw, 1},
    {162, "dcl_resource_structured", F::ResourceStructured, 1},
    {163, "ld_uav_typed", F::Plain, 1},
    {164, "store_uav_typed", F::Plain, 1},
    {165, "ld_raw", F::Plain, 1},
    {166, "store_raw", F::Plain, 1},
    {167, "ld_structured", F::Plain, 1},
    {168, "store_structured", F::Plain, 1},
    {169, "atomic_and", F::Plain, 1},
    {170, "atomic_or", F::Plain, 1},
    {171, "atomic_xor", F::Plain, 1},
    {172, "atomic_cmp_store", F::Plain, 1},
    {173, "atomic_iadd", F::Plain, 1},
    {174, "atomic_imax", F::Plain, 1},
    {175, "atomic_imin", F::Plain, 1},
    {176, "atomic_umax", F::Plain, 1},
    {177, "atomic_umin", F::Plain, 1},
    {178, "imm_atomic_alloc", F::Plain, 2},
    {179, "imm_atomic_consume", F::Plain, 2},
    {180, "imm_atomic_iadd", F::Plain, 2},
    {181, "imm_atomic_and", F::Plain, 2},
    {182, "imm_atomic_or", F::Plain, 2},
    {183, "imm_atomic_xor", F::Plain, 2},
    {184, "imm_atomic_exch", F::Plain, 2},
    {185, "imm_atomic_cmp_exch", F::Plain, 2},
    {186, "imm_atomic_imax", F::Plain, 2},
    {187, "imm_atomic_imin", F::Plain, 2},
    {188, "imm_atomic_umax", F::Plain, 2},
    {189, "imm_atomic_umin", F::Plain, 2},
    {190, "sync", F::Sync, 0},
    {191, "dadd", F::Plain, 1},
    {192, "dmax", F::Plain, 1},
    {193, "dmin", F::Plain, 1},
    {194, "dmul", F::Plain, 1},
    {195, "deq", F::Plain, 1},
    {196, "dge", F::Plain, 1},
    {197, "dlt", F::Plain, 1},
    {198, "dne", F::Plain, 1},
    {199, "dmov", F::Plain, 1},
    {200, "dmovc", F::Plain, 1},
    {201, "dtof", F::Plain, 1},
    {202, "ftod", F::Plain, 1},
    {203, "eval_snapped", F::Plain, 1},
    {204, "eval_sample_index", F::Plain, 1},
    {205, "eval_centroid", F::Plain, 1},
    {206, "dcl_gsinstances", F::Count32, 0},
    {207, "abort", F::Plain, 0},
    {208, "debug_break", F::Plain, 0},
    {210, "ddiv", F::Plain, 1},
    {211, "dfma", F::Plain, 1},
    {212, "drcp", F::Plain, 1},
    {213, "msad", F::Plain, 1},
    {214, "dtoi", F::Plain, 1},
    {215, "dtou", F::Plain, 1},
    {216, "itod", F::Plain, 1},
    {217, "utod", F::Plain, 1},
};

// Other spellings accepted on input.
struct OpcodeAlias
{
    // Compared after lower-casing, so mixed case is fine here.
    const char* name;
    // Must be a number present in kOpcodes; otherwise opcodeByPrefix would report a matched length
    // together with a null result.
    uint32_t opcode;
};
// Aliases work for input only. A match returns the row of the main spelling, so ld_ms yields the
// entry named ldms, and output built from that row uses ldms.
const OpcodeAlias kAliases[] = {
    {"ld_ms", 46},
    {"emitThenCut", 20},
    {"emitThenCut_stream", 119},
};

// Rows start with the register type number and the name without any index: r0 is stored as r.
// Types 4 and 5 have no row, so registerByType returns null for them. Names must stay distinct
// even when case is ignored, because registerByName returns the first match.
const RegisterInfo kRegisters[] = {
    {0, "r", 4, true},
    {1, "v", 4, true},
    {2, "o", 4, true},
    {3, "x", 4, true},
    {6, "s", 0, true},
    {7, "t", 0, true},
    {8, "cb", 4, true},
    {9, "icb", 4, false},
    {10, "l", 0, true},
    {11, "vPrim", 1, false},
    {12, "oDepth", 1, false},
    {13, "null", 0, false},
    {14, "rasterizer", 4, false},
    {15, "oMask", 1, false},
    {16, "m", 0, true},
    {17, "fb", 0, true},
    {18, "ft", 0, true},
    {19, "fp", 0, true},
    {20, "fi", 4, true},
    {21, "fo", 4, true},
    {22, "vOutputControlPointID", 1, false},
    {23, "vForkInstanceID", 1, false},
    {24, "vJoinInstanceID", 1, false},
    {25, "vicp", 4, false},
    {26, "vocp", 4, false},
    {27, "vpc", 4, true},
    {28, "vDomain", 4, false},
    {29, "this", 4, false},
    {30, "u", 0, true},
    {31, "g", 0, true},
    {32, "vThreadID", 4, false},
    {33, "vThreadGroupID", 4, false},
    {34, "vThreadIDInGroup", 4, false},
    {35, "vCoverage", 1, false},
    {36, "vThreadIDInGroupFlattened", 1, false},
    {37, "vGSInstanceID", 1, false},
    {38, "oDepthGE", 1, false},
    {39, "oDepthLE", 1, false},
    {40, "vCycleCounter", 4, false},
    {41, "oStencilRef", 1, false},
    {42, "vInnerCoverage", 1, false},
};

// Position in the array is the value, starting at 0: position is 1 and
// finalLineDensityTypeFactor's neighbours follow the same D3D_NAME order. Inserting or sorting
// entries would renumber those after them.
const char* const kSysValues[] = {"undefined",
                                  "position",
                                  "clip_distance",
                                  "cull_distance",
                                  "rendertarget_array_index",
                                  "viewport_array_index",
                                  "vertex_id",
                                  "primitive_id",
                                  "instance_id",
                                  "is_front_face",
                                  "sampleIndex",
                                  "finalQuadUeq0EdgeTessFactor",
                                  "finalQuadVeq0EdgeTessFactor",
                                  "finalQuadUeq1EdgeTessFactor",
                                  "finalQuadVeq1EdgeTessFactor",
                                  "finalQuadUInsideTessFactor",
                                  "finalQuadVInsideTessFactor",
                                  "finalTriUeq0EdgeTessFactor",
                                  "finalTriVeq0EdgeTessFactor",
                                  "finalTriWeq0EdgeTessFactor",
                                  "finalTriInsideTessFactor",
                                  "finalLineDetailTessFactor",
                                  "finalLineDensityTessFactor"};
// Numbered from 1, so buffer is 1, texture2d is 3 and structured_buffer is 12.
const char* const kDims[] = {"buffer",           "texture1d",        "texture2d",      "texture2dms",
                             "texture3d",        "texturecube",      "texture1darray", "texture2darray",
                             "texture2dmsarray", "texturecubearray", "raw_buffer",     "structured_buffer"};
// Also numbered from 1: unorm is 1 and float is 5.
const char* const kReturnTypes[] = {"unorm", "snorm",  "sint",      "uint",  "float",
                                    "mixed", "double", "continued", "unused"};
const char* const kSamplerModes[] = {"mode_default", "mode_comparison", "mode_mono"};
const char* const kDomains[] = {"domain_isoline", "domain_tri", "domain_quad"};
const char* const kPartitionings[] = {"partitioning_integer", "partitioning_pow2",
                                      "partitioning_fractional_odd", "partitioning_fractional_even"};
const char* const kOutputPrims[] = {"output_point", "output_line", "output_triangle_cw",
                                    "output_triangle_ccw"};
// Numbered from 1. Some names are several words, and valueOf compares the whole phrase, so a
// parser has to join the words with single spaces before looking one up: "linear noperspective
// centroid" is 5, while "linear" alone is 2.
const char* const kInterpolations[] = {"constant",
                                       "linear",
                                       "linear centroid",
                                       "linear noperspective",
                                       "linear noperspective centroid",
                                       "linear sample",
                                       "linear noperspective sample"};
// Numbered from 0 to 7 in this order, unlike the neighbouring tables that start at 1.
const char* const kGlobalFlags[] = {"refactoringAllowed",         "enableDoublePrecisionFloatOps",
                                    "forceEarlyDepthStencil",     "enableRawAndStructuredBuffers",
                                    "skipOptimization",           "enableMinimumPrecision",
                                    "enable11_1DoubleExtensions", "enable11_1ShaderExtensions"};
// Numbered from 1. The min_reserved entry keeps the place of value 3, so that min16i stays 4 and
// min16u stays 5.
const char* const kMinPrecisions[] = {"min16f", "min2_8f", "min_reserved", "min16i", "min16u"};

// The index is the topology value. Null entries mark values without a name: 0 and 6 to 9, which
// puts linelistadj at 10. Because of these holes the array must not be wrapped in a NameTable,
// whose lookups use names without a null check.
const char* const kTopologies[] = {
    nullptr, "pointlist", "linelist", "linestrip",   "trianglelist", "trianglestrip",   nullptr,
    nullptr, nullptr,     nullptr,    "linelistadj", "linestripadj", "trianglelistadj", "trianglestripadj"};
// Same scheme, with holes at 0, 4 and 5. Values from 8 upwards are patches, whose names are
// computed instead of stored.
const char* const kPrimitives[] = {nullptr, "point", "line",    "triangle",
                                   nullptr, nullptr, "lineadj", "triangleadj"};

// N is deduced from the array, so the count follows when a name is added. The NameTable keeps a
// pointer to the array, which therefore has to have static lifetime, as the arrays above do.
template <size_t N> constexpr NameTable table(const char* const (&names)[N], uint32_t base)
{
    return NameTable{names, uint32_t(N), base};
}

} // namespace

// The second argument is the value of the first name. It has to agree with the numbering of the
// array: with base 0 instead of 1, the dimension buffer would be read and written as 0.
const NameTable kSystemValueNames = table(kSysValues, 0);
const NameTable kResourceDimensionNames = table(kDims, 1);
const NameTable kReturnTypeNames = table(kReturnTypes, 1);
const NameTable kSamplerModeNames = table(kSamplerModes, 0);
const NameTable kTessDomainNames = table(kDomains, 1);
const NameTable kTessPartitioningNames = table(kPartitionings, 1);
const NameTable kTessOutputPrimitiveNames = table(kOutputPrims, 1);
const NameTable kInterpolationNames = table(kInterpolations, 1);
const NameTable kGlobalFlagNames = table(kGlobalFlags, 0);
const NameTable kMinPrecisionNames = table(kMinPrecisions, 1);

// The length test makes this a match of whole strings, so r does not equal r0, and it keeps a[i]
// in range in the loop. b must not be null, since strlen reads it at once.
bool equalsIgnoreCase(const std::string& a, const char* b)
{
    size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Takes its argument by value, so the caller's string stays unchanged.
std::string toLower(std::string s)
{
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Returns null for a number without a row, such as 107, so a caller decoding unknown input has to
// check the result.
const OpcodeInfo* opcodeByNumber(uint32_t opcode)
{
    for (const OpcodeInfo& o : kOpcodes)
        if (o.opcode == opcode)
            return &o;
    return nullptr;
}

// Finds the longest spelling that starts lowerText and ends at the end of the text or at an
// underscore. For sample_c_lz, the spellings sample, sample_c and sample_c_lz fit in turn and the
// last is kept. For add_sat the result is add with matchedLength 3, which leaves _sat for the
// caller to interpret. With no match the result is null and matchedLength is 0.
const OpcodeInfo* opcodeByPrefix(const std::string& lowerText, size_t& matchedLength)
{
    const OpcodeInfo* best = nullptr;
    matchedLength = 0;
    // Tries one spelling against the best match so far. Both captured results change together, so
    // matchedLength belongs to the spelling that set best.
    auto consider = [&](const char* spelling, const OpcodeInfo* info)
    {
        // Only the table side is lower-cased here; an upper-case letter in lowerText would prevent
        // a match.
        std::string name = toLower(spelling);
        // Requiring a strictly longer name makes the result independent of table order. When
        // lowerText is shorter than the name, compare sees fewer characters and reports a
        // difference, so the index in the next test stays in range.
        if (name.size() <= matchedLength || lowerText.compare(0, name.size(), name) != 0)
            return;
        // Without this boundary ld would match the start of ldfoo. An underscore is allowed
        // because suffixes follow one.
        if (lowerText.size() != name.size() && lowerText[name.size()] != '_')
            return;
        best = info;
        matchedLength = name.size();
    };
    for (const OpcodeInfo& o : kOpcodes)
        consider(o.name, &o);
    // Aliases compete by length too: ld_ms has 5 characters and beats the 2 of ld, which would
    // otherwise win and leave _ms over. matchedLength is then the length of the alias, not of the
    // main name.
    for (const OpcodeAlias& a : kAliases)
        consider(a.name, opcodeByNumber(a.opcode));
    return best;
}

// The index is the program type, from 0 for ps to 5 for cs. Larger values give null. The limit 6
// has to match the array length, and programTypeFromPrefix repeats it.
const char* programTypePrefix(uint32_t type)
{
    static const char* const kPrefixes[] = {"ps", "vs", "gs", "hs", "ds", "cs"};
    return type < 6 ? kPrefixes[type] : nullptr;
}

// Searches through programTypePrefix, so both directions share one list. Its loop stays below 6,
// where that function returns no null for equalsIgnoreCase to trip on. type is left untouched when
// nothing matches.
bool programTypeFromPrefix(const std::string& prefix, uint32_t& type)
{
    for (uint32_t t = 0; t < 6; ++t)
        if (equalsIgnoreCase(prefix, programTypePrefix(t)))
        {
            type = t;
            return true;
        }
    return false;
}

// Null means the type has no name here, as with 4 and 5, and the caller must handle it.
const RegisterInfo* registerByType(uint32_t type)
{
    for (const RegisterInfo& r : kRegisters)
        if (r.type == type)
            return &r;
    return nullptr;
}

// Expects the bare name: a caller holding cb3 has to split off the 3 first, because partial names
// do not match.
const RegisterInfo* registerByName(const std::string& name)
{
    for (const RegisterInfo& r : kRegisters)
        if (equalsIgnoreCase(name, r.name))
            return &r;
    return nullptr;
}

// Falls back to the decimal number, so an unknown value still prints something: 5 in
// kResourceDimensionNames gives texture3d, and 40 gives "40".
std::string nameOf(const NameTable& t, uint32_t value)
{
    // Testing against the base first keeps the unsigned subtraction from wrapping when value is 0
    // and the base is 1.
    if (value >= t.base && value - t.base < t.count)
        return t.names[value - t.base];
    return std::to_string(value);
}

// Reverses nameOf for names only. Decimal text that nameOf produced as a fallback is not
// recognised, so a caller wanting to accept it must read the number separately. value keeps its
// old content on failure.
bool valueOf(const NameTable& t, const std::string& name, uint32_t& value)
{
    for (uint32_t i = 0; i < t.count; ++i)
        if (equalsIgnoreCase(name, t.names[i]))
        {
            value = t.base + i;
            return true;
        }
    return false;
}

// Null covers both values past the end of the array and the holes inside it, so one check by the
// caller is enough.
const char* topologyName(uint32_t value)
{
    return value < sizeof(kTopologies) / sizeof(kTopologies[0]) ? kTopologies[value] : nullptr;
}

bool topologyValue(const std::string& name, uint32_t& value)
{
    // The null test must come before the comparison, which would pass a hole to strlen.
    for (uint32_t i = 0; i < sizeof(kTopologies) / sizeof(kTopologies[0]); ++i)
        if (kTopologies[i] && equalsIgnoreCase(name, kTopologies[i]))
        {
            value = i;
            return true;
        }
    return false;
}

// An empty string means the value has no name, as with 0, 4, 5 and 40 or more.
std::string inputPrimitiveName(uint32_t value)
{
    if (value < sizeof(kPrimitives) / sizeof(kPrimitives[0]) && kPrimitives[value])
        return kPrimitives[value];
    // Patches of 1 to 32 control points occupy values 8 to 39, so 8 becomes patch1 and 39 becomes
    // patch32.
    if (value >= 8 && value <= 39)
        return "patch" + std::to_string(value - 7);
    return std::string();
}

// Tries the fixed names first, then the patch form, undoing inputPrimitiveName: patch3 gives 3 + 7
// = 10.
bool inputPrimitiveValue(const std::string& name, uint32_t& value)
{
    for (uint32_t i = 0; i < sizeof(kPrimitives) / sizeof(kPrimitives[0]); ++i)
        if (kPrimitives[i] && equalsIgnoreCase(name, kPrimitives[i]))
        {
            value = i;
            return true;
        }
    std::string l = toLower(name);
    // The size test demands something after the word patch, so the bare word is refused.
    if (l.compare(0, 5, "patch") == 0 && l.size() > 5)
    {
        int n = std::atoi(l.c_str() + 5);
        // atoi returns 0 when no digits follow, and the lower bound turns that into a failure. The
        // upper bound keeps the result at 39 or below.
        if (n >= 1 && n <= 32)
        {
            value = uint32_t(n + 7);
            return true;
        }
    }
    return false;
}

} // namespace shaderasm
