// The capture tool's speed, in wall time:
//   Frame: a late frame reached by passes that are not drawn (target: --frame
//     60 within 2 s at 640 x 480);
//   Render: pictures per second of the passes drawn and read back, no encoding;
//   Video: pictures per second of a video, rendering and encoding together,
//     10 s of the intro at 640 x 480 and 60 frames per second (.mp4: H.264
//     and AAC; .mkv: FFV1 and FLAC).
//     build/capture_bench                      all cores
//     taskset -c 0 build/capture_bench         one core
#include "tools/capture/capture.h"
#include "tools/capture/video.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

void frameAt(benchmark::State& state)
{
    CaptureRequest request;
    request.time = static_cast<double>(state.range(0));
    CapturedFrame frame;
    for (auto _ : state)
        if (!captureFrame(request, frame))
            state.SkipWithError("the frame could not be rendered");
}
BENCHMARK(frameAt)->Name("Frame/seconds")->Arg(60)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();

// Rendering alone: 10 s of the intro, every pass drawn and read back.
void drawnPasses(benchmark::State& state)
{
    constexpr long long passes = 600;
    for (auto _ : state) {
        if (!startCapture(CaptureRequest{})) {
            state.SkipWithError("the intro could not start");
            break;
        }
        while (capturedPasses() < passes && capturePass(true))
            benchmark::DoNotOptimize(capturedFrame().rgba[0]);
        endCapture();
    }
    state.counters["pictures/s"] =
        benchmark::Counter(static_cast<double>(passes * state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(drawnPasses)->Name("Render/10s")->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void video(benchmark::State& state, const char* extension)
{
    const auto folder = std::filesystem::temp_directory_path() / ("capture-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    VideoRequest request;
    request.seconds = 10.0;
    request.output = (folder / (std::string("intro") + extension)).string();
    long long pictures = 0;
    for (auto _ : state) {
        std::string error;
        if (!captureVideo(
                request, [&](long long done, long long) { pictures = done; }, error))
            state.SkipWithError(error.c_str());
    }
    std::filesystem::remove_all(folder);
    state.counters["pictures/s"] = benchmark::Counter(
        static_cast<double>(pictures) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(video, mp4, ".mp4")->Name("Video/mp4")->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_CAPTURE(video, mkv, ".mkv")->Name("Video/mkv")->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
