#pragma once
// The windowing layer (platform/window.h) without a display: the "window" is
// an OSMesa buffer (platform/offscreen.h) and the clock is scripted, one frame
// period per main-loop pass, so the intro's own start-up, loop and frames run
// exactly as at that frame rate. For the frame capture and its tests. Main
// thread only; a program using it links morv_gl_offscreen and never libGL.
#include "platform/window.h"

struct OffscreenWindowSettings {
    int width = 640; // the buffer drawn into
    int height = 480;
    int framesPerSecond = 60; // the clock's ticks per second; one tick per pass
};

// The table, drawing at the given settings; the clock starts again at 0.
// The window reports no events, except a resize to width x height on the
// first pass when that is not the 640 x 480 the intro opens with.
WindowOps offscreenWindowOps(const OffscreenWindowSettings& settings);
