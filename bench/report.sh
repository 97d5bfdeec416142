#!/usr/bin/env bash
# Builds the Release configuration, runs every benchmark of the project and
# prints one table: figure, now, target, and the command that measures it.
# Figures only: nothing here fails for being slow.
#
# Usage: bench/report.sh [XM_DIR]
#   XM_DIR      more modules for the render ratio against xmp: each *.xm there
#               gets a row, and all of them one more; without it the ratio is
#               measured on the project's own modules only (the intro's, as
#               xm2wav --builtin plays it, and music_bench's 32 channels)
#   BENCH_CPU   the core the CPU benchmarks are pinned to (default: the last)
#   BUILD_DIR   the Release build (default build-release)
#   BUILD_JOBS  parallel jobs for the build (default 4: the machine may be shared)
#   BASELINE    another tree's Release build: its figures go in a column of
#               their own, each CPU benchmark run from both builds in turn (three
#               rounds, the least counting), the render ratio in the same
#               music_bench run
# The window benchmarks (launch, frame rate) each start their own Xvfb and run
# unpinned: Mesa's rasteriser spreads over threads as it does for a user; so
# does the capture benchmark, with its encoder thread. They are left out of
# the baseline column.
set -euo pipefail
cd "$(dirname "$0")/.."

xm_dir=${1:-}
if [ -n "$xm_dir" ] && ! compgen -G "$xm_dir/*.xm" >/dev/null; then
    echo "report.sh: $xm_dir holds no modules (*.xm)" >&2
    exit 2
fi
build=${BUILD_DIR:-build-release}
jobs=${BUILD_JOBS:-4}
baseline=${BASELINE:-}
cpu=${BENCH_CPU:-$(($(nproc) - 1))}
pin="taskset -c $cpu"

bash tools/install-deps.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$jobs" >/dev/null
if [ -n "$baseline" ] && [ ! -x "$baseline/xm2wav" ]; then
    echo "report.sh: BASELINE=$baseline holds no Release build (no xm2wav there)" >&2
    exit 2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Rows of figure, baseline figure, now, target, command; "-" where there is none.
rows=()
row() { rows+=("$1"$'\t'"$2"$'\t'"$3"$'\t'"$4"$'\t'"$5"); }

# The median's CPU time of a Google Benchmark, in the unit given (ms or us).
benchmark_median() {
    local name=$1
    shift
    "$@" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null |
        awk -F, -v name="\"${name}_median\"" '$1 == name { printf "%.3f %s\n", $4, $5 }'
}

# The least of figures with their unit, one a line ("-" when there are none).
least() {
    sort -g | head -n 1 | grep . || echo -
}

# The same benchmark from the baseline build and from this one, in turn,
# three rounds, so that a change in the machine's load weighs on both; the
# least median of each counts. Prints "baseline<TAB>now".
benchmark_pair() {
    local name=$1 program=$2
    shift 2
    : >"$work/before" >"$work/now"
    for _ in 1 2 3; do
        if [ -n "$baseline" ]; then
            benchmark_median "$name" $pin "$baseline/$program" "$@" >>"$work/before"
        fi
        benchmark_median "$name" $pin "$build/$program" "$@" >>"$work/now"
    done
    printf '%s\t%s\n' "$(least <"$work/before")" "$(least <"$work/now")"
}

# The middle of a list of numbers.
median() {
    sort -g | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)] }'
}

load_before=$(uptime)

players=()
[ -n "$baseline" ] && players+=(--xm2wav "$baseline/xm2wav")
players+=(--xm2wav "$build/xm2wav")
command="$pin $build/music_bench ${xm_dir:+$xm_dir }--seconds 60 ${players[*]}"
$command >"$work/music" 2>&1 || true
now_player=$([ -n "$baseline" ] && echo 2 || echo 1)
# The ratio of a module for a player (column 5 of music_bench's rows).
ratio_of() { awk -v m="$1" -v p="$2" '$1 == m && $2 == p { print $5 }' "$work/music"; }
for module in $(awk '$1 ~ /\.xm$/ && $2 == 1 { print $1 }' "$work/music"); do
    before=-
    [ -n "$baseline" ] && before=$(ratio_of "$module" 1)
    case $module in # the last two are made by the project itself
    builtin.xm) label="render CPU ours / xmp, 60 s: the intro's module (--builtin)" ;;
    32-channels.xm) label="render CPU ours / xmp, 60 s: 32 channels, made in code" ;;
    *) label="render CPU ours / xmp, 60 s: $module" ;;
    esac
    row "$label" "$before" "$(ratio_of "$module" "$now_player")" "<= 0.40" "$command"
done
if [ -n "$xm_dir" ]; then
    all_of() { sed -n "s/^all modules, player $1: .*ratio \([0-9.]*\).*/\1/p" "$work/music"; }
    before=-
    [ -n "$baseline" ] && before=$(all_of 1)
    row "render CPU ours / xmp, 60 s: all of $xm_dir" "${before:-?}" "$(all_of "$now_player")" "<= 0.40" "$command"
fi

IFS=$'\t' read -r before now < <(benchmark_pair BM_AllThreeScripts textures_bench --benchmark_filter=AllThree)
row "the three texture scripts" "$before" "$now" "<= 1.0 ms" "$pin $build/textures_bench --benchmark_filter=AllThree"

IFS=$'\t' read -r before now < <(benchmark_pair CountingSink/iterations:2400 bench_metaballs --benchmark_filter=CountingSink)
row "metaballs per frame (field and three passes)" "$before" "$now" "<= 150 us" \
    "$pin $build/bench_metaballs --benchmark_filter=CountingSink"

# Priming and the thread's share, three rounds of 4 s from each build in turn;
# the least of each counts.
command="$pin $build/morvelants-sound-bench 4"
for _ in 1 2 3; do
    if [ -n "$baseline" ]; then
        $pin "$baseline/morvelants-sound-bench" 4 >>"$work/sound-before" 2>&1 || true
    fi
    $command >>"$work/sound" 2>&1 || true
done
priming() { sed -n 's/.*median \([0-9.]* ms\).*/\1/p' "$1" 2>/dev/null | least; }
share() { sed -n 's/.*: \([0-9.]* %\) of one core.*/\1/p' "$1" 2>/dev/null | least; }
row "musicStart priming the ring (median)" "$(priming "$work/sound-before")" "$(priming "$work/sound")" \
    "<= 0.30 ms" "$command"
row "mixing thread's share of one core" "$(share "$work/sound-before")" "$(share "$work/sound")" "<= 1 %" "$command"

command="bench/on-own-xvfb.sh $build/morvelants-bench-intro 3"
for _ in 1 2 3 4 5; do
    $command 2>/dev/null >>"$work/intro" || true
done
row "launch to first presented frame (median of 5)" - \
    "$(sed -n 's/^launch to first frame: \([0-9]*\) ms.*/\1/p' "$work/intro" | median) ms" "< 100 ms" "$command"
row "intro frame rate, swap as the intro does it (median of 5)" - \
    "$(sed -n 's/^frame rate: \([0-9.]*\) frames.*/\1/p' "$work/intro" | median) fps" "the display's (60)" "$command"

command="bench/on-own-xvfb.sh $build/morvelants-frame-rate 5"
row "whole frame, swap unsynchronised" - \
    "$($command 2>/dev/null | sed -n 's/.* = \([0-9.]*\) frames\/s.*/\1 fps/p')" "-" "$command"

command="$build/capture_bench"
$command --benchmark_color=false >"$work/capture" 2>/dev/null || true
# The wall time (field 2 and its unit) or the pictures per second of a capture benchmark.
capture_time() { awk -v name="$1" '$1 == name { print $2, $3 }' "$work/capture"; }
capture_rate() { sed -n "s|^$1 .*pictures/s=\([0-9.]*\)/s.*|\1 pictures/s|p" "$work/capture"; }
row "capture: --frame 60, wall time" - "$(capture_time Frame/seconds/60/real_time)" "<= 2 s" "$command"
row "capture: 10 s drawn and read back" - "$(capture_rate Render/10s/iterations:1/real_time)" "-" "$command"
row "capture: 10 s video, .mp4" - "$(capture_rate Video/mp4/iterations:1/real_time)" "-" "$command"
row "capture: 10 s video, .mkv" - "$(capture_rate Video/mkv/iterations:1/real_time)" "-" "$command"

load_after=$(uptime)

echo "machine: $(nproc) cores; CPU benchmarks pinned to core $cpu"
echo "load before: ${load_before#*load average: }; after: ${load_after#*load average: }"
if [ -n "$baseline" ]; then echo "baseline: $baseline"; fi
echo
{
    if [ -n "$baseline" ]; then
        printf 'figure\tbaseline\tnow\ttarget\tcommand\n'
        printf '%s\n' "${rows[@]}"
    else
        printf 'figure\tnow\ttarget\tcommand\n'
        printf '%s\n' "${rows[@]}" | cut -f1,3-
    fi
} | awk -F'\t' '
    { for (i = 1; i <= NF; ++i) { cell[NR, i] = $i; if (length($i) > width[i]) width[i] = length($i) } }
    END { for (r = 1; r <= NR; ++r) {
              line = ""
              for (i = 1; i < NF; ++i) line = line sprintf("%-*s  ", width[i], cell[r, i])
              print line cell[r, NF] } }'
