#pragma once
// The shell's own state and steps behind app/shell.h: the window procedure and
// its key table, the clock's counter, the window's failure boxes and the
// render state. For app/ itself and for the tests that drive these steps one
// at a time. Main thread only.
#include "platform/window.h"

#include <array>
#include <cstdint>

// ---- Window procedure and clock ---------------------------------------------

struct ShellState {
    std::array<std::uint8_t, 256> keys{}; // key-down state by virtual-key code
    bool escapeWentDown = false;          // Escape went down since the last message-free pass
    bool active = true;                   // false while the window is minimised
    bool quitPosted = false;              // a quit message waits behind the window's events
    bool firstPass = true;                // the next pass is the loop's first
    bool drawing = true;                  // false: a pass takes its frame's steps (stepFrame) but draws nothing
    double previousTime = 0.0;            // readClock() of the previous pass
    std::int64_t counterBase = 0;
    std::int64_t counterFrequency = 1;
};
extern ShellState shell;

// Handles one window message: activation (losing the focus clears the key
// table, as no key-up reaches a window without it), close (posts the quit
// message), keys (codes of 256 and more are ignored), resize.
void windowProc(const WindowMessage& message);

// Seconds since startClock, from the windowing layer's counter.
void startClock();
double readClock();

// ---- Window, context and render state ---------------------------------------

// True when the window, its context and the render state are ready; on
// failure its message box has been shown and whatever was obtained released.
// The window and its context are the windowing layer's to hold.
bool openWindow(const char* title, int width, int height, int bits, bool fullscreenRequested);
// Releases whatever openWindow obtained; safe after a partial openWindow.
void closeWindow();
// Viewport and 45° perspective for a client area (a height of 0 counts as 1).
void resizeViewport(int width, int height);
// Makes the textures and sets the fixed OpenGL state; false when a texture failed.
bool initRenderState();
// Light 1: a directional light along -z of eye space.
void setUpLight1();
