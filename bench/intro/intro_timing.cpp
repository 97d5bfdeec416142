// The live intro's start-up time and frame rate on its real window: the
// intro's own code, with the windowing layer's swap timed and a close request
// sent after the measuring time. Under Xvfb:
//     bench/intro/intro-timing.sh [SECONDS]   (its own Xvfb; default 10 s)
// The Windows build's, under Wine:
//     bench/intro/intro-timing-wine.sh [SECONDS]
// which takes the launch time itself: the program prints the wall-clock
// time of its first frame.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

#include "app/shell.h"
#ifdef _WIN32
#include "platform/win32_window.h"
#else
#include <unistd.h>

#include "platform/sdl_window.h"
#endif

namespace {

using Clock = std::chrono::steady_clock;

struct Timing {
    Clock::time_point mainEntered;
    Clock::time_point firstSwap;
    std::chrono::system_clock::time_point firstSwapWallClock;
    Clock::time_point lastSwap;
    Clock::duration longestFrame{};
    long swaps = 0;
    double measureSeconds = 10.0;
    bool closeSent = false;
};
Timing timing;
WindowOps timedOps;

#ifdef _WIN32
const WindowOps& liveWindowOps()
{
    return win32WindowOps();
}
#else
const WindowOps& liveWindowOps()
{
    return sdlWindowOps();
}

// Seconds this process had run when main was entered, from its start time
// in /proc (clock ticks since boot) and the boot-time clock.
double secondsBeforeMain()
{
    std::ifstream stat("/proc/self/stat");
    std::string field;
    std::getline(stat, field, ')'); // pid and (name), which may hold spaces
    for (int i = 3; i <= 22 && stat >> field;)
        ++i;
    const double started = std::stod(field) / static_cast<double>(sysconf(_SC_CLK_TCK));
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return now.tv_sec + now.tv_nsec * 1e-9 - started;
}
#endif

void timedSwap()
{
    liveWindowOps().swapBuffers();
    const auto now = Clock::now();
    if (timing.swaps++ == 0) {
        timing.firstSwap = now;
        timing.firstSwapWallClock = std::chrono::system_clock::now();
    } else if (now - timing.lastSwap > timing.longestFrame)
        timing.longestFrame = now - timing.lastSwap;
    timing.lastSwap = now;
}

bool timedNextMessage(WindowMessage& message)
{
    if (!timing.closeSent && timing.swaps > 0 &&
        Clock::now() - timing.firstSwap >= std::chrono::duration<double>(timing.measureSeconds)) {
        timing.closeSent = true;
        message = {.type = MessageType::close};
        return true;
    }
    return liveWindowOps().nextMessage(message);
}

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

} // namespace

int main(int argc, char** argv)
{
    timing.mainEntered = Clock::now();
#ifdef _WIN32
    beginWin32Process();
#else
    const double beforeMain = secondsBeforeMain();
#endif
    if (argc > 1)
        timing.measureSeconds = std::atof(argv[1]);

    timedOps = liveWindowOps();
    timedOps.swapBuffers = timedSwap;
    timedOps.nextMessage = timedNextMessage;
    setWindowOps(timedOps);
    const int exitCode = runIntro();
    if (exitCode != 0 || timing.swaps < 2)
        return exitCode != 0 ? exitCode : 1;

    const double toFirstFrame = seconds(timing.firstSwap - timing.mainEntered);
#ifdef _WIN32
    endWin32Process();
    std::printf("first frame at %.3f s of the wall clock, %.0f ms from main\n",
                std::chrono::duration<double>(timing.firstSwapWallClock.time_since_epoch()).count(),
                toFirstFrame * 1000);
#else
    std::printf("launch to first frame: %.0f ms (%.0f ms before main, to 10 ms; %.0f ms from main)\n",
                (beforeMain + toFirstFrame) * 1000, beforeMain * 1000, toFirstFrame * 1000);
#endif
    const double span = seconds(timing.lastSwap - timing.firstSwap);
    std::printf("frame rate: %.2f frames per second (%ld frames presented in %.2f s, the fade included; "
                "longest frame %.1f ms)\n",
                (timing.swaps - 1) / span, timing.swaps, span, seconds(timing.longestFrame) * 1000);
    return 0;
}
