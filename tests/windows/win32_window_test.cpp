// The Win32 window form on the display the tests run on: a full-screen mode
// the display cannot show leaves nothing held; a window opens, full screen or
// not, with its context current, the cursor hidden in full screen only and
// the outer size asked for, and closing gives every piece back, so that the
// next opening goes the same way (the class is registered once).
#include <gtest/gtest.h>

#include <windows.h>

#include "platform/win32_window.h"

namespace {

constexpr const char* title = "*MORVELANTS*";

int closeFailures = 0;

void countCloseFailure(CloseFailure)
{
    ++closeFailures;
}

// The cursor's display counter: below 0 while it is hidden.
int cursorCounter()
{
    ShowCursor(TRUE);
    return ShowCursor(FALSE);
}

HWND introWindow()
{
    return FindWindowA("OpenGL", title);
}

TEST(Win32Window, OpensAndClosesWhollyFullScreenOrNot)
{
    const WindowOps& os = win32WindowOps();
    DEVMODEA desktop{};
    desktop.dmSize = sizeof(desktop);
    ASSERT_TRUE(EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &desktop));
    const int cursor = cursorCounter();

    const PixelFormat format{.colourBits = 16, .depthBits = 16, .doubleBuffer = true};
    EXPECT_EQ(os.openWindow(title, 123, 45, true, format), OpenFailure::displayMode);
    EXPECT_EQ(introWindow(), nullptr);
    EXPECT_EQ(cursorCounter(), cursor);
    os.closeWindow(countCloseFailure);

    const int desktopWidth = static_cast<int>(desktop.dmPelsWidth);
    const int desktopHeight = static_cast<int>(desktop.dmPelsHeight);
    const PixelFormat desktopFormat{
        .colourBits = static_cast<int>(desktop.dmBitsPerPel), .depthBits = 16, .doubleBuffer = true};
    for (const bool fullscreen : {true, false, true}) {
        SCOPED_TRACE(fullscreen ? "full screen" : "windowed");
        const int width = fullscreen ? desktopWidth : 320;
        const int height = fullscreen ? desktopHeight : 240;
        ASSERT_EQ(os.openWindow(title, width, height, fullscreen, fullscreen ? desktopFormat : format),
                  OpenFailure::none);
        const HWND window = introWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_NE(wglGetCurrentContext(), nullptr);
        RECT outer{};
        GetWindowRect(window, &outer);
        EXPECT_EQ(outer.right - outer.left, width);
        EXPECT_EQ(outer.bottom - outer.top, height);
        EXPECT_EQ(cursorCounter(), fullscreen ? cursor - 1 : cursor);

        os.closeWindow(countCloseFailure);
        EXPECT_EQ(introWindow(), nullptr);
        EXPECT_EQ(wglGetCurrentContext(), nullptr);
        EXPECT_EQ(cursorCounter(), cursor);
    }
    EXPECT_EQ(closeFailures, 0);
}

} // namespace
