#!/usr/bin/env bash
# Soak: the live intro for MINUTES (default 10) on its own Xvfb with SDL's disk
# audio driver (into /dev/null, at the device's real-time pace), with every
# core also kept busy, then ended with a held Escape. Prints the frames
# presented, the late blocks of the sound output, the peak resident memory
# over ten seconds at the start (after a warm-up of one minute, a whole round
# of the text pages, in which Mesa compiles what each kind of frame needs) and
# over the last ten seconds, the exit code
# and the time from Escape to exit (to the millisecond: the shell's wait
# returns as the process ends; an intro still running 60 s after Escape is
# killed). Targets: 0 late blocks, under 1 MiB of growth, exit code 0 within
# 3 s; the script fails when one is missed.
# Usage: bench/soak.sh [MINUTES]   (after a build in build/)
# XVFB_DISPLAY=N puts the server on :N (tools/xvfb.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
minutes=${1:-10}
source tools/xvfb.sh

work=$(mktemp -d)
pids=()
# A number whose process has ended may be another's by now: only our
# children still running are signalled.
is_our_child() {
    local fields
    { read -r -a fields <"/proc/$1/stat"; } 2>/dev/null && [ "${fields[3]}" = "$$" ] && [ "${fields[2]}" != Z ]
}
cleanup() {
    for pid in "${pids[@]}"; do is_our_child "$pid" && kill -KILL "$pid" 2>/dev/null; done
    stop_xvfb
    rm -rf "$work"
}
trap cleanup EXIT

start_xvfb 640x480x16

for _ in $(seq "$(nproc)"); do
    (while :; do :; done) &
    pids+=($!)
    disown
done

rss_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }
# The largest of ten readings a second apart: resident memory swings by a
# megabyte from frame to frame as large buffers are mapped and let go.
rss_peak_kib() {
    local peak=0 kib
    for _ in $(seq 10); do
        kib=$(rss_kib "$1")
        [ "$kib" -gt "$peak" ] && peak=$kib
        sleep 1
    done
    echo "$peak"
}
now() { date +%s.%N; }

SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null build/morvelants-soak >"$work/out" 2>"$work/err" &
intro=$!
pids+=("$intro")
for _ in $(seq 1200); do
    xdotool search --onlyvisible --name '^\*MORVELANTS\*$' >/dev/null 2>&1 && break
    sleep 0.1
done
sleep 60
rss_start=$(rss_peak_kib "$intro")
sleep $((minutes * 60 - 20))
rss_end=$(rss_peak_kib "$intro")

# A guard that kills an intro still running a minute after Escape.
(sleep 60 && kill -KILL "$intro") 2>/dev/null &
guard=$!
pids+=("$guard")
escape=$(now)
xdotool keydown Escape sleep 0.2 keyup Escape
rc=0
wait "$intro" || rc=$?
ended=$(now)
kill "$guard" 2>/dev/null || true

cat "$work/out"
growth=$((rss_end - rss_start))
echo "resident memory: ${rss_start} KiB at the start, ${rss_end} KiB at the end ($growth KiB growth)"
echo "exit code: $rc$( [ "$rc" = 137 ] && echo " (killed: still running 60 s after Escape)")"
exit_seconds=$(awk -v a="$escape" -v b="$ended" 'BEGIN { printf "%.3f", b - a }')
echo "Escape to exit: $exit_seconds s"
# Less SDL's notice that the disk driver is in use.
grep -v -e 'disk i/o audio driver' -e 'Writing to file' "$work/err" | sed 's/^/stderr: /' || true

missed=()
late=$(sed -n 's/^late blocks: //p' "$work/out")
[ "$late" = 0 ] || missed+=("late blocks: ${late:-none reported}, target 0")
[ "$growth" -lt 1024 ] || missed+=("growth $growth KiB, target under 1024")
[ "$rc" = 0 ] || missed+=("exit code $rc, target 0")
awk -v s="$exit_seconds" 'BEGIN { exit !(s < 3) }' || missed+=("Escape to exit $exit_seconds s, target under 3 s")
for target in "${missed[@]}"; do echo "MISSED: $target"; done
[ "${#missed[@]}" = 0 ]
