// The camera's aspect ratio through the window's size changes: the application object's size handler on
// a real main window, display window and buttons, and the projection the camera then writes.
#include "AppTestSupport.h"
#include "app/CCustomButton.h"
#include "app/CMainWindow.h"
#include "field/CMainField.h"
#include "render/CCamera.h"
#include "render/CCommonDevice.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(WindowResize, CameraAspectFollowsTheDisplayWindowAfterEachSizeChange)
{
    CGameFolder folder;
    ASSERT_TRUE(folder.Entered());
    CMainWindow application;
    g_mainWindow = &application; // the buttons size their bitmaps by the screen
    // The size handler shows the windows it lays out: they stay inside a holder that is never shown.
    HWND holder = CreateParentWindow(L"WINDOW_RESIZE_HOLDER", 0, 0, 16, 16);
    application.m_mainWindow =
        CreateParentWindow(L"WINDOW_RESIZE_TEST", application.m_windowX, application.m_windowY,
                           application.m_windowWidth, application.m_windowHeight, holder);
    ASSERT_NE(application.m_mainWindow, nullptr);
    const int t = application.m_titleBarHeight;
    CMainField* scene = new CMainField();
    scene->Create(application.m_mainWindow, 4, t, application.m_windowWidth - 8,
                  application.m_windowHeight - 4 - t);
    ASSERT_NE(scene->m_device, nullptr);
    ASSERT_NE(scene->m_camera, nullptr);
    application.m_scene = scene;
    application.m_closeButton = new CButtonClose();
    application.m_maximizeButton = new CButtonMaximize();
    application.m_minimizeButton = new CButtonMinimize();
    for (CCustomButton* button : {static_cast<CCustomButton*>(application.m_closeButton),
                                  static_cast<CCustomButton*>(application.m_maximizeButton),
                                  static_cast<CCustomButton*>(application.m_minimizeButton)})
    {
        button->Create(application.m_mainWindow, 0, 0, t, t);
    }
    // Start-up takes the screen's proportions.
    scene->m_camera->SetAspectRatio(float(application.m_screenWidth) / float(application.m_screenHeight));

    const struct
    {
        const char* name;
        WPARAM sizeType;
        int width, height; // of the display window afterwards
    } steps[] = {
        {"maximised", SIZE_MAXIMIZED, application.m_screenWidth,
         application.m_screenHeight - t - application.m_taskbarHeight},
        {"minimised", SIZE_MINIMIZED, application.m_screenWidth,
         application.m_screenHeight - t - application.m_taskbarHeight},
        {"restored", SIZE_RESTORED, application.m_windowWidth, application.m_windowHeight - t},
        {"maximised again", SIZE_MAXIMIZED, application.m_screenWidth,
         application.m_screenHeight - t - application.m_taskbarHeight},
    };
    // The projection scales view x by cot(22.5 degrees) / aspect and view y by cot(22.5 degrees).
    const float cot = 1.0f / std::tan(22.5f * 3.14159f / 180.0f);
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.name);
        application.OnSize(step.sizeType);
        RECT client = {};
        GetClientRect(scene->m_displayWindow, &client);
        EXPECT_EQ(client.right, step.width);
        EXPECT_EQ(client.bottom, step.height);
        EXPECT_FLOAT_EQ(scene->m_camera->AspectRatio(), float(step.width) / float(step.height));

        // What the frame thread then draws with.
        ASSERT_TRUE(scene->m_camera->Update(scene->m_device));
        const Matrix4& projection = scene->m_device->m_sceneConstants.projection;
        EXPECT_NEAR(projection.m[0], cot * float(step.height) / float(step.width), 1e-4f);
        EXPECT_NEAR(projection.m[5], cot, 1e-4f);
    }
    g_mainWindow = nullptr;
}
