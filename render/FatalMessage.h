// Start-up failures the program cannot run past: a message box on the failing thread, after which the
// process ends at once with exit code 1, as after a missing texture.
#pragma once

// MessageBoxW with no owner, caption "Error", MB_TOPMOST | MB_ICONERROR; then the process ends with 1.
[[noreturn]] void ShowFatalMessage(const wchar_t* text);
// Ends the process at once with the exit code: no exit handler runs while other threads still use what
// it would destroy.
[[noreturn]] void EndProcessAtOnce(unsigned exitCode);
