// The application object: the borderless main window with its self-drawn title bar (caption and frame
// rate), its back buffer, the three title-bar buttons and the scene. Built once on the UI thread and
// alive until the process ends.
#pragma once

#include "app/ArgbColour.h"
#include "app/WindowLayout.h"

#include <windows.h>

#include <cstdint>

namespace Gdiplus
{
class FontFamily;
}
class CMainField;
class CButtonClose;
class CButtonMaximize;
class CButtonMinimize;

class CMainWindow
{
public:
    // Reads the screen metrics, the work area and the DPI, and derives the window's layout from them.
    CMainWindow();
    CMainWindow(const CMainWindow&) = delete;
    CMainWindow& operator=(const CMainWindow&) = delete;

    // Build, then the scene's start (frame thread and streaming), the window shown and the title bar's
    // repaint timer.
    bool Initialize();
    // Everything start-up makes before the scene starts: the main window (not yet shown), the scene with
    // its display window and device, the back buffer, the buttons and the start-up models. A harness
    // that drives the scene's frames itself stops here.
    bool Build();
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void OnSize(WPARAM sizeType);
    bool PaintTitleBar(HDC dc);
    // The one way out, for the close button and for a close from outside: stops the scene (streaming,
    // frame thread, loader threads) and the repaint timer within 10 s in all, then posts the quit message
    // with exit code 1; if anything still runs by then, the process ends at once with exit code 1 rather
    // than tear down under it. Later calls do nothing.
    void Shutdown();

    HWND m_mainWindow = nullptr;
    int32_t m_screenWidth = 0, m_screenHeight = 0;
    int32_t m_frameWidth = 0, m_frameHeight = 0;
    int32_t m_taskbarHeight = 0;
    int32_t m_windowWidth = 0, m_windowHeight = 0;
    int32_t m_windowX = 0, m_windowY = 0;
    int32_t m_titleBarHeight = 0;
    ArgbColour m_backgroundColour;
    ArgbColour m_titleBarColour;
    uint8_t m_mouseDown = 0;
    uint8_t m_dragInTitleBar = 0;
    uint8_t m_maximized = 0;
    POINT m_lastMouse = {0, 0};
    float m_dpiScale = 1.0f;
    void* m_backBufferBits = nullptr;
    HDC m_memoryDC = nullptr;
    HBITMAP m_backBuffer = nullptr;
    int32_t m_backBufferWidth = 0, m_backBufferHeight = 0;
    CMainField* m_scene = nullptr;
    CButtonClose* m_closeButton = nullptr;
    CButtonMinimize* m_minimizeButton = nullptr;
    CButtonMaximize* m_maximizeButton = nullptr;
    Gdiplus::FontFamily* m_fontFamily = nullptr;

    // Kept so that the shutdown can stop the repaint timer.
    UINT m_repaintTimer = 0;
    bool m_shuttingDown = false;

    // The character with its two animations and the far terrain, into the scene's lists (a step of
    // Initialize, on the scene made by it).
    void LoadStartupModels();

private:
    WindowMetrics Metrics() const;
    void PlaceButtons(int layoutWidth);
    void OnLButtonDown(LPARAM lParam);
    void OnMouseMove(LPARAM lParam);
    void OnLButtonUp();
};

extern CMainWindow* g_mainWindow;

LRESULT CALLBACK MainWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
void CALLBACK MainWindowTimerProc(UINT timerId, UINT message, DWORD_PTR user, DWORD_PTR reserved1,
                                  DWORD_PTR reserved2);
