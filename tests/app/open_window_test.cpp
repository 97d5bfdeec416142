// openWindow's failure ladder and closeWindow's order, through the fake
// windowing layer: for every failing step, the message box, what is released
// and in which order, and the result.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/shell_internals.h"
#include "fake_window.h"
#include "platform/resources.h"

namespace {

using Calls = std::vector<std::string>;

Calls operator+(Calls a, const Calls& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::string box(const std::string& caption, const std::string& text, const std::string& style)
{
    return "box " + caption + ": " + text + " (" + style + ")";
}

std::string error(const std::string& text)
{
    return box("ERROR", text, "ok, exclamation");
}

std::string shutdownError(const std::string& text)
{
    return box("SHUTDOWN ERROR", text, "ok, information");
}

const std::string question = box("Tavo GL",
                                 "The Requested Fullscreen Mode Is Not Supported By\n"
                                 "Your Video Card. Use Windowed Mode Instead?",
                                 "yes/no, exclamation");

const Calls fullscreenStart = {"registerWindowClass", "changeDisplayMode 640x480x16", "showCursor 0"};
const std::string createFullscreen = "createWindow *MORVELANTS* 640x480 fullscreen colour 16 depth 16 double";
const std::string createWindowed = "createWindow *MORVELANTS* 640x480 windowed colour 16 depth 16 double";
const Calls contextSteps = {"getDeviceContext",    "choosePixelFormat", "setPixelFormat 7",
                            "createRenderContext", "makeCurrent 1",     "showWindow"};
const Calls displayBack = {"restoreDisplayMode", "showCursor 1"};
const Calls releaseAll = {"makeCurrent 0", "deleteRenderContext", "releaseDeviceContext", "destroyWindow"};

Calls upTo(const Calls& steps, const std::string& last)
{
    Calls taken;
    for (const std::string& step : steps) {
        taken.push_back(step);
        if (step == last)
            break;
    }
    return taken;
}

std::span<const std::uint8_t> noResources(const char*, const char*)
{
    return {};
}

struct LadderCase {
    const char* name;
    std::set<std::string> failing;
    MessageBoxAnswer answer;
    bool bitmapsMissing;
    bool opened;
    Calls calls; // openWindow, then closeWindow when it opened
};

const std::vector<LadderCase> ladderCases = {
    // clang-format off
    {"class registration fails", {"registerWindowClass"}, MessageBoxAnswer::no, false, false,
     {"registerWindowClass", error("Failed To Register The Window Class.")}},
    {"full screen refused, windowed declined", {"changeDisplayMode"}, MessageBoxAnswer::no, false, false,
     {"registerWindowClass", "changeDisplayMode 640x480x16", question,
      box("ERROR", "Program Will Now Close.", "ok, stop")}},
    {"full screen refused, windowed accepted", {"changeDisplayMode"}, MessageBoxAnswer::yes, false, true,
     Calls{"registerWindowClass", "changeDisplayMode 640x480x16", question, createWindowed} + contextSteps
         + releaseAll},
    {"window creation fails", {"createWindow"}, MessageBoxAnswer::no, false, false,
     fullscreenStart + Calls{createFullscreen} + displayBack + Calls{error("Window Creation Error.")}},
    {"no device context", {"getDeviceContext"}, MessageBoxAnswer::no, false, false,
     fullscreenStart + Calls{createFullscreen, "getDeviceContext", "destroyWindow"} + displayBack
         + Calls{error("Can't Create A GL Device Context.")}},
    {"no pixel format", {"choosePixelFormat"}, MessageBoxAnswer::no, false, false,
     fullscreenStart + Calls{createFullscreen} + upTo(contextSteps, "choosePixelFormat")
         + Calls{"releaseDeviceContext", "destroyWindow"} + displayBack
         + Calls{error("Can't Find A Suitable PixelFormat.")}},
    {"pixel format not set", {"setPixelFormat"}, MessageBoxAnswer::no, false, false,
     fullscreenStart + Calls{createFullscreen} + upTo(contextSteps, "setPixelFormat 7")
         + Calls{"releaseDeviceContext", "destroyWindow"} + displayBack + Calls{error("Can't Set The PixelFormat.")}},
    {"no rendering context", {"createRenderContext"}, MessageBoxAnswer::no, false, false,
     fullscreenStart + Calls{createFullscreen} + upTo(contextSteps, "createRenderContext")
         + Calls{"releaseDeviceContext", "destroyWindow"} + displayBack
         + Calls{error("Can't Create A GL Rendering Context.")}},
    {"context not made current", {"makeCurrent 1"}, MessageBoxAnswer::no, false, false,
     fullscreenStart + Calls{createFullscreen} + upTo(contextSteps, "makeCurrent 1") + releaseAll + displayBack
         + Calls{error("Can't Activate The GL Rendering Context.")}},
    {"textures fail", {}, MessageBoxAnswer::no, true, false,
     fullscreenStart + Calls{createFullscreen} + contextSteps + releaseAll + displayBack
         + Calls{error("Initialization Failed.")}},
    {"every tear-down step fails and tear-down goes on",
     {"makeCurrent 0", "deleteRenderContext", "releaseDeviceContext", "destroyWindow"}, MessageBoxAnswer::no,
     false, true,
     fullscreenStart + Calls{createFullscreen} + contextSteps
         + Calls{"makeCurrent 0", shutdownError("Release Of DC And RC Failed."), "deleteRenderContext", shutdownError("Release Rendering Context Failed."),
                 "releaseDeviceContext", shutdownError("Release Device Context Failed."), "destroyWindow",
                 shutdownError("Could Not Release hWnd.")}
         + displayBack},
    // clang-format on
};

} // namespace

TEST(OpenWindow, FailureLadder)
{
    for (const LadderCase& c : ladderCases) {
        SCOPED_TRACE(c.name);
        resetShellWithFakeWindow();
        fakeWindow.failing = c.failing;
        fakeWindow.answer = c.answer;
        if (c.bitmapsMissing)
            setResourceOps({noResources});
        const bool opened = openWindow("*MORVELANTS*", 640, 480, 16, true);
        setResourceOps(embeddedResourceOps());
        if (opened)
            closeWindow();
        EXPECT_EQ(opened, c.opened);
        EXPECT_EQ(fakeWindow.calls, c.calls);
    }
}
