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
