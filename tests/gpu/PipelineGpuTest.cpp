/*
 * Checks the start-up chain of root signature, shader files and pipelines, first with the game's
 * own files and then with one link broken at a time. The failure tests use a device object of
 * their own with m_stopOnFailure off, so a failed step returns false and leaves its text in
 * m_failure to be examined. Shader files are found through the working directory, so the fixture
 * builds a scratch folder and moves the process into it. Good files must be read before that move,
 * while the game folder is still current.
 */
#include "GpuTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <fstream>
#include <iterator>
#include <string>

namespace
{
// Drives both the copying and the clean-up: a file left out here would be missing from the scratch
// folder, and a stray one there would keep the folder from being removed.
const char* const kShaderFiles[] = {
    "vs1",  "ps1",  "vs2",  "ps2",  "ps1_1", "vs3",  "ps3",  "vs4",  "ps4",  "vs5",     "ps5",     "vs6",
    "ps6",  "vs7",  "gs7",  "ps7",  "vs8",   "ps8",  "vs9",  "ps9",  "vs10", "ps10",    "hs10",    "ds10",
    "vs11", "ds11", "ps11", "vs12", "vs13",  "ps14", "ds14", "ps15", "ds17", "ds11_gs", "ds17_gs", "gs11"};
static_assert(sizeof kShaderFiles / sizeof kShaderFiles[0] == 36, "33 shader files and 3 of the slice route");

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, not an error.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A scratch folder with a shader/ folder beside it, entered for the test and left afterwards (the shader
// files are read relative to the working directory).
struct ScratchShaderFolder : ::testing::Test
{
    void SetUp() override
    {
        wchar_t cwd[MAX_PATH];
        GetCurrentDirectoryW(MAX_PATH, cwd);
        m_gameDir = cwd;
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        // The process id keeps two runs at the same time apart. GetTempPathW already ends its path
        // with a backslash.
        m_scratch = std::wstring(temp) + L"velosari_gpu_shaders_" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(m_scratch.c_str(), nullptr);
        CreateDirectoryW((m_scratch + L"\\shader").c_str(), nullptr);
    }
    void TearDown() override
    {
        // The scratch folder has to be left first, because Windows does not remove a directory
        // that is a process's current one. Then the order is files, inner folder, outer folder, as
        // RemoveDirectoryW takes only empty ones.
        SetCurrentDirectoryW(m_gameDir.c_str());
        for (const char* name : kShaderFiles)
        {
            // Fails without harm for a file that was never copied, as in the test that leaves
            // shader/ empty.
            DeleteFileW((m_scratch + L"\\shader\\" + Wide(name) + L".cso").c_str());
        }
        RemoveDirectoryW((m_scratch + L"\\shader").c_str());
        RemoveDirectoryW(m_scratch.c_str());
    }
    // Widens byte by byte, which is right for plain ASCII names such as those in kShaderFiles.
    static std::wstring Wide(const char* s) { return std::wstring(s, s + std::strlen(s)); }
    // Relative to the working directory, so it reads the game's file only before Enter or after
    // going back to m_gameDir.
    std::string GameShader(const char* name) { return ReadAll("shader/" + std::string(name) + ".cso"); }
    // Copies every shader of the game into the scratch folder, with `replaced` standing for one of them.
    void CopyShaders(const char* replacedName = nullptr, const std::string& replacement = std::string())
    {
        for (const char* name : kShaderFiles)
        {
            const std::wstring target = m_scratch + L"\\shader\\" + Wide(name) + L".cso";
            const std::string bytes =
                replacedName && std::strcmp(name, replacedName) == 0 ? replacement : GameShader(name);
            // The temporary stream closes at the end of this statement, so the file is complete
            // before LoadShaders opens it.
            std::ofstream(target.c_str(), std::ios::binary) << bytes;
        }
    }
    void Enter() { ASSERT_TRUE(SetCurrentDirectoryW(m_scratch.c_str())); }

    std::wstring m_gameDir;
    std::wstring m_scratch;
};
} // namespace

TEST(PipelineGpuTest, EntriesZeroToSeventeenHoldPipelinesAndTheRestAreEmpty)
{
    CCommonDevice1& device = SharedDevice();
    ASSERT_NE(device.m_device, nullptr);
    ASSERT_TRUE(device.CreateRootSignature()) << device.m_failure;
    ASSERT_TRUE(device.LoadShaders()) << "run in the game folder: " << device.m_failure;
    ASSERT_TRUE(device.CreatePipelineStates()) << device.m_failure;
    EXPECT_EQ(device.m_failure[0], L'\0');
    for (int i = 0; i < kPipelineSlots; ++i)
    {
        EXPECT_EQ(device.m_pipelineStates[i] != nullptr, i < kPipelineCount) << "entry " << i;
    }
    // vs1 is read twice into its own two entries; vs5 is read though nothing uses it.
    ASSERT_NE(device.m_vertexShaders[0], nullptr);
    ASSERT_NE(device.m_vertexShaders[2], nullptr);
    // Different blobs of equal size: the same file, read once for each entry.
    EXPECT_NE(device.m_vertexShaders[0], device.m_vertexShaders[2]);
    EXPECT_EQ(device.m_vertexShaders[0]->GetBufferSize(), device.m_vertexShaders[2]->GetBufferSize());
    EXPECT_NE(device.m_vertexShaders[5], nullptr);
    EXPECT_EQ(device.m_unusedShaders[0], nullptr);
}

TEST_F(ScratchShaderFolder, MissingShaderFileStopsStartUpNamingIt)
{
    // Nothing was copied, so shader/ is empty and the first file asked for, vs1, must be the one
    // named.
    Enter();
    CCommonDevice1 device;
    device.m_stopOnFailure = false;
    EXPECT_FALSE(device.LoadShaders());
    EXPECT_NE(std::wcsstr(device.m_failure, L"\"shader/vs1.cso\""), nullptr);
}

TEST_F(ScratchShaderFolder, FileThatIsNoShaderStopsStartUpNamingIt)
{
    // A container whose declared size disagrees with the file, and a file that is no container at all.
    std::string truncated = GameShader("ps2");
    ASSERT_GT(truncated.size(), 40u);
    // A file of 1000 bytes would become 996 while the size written inside it still says 1000.
    truncated.resize(truncated.size() - 4);
    const struct
    {
        const char* file;
        std::string bytes;
        const wchar_t* named;
    } cases[] = {{"vs2", "not a shader", L"\"shader/vs2.cso\""},
                 {"ps2", truncated, L"\"shader/ps2.cso\""},
                 {"ds17", std::string(), L"\"shader/ds17.cso\""}};
    for (const auto& c : cases)
    {
        // Rewrites the whole set, so the broken file of the previous case is good again and just
        // this case's file can fail.
        CopyShaders(c.file, c.bytes);
        Enter();
        CCommonDevice1 device;
        device.m_stopOnFailure = false;
        EXPECT_FALSE(device.LoadShaders()) << c.file;
        EXPECT_NE(std::wcsstr(device.m_failure, L"is not a compiled shader"), nullptr) << c.file;
        EXPECT_NE(std::wcsstr(device.m_failure, c.named), nullptr) << c.file;
        // Back to the game folder, or the next CopyShaders would read its sources from the scratch
        // folder.
        SetCurrentDirectoryW(m_gameDir.c_str());
    }
}

TEST_F(ScratchShaderFolder, PipelineThatCannotBeMadeStopsStartUpNamingIt)
{
    // A container of the right size whose program is garbage: the file reads, the pipeline is refused.
    std::string broken = GameShader("ps15");
    const size_t program = broken.find("SHEX");
    ASSERT_NE(program, std::string::npos);
    // A chunk starts with a 4-byte tag and a 4-byte size, so the program begins 8 bytes after the
    // tag. The length of the file and the header stay untouched, which lets LoadShaders accept it.
    for (size_t i = program + 8; i < broken.size(); ++i)
    {
        broken[i] = char(0xFF);
    }
    CopyShaders("ps15", broken);
    Enter();
    CCommonDevice1 device;
    device.m_stopOnFailure = false;
    // Borrows the shared D3D12 device, as this object never runs Initialize but needs one for the
    // root signature and the pipelines.
    device.m_device = SharedDevice().m_device;
    ASSERT_NE(device.m_device, nullptr);
    ASSERT_TRUE(device.CreateRootSignature());
    ASSERT_TRUE(device.LoadShaders());
    EXPECT_FALSE(device.CreatePipelineStates());
    EXPECT_NE(std::wcsstr(device.m_failure, L"Pipeline 15 "), nullptr) << device.m_failure;
    EXPECT_EQ(device.m_pipelineStates[15], nullptr);
    // The pipelines before it were made; none after it.
    EXPECT_NE(device.m_pipelineStates[14], nullptr);
    EXPECT_EQ(device.m_pipelineStates[16], nullptr);
}

TEST(PipelineFailureTest, PipelinesWithoutARootSignatureAreNeverMade)
{
    CCommonDevice1 device;
    device.m_stopOnFailure = false;
    // Nothing was created on this object beforehand, so the very first pipeline is refused and the
    // loop below finds no entry filled.
    EXPECT_FALSE(device.CreatePipelineStates());
    EXPECT_NE(std::wcsstr(device.m_failure, L"Pipeline 0"), nullptr);
    for (ID3D12PipelineState* p : device.m_pipelineStates)
    {
        EXPECT_EQ(p, nullptr);
    }
}
