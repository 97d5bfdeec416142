#pragma once
// The windowing layer: the one window, its display mode, its OpenGL context,
// message boxes, the window's events and the clock, as a table of functions.
//
// The application shell (app/shell.h) reaches the window only through the
// table in force, windowOps(). A program installs an implementation with
// setWindowOps() before app/shell.h's startUp():
//   - sdlWindowOps() (platform/sdl_window.h, library morv_platform_sdl): the
//     live intro's SDL2 window with Mesa's GL (links morv_gl_window);
//   - win32WindowOps() (platform/win32_window.h): a Win32 window with WGL;
//   - webWindowOps() (platform/web_window.h): a browser page's canvas;
//   - offscreenWindowOps() (platform/offscreen_window.h, links
//     morv_gl_offscreen): an OSMesa buffer whose clock the caller scripts;
//   - the shell's tests' double (tests/app/fake_window.h).
// Main thread only.
//
// The table asks for what the shell needs, not for one system's steps:
// openWindow does a form's own steps inside (a window class, a device
// context, a pixel format, ... where the system has them) and says which
// failure stopped it; closeWindow undoes what it obtained. The failures'
// message-box texts are the shell's (app/gl_window.cpp), so every form shows
// the same ones; a form reports only the failures it can have. A full-screen
// window may need a display-mode change, which the display may refuse: the
// shell then asks whether to go on windowed and, if so, asks for the window
// again with fullscreen false.
//
// The main loop calls nextMessage once per pass (at most one message), then,
// when there was none, swapBuffers; the clock is counter() / counterFrequency().
// This layer has nothing to do with sound: the audio device has its own layer.
#include <cstdint>

// The framebuffer the shell asks for: a double-buffered RGBA format drawn to
// a window with OpenGL (on Win32, the fields of the pixel format descriptor
// that are not zero).
struct PixelFormat {
    int colourBits = 0; // the bits-per-pixel argument of openWindow
    int depthBits = 0;
    bool doubleBuffer = false;
};

// What a message box looks like: its buttons and its icon.
enum class MessageBoxStyle {
    okExclamation,    // OK, exclamation (warning) icon
    yesNoExclamation, // Yes and No, exclamation icon
    okStop,           // OK, stop (error) icon
    okInformation,    // OK, information icon
};

enum class MessageBoxAnswer { ok, yes, no };

// Window events in the terms of a window procedure.
enum class MessageType {
    activate, // the window was activated or deactivated; minimised and focusLost tell the state
    close,    // the user or the system asks the window to close
    keyDown,  // virtualKey went down (again on auto-repeat)
    keyUp,    // virtualKey went up
    size,     // the client area is now width × height
};

struct WindowMessage {
    MessageType type = MessageType::activate;
    bool minimised = false; // activate: the window is minimised
    bool focusLost = false; // activate: the window lost the keyboard focus (no key-ups reach it now)
    int virtualKey = 0;     // keyDown, keyUp: a virtual-key code (VK_ESCAPE is 0x1B)
    int width = 0;          // size: the new client area
    int height = 0;
};

inline constexpr int virtualKeyEscape = 0x1B;

// Why openWindow stopped; each has its message box in the shell. Nothing
// obtained has been released yet: the shell's closeWindow does that, except
// after windowingSystem and displayMode, which leave nothing to release.
enum class OpenFailure {
    none,            // the window is up, shown with the keyboard focus, its context current
    windowingSystem, // the windowing system cannot be used (no display, or it refused the window class)
    displayMode,     // only when full screen was asked for: the display cannot show width × height × bits
    window,          // the window could not be made
    deviceContext,   // the window has no device context to draw to
    noPixelFormat,   // no framebuffer format near the request
    pixelFormat,     // the chosen format could not be given to the window
    renderContext,   // the OpenGL context could not be made
    makeCurrent,     // the context could not be made current on this thread
};

// A step of closeWindow that failed; closing goes on with the next step.
enum class CloseFailure {
    releaseCurrent,       // the context could not be released from this thread
    deleteContext,        // the context could not be deleted
    releaseDeviceContext, // the window's device context could not be given back
    destroyWindow,        // the window could not be destroyed
};

struct WindowOps {
    // The intro's window with a current OpenGL context of the given
    // framebuffer format, shown and given the keyboard focus. Full screen: the
    // display switched to width × height × format.colourBits and a borderless
    // window over it, the cursor hidden. Windowed: a window of outer size
    // width × height at (0, 0). The window's messages go to nextMessage.
    OpenFailure (*openWindow)(const char* title, int width, int height, bool fullscreen, const PixelFormat& format);
    // Releases whatever openWindow obtained, in the reverse order, and puts the
    // display mode and the cursor back; calls report for each step that failed
    // at the moment it failed. Does nothing when nothing is held.
    void (*closeWindow)(void (*report)(CloseFailure failure));
    // Shows a box with no owner window and waits for the answer. A box that
    // cannot be shown answers no (for yes/no) or ok.
    MessageBoxAnswer (*messageBox)(const char* text, const char* caption, MessageBoxStyle style);
    // Takes the next waiting window event; false when none waits. When none
    // waits and the previous such pass presented nothing (no swapBuffers
    // since), it first waits for the display's next refresh, so a loop that
    // presents nothing keeps the display's pace all the same.
    bool (*nextMessage)(WindowMessage& message);
    // Presents the back buffer, paced to the display. Null where the system
    // presents the frame itself once the pass has returned (a browser page).
    void (*swapBuffers)();
    // A monotonic counter and its ticks per second (never 0).
    std::int64_t (*counter)();
    std::int64_t (*counterFrequency)();
};

// The table in force; empty (null operations) until setWindowOps.
const WindowOps& windowOps();
void setWindowOps(const WindowOps& ops);
