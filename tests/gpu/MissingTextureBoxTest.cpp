// The missing-texture stop, seen from outside: this test program starts itself again as a child that
// loads a missing terrain image; the box it shows is read and closed, and the child's exit code checked.
#include "GpuTestSupport.h"

#include "render/CDescriptorPool.h"
#include "render/MissingTexture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Marks a run of this program as the child. It is set just around CreateProcessW; any non-empty
// value would do.
const wchar_t* const kChildVariable = L"VELOSARI_MISSING_TEXTURE_CHILD";
const wchar_t* const kMissingPath = L"./pict/MainField/missing_field.jpg";

// Travels through the LPARAM of EnumWindows: processId goes in, box comes out and stays null until
// a window fits.
struct FoundBox
{
    DWORD processId;
    HWND box;
};

BOOL CALLBACK FindBox(HWND window, LPARAM parameter)
{
    FoundBox* found = reinterpret_cast<FoundBox*>(parameter);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    wchar_t className[32] = {};
    GetClassNameW(window, className, 32);
    // #32770 is the system's dialog class, which message boxes use too; the owner check keeps the
    // dialogs of other processes out. Returning FALSE ends the enumeration at the first fit.
    if (owner == found->processId && std::wstring(className) == L"#32770" && IsWindowVisible(window))
    {
        found->box = window;
        return FALSE;
    }
    return TRUE;
}

bool IsChild()
{
    wchar_t value[4];
    return GetEnvironmentVariableW(kChildVariable, value, 4) > 0;
}
} // namespace

TEST(MissingTextureBoxTest, BoxNamesThePathThenTheProcessEndsWithExitCodeOne)
{
    if (IsChild())
    {
        // The child: the program's own road, with the stop on failure as at start-up.
        CCommonDevice1& device = SharedDevice();
        ASSERT_NE(device.m_device, nullptr);
        device.m_stopOnFailure = true;
        uint64_t first = 0;
        D3D12_CPU_DESCRIPTOR_HANDLE handle;
        ASSERT_TRUE(device.m_descriptorPool->AllocateRange(&first, &handle, 1));
        ID3D12Resource* texture = nullptr;
        // SharedDevice leaves its main list closed, so it is opened here for LoadTexture.
        device.m_commandAllocator->Reset();
        device.m_commandList->Reset(device.m_commandAllocator, nullptr);
        device.LoadTexture(&texture, device.m_descriptorPool, first, 0, kMissingPath);
        FAIL() << "LoadTexture came back after a missing image";
    }

    wchar_t exe[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, exe, MAX_PATH), 0u);
    // The quotes hold a path with spaces together, and the filter makes the child run this one
    // test.
    std::wstring commandLine =
        L"\"" + std::wstring(exe) +
        L"\" --gtest_filter=MissingTextureBoxTest.BoxNamesThePathThenTheProcessEndsWithExitCodeOne";
    ASSERT_TRUE(SetEnvironmentVariableW(kChildVariable, L"1"));
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child = {};
    const BOOL started =
        CreateProcessW(exe, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child);
    // The child has its own copy of the environment by now. Clearing comes before the assert, so
    // that even a failed start cannot turn this process into a child on a repeated run.
    SetEnvironmentVariableW(kChildVariable, nullptr);
    ASSERT_TRUE(started);

    FoundBox found = {child.dwProcessId, nullptr};
    for (int attempt = 0; attempt < 600 && !found.box; ++attempt)
    {
        // The wait is also the pause between searches: 600 times 50 ms gives the box about 30
        // seconds, and a child that ends early stops the search.
        if (WaitForSingleObject(child.hProcess, 50) == WAIT_OBJECT_0)
        {
            break;
        }
        EnumWindows(FindBox, reinterpret_cast<LPARAM>(&found));
    }
    ASSERT_NE(found.box, nullptr) << "no message box appeared";
    wchar_t caption[64] = {};
    GetWindowTextW(found.box, caption, 64);
    wchar_t text[1024] = {};
    // A message box keeps its text in a static control with the id 0xFFFF.
    GetDlgItemTextW(found.box, 0xFFFF, text, 1024);
    wchar_t expected[1024];
    FormatMissingTextureText(expected, 1024, kMissingPath);
    EXPECT_STREQ(caption, L"Error");
    EXPECT_STREQ(text, expected);
    DWORD stillRunning = 0;
    GetExitCodeProcess(child.hProcess, &stillRunning);
    EXPECT_EQ(stillRunning, STILL_ACTIVE) << "the process waits for the box to be closed";

    // The same command a press on OK gives. It is posted, so this process does not block on the
    // child's window procedure.
    PostMessageW(found.box, WM_COMMAND, IDOK, 0);
    ASSERT_EQ(WaitForSingleObject(child.hProcess, 30000), WAIT_OBJECT_0);
    DWORD exitCode = 0;
    GetExitCodeProcess(child.hProcess, &exitCode);
    EXPECT_EQ(exitCode, 1u);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
}
