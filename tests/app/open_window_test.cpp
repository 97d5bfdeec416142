// openWindow's failures and closeWindow's, through the fake windowing layer:
// for every failure the layer can report, its message box, whether what was
// obtained is released first, and the result; the windowed fall-back.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "app/shell_internals.h"
#include "fake_window.h"
#include "platform/resources.h"

namespace {

using Calls = std::vector<std::string>;

// Builds the same text as the fake's messageBox entry, so the two formats have to change together.
std::string box(const std::string& caption, const std::string& text, const std::string& style)
{
    return "box " + caption + ": " + text + " (" + style + ")";
}

// Caption and style belong to the compared text, so a box with the right message but the wrong
// icon still fails the case.
std::string error(const std::string& text)
{
    return box("ERROR", text, "ok, exclamation");
}

std::string shutdownError(const std::string& text)
{
    return box("SHUTDOWN ERROR", text, "ok, information");
}

// The line break is part of the expected text.
const std::string question = box("Tavo GL",
                                 "The Requested Fullscreen Mode Is Not Supported By\n"
                                 "Your Video Card. Use Windowed Mode Instead?",
                                 "yes/no, exclamation");

// Differs from openWindowed in one word: the fall-back must ask for the same title, size, colour
// depth and buffering as the refused attempt.
const std::string openFullscreen = "openWindow *MORVELANTS* 640x480 fullscreen colour 16 depth 16 double";
const std::string openWindowed = "openWindow *MORVELANTS* 640x480 windowed colour 16 depth 16 double";

// Answers every lookup with an empty span. The window then opens normally and the failure comes
// only when the textures are made, which is how the "textures fail" case gets past openWindow's
// own errors.
std::span<const std::uint8_t> noResources(const char*, const char*)
{
    return {};
}

// openFailures is used up one entry per attempt, while closeFailures is reported in full at each
// closeWindow. The answer matters only where the full-screen question is asked.
struct LadderCase {
    const char* name;
    std::deque<OpenFailure> openFailures;
    std::vector<CloseFailure> closeFailures;
    MessageBoxAnswer answer;
    bool bitmapsMissing;
    bool opened;
    Calls calls; // openWindow, then closeWindow when it opened
};

// With windowingSystem or displayMode the failed attempt is not followed by closeWindow; from
// window onwards it is, and before the error box appears. In the case that queues displayMode and
// window, the first attempt raises the question, yes leads to the windowed attempt, and that one
// is closed before "Window Creation Error." is shown.
const std::vector<LadderCase> ladderCases = {
    // clang-format off
    {"the windowing system cannot be used", {OpenFailure::windowingSystem}, {}, MessageBoxAnswer::no, false, false,
     {openFullscreen, error("Failed To Register The Window Class.")}},
    {"full screen refused, windowed declined", {OpenFailure::displayMode}, {}, MessageBoxAnswer::no, false, false,
     {openFullscreen, question, box("ERROR", "Program Will Now Close.", "ok, stop")}},
    {"full screen refused, windowed accepted", {OpenFailure::displayMode}, {}, MessageBoxAnswer::yes, false, true,
     {openFullscreen, question, openWindowed, "closeWindow"}},
    {"full screen refused, windowed accepted, no window either", {OpenFailure::displayMode, OpenFailure::window}, {},
     MessageBoxAnswer::yes, false, false,
     {openFullscreen, question, openWindowed, "closeWindow", error("Window Creation Error.")}},
    {"window creation fails", {OpenFailure::window}, {}, MessageBoxAnswer::no, false, false,
     {openFullscreen, "closeWindow", error("Window Creation Error.")}},
    {"no device context", {OpenFailure::deviceContext}, {}, MessageBoxAnswer::no, false, false,
     {openFullscreen, "closeWindow", error("Can't Create A GL Device Context.")}},
    {"no pixel format", {OpenFailure::noPixelFormat}, {}, MessageBoxAnswer::no, false, false,
     {openFullscreen, "closeWindow", error("Can't Find A Suitable PixelFormat.")}},
    {"pixel format not set", {OpenFailure::pixelFormat}, {}, MessageBoxAnswer::no, false, false,
     {openFullscreen, "closeWindow", error("Can't Set The PixelFormat.")}},
    {"no rendering context", {OpenFailure::renderContext}, {}, MessageBoxAnswer::no, false, false,
     {openFullscreen, "closeWindow", error("Can't Create A GL Rendering Context.")}},
    {"context not made current", {OpenFailure::makeCurrent}, {}, MessageBoxAnswer::no, false, false,
     {openFullscreen, "closeWindow", error("Can't Activate The GL Rendering Context.")}},
    {"textures fail", {}, {}, MessageBoxAnswer::no, true, false,
     {openFullscreen, "closeWindow", error("Initialization Failed.")}},
    {"a failing release while a failure is undone is shown before the failure",
     {OpenFailure::makeCurrent}, {CloseFailure::destroyWindow}, MessageBoxAnswer::no, false, false,
     {openFullscreen, "closeWindow", shutdownError("Could Not Release hWnd."),
      error("Can't Activate The GL Rendering Context.")}},
    {"every tear-down step fails: each is shown as it fails",
     {}, {CloseFailure::releaseCurrent, CloseFailure::deleteContext, CloseFailure::releaseDeviceContext,
          CloseFailure::destroyWindow}, MessageBoxAnswer::no, false, true,
     {openFullscreen, "closeWindow", shutdownError("Release Of DC And RC Failed."),
      shutdownError("Release Rendering Context Failed."), shutdownError("Release Device Context Failed."),
      shutdownError("Could Not Release hWnd.")}},
    // clang-format on
};

} // namespace

// Compares the complete call list, so a missing, extra or reordered operation fails a case just as
// a wrong message does.
TEST(OpenWindow, FailureLadder)
{
    for (const LadderCase& c : ladderCases) {
        SCOPED_TRACE(c.name);
        resetShellWithFakeWindow();
        // The script is filled in after the reset, which empties these fields.
        fakeWindow.openFailures = c.openFailures;
        fakeWindow.closeFailures = c.closeFailures;
        fakeWindow.answer = c.answer;
        if (c.bitmapsMissing)
            setResourceOps({noResources});
        const bool opened = openWindow("*MORVELANTS*", 640, 480, 16, true);
        // resetShellWithFakeWindow does not restore the resource table, so without this line the
        // cases after a run with missing bitmaps would fail at their textures too.
        setResourceOps(embeddedResourceOps());
        // A failed openWindow has already released what it obtained; closing again would add a
        // second "closeWindow" to the list.
        if (opened)
            closeWindow();
        // EXPECT rather than ASSERT, so one failing case does not keep the rest of the table from
        // running.
        EXPECT_EQ(opened, c.opened);
        EXPECT_EQ(fakeWindow.calls, c.calls);
    }
}
