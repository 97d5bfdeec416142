// morvelants-sound-bench: what the music costs the intro.
//   1. musicStart's priming of the two-second ring with the built-in module
//      (playSong mixing all 100 blocks on the calling thread), best and
//      median of 50 runs; target at most 0.30 ms.
//   2. The mixing thread's share of one core while the built-in module plays
//      on a real SDL device (SDL_AUDIODRIVER=dummy unless set: it takes the
//      ring at the pace of a sound card), over S seconds (default 10); target
//      at most 1 %.
// Usage: morvelants-sound-bench [SECONDS]
#include "music/mixer.h"
#include "music/music.h"
#include "music/play.h"
#include "music/ring.h"
#include "music/song.h"
#include "music/stream.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <unistd.h>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double milliseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

void benchPriming()
{
    registerResourceStreamOps();
    Song* song = loadSong("XM");
    if (!song) {
        std::printf("priming: the built-in module does not load\n");
        return;
    }
    setOutputRate(44100);
    std::vector<double> times;
    for (int i = 0; i < 50; ++i) {
        const auto start = Clock::now();
        playSong(song);
        times.push_back(milliseconds(Clock::now() - start));
        stopSong(song);
    }
    freeSong(song);
    std::sort(times.begin(), times.end());
    std::printf("musicStart priming (playSong, %d blocks of %d frames): best %.2f ms, median %.2f ms"
                " (target <= 0.30 ms)\n",
                sound.blockCount, sound.blockFrames, times.front(), times[times.size() / 2]);
}

std::set<std::string> threadIds()
{
    std::set<std::string> ids;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* e = readdir(dir))
            if (e->d_name[0] != '.')
                ids.insert(e->d_name);
        closedir(dir);
    }
    return ids;
}

std::string threadName(const std::string& id)
{
    std::ifstream in("/proc/self/task/" + id + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

// Nanoseconds the thread has run on a CPU (the first field of schedstat).
double threadCpuNanoseconds(const std::string& id)
{
    std::ifstream in("/proc/self/task/" + id + "/schedstat");
    double ns = 0;
    in >> ns;
    return ns;
}

void benchMixingThread(double seconds)
{
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    const std::set<std::string> before = threadIds();
    if (!musicStart()) {
        std::printf("mixing thread: no sound device (SDL_AUDIODRIVER=%s)\n", std::getenv("SDL_AUDIODRIVER"));
        musicStop();
        return;
    }
    // The mixing thread is the one musicStart started that carries the
    // program's own name (SDL names its audio thread itself).
    const std::string self = threadName(std::to_string(getpid()));
    std::string mixer;
    for (const std::string& id : threadIds())
        if (!before.count(id) && threadName(id) == self)
            mixer = id;
    if (mixer.empty()) {
        std::printf("mixing thread: not found\n");
        musicStop();
        return;
    }
    const double cpuStart = threadCpuNanoseconds(mixer);
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double cpu = threadCpuNanoseconds(mixer) - cpuStart;
    const double wall = milliseconds(Clock::now() - start) * 1e6;
    musicStop();
    std::printf("mixing thread while the module plays (%s driver, %.0f s): %.3f %% of one core"
                " (target <= 1 %%)\n",
                std::getenv("SDL_AUDIODRIVER"), seconds, 100 * cpu / wall);
}

} // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10;
    if (seconds <= 0) {
        std::fprintf(stderr, "usage: morvelants-sound-bench [SECONDS]\n");
        return 2;
    }
    benchPriming();
    benchMixingThread(seconds);
    return 0;
}
