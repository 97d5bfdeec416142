#include "fake_window.h"

#include "platform/offscreen.h"

FakeWindow fakeWindow;

namespace {

bool call(const std::string& name, const std::string& detail = "")
{
    const std::string full = detail.empty() ? name : name + " " + detail;
    fakeWindow.calls.push_back(full);
    return !fakeWindow.failing.contains(name) && !fakeWindow.failing.contains(full);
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

const WindowOps fakeOps{
    .registerWindowClass = [] { return call("registerWindowClass"); },
    .changeDisplayMode =
        [](int width, int height, int bits) {
            return call("changeDisplayMode",
                        std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(bits));
        },
    .restoreDisplayMode = [] { call("restoreDisplayMode"); },
    .showCursor = [](bool shown) { call("showCursor", shown ? "1" : "0"); },
    .createWindow =
        [](const char* title, int width, int height, bool fullscreen, const PixelFormat& format) {
            return call("createWindow",
                        std::string(title) + " " + std::to_string(width) + "x" + std::to_string(height) +
                            (fullscreen ? " fullscreen" : " windowed") + " colour " +
                            std::to_string(format.colourBits) + " depth " + std::to_string(format.depthBits) +
                            (format.doubleBuffer ? " double" : " single"));
        },
    .destroyWindow = [] { return call("destroyWindow"); },
    .getDeviceContext = [] { return call("getDeviceContext"); },
    .releaseDeviceContext = [] { return call("releaseDeviceContext"); },
    .choosePixelFormat = [](const PixelFormat&) { return call("choosePixelFormat") ? 7 : 0; },
    .setPixelFormat = [](int format, const PixelFormat&) { return call("setPixelFormat", std::to_string(format)); },
    .createRenderContext = [] { return call("createRenderContext"); },
    .deleteRenderContext =
        [] {
            closeOffscreenContext();
            return call("deleteRenderContext");
        },
    .makeCurrent =
        [](bool current) {
            if (!call("makeCurrent", current ? "1" : "0"))
                return false;
            return !current || openOffscreenContext(fakeContextWidth, fakeContextHeight);
        },
    .showWindow = [] { call("showWindow"); },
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
    frameClock = {};
    shell = {};
    glWindow = {};
    fakeWindow = {};
    setWindowOps(fakeOps);
}
