/*
 * Turns the command line into one of two runs: assembling a source file into a container file, or
 * printing a container's disassembly on stdout. Both read the whole input into memory first and
 * share that buffer and the error string. Diagnostics go to stderr, so redirected disassembly
 * stays clean text. The exit status is 0 for success or help, 1 for a failed run and 2 for bad
 * usage.
 */
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Assembler.h"
#include "Disassembler.h"
#include "FileIO.h"

using namespace shaderasm;

namespace
{

int usage()
{
    std::fprintf(stderr, "usage: shaderasm IN.asm -o OUT.cso\n"
                         "       shaderasm --disassemble [--ignore-checksum] IN.cso\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    bool disassemble = false;
    DisassembleOptions options;
    std::string input, output;
    for (int i = 1; i < argc; ++i)
    {
        std::string a = argv[i];
        if (a == "--help" || a == "-h")
        {
            usage();
            return 0;
        }
        if (a == "--disassemble" || a == "-d")
        {
            disassemble = true;
        }
        else if (a == "--ignore-checksum")
        {
            options.ignoreChecksum = true;
        }
        else if (a == "-o")
        {
            // Takes the next argument whatever it looks like, so a path starting with a dash works
            // here.
            if (++i >= argc)
                return usage();
            output = argv[i];
        }
        else if (!a.empty() && a[0] == '-' && a != "-")
        {
            std::fprintf(stderr, "shaderasm: unknown option %s\n", a.c_str());
            return usage();
        }
        else if (input.empty())
        {
            input = a;
        }
        else
        {
            return usage();
        }
    }
    // Output must be named exactly when assembling: with -d and -o both sides are true, with
    // neither both are false, and either match is refused.
    if (input.empty() || (disassemble == !output.empty()))
        return usage();

    std::vector<uint8_t> bytes;
    std::string error;
    if (!readFileBytes(input, bytes, error))
    {
        std::fprintf(stderr, "shaderasm: %s\n", error.c_str());
        return 1;
    }
    if (disassemble)
    {
        DisassembleResult r = disassembleContainer(bytes, options);
        // Warnings come before the result check, so a failed run still shows them.
        for (const std::string& w : r.warnings)
            std::fprintf(stderr, "%s: warning: %s\n", input.c_str(), w.c_str());
        if (!r.ok)
        {
            std::fprintf(stderr, "%s: error: %s\n", input.c_str(), r.error.c_str());
            return 1;
        }
        std::fwrite(r.text.data(), 1, r.text.size(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    AssembleResult r = assembleSource(std::string(bytes.begin(), bytes.end()), input);
    if (!r.ok)
    {
        std::fprintf(stderr, "%s\n", r.error.c_str());
        return 1;
    }
    // Reached only after assembly succeeds, so a source error leaves an existing output file
    // alone.
    if (!writeFileAtomically(output, r.container, error))
    {
        std::fprintf(stderr, "shaderasm: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
