// A texture image that cannot be decoded: the message box on the loading thread, then exit code 1 with
// no exit handler run. The process under test is a child; a watcher reads and closes its box.
#include "MeshTestSupport.h"

#include "modeldata/ModelData.h"
#include "render/MissingTexture.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cwchar>
#include <string>
#include <thread>

namespace
{
const wchar_t kPrefix[] = L"テクスチャ画像が見つかりません:\n\n ";
const wchar_t kMissingImage[] = L"fixtures/no_such_image.png";

TEST(MissingTextureText, PrefixThenPath)
{
    wchar_t text[1024];
    FormatMissingTextureText(text, 1024, L"./model/x/stone.png");
    EXPECT_EQ(std::wstring(text), std::wstring(kPrefix) + L"./model/x/stone.png");
}

TEST(MissingTextureText, LongPathIsCutToTheTextField)
{
    const std::wstring path(2000, L'a');
    wchar_t text[1024];
    FormatMissingTextureText(text, 1024, path.c_str());
    const std::wstring shown(text);
    ASSERT_EQ(shown.size(), 1023u);
    EXPECT_EQ(shown.substr(0, std::wcslen(kPrefix)), kPrefix);
    EXPECT_EQ(shown.back(), L'a');
}

std::wstring MarkerPath()
{
    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    return std::wstring(folder) + L"velosari_mesh_teardown_marker.txt";
}

// Would run if the process ended through the C runtime's exit.
void WriteMarker()
{
    if (FILE* file = _wfopen(MarkerPath().c_str(), L"w"))
    {
        std::fputs("teardown ran\n", file);
        std::fclose(file);
    }
}

// What the watcher saw of the box.
struct SeenBox
{
    std::wstring text;
    bool found = false;
};

// Finds a top-level window captioned "Error" in another process, reads its message and closes it.
BOOL CALLBACK CloseErrorBox(HWND window, LPARAM param)
{
    SeenBox* seen = reinterpret_cast<SeenBox*>(param);
    wchar_t caption[64] = {};
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == GetCurrentProcessId() || !GetWindowTextW(window, caption, 64) ||
        std::wcscmp(caption, L"Error"))
    {
        return TRUE;
    }
    wchar_t text[2048] = {};
    // The message of a message box is its static control 0xFFFF. Other programs under test may show
    // boxes of their own; only ours is closed.
    GetDlgItemTextW(window, 0xFFFF, text, 2048);
    if (!std::wcsstr(text, kMissingImage))
    {
        return TRUE;
    }
    seen->text = text;
    seen->found = true;
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    return FALSE;
}

class MissingTextureExitTest : public MeshDataTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(MissingTextureExitTest, BoxOnTheLoaderThreadThenExitCodeOne)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const bool inUploadHeap = GetParam();
    DeleteFileW(MarkerPath().c_str());
    SeenBox seen;
    std::atomic<bool> done{false};
    std::thread watcher(
        [&]
        {
            // Until the child has ended: a box left open would keep it waiting for good.
            while (!done && !seen.found)
            {
                EnumWindows(CloseErrorBox, reinterpret_cast<LPARAM>(&seen));
                Sleep(50);
            }
        });
    EXPECT_EXIT(
        {
            std::atexit(WriteMarker);
            CDescriptorPool pool;
            // A loader thread of its own, as streamed models have.
            std::thread loader(
                [&]
                {
                    CModelData* data = new CModelData();
                    data->LoadMdl(L"fixtures/missing_texture.mdl");
                    CMesh mesh(nullptr, nullptr, 0);
                    if (inUploadHeap)
                    {
                        mesh.BuildInUploadHeap(data, &pool, false);
                    }
                    else
                    {
                        mesh.BuildInDefaultHeap(data, &pool, false);
                    }
                });
            loader.join();
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "");
    done = true;
    watcher.join();
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(seen.text, std::wstring(kPrefix) + kMissingImage);
    // No exit handler ran in the child.
    EXPECT_EQ(GetFileAttributesW(MarkerPath().c_str()), INVALID_FILE_ATTRIBUTES);
}

INSTANTIATE_TEST_SUITE_P(Roads, MissingTextureExitTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info)
                         { return info.param ? std::string("UploadHeap") : std::string("DefaultHeap"); });
} // namespace
