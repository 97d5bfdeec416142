#include "platform/offscreen_window.h"

#include "platform/offscreen.h"

#include "platform/gl.h"

#include <cstdio>

namespace {

struct OffscreenWindowState {
    OffscreenWindowSettings settings;
    long long passes = 0;
    bool resizePending = false;
};
OffscreenWindowState offscreenWindow;

bool succeed()
{
    return true;
}

bool changeDisplayMode(int, int, int)
{
    return true;
}

void restoreDisplayMode()
{}

void showCursor(bool)
{}

bool createWindow(const char*, int width, int height, bool, const PixelFormat&)
{
    const OffscreenWindowSettings& settings = offscreenWindow.settings;
    offscreenWindow.resizePending = width != settings.width || height != settings.height;
    return true;
}

int choosePixelFormat(const PixelFormat&)
{
    return 1;
}

bool setPixelFormat(int, const PixelFormat&)
{
    return true;
}

bool createRenderContext()
{
    return openOffscreenContext(offscreenWindow.settings.width, offscreenWindow.settings.height);
}

bool deleteRenderContext()
{
    closeOffscreenContext();
    return true;
}

// The context is current from its creation on; OSMesa needs nothing more.
bool makeCurrent(bool)
{
    return true;
}

void showWindow()
{}

// No one can answer: the box goes to standard error and is taken as declined.
MessageBoxAnswer messageBox(const char* text, const char* caption, MessageBoxStyle style)
{
    std::fprintf(stderr, "%s: %s\n", caption, text);
    return style == MessageBoxStyle::yesNoExclamation ? MessageBoxAnswer::no : MessageBoxAnswer::ok;
}

// Called once per pass of the main loop: the clock advances here.
bool nextMessage(WindowMessage& message)
{
    ++offscreenWindow.passes;
    if (!offscreenWindow.resizePending)
        return false;
    offscreenWindow.resizePending = false;
    message = WindowMessage{};
    message.type = MessageType::size;
    message.width = offscreenWindow.settings.width;
    message.height = offscreenWindow.settings.height;
    return true;
}

// The frame is complete in the buffer once the renderer has finished.
void swapBuffers()
{
    glFinish();
}

std::int64_t counter()
{
    return offscreenWindow.passes;
}

std::int64_t counterFrequency()
{
    return offscreenWindow.settings.framesPerSecond;
}

} // namespace

WindowOps offscreenWindowOps(const OffscreenWindowSettings& settings)
{
    offscreenWindow = OffscreenWindowState{};
    offscreenWindow.settings = settings;
    WindowOps ops{};
    ops.registerWindowClass = succeed;
    ops.changeDisplayMode = changeDisplayMode;
    ops.restoreDisplayMode = restoreDisplayMode;
    ops.showCursor = showCursor;
    ops.createWindow = createWindow;
    ops.destroyWindow = succeed;
    ops.getDeviceContext = succeed;
    ops.releaseDeviceContext = succeed;
    ops.choosePixelFormat = choosePixelFormat;
    ops.setPixelFormat = setPixelFormat;
    ops.createRenderContext = createRenderContext;
    ops.deleteRenderContext = deleteRenderContext;
    ops.makeCurrent = makeCurrent;
    ops.showWindow = showWindow;
    ops.messageBox = messageBox;
    ops.nextMessage = nextMessage;
    ops.swapBuffers = swapBuffers;
    ops.counter = counter;
    ops.counterFrequency = counterFrequency;
    return ops;
}
