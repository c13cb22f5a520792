/*
 * Gives scene tests their working directory for the lifetime of an object, and a bare parent
 * window.
 */
#include "AppTestSupport.h"

#include <string>

CGameFolder::CGameFolder()
{
    // Saved before the change, since the destructor returns here.
    GetCurrentDirectoryW(MAX_PATH, m_previous);
    const std::wstring game = L"Z:" + std::wstring(VELOSARI_GAME_DIR_W);
    m_entered = SetCurrentDirectoryW(game.c_str()) != 0;
}

CGameFolder::~CGameFolder()
{
    SetCurrentDirectoryW(m_previous);
}

HWND CreateParentWindow(const wchar_t* className, int x, int y, int width, int height, HWND holder)
{
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = className;
    // The result is ignored: if the class is already registered, CreateWindowExW still finds it by
    // name.
    RegisterClassExW(&wc);
    const DWORD style = (holder ? WS_CHILD : WS_POPUP) | WS_CLIPCHILDREN;
    return CreateWindowExW(0, className, className, style, x, y, width, height, holder, nullptr, nullptr,
                           nullptr);
}
