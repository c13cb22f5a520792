// The arithmetic of the main window's layout: its start-up size and position from the screen, the
// title-bar height, the three title-bar buttons and the display window in each window state. Kept
// free of window calls so that it can be checked for any screen size.
#pragma once

struct LayoutRect
{
    int x, y, width, height;
};

// What start-up derives from the screen.
struct WindowMetrics
{
    int screenWidth, screenHeight;
    int frameWidth, frameHeight; // the 4-pixel margins around the display window come from half of these
    int taskbarHeight;
    int windowWidth, windowHeight;
    int windowX, windowY;
    int titleBarHeight;
};

// Button size s and row y shared by the three buttons, and their x positions.
struct ButtonLayout
{
    int size, y;
    int closeX, maximizeX, minimizeX;
};

// workAreaBottom is the bottom edge of the desktop's work area (the taskbar lies below it).
WindowMetrics ComputeWindowMetrics(int screenWidth, int screenHeight, int workAreaBottom);
// Buttons for a layout width W (the window's width, or the screen's when maximised).
ButtonLayout ComputeButtonLayout(int layoutWidth, int titleBarHeight);

// The display window as start-up creates it, and as the size handler lays it out afterwards.
LayoutRect StartupDisplayRect(const WindowMetrics& m);
LayoutRect MaximizedDisplayRect(const WindowMetrics& m);
LayoutRect RestoredDisplayRect(const WindowMetrics& m);
// The main window when maximised: the screen above the taskbar.
LayoutRect MaximizedWindowRect(const WindowMetrics& m);
