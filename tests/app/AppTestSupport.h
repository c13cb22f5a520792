// Helpers of the application tests that build a scene: the game folder as the working directory (its
// shaders, images and demo field are read relative to it), and a plain window to be the scene's parent.
#pragma once

#include <windows.h>

class CGameFolder
{
public:
    // Enters the game folder; Entered() says whether that worked.
    CGameFolder();
    // Goes back to the folder the test started in.
    ~CGameFolder();
    CGameFolder(const CGameFolder&) = delete;
    CGameFolder& operator=(const CGameFolder&) = delete;

    bool Entered() const { return m_entered; }

private:
    wchar_t m_previous[MAX_PATH] = {};
    bool m_entered = false;
};

// A window of a class of its own (className) that clips its children, not shown: a popup, or with a
// holder given a child of it (so that whatever shows it stays off the test display, where other tests
// read their windows' pixels from the screen at the same time).
HWND CreateParentWindow(const wchar_t* className, int x, int y, int width, int height, HWND holder = nullptr);
