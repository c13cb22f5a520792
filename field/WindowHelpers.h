// Small window chores that the main window, the buttons and the display window share.
#pragma once

#include <windows.h>

// Registers a window class with CS_HREDRAW | CS_VREDRAW, the arrow cursor and no icon, brush or menu.
// Registering the same class again fails harmlessly.
void RegisterWindowClass(const wchar_t* className, WNDPROC procedure);
// Invalidates the whole window without erasing and paints it at once.
void RepaintWindow(HWND window);
// The point of a mouse message: signed 16-bit x and y from lParam.
POINT MessagePoint(LPARAM lParam);
// A 32-bit bottom-up DIB section of the given size on no DC; its pixel memory goes to bits.
HBITMAP CreateDib32(int width, int height, void** bits);
