#pragma once
// Frames of the intro rendered off-screen: the intro's own start-up, main-loop
// passes and drawFrame on the off-screen windowing layer, whose clock
// advances exactly 1/fps s per pass, then the frame read back. Main thread
// only; needs no display.
//
// A run goes pass by pass:
//     if (!startCapture(request)) return false;
//     while (capturePass(drawn)) { ... capturedFrame() ... }
//     endCapture();
// A pass that is not drawn takes every step a drawn one takes (clock, fly-in,
// rotation, typewriter, exit fade) and only skips the rasterising, so a run
// can get to a late frame quickly and still show exactly what it would show
// had every pass been drawn.
//
// The intro is made for a 4:3 screen. At a size of another shape its 4:3
// picture is drawn in the middle, as large as fits, with black bars at the
// sides or above and below, as a player shows a 4:3 film; with `fill` the
// whole size is drawn as the intro's window of that size draws it (the
// scene widened, the text overlay stretched).
#include "scene/scene.h"

#include <cstdint>
#include <string>
#include <vector>

inline constexpr double noExit = -1.0;

struct CaptureRequest {
    double time = 0.0;        // seconds of totalTime of the frame wanted
    int framesPerSecond = 60; // passes per second of the scripted clock
    int width = 640;
    int height = 480;
    double exitAt = noExit; // totalTime at which Escape starts the exit fade; negative: never
    SceneLayers layers;     // what the frame draws over the cube
    bool fill = false;      // at a shape other than 4:3, no bars: drawn as a window of that size
};

// Where the intro's picture lies in the frame: its size and the bars' widths
// at the left and at the bottom (the frame itself at 4:3 or with `fill`).
struct PictureArea {
    int left = 0;
    int bottom = 0;
    int width = 0;
    int height = 0;
};
PictureArea pictureArea(const CaptureRequest& request);

// width x height pixels, RGB, top row first.
struct CapturedFrame {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};

// The colour buffer as the last pass left it: width x height RGBA, bottom row
// first; valid until the next pass or endCapture.
struct FrameView {
    int width = 0;
    int height = 0;
    const std::uint8_t* rgba = nullptr;
};

// The main-loop pass that shows `time`: pass k shows k / fps seconds, and the
// nearest one is taken.
long long passForTime(double time, int framesPerSecond);

// Starts the intro on the off-screen layer, from its state at process start.
// False when the size, the rate or the exit time is out of range (request.time
// is not looked at) or the intro could not start; nothing needs ending then.
bool startCapture(const CaptureRequest& request);

// Runs the next main-loop pass, drawn or with its steps only. Escape is held
// down during the pass that shows request.exitAt. False once the intro has
// ended: that pass was its last (it has still run).
bool capturePass(bool drawn);

// Passes run since startCapture.
long long capturedPasses();

FrameView capturedFrame();

// Shuts the intro down and releases the off-screen buffer.
void endCapture();

// Runs the intro to the pass for request.time, drawing only it and the pass
// before (whose drawing leaves the OpenGL state the frame starts from), and
// reads its frame back. False (and an empty frame) when the request is out
// of range, the intro could not start or it has ended before that pass.
bool captureFrame(const CaptureRequest& request, CapturedFrame& frame);

// The colour buffer turned upright and without alpha.
CapturedFrame uprightFrame(const FrameView& view);

// Writes the frame as an 8-bit RGB PNG, whole or not at all; false with the
// reason in `error` when the file cannot be written.
bool writePng(const CapturedFrame& frame, const std::string& path, std::string& error);
