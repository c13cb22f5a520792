// Layout of the main window, its buttons and the display window for the screen sizes the game meets.
#include "app/WindowLayout.h"

#include <gtest/gtest.h>

// Rows are filled by position, so the field order here must match kScreens: three inputs first,
// then the expected results.
struct ScreenCase
{
    int screenWidth, screenHeight, workAreaBottom;
    // start-up window
    int windowX, windowY, windowWidth, windowHeight, titleBar;
    // buttons at start-up
    int buttonSize, buttonY, closeX, maximizeX, minimizeX;
    // start-up display window (at x = 4, y = T)
    int displayWidth, displayHeight;
};

// In the first row the window is centred, (1920 - 1371) / 2 truncating to 274. The close button
// ends half a title bar from the right edge, 1371 - 18 - 28 = 1325, and each further button sits
// 28 + 10 pixels to the left: 1287, then 1249.
static const ScreenCase kScreens[] = {
    {1920, 1080, 1080, 274, 154, 1371, 771, 36, 28, 3, 1325, 1287, 1249, 1363, 731},
    {1366, 768, 768, 195, 110, 975, 548, 25, 20, 2, 943, 916, 889, 967, 519},
    // A 40-pixel taskbar changes nothing at start-up.
    {1920, 1080, 1040, 274, 154, 1371, 771, 36, 28, 3, 1325, 1287, 1249, 1363, 731},
};

class StartupLayout : public ::testing::TestWithParam<ScreenCase>
{
};

TEST_P(StartupLayout, WindowButtonsAndDisplayFollowTheScreen)
{
    const ScreenCase& c = GetParam();
    WindowMetrics m = ComputeWindowMetrics(c.screenWidth, c.screenHeight, c.workAreaBottom);
    EXPECT_EQ(m.windowX, c.windowX);
    EXPECT_EQ(m.windowY, c.windowY);
    EXPECT_EQ(m.windowWidth, c.windowWidth);
    EXPECT_EQ(m.windowHeight, c.windowHeight);
    EXPECT_EQ(m.titleBarHeight, c.titleBar);
    // The taskbar height is whatever the work area leaves at the bottom: 0 in the first two rows,
    // 1080 - 1040 = 40 in the third.
    EXPECT_EQ(m.taskbarHeight, c.screenHeight - c.workAreaBottom);

    ButtonLayout b = ComputeButtonLayout(m.windowWidth, m.titleBarHeight);
    EXPECT_EQ(b.size, c.buttonSize);
    EXPECT_EQ(b.y, c.buttonY);
    EXPECT_EQ(b.closeX, c.closeX);
    EXPECT_EQ(b.maximizeX, c.maximizeX);
    EXPECT_EQ(b.minimizeX, c.minimizeX);

    // A 4-pixel margin stays free left, right and below the title bar's area: 1371 - 8 = 1363 wide
    // and 771 - 36 - 4 = 731 high.
    LayoutRect d = StartupDisplayRect(m);
    EXPECT_EQ(d.x, 4);
    EXPECT_EQ(d.y, c.titleBar);
    EXPECT_EQ(d.width, c.displayWidth);
    EXPECT_EQ(d.height, c.displayHeight);
}

INSTANTIATE_TEST_SUITE_P(Screens, StartupLayout, ::testing::ValuesIn(kScreens));

TEST(WindowLayout, MaximizedAboveA40PixelTaskbar)
{
    WindowMetrics m = ComputeWindowMetrics(1920, 1080, 1040);
    LayoutRect w = MaximizedWindowRect(m);
    EXPECT_EQ(w.x, 0);
    EXPECT_EQ(w.y, 0);
    EXPECT_EQ(w.width, 1920);
    EXPECT_EQ(w.height, 1040);
    // The height loses both bars, 1080 - 40 - 36 = 1004, while the width stays that of the whole
    // screen.
    LayoutRect d = MaximizedDisplayRect(m);
    EXPECT_EQ(d.x, 4);
    EXPECT_EQ(d.y, 36);
    EXPECT_EQ(d.width, 1920);
    EXPECT_EQ(d.height, 1004);
    // Maximized buttons are laid out from the screen width instead of the window width: 1920 - 18
    // - 28 = 1874.
    ButtonLayout b = ComputeButtonLayout(m.screenWidth, m.titleBarHeight);
    EXPECT_EQ(b.closeX, 1874);
    EXPECT_EQ(b.maximizeX, 1836);
    EXPECT_EQ(b.minimizeX, 1798);
}

// Unlike the start-up rectangle, the restored one gives up only the title bar: 771 - 36 = 735
// against 731, and the full 1371 against 1363.
TEST(WindowLayout, RestoredDisplayIsWindowWideAndBelowTheTitleBar)
{
    struct Case
    {
        int screenWidth, screenHeight, width, height;
    };
    for (Case c : {Case{1920, 1080, 1371, 735}, Case{1366, 768, 975, 523}})
    {
        WindowMetrics m = ComputeWindowMetrics(c.screenWidth, c.screenHeight, c.screenHeight);
        LayoutRect d = RestoredDisplayRect(m);
        EXPECT_EQ(d.x, 4);
        EXPECT_EQ(d.y, m.titleBarHeight);
        EXPECT_EQ(d.width, c.width);
        EXPECT_EQ(d.height, c.height);
    }
}

TEST(WindowLayout, MaximizedWithoutTaskbarFillsTheScreen)
{
    // The virtual display's work area is the whole screen.
    WindowMetrics m = ComputeWindowMetrics(1366, 768, 768);
    LayoutRect w = MaximizedWindowRect(m);
    EXPECT_EQ(w.width, 1366);
    EXPECT_EQ(w.height, 768);
    LayoutRect d = MaximizedDisplayRect(m);
    EXPECT_EQ(d.width, 1366);
    EXPECT_EQ(d.height, 768 - 25);
    ButtonLayout b = ComputeButtonLayout(1366, m.titleBarHeight);
    // Half of the 25-pixel title bar truncates to 12, and the button is 25 x 0.8 = 20 wide, so the
    // button starts at 1334.
    EXPECT_EQ(b.closeX, 1366 - 12 - 20);
}

TEST(WindowLayout, ButtonFactorsTruncateAsSinglePrecisionProducts)
{
    // 0.3f is slightly above 0.3, so 30 x 0.3f = 9.0000004 still truncates to 9 and the gap is 9;
    // 0.8f and 0.1f sit above their decimal values too.
    ButtonLayout b = ComputeButtonLayout(1000, 30);
    EXPECT_EQ(b.size, 24);
    EXPECT_EQ(b.y, 3);
    // The right margin is half the title bar, 15, so the three buttons start at 961, 928 and 895.
    EXPECT_EQ(b.closeX, 1000 - 15 - 24);
    EXPECT_EQ(b.maximizeX, b.closeX - 24 - 9);
    EXPECT_EQ(b.minimizeX, b.maximizeX - 24 - 9);
}
