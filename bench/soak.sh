#!/usr/bin/env bash
# Soak: the live intro for MINUTES (default 10) on its own Xvfb with SDL's disk
# audio driver (into /dev/null, at the device's real-time pace), with every
# core also kept busy, then ended with a held Escape. Prints the frames
# presented, the late blocks of the sound output, the peak resident memory
# over ten seconds at the start (after a warm-up of one minute, a whole round
# of the text pages, in which Mesa compiles what each kind of frame needs) and
# over the last ten seconds, the exit code
# and the time from Escape to exit. Targets: 0 late blocks, under 1 MiB of growth, exit
# code 0 within 3 s.
# Usage: bench/soak.sh [MINUTES]   (after a build in build/)
set -euo pipefail
cd "$(dirname "$0")/.."
minutes=${1:-10}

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
    rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 640x480x16 -nolisten tcp -nolisten unix -noreset 3>"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=:$(head -n1 "$work/display")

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

escape=$(now)
xdotool keydown Escape sleep 0.2 keyup Escape
rc=0
timeout 60 tail --pid="$intro" -f /dev/null || echo "the intro did not end within 60 s"
ended=$(now)
wait "$intro" || rc=$?

cat "$work/out"
echo "resident memory: ${rss_start} KiB at the start, ${rss_end} KiB at the end ($((rss_end - rss_start)) KiB growth)"
echo "exit code: $rc"
awk -v a="$escape" -v b="$ended" 'BEGIN { printf "Escape to exit: %.2f s\n", b - a }'
# Less SDL's notice that the disk driver is in use.
grep -v -e 'disk i/o audio driver' -e 'Writing to file' "$work/err" | sed 's/^/stderr: /' || true
