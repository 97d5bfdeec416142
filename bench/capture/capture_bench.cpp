// The capture tool's speed: a late frame reached by passes that are not drawn
// (target: --frame 60 within 2 s of wall time at 640 x 480).
//     build/capture_bench --benchmark_filter=Frame
#include "tools/capture/capture.h"

#include <benchmark/benchmark.h>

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

} // namespace

BENCHMARK_MAIN();
