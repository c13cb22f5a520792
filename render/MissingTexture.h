// The one message the user ever sees: a texture image that cannot be loaded. Every texture loader ends
// the process through here, on whichever thread runs it (a loader thread or the UI thread).
#pragma once

#include <cstddef>

// "テクスチャ画像が見つかりません:\n\n " followed by path, cut to fit a text of 1023 characters.
void FormatMissingTextureText(wchar_t* text, size_t capacity, const wchar_t* path);

// Shows the message box (no owner, caption "Error", topmost, error icon) and, once it is closed, ends the
// process with exit code 1 at once: other threads may be in the middle of frames or loads, so no exit
// handler or static destructor runs under their feet.
[[noreturn]] void ShowMissingTextureAndExit(const wchar_t* path);
