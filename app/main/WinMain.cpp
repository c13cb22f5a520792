// Process entry: COM, GDI+, the C runtime locale and the rich-edit library around the application
// object's start-up and the message loop. The process always ends with exit code 1.
#include "app/CMainWindow.h"
#include "app/GdiPlus.h"

#include <clocale>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    CoInitialize(nullptr);
    Gdiplus::GdiplusStartupInput input; // version 1, no debug callback, background thread, external codecs
    ULONG_PTR gdiplusToken = 0;
    Gdiplus::GdiplusStartup(&gdiplusToken, &input, nullptr);
    // Every text-file reader decodes under this locale.
    setlocale(LC_ALL, "Japanese");
    HMODULE richEdit = LoadLibraryW(L"Msftedit.dll");

    g_mainWindow = new CMainWindow();
    g_mainWindow->Initialize();

    MSG msg;
    // 0 is the quit message, -1 an error: both end the loop.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0)
    {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }

    FreeLibrary(richEdit);
    Gdiplus::GdiplusShutdown(gdiplusToken);
    CoUninitialize();
    return 1;
}
