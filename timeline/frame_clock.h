#pragma once
// The frame clock values: written by the main loop, read by the presentation.
// Main thread only.

struct FrameClock {
    double totalTime = 0.0;       // seconds since the first pass of the main loop; never reset
    double frameDelta = 0.0;      // seconds between this pass and the previous one
    double pageTime = 0.0;        // seconds on the current text page; reset by the scene
    float exitFade = 0.0f;        // seconds left of the exit fade; 0 when none runs
    bool exitDone = false;        // the exit fade has run out: the loop ends
    float cameraDistance = 12.0f; // z translation of the whole scene; starts behind the viewer
};

extern FrameClock frameClock;
