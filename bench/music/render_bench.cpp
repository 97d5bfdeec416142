// Render speed of the intro's player on real modules, against xmp (a general
// module player, as a yardstick) on the same modules in the same run.
//
//   build/music_bench [DIR] [--seconds S] [--xm2wav PATH ...]
//
// For every DIR/*.xm (none without DIR) and for the two modules the project
// makes itself: the intro's (builtin.xm, the embedded bytes xm2wav --builtin
// plays) and a 32-channel one made here (every channel playing a looped note
// all the time: the dense case, where the frame loop sets the pace), both
// players run the same way: each as a program of its own,
//   xm2wav FILE.xm SCRATCH.wav --seconds S
//   xmp -q -i linear -o SCRATCH.raw -t S FILE.xm
// writing to a scratch file (in /dev/shm where there is one), the CPU time
// (user + system) of each run taken from wait4, the two alternating, ten
// runs each; the least CPU time counts. Pin the benchmark (taskset) and the
// players run on that core. --xm2wav, given once or more, times those
// xm2wav programs instead of this build's, in turn with the others and with
// xmp: two builds set side by side, measured the same way in one run.
//
// Prints CPU seconds per second of audio, the voice-frames of one render
// (worked out here, untimed: audible ones, which add to the mix, and silent
// ones, which only move a voice on), nanoseconds per audible voice-frame,
// and the ratio of our CPU time to xmp's, with the targets.
#include "music/mixer.h"
#include "music/song.h"
#include "music/stream.h"
#include "platform/resources.h"
#include "tools/xm-writer/xm_writer.h"
#include "tools/xm2wav/render.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int repeats = 10;
constexpr std::int32_t rate = 44100;

struct VoiceFrames {
    std::uint64_t audible;
    std::uint64_t silent;
};

// The voice-frames of one render as xm2wav does it, into the sink; none when
// the module does not load.
VoiceFrames countVoiceFrames(const std::vector<std::uint8_t>& module, double seconds)
{
    const VoiceFrames before{mixer.audibleVoiceFrames, mixer.silentVoiceFrames};
    setMemoryFile(module);
    registerMemoryStreamOps();
    Song* song = loadSong("bench.xm");
    if (!song)
        return {0, 0};
    renderSong(*song, rate, static_cast<std::int64_t>(seconds * rate), false,
               [](const std::int16_t*, std::int64_t) { return true; });
    freeSong(song);
    return {mixer.audibleVoiceFrames - before.audible, mixer.silentVoiceFrames - before.silent};
}

// CPU seconds (user + system) of one run of a program, its output thrown
// away; -1 when it cannot run or fails.
double runProgram(const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int quiet = open("/dev/null", O_WRONLY); // xmp writes terminal codes even with -q
        dup2(quiet, 1);
        dup2(quiet, 2);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    if (pid < 0)
        return -1;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    auto seconds_of = [](timeval t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
    return seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime);
}

// 32 channels, each holding a note of one of four looped 16-bit waves for
// 16 rows, then another, over three octaves; 80 s of song at speed 6, 125 BPM.
std::vector<std::uint8_t> denseModule()
{
    XmModule m;
    m.channelCount = 32;
    m.flags = 1;
    for (int wave = 0; wave < 4; ++wave) {
        std::vector<std::int16_t> values(512);
        for (std::size_t i = 0; i < values.size(); ++i) {
            double phase = static_cast<double>(i) / static_cast<double>(values.size());
            double v = wave == 0 ? std::sin(2 * M_PI * phase) : wave == 1 ? 2 * phase - 1 : phase < 0.5 ? 1 : -1;
            if (wave == 3)
                v = std::sin(2 * M_PI * phase) * std::sin(6 * M_PI * phase);
            values[i] = static_cast<std::int16_t>(v * 12000);
        }
        XmSample sample = XmSample::pcm16(values);
        sample.loopType = wave == 1 ? 2 : 1;
        sample.loopLength = static_cast<std::uint32_t>(values.size());
        sample.volume = 32;
        sample.panning = static_cast<std::uint8_t>(32 + wave * 60);
        m.instruments.push_back(XmInstrument::single(sample));
    }
    for (int p = 0; p < 2; ++p) {
        XmPattern pattern(64);
        for (int c = 0; c < 32; ++c)
            for (int row = 0; row < 64; row += 16) {
                int note = 37 + (c * 5 + row / 16 * 7 + p * 3) % 36;
                pattern.cells.push_back(
                    {row, c, {static_cast<std::uint8_t>(note), static_cast<std::uint8_t>(1 + c % 4)}});
            }
        m.patterns.push_back(pattern);
    }
    m.orders = {0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1};
    return writeXm(m);
}

} // namespace

int main(int argc, char** argv)
{
    std::string folder;
    std::vector<std::string> players;
    double seconds = 60;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--seconds" && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else if (arg == "--xm2wav" && i + 1 < argc)
            players.push_back(argv[++i]);
        else
            folder = arg;
    }
    if (!(seconds > 0 && seconds <= 3600)) {
        std::fprintf(stderr, "music_bench: --seconds must lie in (0, 3600]\n");
        return 2;
    }
    if (players.empty())
        players.push_back(MUSIC_BENCH_XM2WAV);
    std::vector<std::filesystem::path> modules;
    std::error_code error;
    if (!folder.empty()) {
        for (const auto& entry : std::filesystem::directory_iterator(folder, error))
            if (entry.path().extension() == ".xm")
                modules.push_back(entry.path());
        std::sort(modules.begin(), modules.end());
        if (modules.empty()) {
            std::fprintf(stderr, "music_bench: no modules (*.xm) in %s\n", folder.c_str());
            return 2;
        }
    }
    // Both players write their output to the same scratch folder: memory
    // when there is a RAM file system, so that disk writes weigh on neither.
    std::filesystem::path scratchFolder = std::filesystem::is_directory("/dev/shm")
        ? std::filesystem::path("/dev/shm")
        : std::filesystem::temp_directory_path();
    std::string scratch = (scratchFolder / ("music_bench_" + std::to_string(getpid()))).string();
    // The project's own modules go last and into no total, which is the
    // folder's: the intro's, and one that is no one's music.
    const std::span<const std::uint8_t> intro = findResource("MUSIC", "XM");
    const std::vector<std::pair<std::string, std::vector<std::uint8_t>>> made = {
        {"builtin.xm", {intro.begin(), intro.end()}},
        {"32-channels.xm", denseModule()},
    };
    const std::size_t folderModules = modules.size();
    for (const auto& [name, bytes] : made) {
        modules.push_back(scratch + "_" + name);
        std::ofstream(modules.back(), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    const std::string time = std::to_string(seconds);
    for (std::size_t p = 0; p < players.size(); ++p)
        std::printf("player %zu: %s\n", p + 1, players[p].c_str());
    std::printf("%-24s %6s %11s %11s %7s %9s %9s %11s\n", "module", "player", "ours CPU/s", "xmp CPU/s", "ratio",
                "audible M", "silent M", "ns/audible");
    std::vector<double> oursTotal(players.size(), 0.0);
    double xmpTotal = 0;
    for (std::size_t index = 0; index < modules.size(); ++index) {
        const std::filesystem::path& path = modules[index];
        const std::string name = index < folderModules ? path.filename().string() : made[index - folderModules].first;
        std::ifstream in(path, std::ios::binary);
        std::vector<std::uint8_t> module((std::istreambuf_iterator<char>(in)), {});
        const VoiceFrames frames = countVoiceFrames(module, seconds);
        std::vector<double> oursBest(players.size(), 1e30);
        double xmpBest = 1e30;
        for (int r = 0; r < repeats; ++r) {
            for (std::size_t p = 0; p < players.size(); ++p) {
                double ours = runProgram({players[p], path.string(), scratch + ".wav", "--seconds", time});
                if (ours >= 0)
                    oursBest[p] = std::min(oursBest[p], ours);
            }
            double xmp = runProgram({"xmp", "-q", "-i", "linear", "-o", scratch + ".raw", "-t",
                                     std::to_string(static_cast<int>(seconds)), path.string()});
            if (xmp >= 0)
                xmpBest = std::min(xmpBest, xmp);
        }
        const bool xmpRan = xmpBest < 1e30;
        if (xmpRan && index < folderModules)
            xmpTotal += xmpBest;
        for (std::size_t p = 0; p < players.size(); ++p) {
            if (oursBest[p] >= 1e30) {
                std::printf("%-24s %6zu does not render\n", name.c_str(), p + 1);
                continue;
            }
            const double nsPerAudible = frames.audible ? oursBest[p] * 1e9 / static_cast<double>(frames.audible) : 0.0;
            char ratio[16] = "-";
            char xmpFigure[16] = "(no xmp)";
            if (xmpRan) {
                std::snprintf(ratio, sizeof ratio, "%.3f", oursBest[p] / xmpBest);
                std::snprintf(xmpFigure, sizeof xmpFigure, "%.5f", xmpBest / seconds);
                if (index < folderModules)
                    oursTotal[p] += oursBest[p];
            }
            std::printf("%-24s %6zu %11.5f %11s %7s %9.2f %9.2f %11.2f\n", name.c_str(), p + 1, oursBest[p] / seconds,
                        xmpFigure, ratio, static_cast<double>(frames.audible) * 1e-6,
                        static_cast<double>(frames.silent) * 1e-6, nsPerAudible);
        }
    }
    for (std::size_t index = folderModules; index < modules.size(); ++index)
        std::filesystem::remove(modules[index], error);
    std::filesystem::remove(scratch + ".wav", error);
    std::filesystem::remove(scratch + ".raw", error);
    if (xmpTotal > 0)
        for (std::size_t p = 0; p < players.size(); ++p)
            std::printf("all modules, player %zu: ours %.3f s CPU, xmp %.3f s CPU, ratio %.3f\n", p + 1, oursTotal[p],
                        xmpTotal, oursTotal[p] / xmpTotal);
    std::printf("targets: ratio at most 0.40 on each module, the intro's and 32 channels\n");
    return 0;
}
