/*
 * Builds the main window with its scene and buttons, lays them out again when the size state
 * changes, paints the title bar and brings the program to its end. Screen-derived sizes are worked
 * out once in the constructor and kept in members, which Metrics hands to the layout functions.
 * Messages reach the object through the window's user data, and HandleMessage passes them to the
 * size, paint, mouse and close handlers. Build has to finish before the scene and the repaint
 * timer start, and Shutdown stops those two in the same order before it posts the quit message.
 */
#include "app/CMainWindow.h"

#include "app/CCustomButton.h"
#include "app/Caption.h"
#include "app/GdiPlus.h"
#include "field/CMainField.h"
#include "field/CModel.h"
#include "field/CModelManager.h"
#include "field/ShutdownWaits.h"
#include "field/WindowHelpers.h"
#include "modeldata/LinkedList.h"
#include "modeldata/ModelData.h"
#include "render/CCamera.h"
#include "render/FatalMessage.h"
#include "render/CMesh.h"

#include <mmsystem.h>

#include <cwchar>
#include <mutex>

// Set by wWinMain before Initialize runs. The buttons read it while Build creates them, so it
// cannot be set later.
CMainWindow* g_mainWindow = nullptr;

namespace
{
// How long the close may take in all: the frame thread finishing its frame, a streaming turn and the
// loaders it waits for, the masters' loaders and the timer callbacks.
constexpr DWORD kCloseTimeoutMs = 10000;

} // namespace

CMainWindow::CMainWindow() : m_backgroundColour{255, 140, 110, 110}, m_titleBarColour{255, 100, 70, 70}
{
    HDC screen = GetDC(nullptr);
    // 96 DPI counts as scale 1.0, so 144 DPI gives 1.5. The font sizes are divided by this.
    m_dpiScale = float(GetDeviceCaps(screen, LOGPIXELSX)) / 96.0f;
    ReleaseDC(nullptr, screen);

    RECT workArea = {};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0);
    WindowMetrics m =
        ComputeWindowMetrics(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), workArea.bottom);
    m_screenWidth = m.screenWidth;
    m_screenHeight = m.screenHeight;
    m_frameWidth = m.frameWidth;
    m_frameHeight = m.frameHeight;
    m_taskbarHeight = m.taskbarHeight;
    m_windowWidth = m.windowWidth;
    m_windowHeight = m.windowHeight;
    m_windowX = m.windowX;
    m_windowY = m.windowY;
    m_titleBarHeight = m.titleBarHeight;
}

// Dragging changes m_windowX and m_windowY after the constructor has set them, so the struct is
// gathered afresh from the members at each call.
WindowMetrics CMainWindow::Metrics() const
{
    WindowMetrics m{};
    m.screenWidth = m_screenWidth;
    m.screenHeight = m_screenHeight;
    m.frameWidth = m_frameWidth;
    m.frameHeight = m_frameHeight;
    m.taskbarHeight = m_taskbarHeight;
    m.windowWidth = m_windowWidth;
    m.windowHeight = m_windowHeight;
    m.windowX = m_windowX;
    m.windowY = m_windowY;
    m.titleBarHeight = m_titleBarHeight;
    return m;
}

bool CMainWindow::Initialize()
{
    // Build goes first because the scene's start sets its frame thread and streaming going, and by
    // then the start-up models should already be in the lists.
    Build();
    m_scene->Start();
    ShowWindow(m_mainWindow, SW_SHOW);
    // Synchronous kill: once the shutdown has killed it, no repaint callback is still running.
    m_repaintTimer = timeSetEvent(1000, 0, MainWindowTimerProc, reinterpret_cast<DWORD_PTR>(this),
                                  TIME_PERIODIC | TIME_KILL_SYNCHRONOUS);
    // The timer first fires after a second; this asks for the first title bar without that wait.
    RepaintWindow(m_mainWindow);
    return true;
}

bool CMainWindow::Build()
{
    RegisterWindowClass(L"CLASS_MAINWINDOW", MainWndProc);

    m_mainWindow = CreateWindowExW(0, L"CLASS_MAINWINDOW", L"VelosariMainField", WS_POPUP | WS_CLIPCHILDREN,
                                   m_windowX, m_windowY, m_windowWidth, m_windowHeight, GetDesktopWindow(),
                                   nullptr, nullptr, nullptr);
    // Set only now: what arrives during creation goes to the default procedure.
    SetWindowLongPtrW(m_mainWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    // The title bar and the buttons' text mode both make their fonts from this family, so it has
    // to exist before either paints.
    m_fontFamily = new Gdiplus::FontFamily(L"\u30e1\u30a4\u30ea\u30aa");

    m_scene = new CMainField();
    LayoutRect display = StartupDisplayRect(Metrics());
    m_scene->Create(m_mainWindow, display.x, display.y, display.width, display.height);
    // The screen's proportions until the first resize gives the display window's.
    if (m_scene->m_camera)
    {
        m_scene->m_camera->SetAspectRatio(float(m_screenWidth) / float(m_screenHeight));
    }

    // The back buffer has the screen's size, so the same bitmap serves the normal and the
    // maximised window and OnSize never has to remake it.
    m_backBufferWidth = m_screenWidth;
    m_backBufferHeight = m_screenHeight;
    m_backBuffer = CreateDib32(m_backBufferWidth, m_backBufferHeight, &m_backBufferBits);
    HDC windowDC = GetDC(m_mainWindow);
    m_memoryDC = CreateCompatibleDC(windowDC);
    SelectObject(m_memoryDC, m_backBuffer);
    ReleaseDC(m_mainWindow, windowDC);

    ButtonLayout b = ComputeButtonLayout(m_windowWidth, m_titleBarHeight);
    m_closeButton = new CButtonClose();
    m_closeButton->Create(m_mainWindow, b.closeX, b.y, b.size, b.size);
    m_closeButton->LoadImages(L"./pict/ButtonClose.png", L"./pict/ButtonCloseDown.png");
    m_maximizeButton = new CButtonMaximize();
    m_maximizeButton->Create(m_mainWindow, b.maximizeX, b.y, b.size, b.size);
    m_maximizeButton->LoadImages(L"./pict/ButtonSize.png", L"./pict/ButtonSizeDown.png");
    // The last of the three buttons to be made. OnSize tests this pointer alone to tell whether
    // all of them exist, so it has to stay last.
    m_minimizeButton = new CButtonMinimize();
    m_minimizeButton->Create(m_mainWindow, b.minimizeX, b.y, b.size, b.size);
    m_minimizeButton->LoadImages(L"./pict/ButtonMin.png", L"./pict/ButtonMinDown.png");

    // Needs the scene's lists and device, which is why it comes after the scene's creation.
    LoadStartupModels();
    return true;
}

void CMainWindow::LoadStartupModels()
{
    CModelManager* lists = m_scene->m_modelLists;
    CCommonDevice1* device = m_scene->m_device;
    if (!lists || !device)
    {
        return;
    }
    // A model that loaded takes its name and joins its list; one that did not is destroyed. Their GPU
    // uploads are finished later by the frame thread.
    auto keep = [lists](CModel* model, bool loaded, const wchar_t* name, CLinkedList* list)
    {
        if (!loaded)
        {
            delete model;
            return;
        }
        // The name is set before the model joins the list, so a search by name cannot meet an
        // entry without one.
        wcscpy(model->m_name, name);
        // Loading is over by now, so the lock is held for the insertion alone and not for the time
        // the files take.
        std::lock_guard<std::mutex> hold(lists->m_lock);
        list->Add(model);
    };

    CModel* character = new CModel();
    keep(character, character->LoadCharacter(device), L"SKELTON", lists->m_characters);
    // Looked up again instead of using `character`, which keep has deleted if the load failed. A
    // failed load thus skips the animations and the placement.
    if (CModel* skelton = lists->FindModel(L"SKELTON"))
    {
        skelton->m_modelData->LoadAnimation(L"./model/character/skelton/walk.ani", L"WALK");
        skelton->m_modelData->LoadAnimation(L"./model/character/skelton/stand.ani", L"STAND");
        CMesh* mesh = skelton->m_mesh;
        // Works from the model data, so both animation files have to be loaded into it before this
        // call.
        mesh->BuildAnimations(skelton->m_modelData);
        for (float& s : mesh->m_scale)
        {
            s = 0.5f;
        }
        mesh->m_position[0] = mesh->m_position[1] = mesh->m_position[2] = 0.0f;
    }

    CModel* farTerrain = new CModel();
    keep(farTerrain, farTerrain->LoadFieldLow(device), L"FIELD_LOW", lists->m_farTerrain);
    CModel* fieldLow = lists->FindModel(L"FIELD_LOW");
    if (fieldLow && fieldLow->m_mesh)
    {
        for (float& s : fieldLow->m_mesh->m_scale)
        {
            s = 1.0f;
        }
    }
}

LRESULT CALLBACK MainWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Null until Build stores the pointer; until then everything takes the default procedure.
    CMainWindow* self = reinterpret_cast<CMainWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self)
    {
        // The result is not used: apart from WM_CLOSE, a message goes on to the default procedure
        // after it has been handled here.
        self->HandleMessage(message, wParam, lParam);
        // The default close would destroy the window and leave the process running without it.
        if (message == WM_CLOSE)
        {
            return 0;
        }
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT CMainWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_SIZE:
        OnSize(wParam);
        break;
    case WM_PAINT:
    {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(m_mainWindow, &ps);
        PaintTitleBar(dc);
        EndPaint(m_mainWindow, &ps);
        break;
    }
    case WM_LBUTTONDOWN:
        OnLButtonDown(lParam);
        break;
    case WM_MOUSEMOVE:
        OnMouseMove(lParam);
        break;
    case WM_LBUTTONUP:
        OnLButtonUp();
        break;
    case WM_CLOSE:
        // A close from outside (window manager, Alt+F4, another program) takes the close button's way.
        Shutdown();
        break;
    default:
        break;
    }
    return 0;
}

void CMainWindow::OnLButtonDown(LPARAM lParam)
{
    POINT p = MessagePoint(lParam);
    m_mouseDown = 1;
    // Decided at the press, in client coordinates: with a title bar of 36 pixels the rows 0 to 35
    // start a drag. A press further down does not, even if the pointer later moves up into the
    // bar.
    m_dragInTitleBar = p.y < m_titleBarHeight ? 1 : 0;
    SetFocus(m_mainWindow);
    // Kept in screen coordinates, because the client area's origin moves along with the window
    // during the drag.
    ClientToScreen(m_mainWindow, &p);
    m_lastMouse = p;
    // The capture keeps the moves and the release coming here when the pointer leaves the window.
    SetCapture(m_mainWindow);
    RepaintWindow(m_mainWindow);
}

void CMainWindow::OnMouseMove(LPARAM lParam)
{
    // A maximised window stays put, which also keeps m_windowX and m_windowY at the place it
    // returns to when restored.
    if (!m_mouseDown || !m_dragInTitleBar || m_maximized)
    {
        return;
    }
    POINT p = MessagePoint(lParam);
    ClientToScreen(m_mainWindow, &p);
    // The window moves by the pointer's step since the last message: from (500, 20) to (512, 25)
    // shifts it by 12 and 5. Storing the new point afterwards keeps a step from being counted
    // twice.
    m_windowX += p.x - m_lastMouse.x;
    m_windowY += p.y - m_lastMouse.y;
    m_lastMouse = p;
    SetWindowPos(m_mainWindow, nullptr, m_windowX, m_windowY, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    RepaintWindow(m_mainWindow);
}

void CMainWindow::OnLButtonUp()
{
    ReleaseCapture();
    m_mouseDown = 0;
    m_dragInTitleBar = 0;
    RepaintWindow(m_mainWindow);
}

// Positions alone change here. The button size depends on the title-bar height, which stays fixed
// after the constructor.
void CMainWindow::PlaceButtons(int layoutWidth)
{
    ButtonLayout b = ComputeButtonLayout(layoutWidth, m_titleBarHeight);
    const UINT flags = SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW;
    SetWindowPos(m_closeButton->m_window, nullptr, b.closeX, b.y, 0, 0, flags);
    SetWindowPos(m_maximizeButton->m_window, nullptr, b.maximizeX, b.y, 0, 0, flags);
    SetWindowPos(m_minimizeButton->m_window, nullptr, b.minimizeX, b.y, 0, 0, flags);
}

// A minimise matches neither branch, so m_maximized and the display size keep their values while
// the window is away.
void CMainWindow::OnSize(WPARAM sizeType)
{
    // Size messages also arrive while start-up is still building the scene and the buttons.
    if (!m_scene || !m_minimizeButton)
    {
        return;
    }
    const WindowMetrics m = Metrics();
    if (sizeType == SIZE_MAXIMIZED)
    {
        m_maximized = 1;
        LayoutRect d = MaximizedDisplayRect(m);
        // Stored in the scene because the aspect ratio further down is worked out from these two
        // members, in either state.
        m_scene->m_displayWidth = d.width;
        m_scene->m_displayHeight = d.height;
        SetWindowPos(m_scene->m_displayWindow, nullptr, d.x, d.y, d.width, d.height, SWP_SHOWWINDOW);
        PlaceButtons(m_screenWidth);
        LayoutRect w = MaximizedWindowRect(m);
        // This rectangle ends above the taskbar: a screen 1080 high with a 40-pixel taskbar gives
        // a height of 1040.
        SetWindowPos(m_mainWindow, nullptr, w.x, w.y, w.width, w.height, SWP_SHOWWINDOW);
    }
    else if (sizeType == SIZE_RESTORED)
    {
        m_maximized = 0;
        // m_windowX and m_windowY still hold the place of the last drag, so the window comes back
        // to where the user left it.
        SetWindowPos(m_mainWindow, nullptr, m_windowX, m_windowY, m_windowWidth, m_windowHeight,
                     SWP_SHOWWINDOW);
        LayoutRect d = RestoredDisplayRect(m);
        m_scene->m_displayWidth = d.width;
        m_scene->m_displayHeight = d.height;
        SetWindowPos(m_scene->m_displayWindow, nullptr, d.x, d.y, d.width, d.height, SWP_SHOWWINDOW);
        PlaceButtons(m_windowWidth);
    }
    if (m_scene->m_camera)
    {
        m_scene->m_camera->SetAspectRatio(float(m_scene->m_displayWidth) / float(m_scene->m_displayHeight));
    }
    RepaintWindow(m_mainWindow);
    RepaintWindow(m_scene->m_displayWindow);
}

bool CMainWindow::PaintTitleBar(HDC dc)
{
    SelectObject(m_memoryDC, m_backBuffer);
    // Picks the part of the back buffer that matches the window's present state; the drawing and
    // the final copy both use it.
    const int w = m_maximized ? m_screenWidth : m_windowWidth;
    const int h = m_maximized ? m_screenHeight : m_windowHeight;
    const int t = m_titleBarHeight;
    Gdiplus::Graphics* graphics = new Gdiplus::Graphics(m_memoryDC);
    graphics->Clear(Gdiplus::Color(255, BYTE(m_backgroundColour.r), BYTE(m_backgroundColour.g),
                                   BYTE(m_backgroundColour.b)));
    Gdiplus::SolidBrush* bar = new Gdiplus::SolidBrush(
        Gdiplus::Color(255, BYTE(m_titleBarColour.r), BYTE(m_titleBarColour.g), BYTE(m_titleBarColour.b)));
    graphics->FillRectangle(bar, 0, 0, w, t);
    graphics->SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAlias);
    // Half the title-bar height, turned from pixels into points: 36 pixels give 18 points at scale
    // 1.0 and 12 at 1.5.
    Gdiplus::Font* font = new Gdiplus::Font(m_fontFamily, float(t * 0.5 / m_dpiScale),
                                            Gdiplus::FontStyleRegular, Gdiplus::UnitPoint);
    // The default background (140, 110, 110) gives a lighter (190, 160, 160) for the text. A
    // background channel above 205 would wrap round to a dark value.
    ArgbColour text = ShiftChannels(m_backgroundColour, 50);
    Gdiplus::SolidBrush* brush =
        new Gdiplus::SolidBrush(Gdiplus::Color(BYTE(text.a), BYTE(text.r), BYTE(text.g), BYTE(text.b)));
    wchar_t caption[kCaptionLength];
    // A relaxed read is enough, since the number is just shown and no other data is read on the
    // strength of it.
    FormatCaption(m_scene->m_frameRate.load(std::memory_order_relaxed), caption, kCaptionLength);
    Gdiplus::StringFormat* format = new Gdiplus::StringFormat(Gdiplus::StringFormatFlagsNoWrap, LANG_NEUTRAL);
    graphics->DrawString(caption, -1, font,
                         Gdiplus::RectF(float(w / 50.0), float(t * 0.1f), float(w), float(t)), format, brush);
    // The window clips its children, so the display window and the buttons keep their pixels.
    BitBlt(dc, 0, 0, w, h, m_memoryDC, 0, 0, SRCCOPY);
    delete font;
    delete format;
    delete bar;
    delete brush;
    delete graphics;
    return true;
}

void CMainWindow::Shutdown()
{
    if (m_shuttingDown)
    {
        return;
    }
    // Set before the waits below, so that a close arriving during them returns at once instead of
    // starting a second shutdown.
    m_shuttingDown = true;
    // Taken before the scene's stop, so both waits share one budget: if the scene needs 4 s, the
    // timer has 6 s left.
    const ULONGLONG deadline = GetTickCount64() + kCloseTimeoutMs;
    // The scene first: its stop keeps a streaming turn still running from starting more loaders.
    bool ended = !m_scene || m_scene->Stop(kCloseTimeoutMs);
    if (m_repaintTimer)
    {
        HANDLE kill = StartTimerKill(m_repaintTimer);
        m_repaintTimer = 0;
        if (kill)
        {
            // The wait stands left of the && so that it runs even when the scene has not stopped
            // in time, and an earlier failure still carries through.
            ended = WaitServingSentMessages(kill, deadline) && ended;
            CloseHandle(kill);
        }
    }
    // What still runs by now (a loader, a timer callback) would run into the process's teardown: the
    // process ends here instead, with the same exit code.
    if (!ended)
    {
        EndProcessAtOnce(1);
    }
    // GetMessageW returns 0 for this message, which ends the loop in wWinMain and leads to its
    // clean-up.
    PostQuitMessage(1);
}

// Multimedia timer callbacks run on a thread of their own, so this one just asks for a repaint and
// leaves the drawing to the window's paint handler. `user` is the object given to timeSetEvent.
void CALLBACK MainWindowTimerProc(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR)
{
    RepaintWindow(reinterpret_cast<CMainWindow*>(user)->m_mainWindow);
}
