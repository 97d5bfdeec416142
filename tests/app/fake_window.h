#pragma once
// A windowing layer for the shell's logic tests: it records the operations
// in the order they are called, fails the ones a test names, hands out the
// window messages a test queues and reads a counter the test sets. The
// OpenGL context is a small real one (OSMesa), so the shell's and the scene's
// GL calls run for real.
#include <cstdint>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "platform/window.h"

struct FakeWindow {
    std::set<std::string> failing;                  // operations that fail, by name or as logged ("makeCurrent 0")
    MessageBoxAnswer answer = MessageBoxAnswer::no; // to the yes/no box
    std::vector<std::string> calls;                 // e.g. "createWindow *MORVELANTS* 640x480 fullscreen"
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
