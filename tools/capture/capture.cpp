#include "tools/capture/capture.h"

#include "app/shell.h"
#include "platform/audio.h"
#include "platform/offscreen.h"
#include "platform/offscreen_window.h"

#include "tools/common/png_file.h"

#include "platform/gl.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Beyond a day of intro time a capture would run for hours.
constexpr double longestTime = 86400.0;
constexpr int largestSide = 8192;

struct CaptureState {
    CaptureRequest request;
    PictureArea area;
    long long passes = 0;
    long long exitPass = -1;          // the pass during which Escape is down; -1: none
    std::vector<std::uint8_t> framed; // the frame with its bars, when it has them; RGBA, bottom row first
};
CaptureState capture;

bool validRequest(const CaptureRequest& request)
{
    return request.framesPerSecond >= 1 && request.framesPerSecond <= 10000 && request.width >= 1 &&
        request.width <= largestSide && request.height >= 1 && request.height <= largestSide &&
        request.exitAt <= longestTime;
}

} // namespace

PictureArea pictureArea(const CaptureRequest& request)
{
    const long long w = request.width, h = request.height;
    PictureArea area{0, 0, request.width, request.height};
    if (request.fill || w * 3 == h * 4)
        return area;
    if (w * 3 > h * 4)
        area.width = static_cast<int>(std::max(1LL, (h * 8 + 3) / 6)); // h * 4 / 3, rounded
    else
        area.height = static_cast<int>(std::max(1LL, (w * 6 + 4) / 8)); // w * 3 / 4, rounded
    area.left = (request.width - area.width) / 2;
    area.bottom = (request.height - area.height) / 2;
    return area;
}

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
    capture.area = pictureArea(request);
    if (request.exitAt >= 0.0)
        capture.exitPass = passForTime(request.exitAt, request.framesPerSecond);
    if (capture.area.width != request.width || capture.area.height != request.height)
        capture.framed.assign(static_cast<std::size_t>(request.width) * request.height * 4, 0);

    // Every run starts from the intro's state at process start.
    resetIntro();
    scene.layers = request.layers;
    setWindowOps(offscreenWindowOps({capture.area.width, capture.area.height, request.framesPerSecond}));
    setAudioOps(noSoundDeviceOps());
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
    const CaptureRequest& request = capture.request;
    if (capture.framed.empty())
        return {request.width, request.height, offscreenPixels()};
    // The bars stay black from the start; only the picture between them changes.
    const PictureArea& area = capture.area;
    const std::size_t row = static_cast<std::size_t>(area.width) * 4;
    for (int y = 0; y < area.height; ++y)
        std::memcpy(capture.framed.data() + (static_cast<std::size_t>(area.bottom + y) * request.width + area.left) * 4,
                    offscreenPixels() + y * row, row);
    return {request.width, request.height, capture.framed.data()};
}

void endCapture()
{
    shutDown();
    capture.framed = {};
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
