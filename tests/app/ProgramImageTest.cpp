// The game program as built: a GUI-subsystem executable whose manifest runs it as the invoking user and
// declares per-monitor DPI awareness.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace
{
std::wstring ProgramPath()
{
    return L"Z:" + std::wstring(VELOSARI_GAME_DIR_W) + L"/velosari.exe";
}
} // namespace

TEST(ProgramImage, IsAWindowsGuiProgram)
{
    HMODULE image = LoadLibraryExW(ProgramPath().c_str(), nullptr, LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(image, nullptr);
    // The low bits of a module handle mapped as an image resource flag the mapping.
    const BYTE* base = reinterpret_cast<const BYTE*>(uintptr_t(image) & ~uintptr_t(3));
    const IMAGE_DOS_HEADER* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    ASSERT_EQ(dos->e_magic, IMAGE_DOS_SIGNATURE);
    const IMAGE_NT_HEADERS64* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
    ASSERT_EQ(nt->Signature, IMAGE_NT_SIGNATURE);
    EXPECT_EQ(nt->FileHeader.Machine, IMAGE_FILE_MACHINE_AMD64);
    EXPECT_EQ(nt->OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
    FreeLibrary(image);
}

TEST(ProgramImage, ManifestAsksForInvokerRightsAndPerMonitorDpi)
{
    HMODULE image = LoadLibraryExW(ProgramPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(image, nullptr);
    HRSRC found = FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)); // RT_MANIFEST
    ASSERT_NE(found, nullptr);
    HGLOBAL loaded = LoadResource(image, found);
    const char* text = static_cast<const char*>(LockResource(loaded));
    ASSERT_NE(text, nullptr);
    std::string manifest(text, SizeofResource(image, found));
    EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos);
    EXPECT_NE(manifest.find(">true/pm<"), std::string::npos);
    EXPECT_NE(manifest.find("PerMonitorV2"), std::string::npos);
    FreeLibrary(image);
}
