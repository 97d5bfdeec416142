#pragma once
// The windowing layer in a browser page (platform/web_window.cpp): the window
// is the page's 640 × 480 canvas "#canvas" with a WebGL 2 context, keys come
// from the page, the clock from performance.now(), message boxes show in the
// page. The page (web/intro.html) scales the canvas and asks for full screen;
// leaving full screen reaches the shell as a close request.
#include "platform/window.h"

// The live page's layer.
WindowOps webWindowOps();
// The same, with the clock of a frame capture: it advances exactly
// 1 / framesPerSecond s per pass of the main loop.
WindowOps webFrameWindowOps(int framesPerSecond);
