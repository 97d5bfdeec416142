// The live intro's start-up time and frame rate on its real SDL window: the
// intro's own code, with the windowing layer's swap timed and a close request
// sent after the measuring time. Under Xvfb:
//     bench/intro/intro-timing.sh [SECONDS]   (its own Xvfb; default 10 s)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <unistd.h>

#include "app/shell.h"
#include "platform/sdl_window.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Timing {
    Clock::time_point mainEntered;
    Clock::time_point firstSwap;
    Clock::time_point lastSwap;
    Clock::duration longestFrame{};
    long swaps = 0;
    double measureSeconds = 10.0;
    bool closeSent = false;
};
Timing timing;
WindowOps timedOps;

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

void timedSwap()
{
    sdlWindowOps().swapBuffers();
    const auto now = Clock::now();
    if (timing.swaps++ == 0)
        timing.firstSwap = now;
    else if (now - timing.lastSwap > timing.longestFrame)
        timing.longestFrame = now - timing.lastSwap;
    timing.lastSwap = now;
}

bool timedNextMessage(WindowMessage& message)
{
    if (!timing.closeSent && timing.swaps > 0
        && Clock::now() - timing.firstSwap >= std::chrono::duration<double>(timing.measureSeconds)) {
        timing.closeSent = true;
        message = {.type = MessageType::close};
        return true;
    }
    return sdlWindowOps().nextMessage(message);
}

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

} // namespace

int main(int argc, char** argv)
{
    timing.mainEntered = Clock::now();
    const double beforeMain = secondsBeforeMain();
    if (argc > 1)
        timing.measureSeconds = std::atof(argv[1]);

    timedOps = sdlWindowOps();
    timedOps.swapBuffers = timedSwap;
    timedOps.nextMessage = timedNextMessage;
    setWindowOps(timedOps);
    const int exitCode = runIntro();
    if (exitCode != 0 || timing.swaps < 2)
        return exitCode != 0 ? exitCode : 1;

    const double toFirstFrame = seconds(timing.firstSwap - timing.mainEntered);
    std::printf("launch to first frame: %.0f ms (%.0f ms before main, to 10 ms; %.0f ms from main)\n",
                (beforeMain + toFirstFrame) * 1000, beforeMain * 1000, toFirstFrame * 1000);
    const double span = seconds(timing.lastSwap - timing.firstSwap);
    std::printf("frame rate: %.2f frames per second (%ld frames presented in %.2f s, the fade included; "
                "longest frame %.1f ms)\n",
                (timing.swaps - 1) / span, timing.swaps, span, seconds(timing.longestFrame) * 1000);
    return 0;
}
