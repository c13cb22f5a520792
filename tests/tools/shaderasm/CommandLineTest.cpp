// The shaderasm program: exit status, output files, standard output.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "TestSupport.h"

using namespace shaderasm_test;

namespace
{

// Runs the built program through the shell and judges it by its exit status, the files it leaves
// and what it prints. Each test gets a new temporary directory, removed again in TearDown(). run()
// sends standard error to stderr.txt in that directory and overwrites it on every call, so
// stderrText() must be read before the next run. Paths under fixtures/ are relative, so the tests
// depend on the working directory.
class CommandLineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/shaderasm-test-XXXXXX";
        // mkdtemp() writes the chosen name over the X's, so the pattern has to be a writable array
        // and is copied to dir_ only afterwards.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

    int run(const std::string& args, const std::string& outFile = "/dev/null")
    {
        // args is pasted in unquoted so that it can hold several words; callers put their own
        // quotes around paths.
        std::string cmd = std::string("'") + SHADERASM_EXE + "' " + args + " > '" + outFile + "' 2> '" +
                          dir_ + "/stderr.txt'";
        int status = std::system(cmd.c_str());
        // std::system() returns a wait status, not an exit code. -1 lies outside the 0..255 an
        // exit code can have.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    void write(const std::string& path, const std::string& text)
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    static bool exists(const std::string& path)
    {
        struct stat st;
        return stat(path.c_str(), &st) == 0;
    }
    std::string stderrText() { return readText(dir_ + "/stderr.txt"); }

    std::string dir_;
};

TEST_F(CommandLineTest, AssemblesAndDisassemblesFiles)
{
    std::string out = dir_ + "/hs.cso";
    ASSERT_EQ(run("fixtures/hs_tri.asm -o '" + out + "'"), 0) << stderrText();
    const std::vector<uint8_t> expected = assembleFixture("hs_tri.asm");
    EXPECT_EQ(readText(out), std::string(expected.begin(), expected.end()));
    std::string listing = dir_ + "/hs.txt";
    ASSERT_EQ(run("--disassemble '" + out + "'", listing), 0) << stderrText();
    std::string text = readText(listing);
    EXPECT_NE(text.find("hs_fork_phase\n"), std::string::npos) << text;

    std::string again = dir_ + "/again.cso";
    // The listing goes back in as source; equal bytes in the end show that it kept everything the
    // container held.
    write(dir_ + "/again.asm", text);
    ASSERT_EQ(run("'" + dir_ + "/again.asm' -o '" + again + "'"), 0) << stderrText();
    EXPECT_EQ(readText(again), readText(out));
}

TEST_F(CommandLineTest, BadSourceLeavesNoOutputFile)
{
    write(dir_ + "/bad.asm", "vs_5_0\nmov r0.x, v0.x\nmvo r0.y, v0.y\n");
    std::string out = dir_ + "/bad.cso";
    EXPECT_NE(run("'" + dir_ + "/bad.asm' -o '" + out + "'"), 0);
    EXPECT_FALSE(exists(out));
    EXPECT_NE(stderrText().find("bad.asm:3:1: error: expected an instruction, found 'mvo'"),
              std::string::npos)
        << stderrText();
    // No temporary file is left either.
    EXPECT_EQ(std::system(("test -z \"$(ls -A '" + dir_ + "' | grep -v -e bad.asm -e stderr.txt)\"").c_str()),
              0);
}

TEST_F(CommandLineTest, FailedRunKeepsAnEarlierOutputUntouched)
{
    std::string out = dir_ + "/keep.cso";
    // Known content lets the test tell an untouched file from one that was truncated or replaced.
    write(out, "previous");
    write(dir_ + "/bad.asm", "vs_5_0\nmov r0.x,\n");
    EXPECT_NE(run("'" + dir_ + "/bad.asm' -o '" + out + "'"), 0);
    EXPECT_EQ(readText(out), "previous");
}

TEST_F(CommandLineTest, CorruptContainerIsAnErrorWithNothingPrinted)
{
    write(dir_ + "/junk.cso", "DXBC this is not a container at all, just text of some length");
    std::string listing = dir_ + "/junk.txt";
    // The shell creates junk.txt for the redirection even if nothing is printed, so the file can
    // be read below.
    EXPECT_NE(run("--disassemble '" + dir_ + "/junk.cso'", listing), 0);
    EXPECT_EQ(readText(listing), "");
    EXPECT_NE(stderrText().find("junk.cso: error:"), std::string::npos) << stderrText();
}

TEST_F(CommandLineTest, UsageErrors)
{
    // Status 2 stands for a wrong command line, 1 for a well-formed one whose input cannot be
    // opened.
    EXPECT_EQ(run(""), 2);
    EXPECT_EQ(run("fixtures/vs_skin.asm"), 2) << "no -o";
    EXPECT_EQ(run("--bogus fixtures/vs_skin.asm -o x"), 2);
    EXPECT_EQ(run("'" + dir_ + "/missing.asm' -o '" + dir_ + "/x.cso'"), 1);
    EXPECT_NE(stderrText().find("cannot open"), std::string::npos);
}

} // namespace
