#pragma once
// The windowing layer: the one window, its display mode, its OpenGL context,
// message boxes, the window's events and the clock, as a table of functions.
//
// The application shell (app/shell.h) reaches the window only through the
// table in force, windowOps(). A program installs an implementation with
// setWindowOps() before app/shell.h's startUp():
//   - sdlWindowOps() (platform/sdl_window.h, library morv_platform_sdl): the
//     live intro's SDL2 window with Mesa's GL (links morv_gl_window);
//   - a test double, or an off-screen implementation over platform/offscreen.h
//     (links morv_gl_offscreen) whose clock the caller scripts.
// Main thread only.
//
// The operations follow the steps of app/shell.h's openWindow and closeWindow
// in order: registerWindowClass, changeDisplayMode, showCursor(false),
// createWindow, getDeviceContext, choosePixelFormat, setPixelFormat,
// createRenderContext, makeCurrent(true), showWindow; tear-down:
// makeCurrent(false), deleteRenderContext, releaseDeviceContext,
// destroyWindow, restoreDisplayMode, showCursor(true). createWindow is given
// the pixel format already, because some systems (X11) fix a window's
// framebuffer format when the window is made.
// Each bool operation returns false on failure and leaves the rest alone; the
// shell shows the failure's message box. An operation on something not
// obtained (e.g. destroyWindow with no window) is never called.
//
// The main loop calls nextMessage once per pass (at most one message), then,
// when there was none, swapBuffers; the clock is counter() / counterFrequency().
// This layer has nothing to do with sound: the audio device has its own layer.
#include <cstdint>

// The framebuffer the shell asks for (the fields that are not zero in the
// pixel format descriptor the shell fills): a double-buffered RGBA format
// drawn to a window with OpenGL.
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

struct WindowOps {
    // Makes the windowing system ready for the intro's window.
    bool (*registerWindowClass)();
    // Switches the display to width × height × bits for a full-screen window;
    // false when the display cannot show that mode (nothing changed then).
    bool (*changeDisplayMode)(int width, int height, int bits);
    // Back to the desktop's mode after a successful changeDisplayMode.
    void (*restoreDisplayMode)();
    void (*showCursor)(bool shown);
    // Full screen: a borderless window over the whole changed display.
    // Windowed: an overlapped window of outer size width × height at (0, 0).
    bool (*createWindow)(const char* title, int width, int height, bool fullscreen, const PixelFormat& format);
    bool (*destroyWindow)();
    bool (*getDeviceContext)();
    bool (*releaseDeviceContext)();
    // The closest format the system offers for the request, 0 when none.
    int (*choosePixelFormat)(const PixelFormat& request);
    bool (*setPixelFormat)(int format, const PixelFormat& request);
    bool (*createRenderContext)();
    bool (*deleteRenderContext)();
    // true: makes the context current on this thread; false: releases it.
    bool (*makeCurrent)(bool current);
    // Shows the window and gives it the keyboard focus.
    void (*showWindow)();
    // Shows a box with no owner window and waits for the answer. A box that
    // cannot be shown answers no (for yes/no) or ok.
    MessageBoxAnswer (*messageBox)(const char* text, const char* caption, MessageBoxStyle style);
    // Takes the next waiting window event; false when none waits. When none
    // waits and the previous such pass presented nothing (no swapBuffers
    // since), it first waits for the display's next refresh, so a loop that
    // presents nothing keeps the display's pace all the same.
    bool (*nextMessage)(WindowMessage& message);
    // Presents the back buffer, paced to the display.
    void (*swapBuffers)();
    // A monotonic counter and its ticks per second (never 0).
    std::int64_t (*counter)();
    std::int64_t (*counterFrequency)();
};

// The table in force; empty (null operations) until setWindowOps.
const WindowOps& windowOps();
void setWindowOps(const WindowOps& ops);
