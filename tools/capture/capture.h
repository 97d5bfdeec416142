#pragma once
// Frames of the intro rendered off-screen: the intro's own start-up, main-loop
// passes and drawFrame on the off-screen windowing layer, whose clock
// advances exactly 1/fps s per pass, then the frame read back. Main thread
// only; needs no display.
#include "scene/scene.h"

#include <cstdint>
#include <string>
#include <vector>

struct CaptureRequest {
    double time = 0.0;        // seconds of totalTime of the frame wanted
    int framesPerSecond = 60; // passes per second of the scripted clock
    int width = 640;
    int height = 480;
    SceneLayers layers;       // what the frame draws over the cube
};

// width x height pixels, RGB, top row first.
struct CapturedFrame {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};

// The main-loop pass that draws the frame at `time`: pass k runs at k / fps
// seconds, and the first pass at or after `time` is taken.
long long passForTime(double time, int framesPerSecond);

// Runs the intro to that pass and reads its frame back. False (and an empty
// frame) when the intro could not start or the request is out of range.
bool captureFrame(const CaptureRequest& request, CapturedFrame& frame);

// Writes the frame as an 8-bit RGB PNG, whole or not at all; false with the
// reason in `error` when the file cannot be written.
bool writePng(const CapturedFrame& frame, const std::string& path, std::string& error);
