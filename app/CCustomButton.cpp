/*
 * Draws a title-bar button into a bitmap of its own and turns a mouse press and release into its
 * click action. Create makes the child window and stores the object in the window's user data,
 * where the window procedure finds it again for paint and mouse messages. Press and release change
 * m_pressed, which Paint reads to pick the image or the colours, so a repaint follows both. Create
 * has to run before the first paint, because it makes the bitmap, and it needs g_mainWindow to be
 * set for the bitmap's size. The subclasses' actions work on that same global window.
 */
#include "app/CCustomButton.h"

#include "app/CMainWindow.h"
#include "app/GdiPlus.h"
#include "field/WindowHelpers.h"

#include <cstring>

namespace
{
constexpr size_t kButtonTextLength = 1024;

// The casts keep the low 8 bits of a channel, so a value of 256 would come out as 0.
Gdiplus::Color ToColor(ArgbColour c)
{
    return Gdiplus::Color(BYTE(c.a), BYTE(c.r), BYTE(c.g), BYTE(c.b));
}
} // namespace

CCustomButton::CCustomButton()
    : m_faceColour{255, 100, 80, 80}, m_frameColour{255, 200, 180, 180},
      m_text(new wchar_t[kButtonTextLength])
{
    // Zero-filling makes this an empty terminated string. DrawString is called with length -1 and
    // reads up to the terminator, so it relies on one being there.
    std::memset(m_text, 0, kButtonTextLength * sizeof(wchar_t));
}

bool CCustomButton::Create(HWND parent, int x, int y, int width, int height)
{
    // Every button registers the class; the repeats fail harmlessly.
    RegisterWindowClass(L"CLASS_CUSTOMBUTTON", CustomButtonWndProc);

    m_x = x;
    m_y = y;
    m_width = width;
    m_height = height;
    m_window = CreateWindowExW(0, L"CLASS_CUSTOMBUTTON", L"", WS_CHILD, x, y, width, height, parent, nullptr,
                               nullptr, nullptr);
    // Messages sent while CreateWindowExW runs still find null user data and go to the default
    // procedure. From here on they reach this object.
    SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));

    // The bitmap has the screen's size, not the button's, and Paint uses its top-left m_width x
    // m_height pixels.
    m_dib = CreateDib32(g_mainWindow->m_screenWidth, g_mainWindow->m_screenHeight, &m_dibBits);

    ShowWindow(m_window, SW_SHOW);
    return true;
}

bool CCustomButton::LoadImages(const wchar_t* normalImage, const wchar_t* pressedImage)
{
    // Switches Paint to its image branch, which uses both image pointers.
    m_imageMode = 1;
    // A file that does not load gives an image that cannot be drawn: the face colour shows alone.
    m_normalImage = new Gdiplus::Image(normalImage);
    m_pressedImage = new Gdiplus::Image(pressedImage);
    return true;
}

bool CCustomButton::Paint(HDC dc)
{
    // The button is composed in memory and reaches the window in one copy, so no half-drawn state
    // shows. The DC lasts for this call, the bitmap for longer.
    HDC memory = CreateCompatibleDC(dc);
    SelectObject(memory, m_dib);
    Gdiplus::Graphics* graphics = new Gdiplus::Graphics(memory);
    if (m_imageMode)
    {
        // The bitmap still holds the previous paint. Without this fill, transparent parts of the
        // new image would show the old one through.
        Gdiplus::SolidBrush* face = new Gdiplus::SolidBrush(ToColor(m_faceColour));
        graphics->FillRectangle(face, 0, 0, m_width, m_height);
        delete face;
        graphics->DrawImage(m_pressed ? m_pressedImage : m_normalImage, 0, 0, m_width, m_height);
    }
    else
    {
        // Opaque (140, 110, 110), the same value CMainWindow gives its background colour at the
        // start. It stays visible at the corners outside the rounded shape.
        graphics->Clear(Gdiplus::Color(0xFF8C6E6E));
        // Points grow with the DPI while m_height is in pixels, hence the division: a height of 28
        // gives 8.4 points at scale 1.0 and 5.6 at 1.5.
        Gdiplus::Font* font =
            new Gdiplus::Font(g_mainWindow->m_fontFamily, float(m_height) * 0.3f / g_mainWindow->m_dpiScale,
                              Gdiplus::FontStyleRegular, Gdiplus::UnitPoint);
        Gdiplus::StringFormat* format =
            new Gdiplus::StringFormat(Gdiplus::StringFormatFlagsNoWrap, LANG_NEUTRAL);
        TextModeBrushes colours = ComputeTextModeBrushes(m_frameColour, m_faceColour, m_pressed != 0);
        Gdiplus::SolidBrush* outer = new Gdiplus::SolidBrush(ToColor(colours.outer));
        Gdiplus::SolidBrush* inner = new Gdiplus::SolidBrush(ToColor(colours.inner));
        // Order matters: the inner shape covers all of the outer one but a rim 2 pixels wide. A 28
        // x 28 button gets an inner shape of 24 x 24 at (2, 2).
        FillRoundRect(*graphics, *outer, 0, 0, m_width, m_height);
        FillRoundRect(*graphics, *inner, 2, 2, m_width - 4, m_height - 4);
        graphics->DrawString(m_text, -1, font, Gdiplus::RectF(10.0f, 8.0f, float(m_width), float(m_height)),
                             format, outer);
        delete font;
        delete format;
        delete outer;
        delete inner;
    }
    BitBlt(dc, 0, 0, m_width, m_height, memory, 0, 0, SRCCOPY);
    delete graphics;
    DeleteDC(memory);
    return true;
}

LRESULT CALLBACK CustomButtonWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    CCustomButton* button = reinterpret_cast<CCustomButton*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (button)
    {
        switch (message)
        {
        case WM_PAINT:
        {
            // BeginPaint validates the update region. Without it Windows would go on sending paint
            // messages.
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(button->m_window, &ps);
            button->Paint(dc);
            EndPaint(button->m_window, &ps);
            break;
        }
        case WM_LBUTTONDOWN:
            SetCapture(button->m_window);
            button->m_pressed = 1;
            RepaintWindow(button->m_window);
            break;
        case WM_LBUTTONUP:
            // With the capture taken at the press, the release counts wherever it happens.
            ReleaseCapture();
            // Cleared before the action, so a paint caused by the action already shows the
            // released button.
            button->m_pressed = 0;
            button->OnClick();
            RepaintWindow(button->m_window);
            break;
        default:
            break;
        }
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// This call may not return: Shutdown ends the process itself when something does not stop in time.
bool CButtonClose::OnClick()
{
    g_mainWindow->Shutdown();
    return true;
}

bool CButtonMaximize::OnClick()
{
    // CMainWindow::OnSize sets the same flag from the size message that ShowWindow causes. The
    // assignments here agree with it.
    if (g_mainWindow->m_maximized)
    {
        ShowWindow(g_mainWindow->m_mainWindow, SW_RESTORE);
        g_mainWindow->m_maximized = 0;
    }
    else
    {
        ShowWindow(g_mainWindow->m_mainWindow, SW_SHOWMAXIMIZED);
        g_mainWindow->m_maximized = 1;
    }
    return true;
}

bool CButtonMinimize::OnClick()
{
    ShowWindow(g_mainWindow->m_mainWindow, SW_MINIMIZE);
    return true;
}

// Five rectangles and four quarter pies tile the area without overlap. At (0, 0) with w = h = 28
// the right-hand pies start at x = 18, the top strip runs from 5 to 23 and the centre is 18 x 18.
// Both w and h must be at least 10, or the strip lengths turn negative.
void RoundRectPieces(int x, int y, int w, int h, RoundRectPiece (&pieces)[kRoundRectPieces])
{
    // GDI+ measures angles clockwise from the positive x axis, so a start of 180 with a sweep of
    // 90 is the top-left quarter.
    const RoundRectPiece table[kRoundRectPieces] = {
        {true, x, y, 10, 10, 180.0f, 90.0f},
        {true, x + w - 10, y, 10, 10, 270.0f, 90.0f},
        {true, x, y + h - 10, 10, 10, 90.0f, 90.0f},
        {true, x + w - 10, y + h - 10, 10, 10, 0.0f, 90.0f},
        {false, x + 5, y, w - 10, 5, 0.0f, 0.0f},
        {false, x, y + 5, 5, h - 10, 0.0f, 0.0f},
        {false, x + 5, y + h - 5, w - 10, 5, 0.0f, 0.0f},
        {false, x + w - 5, y + 5, 5, h - 10, 0.0f, 0.0f},
        {false, x + 5, y + 5, w - 10, h - 10, 0.0f, 0.0f},
    };
    std::memcpy(pieces, table, sizeof table);
}

void FillRoundRect(Gdiplus::Graphics& graphics, const Gdiplus::Brush& brush, int x, int y, int w, int h)
{
    RoundRectPiece pieces[kRoundRectPieces];
    RoundRectPieces(x, y, w, h, pieces);
    for (const RoundRectPiece& p : pieces)
    {
        if (p.pie)
        {
            graphics.FillPie(&brush, p.x, p.y, p.width, p.height, p.startAngle, p.sweepAngle);
        }
        else
        {
            graphics.FillRectangle(&brush, p.x, p.y, p.width, p.height);
        }
    }
}

TextModeBrushes ComputeTextModeBrushes(ArgbColour frame, ArgbColour face, bool pressed)
{
    // Pressed, the default frame (200, 180, 180) becomes (150, 130, 130) and the default face
    // (100, 80, 80) becomes (50, 30, 30). A channel below 50 would wrap: 30 turns into 236.
    const int delta = pressed ? -50 : 0;
    ArgbColour outer = ShiftChannels(frame, delta);
    ArgbColour inner = ShiftChannels(face, delta);
    // Both brushes are opaque whatever the colours' own alpha.
    outer.a = 255;
    inner.a = 255;
    return {outer, inner};
}
