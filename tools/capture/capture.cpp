#include "tools/capture/capture.h"

#include "app/frame_clock.h"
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

bool validRequest(const CaptureRequest& request)
{
    return request.time >= 0.0 && request.time <= longestTime && request.framesPerSecond >= 1 &&
           request.framesPerSecond <= 10000 && request.width >= 1 && request.width <= largestSide &&
           request.height >= 1 && request.height <= largestSide;
}

// The colour buffer is bottom row first; a picture file is top row first.
void readFrame(int width, int height, CapturedFrame& frame)
{
    const std::uint8_t* pixels = offscreenPixels();
    frame.width = width;
    frame.height = height;
    frame.rgb.resize(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* source = pixels + static_cast<std::size_t>(height - 1 - y) * width * 4;
        std::uint8_t* target = frame.rgb.data() + static_cast<std::size_t>(y) * width * 3;
        for (int x = 0; x < width; ++x) {
            target[3 * x] = source[4 * x];
            target[3 * x + 1] = source[4 * x + 1];
            target[3 * x + 2] = source[4 * x + 2];
        }
    }
}

// A capture is a picture only: the intro's start-up finds no sound device and
// runs silently, as it does on a machine without one.
const AudioOps noSoundDevice{
    [](int) { return false; },
    [](const std::int16_t*, std::size_t) {},
    [] { return std::uint64_t{0}; },
    [] {},
    [] {},
};

} // namespace

long long passForTime(double time, int framesPerSecond)
{
    // A small tolerance so that a time given in decimals (4.1 at 10 fps) takes
    // the pass it names rather than the next one.
    return static_cast<long long>(std::ceil(time * framesPerSecond - 1e-6));
}

bool captureFrame(const CaptureRequest& request, CapturedFrame& frame)
{
    frame = CapturedFrame{};
    if (!validRequest(request))
        return false;

    // Every run starts from the intro's state at process start.
    frameClock = FrameClock{};
    scene = SceneState{};
    scene.layers = request.layers;
    textPages = TextPageState{};
    shell = ShellState{};
    setWindowOps(offscreenWindowOps({request.width, request.height, request.framesPerSecond}));
    setAudioOps(noSoundDevice);
    if (!startUp())
        return false;

    const long long lastPass = passForTime(request.time, request.framesPerSecond);
    bool running = true;
    for (long long pass = 0; pass <= lastPass && running; ++pass)
        running = mainLoopPass();
    if (running) // the loop only ends on an exit request, which nothing sends here
        readFrame(request.width, request.height, frame);
    shutDown();
    return running;
}

bool writePng(const CapturedFrame& frame, const std::string& path, std::string& error)
{
    return writePngFile(path, frame.width, frame.height, false, frame.rgb.data(), RowOrder::topFirst, error);
}
