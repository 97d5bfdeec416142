#include "tools/capture/capture.h"

#include "app/frame_clock.h"
#include "app/shell.h"
#include "platform/audio.h"
#include "platform/offscreen.h"
#include "platform/offscreen_window.h"

#include <GL/gl.h>
#include <png.h>

#include <cmath>
#include <cstdio>
#include <memory>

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
    [](int) { return false; },
    [](const std::int16_t*, std::size_t) {},
    [] { return std::uint64_t{0}; },
    [] {},
    [] {},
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
    frameClock = FrameClock{};
    scene = SceneState{};
    scene.layers = request.layers;
    textPages = TextPageState{};
    shell = ShellState{};
    setWindowOps(offscreenWindowOps({request.width, request.height, request.framesPerSecond}));
    setAudioOps(noSoundDevice);
    return startUp();
}

bool capturePass(bool drawn)
{
    const bool escape = capture.passes == capture.exitPass;
    shell.drawing = drawn;
    shell.keys[virtualKeyEscape] = escape;
    const bool running = mainLoopPass();
    shell.keys[virtualKeyEscape] = false;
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

bool writePng(const CapturedFrame& frame, const std::string& path)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // libpng reports a failed write by jumping back here.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, frame.width, frame.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < frame.height; ++y)
        png_write_row(png, frame.rgb.data() + static_cast<std::size_t>(y) * frame.width * 3);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file.release()) == 0;
}
