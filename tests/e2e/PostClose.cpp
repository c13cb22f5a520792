// Asks the running game to close the way a window manager or another program would: posts WM_CLOSE
// to its main window. Exit code 0 when the window was found and the message posted.
#include <windows.h>

int main()
{
    HWND window = FindWindowW(L"CLASS_MAINWINDOW", L"VelosariMainField");
    if (!window)
    {
        return 2;
    }
    return PostMessageW(window, WM_CLOSE, 0, 0) ? 0 : 3;
}
