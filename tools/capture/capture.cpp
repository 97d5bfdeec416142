#include "tools/capture/capture.h"

#include "app/shell.h"
#include "platform/audio.h"
#include "platform/offscreen.h"
#include "platform/offscreen_window.h"

#include "tools/common/png_file.h"

#include <GL/gl.h>

#include <cmath>

namespace {

// Beyond a day of intro time a capture would run for hours.
constexpr double longestTime = 86400.0;
constexpr int largestSide = 8192;

struct CaptureState {
    CaptureRequest request;
    long long passes = 0;
    long long exitPass = -1; // the pass during which Escape is down; -1: none
};
CaptureState capture;

bool validRequest(const CaptureRequest& request)
{
    return request.framesPerSecond >= 1 && request.framesPerSecond <= 10000 && request.width >= 1 &&
        request.width <= largestSide && request.height >= 1 && request.height <= largestSide &&
        request.exitAt <= longestTime;
}

// A capture is a picture only: the intro's start-up finds no sound device and
// runs silently, as it does on a machine without one.
const AudioOps noSoundDevice{
    [](int) { return false; }, [](const std::int16_t*, std::size_t) {}, [] { return std::uint64_t{0}; }, [] {}, [] {},
};

} // namespace

long long passForTime(double time, int framesPerSecond)
{
    return std::llround(time * framesPerSecond);
}

bool startCapture(const CaptureRequest& request)
{
    if (!validRequest(request))
        return false;
    capture = CaptureState{};
    capture.request = request;
    if (request.exitAt >= 0.0)
        capture.exitPass = passForTime(request.exitAt, request.framesPerSecond);

    // Every run starts from the intro's state at process start.
    resetIntro();
    scene.layers = request.layers;
    setWindowOps(offscreenWindowOps({request.width, request.height, request.framesPerSecond}));
    setAudioOps(noSoundDevice);
    return startUp();
}

bool capturePass(bool drawn)
{
    const bool escape = capture.passes == capture.exitPass;
    setDrawing(drawn);
    holdKey(virtualKeyEscape, escape);
    const bool running = mainLoopPass();
    holdKey(virtualKeyEscape, false);
    ++capture.passes;
    return running;
}

long long capturedPasses()
{
    return capture.passes;
}

FrameView capturedFrame()
{
    glFinish(); // a pass with Escape down has not swapped
    return {capture.request.width, capture.request.height, offscreenPixels()};
}

void endCapture()
{
    shutDown();
}

bool captureFrame(const CaptureRequest& request, CapturedFrame& frame)
{
    frame = CapturedFrame{};
    if (!(request.time >= 0.0 && request.time <= longestTime) || !startCapture(request))
        return false;
    const long long wanted = passForTime(request.time, request.framesPerSecond);
    bool running = true;
    while (running && capturedPasses() < wanted)
        running = capturePass(capturedPasses() + 1 >= wanted);
    if (running) {
        capturePass(true); // the intro may end on this very pass: its frame is still drawn
        frame = uprightFrame(capturedFrame());
    }
    endCapture();
    return running;
}

// The colour buffer is bottom row first; a picture file is top row first.
CapturedFrame uprightFrame(const FrameView& view)
{
    CapturedFrame frame;
    frame.width = view.width;
    frame.height = view.height;
    frame.rgb.resize(static_cast<std::size_t>(view.width) * view.height * 3);
    for (int y = 0; y < view.height; ++y) {
        const std::uint8_t* source = view.rgba + static_cast<std::size_t>(view.height - 1 - y) * view.width * 4;
        std::uint8_t* target = frame.rgb.data() + static_cast<std::size_t>(y) * view.width * 3;
        for (int x = 0; x < view.width; ++x) {
            target[3 * x] = source[4 * x];
            target[3 * x + 1] = source[4 * x + 1];
            target[3 * x + 2] = source[4 * x + 2];
        }
    }
    return frame;
}

bool writePng(const CapturedFrame& frame, const std::string& path, std::string& error)
{
    return writePngFile(path, frame.width, frame.height, false, frame.rgb.data(), RowOrder::topFirst, error);
}
