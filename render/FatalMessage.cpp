#include "render/FatalMessage.h"

#include <windows.h>

void ShowFatalMessage(const wchar_t* text)
{
    MessageBoxW(nullptr, text, L"Error", MB_TOPMOST | MB_ICONERROR);
    // No exit handler may run while other threads still use what it would destroy.
    TerminateProcess(GetCurrentProcess(), 1);
    for (;;)
    {
        Sleep(INFINITE);
    }
}
