// Frame rate of the whole frame in the intro's own SDL window, with the swap
// neither synchronised nor paced: the intro's start-up and main-loop passes,
// timed over a stretch once the full composition is on screen.
// Usage: morvelants-frame-rate [SECONDS]  (default 5; run it under a display)
#include "app/shell.h"
#include "platform/sdl_window.h"
#include "timeline/frame_clock.h"

#include "platform/gl.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

// The composition is drawn from 3 s on; the fly-in is counted per frame and
// long over by then at these rates.
constexpr double measureFrom = 4.0;

long long swaps = 0;

void countedSwap()
{
    sdlWindowOps().swapBuffers();
    ++swaps;
}

} // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
    if (seconds <= 0.0) {
        std::fputs("usage: morvelants-frame-rate [SECONDS]\n", stderr);
        return 2;
    }
    WindowOps ops = sdlWindowOps();
    ops.swapBuffers = countedSwap;
    setWindowOps(ops);
    if (!startUp())
        return 1;
    unsynchroniseSwap();

    while (frameClock.totalTime < measureFrom && mainLoopPass()) {}
    const auto start = std::chrono::steady_clock::now();
    const long long swapsBefore = swaps;
    double elapsed = 0.0;
    while (elapsed < seconds && mainLoopPass())
        elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long long frames = swaps - swapsBefore;

    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const int width = viewport[2], height = viewport[3];
    std::printf("renderer: %s, %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
                reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    std::printf("whole frame at %dx%d, swap unsynchronised: %lld frames in %.2f s = %.1f frames/s, %.2f ms per frame\n",
                width, height, frames, elapsed, frames / elapsed, 1000.0 * elapsed / frames);
    shutDown();
    return 0;
}
