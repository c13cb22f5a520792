// Where the tests that make a scene on a window of their own put it on the test display: clear of the
// windows whose pixels the presentation tests read from the screen (they run at the same time, on the
// same display).
#pragma once

#include <windows.h>

constexpr int kSceneTestWindowX = 1000;
constexpr int kSceneTestWindowY = 460;

// The shown 800 x 600 popup at that place that a test's scene window is made inside, of a window class
// of the test's own.
inline HWND CreateSceneTestParent(const wchar_t* className, const wchar_t* title)
{
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = className;
    RegisterClassExW(&wc);
    HWND parent = CreateWindowExW(0, className, title, WS_POPUP | WS_CLIPCHILDREN, kSceneTestWindowX,
                                  kSceneTestWindowY, 800, 600, nullptr, nullptr, nullptr, nullptr);
    ShowWindow(parent, SW_SHOW);
    return parent;
}
