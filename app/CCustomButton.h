// The self-drawn title-bar buttons: a child window per button that paints an image (normal or
// pressed) into its own DIB section, or in text mode two rounded rectangles and a text. The three
// subclasses supply the click actions: close, maximise/restore and minimise.
#pragma once

#include "app/ArgbColour.h"

#include <windows.h>

#include <cstdint>

namespace Gdiplus
{
class Graphics;
class Brush;
class Image;
} // namespace Gdiplus

class CCustomButton
{
public:
    CCustomButton();
    virtual ~CCustomButton() = default;
    CCustomButton(const CCustomButton&) = delete;
    CCustomButton& operator=(const CCustomButton&) = delete;

    virtual bool OnClick() { return true; }
    virtual bool Paint(HDC dc);

    bool Create(HWND parent, int x, int y, int width, int height);
    bool LoadImages(const wchar_t* normalImage, const wchar_t* pressedImage);

    HWND m_window = nullptr;
    int32_t m_x = 0, m_y = 0, m_width = 0, m_height = 0;
    ArgbColour m_faceColour;
    ArgbColour m_frameColour;
    uint8_t m_pressed = 0;
    uint8_t m_imageMode = 0;
    wchar_t* m_text = nullptr; // 1024 characters, zero-filled; never written by the program
    void* m_dibBits = nullptr;
    HBITMAP m_dib = nullptr;
    Gdiplus::Image* m_normalImage = nullptr;
    Gdiplus::Image* m_pressedImage = nullptr;
};

class CButtonClose : public CCustomButton
{
public:
    bool OnClick() override;
};

class CButtonMaximize : public CCustomButton
{
public:
    bool OnClick() override;
};

class CButtonMinimize : public CCustomButton
{
public:
    bool OnClick() override;
};

LRESULT CALLBACK CustomButtonWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// One piece of a rounded rectangle with corners of radius 5: a quarter pie or a plain rectangle.
struct RoundRectPiece
{
    bool pie;
    int x, y, width, height;
    float startAngle, sweepAngle; // pies only, in degrees
};
constexpr int kRoundRectPieces = 9;
void RoundRectPieces(int x, int y, int w, int h, RoundRectPiece (&pieces)[kRoundRectPieces]);
void FillRoundRect(Gdiplus::Graphics& graphics, const Gdiplus::Brush& brush, int x, int y, int w, int h);

// The two brushes of the text-mode face: 50 darker in every colour channel while pressed.
struct TextModeBrushes
{
    ArgbColour outer, inner;
};
TextModeBrushes ComputeTextModeBrushes(ArgbColour frame, ArgbColour face, bool pressed);
