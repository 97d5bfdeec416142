#pragma once
// The intro's windowing layer on Windows: a Win32 window with a WGL context,
// its messages taken from the thread's queue by PeekMessageA and handed to
// the shell as window messages. A program using it links morv_platform_win32.
#include "platform/window.h"

const WindowOps& win32WindowOps();

// What the process holds while the intro runs, taken before anything else at
// entry and given back at the very end: the 1 ms timer resolution (Sleep and
// the paced swap keep their times; the default step is about 15.6 ms), DPI
// awareness (the 640 × 480 mode and the window's size are real pixels on a
// scaled desktop), and a crash that ends the process with a non-zero code
// instead of waiting in a debugger.
void beginWin32Process();
void endWin32Process();
