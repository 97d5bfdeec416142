// Entry and main loop: start-up, one pass of the loop, shut-down, the window
// procedure with its key table, and the frame clock's counter.
#include "app/shell.h"
#include "app/shell_internals.h"

#include "music/music.h"
#include "scene/scene.h"
#include "textures/textures.h"
#include "timeline/frame_clock.h"

ShellState shell;

namespace {

// The loop's source of messages: the window's events first, then a posted
// quit message, as a message queue hands them out.
enum class Peeked { none, message, quit };

Peeked peekMessage(WindowMessage& message)
{
    if (windowOps().nextMessage(message))
        return Peeked::message;
    if (shell.quitPosted) {
        shell.quitPosted = false;
        return Peeked::quit;
    }
    return Peeked::none;
}

void advanceFrameClock()
{
    if (shell.firstPass) {
        shell.previousTime = readClock();
        shell.firstPass = false;
    }
    const double now = readClock();
    frameClock.frameDelta = now - shell.previousTime;
    shell.previousTime = now;
    frameClock.totalTime += frameClock.frameDelta;
    frameClock.pageTime += frameClock.frameDelta;
}

// The scene moves towards and through the viewer at 4 units per second.
void runExitFade()
{
    if (frameClock.exitFade <= 0.0f)
        return;
    frameClock.exitFade -= frameClock.frameDelta;
    frameClock.cameraDistance += 4.0 * frameClock.frameDelta;
    if (frameClock.exitFade <= 0.0f) {
        frameClock.exitFade = 0.0f;
        frameClock.exitDone = true;
    }
}

void startExitFade()
{
    frameClock.exitFade = 1.0f;
}

// Draws (unless minimised) and presents. Escape held suppresses the swap, so
// the picture on screen stands still while the key is down. A tap counts as
// held once: its key-down and key-up may both have been handled since the
// last pass that looked. The fly-in is a step per presented pass.
void drawAndPresent()
{
    const bool escape = shell.keys[virtualKeyEscape] || shell.escapeWentDown;
    shell.escapeWentDown = false;
    if (shell.active && !(shell.drawing ? drawFrame() : stepFrame())) {
        startExitFade();
        return;
    }
    if (escape) {
        startExitFade();
        return;
    }
    if (windowOps().swapBuffers)
        windowOps().swapBuffers();
    if (frameClock.cameraDistance > -4.8f && frameClock.exitFade == 0.0f)
        frameClock.cameraDistance -= 0.04f;
}

} // namespace

int runIntro()
{
    if (!startUp())
        return 1;
    while (mainLoopPass()) {}
    shutDown();
    return 0;
}

bool startUp()
{
    if (!openWindow("*MORVELANTS*", 640, 480, 16, true))
        return false;
    textPages.pageCount = 5;
    musicStart(); // without sound the intro runs silently
    startClock();
    frameClock.pageTime = 0.0;
    return true;
}

bool mainLoopPass()
{
    advanceFrameClock();
    runExitFade();
    WindowMessage message;
    switch (peekMessage(message)) {
    case Peeked::quit:
        startExitFade();
        break;
    case Peeked::message:
        windowProc(message);
        break;
    case Peeked::none:
        drawAndPresent();
        break;
    }
    return !frameClock.exitDone;
}

void shutDown()
{
    musicStop();
    releaseTextures();
    closeWindow();
}

void resetIntro()
{
    frameClock = FrameClock{};
    scene = SceneState{};
    textPages = TextPageState{};
    shell = ShellState{};
}

void setDrawing(bool drawing)
{
    shell.drawing = drawing;
}

void holdKey(int virtualKey, bool down)
{
    if (virtualKey >= 0 && virtualKey < static_cast<int>(shell.keys.size()))
        shell.keys[virtualKey] = down;
}

void windowProc(const WindowMessage& message)
{
    switch (message.type) {
    case MessageType::activate:
        shell.active = !message.minimised;
        if (message.focusLost)
            shell.keys.fill(0);
        break;
    case MessageType::close:
        shell.quitPosted = true; // the window itself is closed at shut-down
        break;
    case MessageType::keyDown:
    case MessageType::keyUp:
        if (message.virtualKey >= 0 && message.virtualKey < static_cast<int>(shell.keys.size()))
            shell.keys[message.virtualKey] = message.type == MessageType::keyDown;
        if (message.type == MessageType::keyDown && message.virtualKey == virtualKeyEscape)
            shell.escapeWentDown = true;
        break;
    case MessageType::size:
        resizeViewport(message.width, message.height);
        break;
    }
}

void startClock()
{
    shell.counterBase = windowOps().counter();
    shell.counterFrequency = windowOps().counterFrequency();
}

double readClock()
{
    const std::int64_t ticks = windowOps().counter() - shell.counterBase;
    return static_cast<double>(ticks) / static_cast<double>(shell.counterFrequency);
}
