#pragma once
// A windowing layer for the shell's logic tests: it records the operations
// in the order they are called, reports the open and close failures a test
// names, hands out the window messages a test queues and reads a counter the
// test sets. The OpenGL context is a small real one (OSMesa), so the shell's
// and the scene's GL calls run for real.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/window.h"

struct FakeWindow {
    std::deque<OpenFailure> openFailures;           // what each openWindow reports in turn; none once used up
    std::vector<CloseFailure> closeFailures;        // what closeWindow reports, in this order
    MessageBoxAnswer answer = MessageBoxAnswer::no; // to the yes/no box
    std::vector<std::string> calls;                 // e.g. "openWindow *MORVELANTS* 640x480 fullscreen ..."
    std::deque<WindowMessage> messages;
    std::int64_t ticks = 0;        // the counter's value
    std::int64_t ticksPerRead = 0; // added to ticks after every reading
    int swaps = 0;
};
extern FakeWindow fakeWindow;

inline constexpr std::int64_t fakeTicksPerSecond = 600;
inline constexpr int fakeContextWidth = 64;
inline constexpr int fakeContextHeight = 48;

const WindowOps& fakeWindowOps();

// Clears the shell's and the frame clock's state and puts the fake in force.
void resetShellWithFakeWindow();
