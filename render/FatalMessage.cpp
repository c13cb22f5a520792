/*
 * Blocks on a message box, then terminates the process; the endless sleep keeps the promise never
 * to return.
 */
#include "render/FatalMessage.h"

#include <windows.h>

void ShowFatalMessage(const wchar_t* text)
{
    MessageBoxW(nullptr, text, L"Error", MB_TOPMOST | MB_ICONERROR);
    EndProcessAtOnce(1);
}

void EndProcessAtOnce(unsigned exitCode)
{
    TerminateProcess(GetCurrentProcess(), exitCode);
    for (;;)
    {
        Sleep(INFINITE);
    }
}
