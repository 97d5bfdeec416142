#!/usr/bin/env bash
# Builds the Release configuration, runs every benchmark of the project and
# prints one table: figure, now, target, and the command that measures it.
# Figures only: nothing here fails for being slow.
#
# Usage: bench/report.sh [XM_DIR]
#   XM_DIR      modules for the render ratio against xmp (default ../shared/xm;
#               the row is left out where there is none)
#   BENCH_CPU   the core the CPU benchmarks are pinned to (default: the last)
#   BUILD_DIR   the Release build (default build-release)
# The window benchmarks (launch, frame rate) each start their own Xvfb and run
# unpinned: Mesa's rasteriser spreads over threads as it does for a user; so
# does the capture benchmark, with its encoder thread.
set -euo pipefail
cd "$(dirname "$0")/.."

xm_dir=${1:-../shared/xm}
build=${BUILD_DIR:-build-release}
cpu=${BENCH_CPU:-$(($(nproc) - 1))}
pin="taskset -c $cpu"

bash tools/install-deps.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

rows=()
row() { rows+=("$1"$'\t'"$2"$'\t'"$3"$'\t'"$4"); }

# The median's CPU time of a Google Benchmark, in the unit given (ms or us).
benchmark_median() {
    local name=$1
    shift
    "$@" --benchmark_repetitions=9 --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null |
        awk -F, -v name="\"${name}_median\"" '$1 == name { printf "%.3f %s", $4, $5 }'
}

# The middle of a list of numbers.
median() {
    sort -g | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)] }'
}

load_before=$(uptime)

if compgen -G "$xm_dir/*.xm" >/dev/null; then
    command="$pin $build/music_bench $xm_dir --seconds 60"
    $command >"$work/music" 2>&1 || true
    while read -r module ratio; do
        if [ "$module" = 32-channels.xm ]; then  # made by the benchmark itself
            row "render CPU ours / xmp, 60 s: 32 channels, made in code" "$ratio" "<= 0.45" "$command"
        else
            row "render CPU ours / xmp, 60 s: $module" "$ratio" "<= 0.40" "$command"
        fi
    done < <(awk '$1 ~ /\.xm$/ && NF == 5 { print $1, $5 }' "$work/music")
    all=$(sed -n 's/^all modules: .*ratio \([0-9.]*\).*/\1/p' "$work/music")
    row "render CPU ours / xmp, 60 s: all modules" "${all:-?}" "<= 0.40" "$command"
fi

command="$pin $build/textures_bench --benchmark_filter=AllThree"
row "the three texture scripts" "$(benchmark_median BM_AllThreeScripts $command)" "<= 2.5 ms" "$command"

command="$pin $build/bench_metaballs --benchmark_filter=CountingSink"
row "metaballs per frame (field and three passes)" \
    "$(benchmark_median CountingSink/iterations:2400 $command)" "<= 180 us" "$command"

command="$pin $build/morvelants-sound-bench 10"
$command >"$work/sound" 2>&1 || true
row "musicStart priming the ring (median)" \
    "$(sed -n 's/.*median \([0-9.]* ms\).*/\1/p' "$work/sound")" "<= 5 ms" "$command"
row "mixing thread's share of one core" \
    "$(sed -n 's/.*: \([0-9.]* %\) of one core.*/\1/p' "$work/sound")" "<= 1 %" "$command"

command="bench/on-own-xvfb.sh $build/morvelants-bench-intro 3"
for _ in 1 2 3 4 5; do
    $command 2>/dev/null >>"$work/intro" || true
done
row "launch to first presented frame (median of 5)" \
    "$(sed -n 's/^launch to first frame: \([0-9]*\) ms.*/\1/p' "$work/intro" | median) ms" "<= 150 ms" "$command"
row "intro frame rate, swap as the intro does it (median of 5)" \
    "$(sed -n 's/^frame rate: \([0-9.]*\) frames.*/\1/p' "$work/intro" | median) fps" "the display's (60)" "$command"

command="bench/on-own-xvfb.sh $build/morvelants-frame-rate 5"
row "whole frame, swap unsynchronised" \
    "$($command 2>/dev/null | sed -n 's/.* = \([0-9.]*\) frames\/s.*/\1 fps/p')" "-" "$command"

command="$build/capture_bench"
$command --benchmark_color=false >"$work/capture" 2>/dev/null || true
# The wall time (field 2 and its unit) or the pictures per second of a capture benchmark.
capture_time() { awk -v name="$1" '$1 == name { print $2, $3 }' "$work/capture"; }
capture_rate() { sed -n "s|^$1 .*pictures/s=\([0-9.]*\)/s.*|\1 pictures/s|p" "$work/capture"; }
row "capture: --frame 60, wall time" "$(capture_time Frame/seconds/60/real_time)" "<= 2 s" "$command"
row "capture: 10 s drawn and read back" "$(capture_rate Render/10s/iterations:1/real_time)" "-" "$command"
row "capture: 10 s video, .mp4" "$(capture_rate Video/mp4/iterations:1/real_time)" "-" "$command"
row "capture: 10 s video, .mkv" "$(capture_rate Video/mkv/iterations:1/real_time)" "-" "$command"

load_after=$(uptime)

echo "machine: $(nproc) cores; CPU benchmarks pinned to core $cpu"
echo "load before: ${load_before#*load average: }; after: ${load_after#*load average: }"
echo
{
    printf 'figure\tnow\ttarget\tcommand\n'
    printf '%s\n' "${rows[@]}"
} | awk -F'\t' '
    { for (i = 1; i <= NF; ++i) { cell[NR, i] = $i; if (length($i) > width[i]) width[i] = length($i) } }
    END { for (r = 1; r <= NR; ++r)
              printf "%-*s  %-*s  %-*s  %s\n", width[1], cell[r, 1], width[2], cell[r, 2], width[3], cell[r, 3], cell[r, 4] }'
