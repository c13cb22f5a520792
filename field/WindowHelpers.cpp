/*
 * Wraps a few Win32 calls for window classes, repainting, mouse coordinates and pixel bitmaps,
 * each function independent of the others.
 */
#include "field/WindowHelpers.h"

#include <cstdint>

void RegisterWindowClass(const wchar_t* className, WNDPROC procedure)
{
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = procedure;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = className;
    RegisterClassExW(&wc);
}

void RepaintWindow(HWND window)
{
    InvalidateRect(window, nullptr, FALSE);
    // Sends WM_PAINT straight to the window procedure; without an invalidated area it would send
    // nothing.
    UpdateWindow(window);
}

POINT MessagePoint(LPARAM lParam)
{
    // The casts keep the sign: a low word of 0xFFF6 becomes -10, not 65526.
    return {int16_t(LOWORD(lParam)), int16_t(HIWORD(lParam))};
}

HBITMAP CreateDib32(int width, int height, void** bits)
{
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height; // positive: bottom-up
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, bits, nullptr, 0);
}
