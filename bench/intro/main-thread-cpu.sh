#!/usr/bin/env bash
# Prints the CPU the live intro takes on its own Xvfb (640x480x16, with a
# window manager), as shares of one core: its main thread and the whole
# process while it plays (the swap paced to the display, 60 Hz there), then
# while Escape is held down (nothing is presented). The SDL form, or with
# `wine` the Windows form under Wine (silent: no sound server).
# Usage: bench/intro/main-thread-cpu.sh [sdl|wine] [SECONDS]
#        (after a build in build/, or build-win/ for wine; INTRO=PROGRAM runs another)
set -euo pipefail
cd "$(dirname "$0")/../.."
form=${1:-sdl}
seconds=${2:-5}
source tools/xvfb.sh

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
    if [ "$form" = wine ]; then
        /usr/lib/wine/wineserver64 -k 2>/dev/null || true
        /usr/lib/wine/wineserver64 -w 2>/dev/null || true
    fi
    stop_xvfb
    rm -rf "$work"
}
trap cleanup EXIT

start_xvfb 640x480x16
openbox >/dev/null 2>&1 &
pids+=($!)
disown
for _ in $(seq 200); do wmctrl -m >/dev/null 2>&1 && break; sleep 0.05; done
if [ "$form" = wine ]; then
    export WINEPREFIX=$work/wine WINEDEBUG=-all WINEDLLOVERRIDES="winedbg.exe=d;mscoree=d;mshtml=d"
    export PULSE_SERVER=unix:$work/no-such.sock
    mkdir -p "$WINEPREFIX"
    /usr/lib/wine/wineserver64 -p </dev/null >/dev/null 2>&1
    /usr/lib/wine/wine64 wineboot -i </dev/null >/dev/null 2>&1
    /usr/lib/wine/wine64 "${INTRO:-build-win/morvelants.exe}" 2>/dev/null &
else
    SDL_AUDIODRIVER=dummy "${INTRO:-build/morvelants}" 2>/dev/null &
fi
intro=$!
disown
pids+=("$intro")
for _ in $(seq 600); do
    window=$(xdotool search --onlyvisible --name '^\*MORVELANTS\*$' 2>/dev/null | head -n1 || true)
    [ -n "$window" ] && [ "$(xdotool getactivewindow 2>/dev/null)" = "$window" ] && break
    sleep 0.1
done
sleep 4 # past the first seconds, when the scene starts to draw

# CPU ticks of /proc/PID[/task/TID]/stat's utime + stime.
ticks() {
    local fields
    read -r -a fields <"$1"
    echo $((fields[13] + fields[14]))
}
# Shares of a core over $seconds: the main thread's (Wine runs a program's
# main thread on the process's first thread too), then the process's.
shares() {
    local main0 all0 main1 all1
    main0=$(ticks "/proc/$intro/task/$intro/stat")
    all0=$(ticks "/proc/$intro/stat")
    sleep "$seconds"
    main1=$(ticks "/proc/$intro/task/$intro/stat")
    all1=$(ticks "/proc/$intro/stat")
    awk -v m=$((main1 - main0)) -v a=$((all1 - all0)) -v s="$seconds" -v hz="$(getconf CLK_TCK)" \
        'BEGIN { printf "main thread %.0f %%, whole process %.0f %% of a core", 100 * m / hz / s, 100 * a / hz / s }'
}

echo "$form, playing: $(shares)"
xdotool keydown Escape
echo "$form, Escape held: $(shares)"
xdotool keyup Escape
timeout 30 tail --pid="$intro" -f /dev/null || echo "the intro did not end"
