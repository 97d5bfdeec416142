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
// frame clock (timeline/frame_clock.h), runs the exit fade, then handles one
// window message or draws (drawFrame) and presents a frame (swapBuffers);
// shutDown stops the music, releases the textures and closes the window.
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

// ---- For entries that run the intro more than once or pass by pass ---------

// Puts the frame clock, the scene, the text pages and the shell back as they
// are at process start, so the next startUp begins the intro afresh.
void resetIntro();

// false: each pass takes its frame's steps (stepFrame) but draws nothing, so a
// late frame is reached quickly; true (the default): each pass draws.
void setDrawing(bool drawing);

// Sets a key's held state without a window message (the capture holds Escape
// down for one pass this way); codes of 256 and more are ignored.
void holdKey(int virtualKey, bool down);
