/*
 * Stands in for the windowing system with a table of functions that take their answers from the
 * global fakeWindow and leave their traces there. Opening, closing and message boxes are logged as
 * text in calls, swaps are only counted, and reading messages or the counter leaves no log entry.
 * All tests share the one object, so each run starts with resetShellWithFakeWindow, which also
 * installs the table, and fills in its script afterwards.
 */
#include "fake_window.h"

#include "platform/offscreen.h"

FakeWindow fakeWindow;

namespace {

// Tests compare these entries as whole strings, so the wording and spacing are part of what they
// expect.
void call(const std::string& name, const std::string& detail = "")
{
    fakeWindow.calls.push_back(detail.empty() ? name : name + " " + detail);
}

const char* styleName(MessageBoxStyle style)
{
    switch (style) {
    case MessageBoxStyle::okExclamation:
        return "ok, exclamation";
    case MessageBoxStyle::yesNoExclamation:
        return "yes/no, exclamation";
    case MessageBoxStyle::okStop:
        return "ok, stop";
    case MessageBoxStyle::okInformation:
        return "ok, information";
    }
    return "?";
}

// Uses up one entry per openWindow call, so a queue of displayMode and window fails the first
// attempt and then the windowed retry, each differently.
OpenFailure nextOpenFailure()
{
    if (fakeWindow.openFailures.empty())
        return OpenFailure::none;
    const OpenFailure failure = fakeWindow.openFailures.front();
    fakeWindow.openFailures.pop_front();
    return failure;
}

const WindowOps fakeOps{
    .openWindow =
        [](const char* title, int width, int height, bool fullscreen, const PixelFormat& format) {
            call("openWindow",
                 std::string(title) + " " + std::to_string(width) + "x" + std::to_string(height) +
                     (fullscreen ? " fullscreen" : " windowed") + " colour " + std::to_string(format.colourBits) +
                     " depth " + std::to_string(format.depthBits) + (format.doubleBuffer ? " double" : " single"));
            // A scripted failure returns before the offscreen context is opened, so there is none
            // to undo.
            const OpenFailure failure = nextOpenFailure();
            if (failure != OpenFailure::none)
                return failure;
            return openOffscreenContext(fakeContextWidth, fakeContextHeight) ? OpenFailure::none
                                                                             : OpenFailure::renderContext;
        },
    .closeWindow =
        [](void (*report)(CloseFailure)) {
            // Logged before the reports, so the boxes they raise follow it in calls.
            call("closeWindow");
            for (const CloseFailure failure : fakeWindow.closeFailures)
                report(failure);
            closeOffscreenContext();
        },
    .messageBox =
        [](const char* text, const char* caption, MessageBoxStyle style) {
            call("box", std::string(caption) + ": " + text + " (" + styleName(style) + ")");
            if (style != MessageBoxStyle::yesNoExclamation)
                return MessageBoxAnswer::ok;
            return fakeWindow.answer;
        },
    .nextMessage =
        [](WindowMessage& message) {
            if (fakeWindow.messages.empty())
                return false;
            message = fakeWindow.messages.front();
            fakeWindow.messages.pop_front();
            return true;
        },
    .swapBuffers = [] { ++fakeWindow.swaps; },
    .counter =
        [] {
            // Returns the value from before the increment: the first reading after a test sets
            // ticks is exactly that value.
            const std::int64_t now = fakeWindow.ticks;
            fakeWindow.ticks += fakeWindow.ticksPerRead;
            return now;
        },
    .counterFrequency = [] { return fakeTicksPerSecond; },
};

} // namespace

const WindowOps& fakeWindowOps()
{
    return fakeOps;
}

#include "app/shell_internals.h"
#include "timeline/frame_clock.h"

void resetShellWithFakeWindow()
{
    // Anything scripted before this call is lost, since fakeWindow is replaced whole.
    frameClock = {};
    shell = {};
    fakeWindow = {};
    setWindowOps(fakeOps);
}
