// Render speed of the intro's player on real modules, against xmp (a general
// module player, as a yardstick) on the same modules in the same run.
//
//   build/music_bench [DIR] [--seconds S]
//
// Renders every DIR/*.xm (default: the shared module folder next to the
// checkout) for S seconds (default 60) through xm2wav's path, writing the
// samples to a scratch file (in /dev/shm where there is one) as xmp does,
// and runs
//   xmp -q -i linear -o FILE.raw -t S FILE.xm
// and the same for a 32-channel module made here (every channel playing a
// looped note all the time: the dense case, where the frame loop sets the
// pace). Each side is timed ten times, alternating; the least CPU time counts. Prints CPU
// seconds per second of audio, nanoseconds per voice-frame (a frame of any
// playing voice 0..63, silent ones included: those cost only their
// position's arithmetic), and the ratio of our CPU time to xmp's.
#include "music/mixer.h"
#include "music/song.h"
#include "music/stream.h"
#include "tests/music/xm_writer.h"
#include "tools/xm2wav/render.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int repeats = 10;
constexpr std::int32_t rate = 44100;

double processSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct OurFigures {
    double cpuSeconds;
    std::uint64_t voiceFrames;
};

// Load and render, as xm2wav does; -1 CPU seconds when the module does not load.
OurFigures renderOurs(const std::vector<std::uint8_t>& module, double seconds, const std::string& scratch)
{
    std::FILE* out = std::fopen(scratch.c_str(), "wb");
    if (!out)
        return {-1, 0};
    std::vector<char> buffer(1 << 20); // as xm2wav writes
    std::setvbuf(out, buffer.data(), _IOFBF, buffer.size());
    double start = processSeconds();
    std::uint64_t framesBefore = mixer.mixedVoiceFrames;
    setMemoryFile(module);
    registerMemoryStreamOps();
    Song* song = loadSong("bench.xm");
    if (!song) {
        std::fclose(out);
        return {-1, 0};
    }
    renderSong(*song, rate, static_cast<std::int64_t>(seconds * rate), false,
               [&](const std::int16_t* samples, std::int64_t frames) {
                   std::fwrite(samples, 4, static_cast<std::size_t>(frames), out);
                   return true;
               });
    freeSong(song);
    std::fclose(out);
    return {processSeconds() - start, mixer.mixedVoiceFrames - framesBefore};
}

// CPU seconds (user + system) of one xmp run; -1 when it cannot run.
double runXmp(const std::string& module, double seconds, const std::string& scratch)
{
    std::string time = std::to_string(static_cast<int>(seconds));
    pid_t pid = fork();
    if (pid == 0) {
        int quiet = open("/dev/null", O_WRONLY); // xmp writes terminal codes even with -q
        dup2(quiet, 1);
        dup2(quiet, 2);
        execlp("xmp", "xmp", "-q", "-i", "linear", "-o", scratch.c_str(), "-t", time.c_str(), module.c_str(),
               static_cast<char*>(nullptr));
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
    std::string folder = MUSIC_BENCH_MODULES;
    double seconds = 60;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--seconds" && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else
            folder = arg;
    }
    std::vector<std::filesystem::path> modules;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.path().extension() == ".xm")
            modules.push_back(entry.path());
    std::sort(modules.begin(), modules.end());
    if (modules.empty())
        std::printf("no modules in %s\n", folder.c_str());
    // Both players write their output to the same scratch folder: memory
    // when there is a RAM file system, so that disk writes weigh on neither.
    std::filesystem::path scratchFolder = std::filesystem::is_directory("/dev/shm")
        ? std::filesystem::path("/dev/shm")
        : std::filesystem::temp_directory_path();
    std::string scratch = (scratchFolder / ("music_bench_" + std::to_string(getpid()))).string();
    // The made module goes last and into no total: it is no one's music.
    std::filesystem::path dense = scratch + "_32-channels.xm";
    {
        std::vector<std::uint8_t> bytes = denseModule();
        std::ofstream(dense, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::size_t folderModules = modules.size();
    modules.push_back(dense);

    std::printf("%-28s %14s %14s %14s %8s\n", "module", "ours CPU/s", "ns/voice-frame", "xmp CPU/s", "ratio");
    double oursTotal = 0;
    double xmpTotal = 0;
    for (std::size_t index = 0; index < modules.size(); ++index) {
        const std::filesystem::path& path = modules[index];
        std::ifstream in(path, std::ios::binary);
        std::vector<std::uint8_t> module((std::istreambuf_iterator<char>(in)), {});
        OurFigures best{1e30, 0};
        double xmpBest = 1e30;
        for (int r = 0; r < repeats; ++r) {
            OurFigures ours = renderOurs(module, seconds, scratch + ".wav");
            if (ours.cpuSeconds >= 0 && ours.cpuSeconds < best.cpuSeconds)
                best = ours;
            double xmp = runXmp(path.string(), seconds, scratch + ".raw");
            if (xmp >= 0)
                xmpBest = std::min(xmpBest, xmp);
        }
        std::string name = index < folderModules ? path.filename().string() : std::string("32-channels.xm");
        if (best.voiceFrames == 0) {
            std::printf("%-28s does not load\n", name.c_str());
            continue;
        }
        double nsPerVoiceFrame = best.cpuSeconds * 1e9 / static_cast<double>(best.voiceFrames);
        if (xmpBest >= 1e30) {
            std::printf("%-28s %14.5f %14.2f %14s %8s\n", name.c_str(), best.cpuSeconds / seconds, nsPerVoiceFrame,
                        "(no xmp)", "-");
            continue;
        }
        if (index < folderModules) {
            oursTotal += best.cpuSeconds;
            xmpTotal += xmpBest;
        }
        std::printf("%-28s %14.5f %14.2f %14.5f %8.3f\n", name.c_str(), best.cpuSeconds / seconds, nsPerVoiceFrame,
                    xmpBest / seconds, best.cpuSeconds / xmpBest);
    }
    std::filesystem::remove(dense, error);
    std::filesystem::remove(scratch + ".wav", error);
    std::filesystem::remove(scratch + ".raw", error);
    if (xmpTotal > 0)
        std::printf("all modules: ours %.3f s CPU, xmp %.3f s CPU, ratio %.3f (target at most 0.40)\n", oursTotal,
                    xmpTotal, oursTotal / xmpTotal);
    return 0;
}
