/*
 * Computes the window, button and display rectangles from plain numbers and keeps no state.
 * ComputeWindowMetrics comes first, as its result feeds the rectangle functions and supplies the
 * title-bar height for the button layout. Conversions to int cut off the fraction.
 */
#include "app/WindowLayout.h"

namespace
{
// The button factors are single-precision constants multiplied with T in double precision; the exact
// float values decide where a product is truncated (36 x 0.3f = 10.8000004 -> 10).
int Scaled(int t, float factor)
{
    return int(double(t) * double(factor));
}
} // namespace

WindowMetrics ComputeWindowMetrics(int screenWidth, int screenHeight, int workAreaBottom)
{
    WindowMetrics m{};
    m.screenWidth = screenWidth;
    m.screenHeight = screenHeight;
    m.frameWidth = 8;
    m.frameHeight = 8;
    m.taskbarHeight = screenHeight - workAreaBottom;
    // A 1920 x 1080 screen with its work area ending at 1040 gives a 1371 x 771 window at (274,
    // 154), a title bar of 36 and a taskbar of 40.
    m.windowWidth = int(screenWidth / 1.4);
    m.windowHeight = int(screenHeight / 1.4);
    m.windowX = (screenWidth - m.windowWidth) / 2;
    m.windowY = (screenHeight - m.windowHeight) / 2;
    m.titleBarHeight = int(screenHeight / 30.0);
    return m;
}

ButtonLayout ComputeButtonLayout(int layoutWidth, int titleBarHeight)
{
    ButtonLayout b{};
    const int t = titleBarHeight;
    b.size = Scaled(t, 0.8f);
    b.y = Scaled(t, 0.1f);
    // Placed from right to left, each from the one before. Width 1371 and T = 36 give size 28, y
    // 3, then x = 1325, 1287 and 1249.
    b.closeX = layoutWidth - int(t * 0.5) - b.size;
    b.maximizeX = b.closeX - b.size - Scaled(t, 0.3f);
    b.minimizeX = b.maximizeX - b.size - Scaled(t, 0.3f);
    return b;
}

LayoutRect StartupDisplayRect(const WindowMetrics& m)
{
    return {m.frameWidth / 2, m.titleBarHeight, m.windowWidth - m.frameWidth,
            m.windowHeight - m.frameHeight / 2 - m.titleBarHeight};
}

LayoutRect MaximizedDisplayRect(const WindowMetrics& m)
{
    return {m.frameWidth / 2, m.titleBarHeight, m.screenWidth,
            m.screenHeight - m.titleBarHeight - m.taskbarHeight};
}

LayoutRect RestoredDisplayRect(const WindowMetrics& m)
{
    return {m.frameWidth / 2, m.titleBarHeight, m.windowWidth, m.windowHeight - m.titleBarHeight};
}

LayoutRect MaximizedWindowRect(const WindowMetrics& m)
{
    return {0, 0, m.screenWidth, m.screenHeight - m.taskbarHeight};
}
