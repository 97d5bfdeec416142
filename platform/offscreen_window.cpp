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

// The buffer stands for the window and its context at once.
OpenFailure openWindow(const char*, int width, int height, bool, const PixelFormat&)
{
    const OffscreenWindowSettings& settings = offscreenWindow.settings;
    if (!openOffscreenContext(settings.width, settings.height))
        return OpenFailure::renderContext;
    offscreenWindow.resizePending = width != settings.width || height != settings.height;
    return OpenFailure::none;
}

void closeWindow(void (*)(CloseFailure))
{
    closeOffscreenContext();
}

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
    ops.openWindow = openWindow;
    ops.closeWindow = closeWindow;
    ops.messageBox = messageBox;
    ops.nextMessage = nextMessage;
    ops.swapBuffers = swapBuffers;
    ops.counter = counter;
    ops.counterFrequency = counterFrequency;
    return ops;
}
