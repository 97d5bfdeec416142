// The windowing layer on SDL2. Sections: window and display mode; buffer
// swap (paced where vsync cannot be had); opening and closing; message boxes;
// events; clock; the table.
#include "platform/sdl_window.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

struct SdlWindowState {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    SDL_DisplayMode fullscreenMode{}; // the mode findDisplayMode found
    bool cursorHidden = false;        // full screen
    bool pacedSwap = false;           // no vsync: swapBuffers keeps the display's pace
    std::chrono::steady_clock::duration framePeriod{};
    std::chrono::steady_clock::time_point nextSwap{};
    bool idleSinceSwap = false; // nextMessage found none since the last swap
};
SdlWindowState sdl;

void reportSdlError(const char* what)
{
    std::fprintf(stderr, "morvelants: %s: %s\n", what, SDL_GetError());
}

// ---- Window and display mode -------------------------------------------------

// SDL falls back to an invisible off-screen driver when there is no display;
// the intro would then run unseen and end as if all went well.
bool isWindowingDriver(const char* name)
{
    return name && (std::strcmp(name, "x11") == 0 || std::strcmp(name, "wayland") == 0);
}

// Xlib's own handler for a connection that broke (the X server went away)
// calls exit: the exit handlers then quit SDL's video, which waits on the dead
// connection for good, and global destructors meet threads still running (the
// music's). Nothing more can be shown on that display: the process ends at
// once, as after a failed start.
int endOnDisplayLost(Display*)
{
    std::fprintf(stderr, "morvelants: the display went away\n");
    std::fflush(stderr);
    std::_Exit(1);
}

// Once for the process: a window asked for again (windowed, after a refused
// mode) must not count a second init that the one quit at exit leaves open.
bool startVideo()
{
    if (SDL_WasInit(SDL_INIT_VIDEO))
        return true;
    // Closing the window is a close request like any other, not a quit.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        reportSdlError("no display");
        return false;
    }
    if (!isWindowingDriver(SDL_GetCurrentVideoDriver())) {
        std::fprintf(stderr, "morvelants: no display (SDL video driver %s)\n", SDL_GetCurrentVideoDriver());
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    XSetIOErrorHandler(endOnDisplayLost);
    // Video alone at exit: quitting the whole of SDL would also wait for a
    // sound device left stuck open (platform/sdl_audio.cpp), for ever.
    static bool quitAtExit = false;
    if (!quitAtExit)
        std::atexit([] { SDL_QuitSubSystem(SDL_INIT_VIDEO); });
    quitAtExit = true;
    return true;
}

// SDL changes the display mode only for a full-screen window, and takes the
// closest mode without a word when the requested one is missing. So the mode
// must be among the display's own, and createWindow checks what it got.
bool findDisplayMode(int width, int height, int bits)
{
    sdl.fullscreenMode = {};
    const int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(0, i, &mode) == 0 && mode.w == width && mode.h == height) {
            // X11 cannot change the depth; a mode of the asked depth is preferred.
            if (!sdl.fullscreenMode.w || static_cast<int>(SDL_BITSPERPIXEL(mode.format)) == bits)
                sdl.fullscreenMode = mode;
        }
    }
    return sdl.fullscreenMode.w == width;
}

void setFramebufferFormat(const PixelFormat& format)
{
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, format.doubleBuffer ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_BUFFER_SIZE, format.colourBits);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, format.depthBits);
}

bool hasSize(int width, int height)
{
    int w = 0, h = 0, pixelsW = 0, pixelsH = 0;
    SDL_GetWindowSize(sdl.window, &w, &h);
    SDL_GL_GetDrawableSize(sdl.window, &pixelsW, &pixelsH);
    return w == width && h == height && pixelsW == width && pixelsH == height;
}

// Whether a window manager runs on the window's X display: it announces
// itself on the root window. On Wayland the compositor is always there.
bool hasWindowManager()
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(sdl.window, &info) || info.subsystem != SDL_SYSWM_X11)
        return true;
    Display* display = info.info.x11.display;
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None)
        return false;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, bytesAfter = 0;
    unsigned char* value = nullptr;
    const bool announced = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                              &format, &items, &bytesAfter, &value) == Success &&
        type == XA_WINDOW && items == 1;
    if (value)
        XFree(value);
    return announced;
}

bool isDesktopMode(const SDL_DisplayMode& mode)
{
    SDL_DisplayMode desktop;
    return SDL_GetDesktopDisplayMode(0, &desktop) == 0 && desktop.w == mode.w && desktop.h == mode.h;
}

// Full screen on X11 asks the window manager and then waits 100 ms for the
// window to change. Without a window manager nothing answers; where the
// display already shows the mode, a borderless window over the whole screen
// is the same picture without that wait.
bool createFullscreenWindow(const char* title, int width, int height)
{
    sdl.window = SDL_CreateWindow(title, 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (sdl.window && !hasWindowManager() && isDesktopMode(sdl.fullscreenMode)) {
        SDL_SetWindowBordered(sdl.window, SDL_FALSE);
        SDL_ShowWindow(sdl.window);
        return hasSize(width, height);
    }
    if (!sdl.window)
        return false;
    if (SDL_SetWindowDisplayMode(sdl.window, &sdl.fullscreenMode) != 0 ||
        SDL_SetWindowFullscreen(sdl.window, SDL_WINDOW_FULLSCREEN) != 0) {
        return false;
    }
    SDL_ShowWindow(sdl.window); // the mode changes as the window appears
    return hasSize(width, height);
}

bool createWindow(const char* title, int width, int height, bool fullscreen, const PixelFormat& format)
{
    setFramebufferFormat(format);
    bool created = false;
    if (fullscreen) {
        created = createFullscreenWindow(title, width, height);
    } else {
        sdl.window =
            SDL_CreateWindow(title, 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
        created = sdl.window != nullptr;
    }
    if (created)
        return true;
    reportSdlError("window");
    if (sdl.window)
        SDL_DestroyWindow(sdl.window);
    sdl.window = nullptr;
    return false;
}

// Outer size width × height at (0, 0) where the window manager tells the
// border sizes, which it does a few milliseconds after the window appears;
// without one (or without an answer in 100 ms) the client area is
// width × height.
void fitOuterSize()
{
    if (SDL_GetWindowFlags(sdl.window) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_BORDERLESS) || !hasWindowManager())
        return;
    int top = 0, left = 0, bottom = 0, right = 0;
    for (int waitedMs = 0; top + left + bottom + right == 0; waitedMs += 10) {
        if (waitedMs >= 100 || SDL_GetWindowBordersSize(sdl.window, &top, &left, &bottom, &right) != 0)
            return;
        SDL_PumpEvents();
        SDL_Delay(10);
    }
    int width = 0, height = 0;
    SDL_GetWindowSize(sdl.window, &width, &height);
    SDL_SetWindowSize(sdl.window, width - left - right, height - top - bottom);
    SDL_SetWindowPosition(sdl.window, left, top);
}

void showWindow()
{
    SDL_ShowWindow(sdl.window);
    fitOuterSize();
    SDL_RaiseWindow(sdl.window);
    SDL_SetWindowInputFocus(sdl.window);
}

// ---- Buffer swap --------------------------------------------------------------

// The per-frame quantities of the intro (fly-in, rotation, typewriter) were
// made for a swap that waits for the display. Where vsync cannot be had
// (Xvfb's GLX, some desktops) the swap is paced to the display's refresh rate.
void startSwapPacing()
{
    sdl.pacedSwap = SDL_GL_SetSwapInterval(1) != 0;
    sdl.idleSinceSwap = false;
    SDL_DisplayMode mode;
    int hertz = 60;
    if (SDL_GetWindowDisplayMode(sdl.window, &mode) == 0 && mode.refresh_rate > 0)
        hertz = mode.refresh_rate;
    sdl.framePeriod =
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(1.0 / hertz));
    sdl.nextSwap = std::chrono::steady_clock::now();
}

// Waits for the next refresh deadline; after a stall (a slow frame) the
// deadlines start again from now instead of rushing to catch up.
void waitForNextPeriod()
{
    const auto now = std::chrono::steady_clock::now();
    if (sdl.nextSwap < now - sdl.framePeriod)
        sdl.nextSwap = now;
    std::this_thread::sleep_until(sdl.nextSwap);
    sdl.nextSwap += sdl.framePeriod;
}

void swapBuffers()
{
    if (sdl.pacedSwap)
        waitForNextPeriod();
    SDL_GL_SwapWindow(sdl.window);
    sdl.idleSinceSwap = false;
}

// ---- Opening and closing ----------------------------------------------------

// SDL gives a window its drawable and its framebuffer format as it makes it:
// no device context and no pixel format of their own to fail.
OpenFailure openWindow(const char* title, int width, int height, bool fullscreen, const PixelFormat& format)
{
    if (!startVideo())
        return OpenFailure::windowingSystem;
    if (fullscreen) {
        if (!findDisplayMode(width, height, format.colourBits))
            return OpenFailure::displayMode;
        SDL_ShowCursor(SDL_DISABLE);
        sdl.cursorHidden = true;
    }
    if (!createWindow(title, width, height, fullscreen, format))
        return OpenFailure::window;
    sdl.context = SDL_GL_CreateContext(sdl.window);
    if (!sdl.context) {
        reportSdlError("OpenGL context");
        return OpenFailure::renderContext;
    }
    if (SDL_GL_MakeCurrent(sdl.window, sdl.context) != 0) {
        reportSdlError("OpenGL context");
        return OpenFailure::makeCurrent;
    }
    startSwapPacing();
    showWindow();
    return OpenFailure::none;
}

// Destroying the full-screen window brings the desktop's mode back.
void closeWindow(void (*report)(CloseFailure))
{
    if (sdl.context) {
        if (SDL_GL_MakeCurrent(sdl.window, nullptr) != 0)
            report(CloseFailure::releaseCurrent);
        SDL_GL_DeleteContext(sdl.context);
        sdl.context = nullptr;
    }
    if (sdl.window) {
        SDL_DestroyWindow(sdl.window);
        sdl.window = nullptr;
    }
    sdl.fullscreenMode = {};
    if (sdl.cursorHidden) {
        SDL_ShowCursor(SDL_ENABLE);
        sdl.cursorHidden = false;
    }
}

// ---- Message boxes ----------------------------------------------------------

Uint32 iconFlag(MessageBoxStyle style)
{
    switch (style) {
    case MessageBoxStyle::okStop:
        return SDL_MESSAGEBOX_ERROR;
    case MessageBoxStyle::okInformation:
        return SDL_MESSAGEBOX_INFORMATION;
    case MessageBoxStyle::okExclamation:
    case MessageBoxStyle::yesNoExclamation:
        break;
    }
    return SDL_MESSAGEBOX_WARNING;
}

// Also written to standard error first, so it is seen where no box can be
// shown (no display) and before a box that waits for the user.
MessageBoxAnswer messageBox(const char* text, const char* caption, MessageBoxStyle style)
{
    std::fprintf(stderr, "%s: %s\n", caption, text);
    std::fflush(stderr);
    constexpr int okId = 0, yesId = 1, noId = 2;
    const SDL_MessageBoxButtonData ok[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, okId, "OK"}};
    const SDL_MessageBoxButtonData yesNo[] = {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, yesId, "Yes"},
                                              {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, noId, "No"}};
    const bool asks = style == MessageBoxStyle::yesNoExclamation;
    const SDL_MessageBoxData box{iconFlag(style) | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT,
                                 nullptr,
                                 caption,
                                 text,
                                 asks ? 2 : 1,
                                 asks ? yesNo : ok,
                                 nullptr};
    int pressed = -1;
    if (SDL_ShowMessageBox(&box, &pressed) != 0)
        pressed = -1;
    if (!asks)
        return MessageBoxAnswer::ok;
    return pressed == yesId ? MessageBoxAnswer::yes : MessageBoxAnswer::no;
}

// ---- Events -----------------------------------------------------------------

struct KeyMapping {
    SDL_Keycode sdlKey;
    int virtualKey;
};

// Keys beyond letters and digits, as the Windows virtual-key codes name them.
constexpr KeyMapping namedKeys[] = {
    {SDLK_BACKSPACE, 0x08}, {SDLK_TAB, 0x09},    {SDLK_RETURN, 0x0D}, {SDLK_LSHIFT, 0x10}, {SDLK_RSHIFT, 0x10},
    {SDLK_LCTRL, 0x11},     {SDLK_RCTRL, 0x11},  {SDLK_LALT, 0x12},   {SDLK_RALT, 0x12},   {SDLK_PAUSE, 0x13},
    {SDLK_CAPSLOCK, 0x14},  {SDLK_ESCAPE, 0x1B}, {SDLK_SPACE, 0x20},  {SDLK_PAGEUP, 0x21}, {SDLK_PAGEDOWN, 0x22},
    {SDLK_END, 0x23},       {SDLK_HOME, 0x24},   {SDLK_LEFT, 0x25},   {SDLK_UP, 0x26},     {SDLK_RIGHT, 0x27},
    {SDLK_DOWN, 0x28},      {SDLK_INSERT, 0x2D}, {SDLK_DELETE, 0x2E},
};

bool translateWindowEvent(const SDL_WindowEvent& event, WindowMessage& message)
{
    const bool minimised = SDL_GetWindowFlags(sdl.window) & SDL_WINDOW_MINIMIZED;
    switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE:
        message = {.type = MessageType::close};
        return true;
    case SDL_WINDOWEVENT_MINIMIZED:
        message = {.type = MessageType::activate, .minimised = true, .focusLost = true};
        return true;
    case SDL_WINDOWEVENT_RESTORED:
        message = {.type = MessageType::activate, .minimised = false};
        return true;
    // Screen saver and monitor power-down are held off while the window has focus.
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        SDL_DisableScreenSaver();
        message = {.type = MessageType::activate, .minimised = minimised};
        return true;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        SDL_EnableScreenSaver();
        message = {.type = MessageType::activate, .minimised = minimised, .focusLost = true};
        return true;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        message = {.type = MessageType::size};
        SDL_GL_GetDrawableSize(sdl.window, &message.width, &message.height);
        return true;
    }
    return false;
}

// A pass with no message draws and presents. One that presented nothing
// (Escape held: the picture stands still) would let the next run unpaced,
// hundreds a second: that one waits for the next refresh deadline instead.
void waitIfNothingPresented()
{
    if (sdl.idleSinceSwap)
        waitForNextPeriod();
    sdl.idleSinceSwap = true;
}

bool nextMessage(WindowMessage& message)
{
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (windowMessageFromSdl(event, message))
            return true;
    }
    waitIfNothingPresented();
    return false;
}

// ---- Clock ------------------------------------------------------------------

bool hasPerformanceCounter()
{
    return SDL_GetPerformanceFrequency() != 0;
}

std::int64_t counter()
{
    if (hasPerformanceCounter())
        return static_cast<std::int64_t>(SDL_GetPerformanceCounter());
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::int64_t counterFrequency()
{
    if (hasPerformanceCounter())
        return static_cast<std::int64_t>(SDL_GetPerformanceFrequency());
    return 1'000'000'000;
}

const WindowOps sdlOps{
    .openWindow = openWindow,
    .closeWindow = closeWindow,
    .messageBox = messageBox,
    .nextMessage = nextMessage,
    .swapBuffers = swapBuffers,
    .counter = counter,
    .counterFrequency = counterFrequency,
};

} // namespace

const WindowOps& sdlWindowOps()
{
    return sdlOps;
}

void unsynchroniseSwap()
{
    SDL_GL_SetSwapInterval(0);
    sdl.pacedSwap = false;
}

int virtualKeyFromSdl(int sdlKey)
{
    if (sdlKey >= SDLK_a && sdlKey <= SDLK_z)
        return 'A' + (sdlKey - SDLK_a);
    if (sdlKey >= SDLK_0 && sdlKey <= SDLK_9)
        return '0' + (sdlKey - SDLK_0);
    if (sdlKey >= SDLK_F1 && sdlKey <= SDLK_F12)
        return 0x70 + (sdlKey - SDLK_F1);
    for (const KeyMapping& key : namedKeys) {
        if (key.sdlKey == sdlKey)
            return key.virtualKey;
    }
    return 0;
}

bool windowMessageFromSdl(const SDL_Event& event, WindowMessage& message)
{
    switch (event.type) {
    case SDL_QUIT: // e.g. SIGTERM: the intro ends as when its window is closed
        message = {.type = MessageType::close};
        return true;
    case SDL_WINDOWEVENT:
        return translateWindowEvent(event.window, message);
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const int virtualKey = virtualKeyFromSdl(event.key.keysym.sym);
        if (virtualKey == 0)
            return false;
        message = {.type = event.type == SDL_KEYDOWN ? MessageType::keyDown : MessageType::keyUp,
                   .virtualKey = virtualKey};
        return true;
    }
    }
    return false;
}
