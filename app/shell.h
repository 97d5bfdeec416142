#pragma once
// The application shell: start-up, the main loop, shut-down; the window
// procedure and its key table; the window, its OpenGL context, the viewport
// and the fixed render state. Main thread only.
//
// The intro's entry (app/main.cpp) is
//     setWindowOps(sdlWindowOps());
//     return runIntro();
// Another entry drives the same code with its own windowing layer
// (platform/window.h), e.g. an off-screen one with a scripted clock:
//     setWindowOps(myOps);
//     if (!startUp()) return 1;        // its failure box has been shown
//     while (mainLoopPass()) { ... }   // one pass of the loop each
//     shutDown();
// startUp runs openWindow ... pageTime := 0; each mainLoopPass advances the
// frame clock (app/frame_clock.h), runs the exit fade, then handles one
// window message or draws (drawFrame) and presents a frame (swapBuffers);
// shutDown stops the music, releases the textures and closes the window.
#include "platform/window.h"

#include <array>
#include <cstdint>

// ---- Entry and main loop ----------------------------------------------------

// The whole intro; the process's exit code: 0 after a normal end, 1 when the
// start failed (the failure has been shown in a message box).
int runIntro();

// Opens the window ("*MORVELANTS*", 640 × 480, 16 bits, full screen
// requested), sets the page count, starts the music and the clock. False when
// the window could not be opened; nothing needs shutting down then.
bool startUp();

// One pass of the main loop; false once the exit fade has run out (the pass
// that ends it has still drawn or handled its message).
bool mainLoopPass();

// Stops the music, releases the textures, closes the window.
void shutDown();

// ---- Window procedure and clock ---------------------------------------------

struct ShellState {
    std::array<std::uint8_t, 256> keys{}; // key-down state by virtual-key code
    bool escapeWentDown = false; // Escape went down since the last message-free pass
    bool active = true;          // false while the window is minimised
    bool quitPosted = false;     // a quit message waits behind the window's events
    bool firstPass = true;       // the next pass is the loop's first
    bool drawing = true;         // false: a pass takes its frame's steps (stepFrame) but draws nothing
    double previousTime = 0.0;   // readClock() of the previous pass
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

struct GlWindowState {
    bool fullscreen = false;    // the display mode was changed for the window
    bool window = false;        // the window exists
    bool deviceContext = false; // its device context was obtained
    bool renderContext = false; // its OpenGL context exists
    PixelFormat pixelFormat;    // what was asked of the system
};
extern GlWindowState glWindow;

// True when the window, its context and the render state are ready; on
// failure its message box has been shown and whatever was obtained released.
bool openWindow(const char* title, int width, int height, int bits, bool fullscreenRequested);
// Releases whatever openWindow obtained; safe after a partial openWindow.
void closeWindow();
// Viewport and 45° perspective for a client area (a height of 0 counts as 1).
void resizeViewport(int width, int height);
// Makes the textures and sets the fixed OpenGL state; false when a texture failed.
bool initRenderState();
// Light 1: a directional light along -z of eye space.
void setUpLight1();
