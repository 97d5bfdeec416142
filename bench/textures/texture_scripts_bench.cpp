// Running the three texture scripts on the CPU, as loadTextures does at start-up
// (without the upload). Target: all three within 1.0 ms on one core.
#include <benchmark/benchmark.h>

#include <memory>

#include "textures/textures.h"

namespace {

void runScript(benchmark::State& state, std::span<const std::uint8_t> script)
{
    const auto layers = std::make_unique<LayerSet>();
    for (auto _ : state) {
        runTextureScript(script, *layers);
        benchmark::DoNotOptimize(layers->layers[0].texels.data());
    }
}

// clang-format off
void BM_EnvironmentScript(benchmark::State& state) { runScript(state, environmentScript); }
void BM_BallScript(benchmark::State& state) { runScript(state, ballScript); }
void BM_CubeScript(benchmark::State& state) { runScript(state, cubeScript); }
// clang-format on

void BM_AllThreeScripts(benchmark::State& state)
{
    const auto layers = std::make_unique<LayerSet>();
    for (auto _ : state) {
        for (std::span<const std::uint8_t> script :
             {std::span<const std::uint8_t>(environmentScript), std::span<const std::uint8_t>(ballScript),
              std::span<const std::uint8_t>(cubeScript)}) {
            runTextureScript(script, *layers);
            benchmark::DoNotOptimize(layers->layers[0].texels.data());
        }
    }
}

BENCHMARK(BM_EnvironmentScript)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BallScript)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CubeScript)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllThreeScripts)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
