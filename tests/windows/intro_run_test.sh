#!/usr/bin/env bash
# The Windows intro under Wine, on its own 640x480x16 Xvfb (with a window
# manager, so the window goes at once at the end):
# 1. a private PulseAudio with a null sink is the wave-out device: the sink's
#    monitor, recorded while the intro plays, holds xm2wav --builtin's stream;
#    the screen at 8 s has the layout of one of the Linux build's
#    morvelants-capture --frame 8 --fps N (when CAPTURE is given): the
#    typewriter types a step per drawn frame, so a loaded machine that draws
#    fewer frames has typed fewer characters by then, and the best match
#    tells the frame rate the .exe kept;
# 2. with no sound server at all (waveOutOpen fails) the intro draws and ends
#    the same, with exit code 0.
# Usage: intro_run_test.sh WINE MORVELANTS.EXE XM2WAV.EXE PCM_MATCH.EXE [CAPTURE]
set -euo pipefail
wine=$1
intro=$2
xm2wav=$3
pcm_match=$4
capture=${5:-}

source "$(dirname "$0")/../../tools/xvfb.sh"
source "$(dirname "$0")/../../tools/pulse.sh"

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
    /usr/lib/wine/wineserver64 -k 2>/dev/null || true
    stop_xvfb
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

start_xvfb 640x480x16 || fail "no Xvfb display answers"
openbox >/dev/null 2>&1 &
pids+=($!)
disown
for _ in $(seq 200); do wmctrl -m >/dev/null 2>&1 && break; sleep 0.05; done

# Runs the intro for about eight seconds, takes a screenshot, ends it with
# Escape (typed as a person does, once the window has the focus) and checks
# that it exits with 0.
run_intro() {
    local shot=$1 window= rc=0
    "$wine" "$intro" 2>"$work/stderr" &
    local intro_pid=$!
    pids+=("$intro_pid")
    for _ in $(seq 600); do
        window=$(xdotool search --onlyvisible --name '^\*MORVELANTS\*$' 2>/dev/null | head -n1 || true)
        [ -n "$window" ] && [ "$(xdotool getactivewindow 2>/dev/null)" = "$window" ] && break
        sleep 0.1
    done
    [ -n "$window" ] || fail "no window"
    [ "$(xdotool getactivewindow 2>/dev/null)" = "$window" ] || fail "the window never got the keyboard focus"
    sleep 8
    import -window root "$shot"
    xdotool keydown Escape sleep 0.1 keyup Escape
    for _ in $(seq 600); do kill -0 "$intro_pid" 2>/dev/null || break; sleep 0.05; done
    kill -0 "$intro_pid" 2>/dev/null && fail "the intro did not end"
    wait "$intro_pid" || rc=$?
    [ "$rc" -eq 0 ] || fail "exit code $rc"
}

drawn() {
    local mean
    mean=$(convert "$1" -colorspace Gray -format '%[fx:mean]' info:)
    awk -v m="$mean" 'BEGIN { exit !(m > 0.01) }'
}

# 1. The null sink's monitor recorded while the intro plays.
start_pulse "$work" || fail "PulseAudio did not start"
pids+=("$pulse_pid")
disown "$pulse_pid"
parec -d nullsink.monitor --format=s16le --rate=44100 --channels=2 --raw >"$work/recorded.raw" &
parec_pid=$!
pids+=("$parec_pid")
disown
sleep 0.3
run_intro "$work/with-sound.png"
kill "$parec_pid" 2>/dev/null || true
drawn "$work/with-sound.png" || fail "nothing drawn with sound"
if [ -n "$capture" ]; then
    # The logo and the text rows in the same places: their bright pixels
    # (the cube and the balls behind the panel stay under 70 % grey), made
    # small, correlate; another page or no overlay gives under 0.5.
    convert "$work/with-sound.png" -colorspace Gray -threshold 70% -resize '64x48!' "$work/shot.pgm"
    best=0 best_fps=
    for fps in $(seq 60 -2 10); do
        "$capture" --frame 8 "$work/capture.png" --fps "$fps"
        convert "$work/capture.png" -colorspace Gray -threshold 70% -resize '64x48!' "$work/capture.pgm"
        ncc=$(compare -metric NCC "$work/shot.pgm" "$work/capture.pgm" null: 2>&1 || true)
        if awk -v c="$ncc" -v b="$best" 'BEGIN { exit !(c > b) }'; then best=$ncc best_fps=$fps; fi
    done
    echo "the screen at 8 s against morvelants-capture --frame 8: best at --fps $best_fps" \
         "(the frame rate its typewriter kept), correlation $best"
    awk -v c="$best" 'BEGIN { exit !(c >= 0.9) }' || fail "the screen at 8 s is not laid out as the capture"
fi
"$wine" "$xm2wav" --builtin "$work/builtin.wav" --seconds 12 >/dev/null
"$wine" "$pcm_match" "$work/recorded.raw" "$work/builtin.wav" || fail "the recording is not the module's stream"

# 2. No sound server: waveOutOpen fails, the intro runs silently.
export PULSE_SERVER=unix:$work/no-such.sock
run_intro "$work/silent.png"
drawn "$work/silent.png" || fail "nothing drawn without sound"
echo "without a sound device: drawn, ended with 0"
