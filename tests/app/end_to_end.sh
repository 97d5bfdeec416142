#!/usr/bin/env bash
# The intro end to end: its real SDL window on its own Xvfb, driven from the
# outside as a user would (keys, a window manager's close, the yes/no box).
# Usage: end_to_end.sh CASE path/to/morvelants
# With INTRO_LAUNCHER=/usr/lib/wine/wine64 (and a WINEPREFIX) the same cases
# run the Windows build, morvelants.exe, under Wine, always with a window
# manager: without one Wine waits 2 s for each destroyed window to be
# withdrawn, which no real desktop makes it do.
#   escape      640x480x16 screen: Escape ends it, not before 0.9 s, exit code 0
#   close       the same after a close request from a window manager (openbox + wmctrl)
#   windowed    1024x768 screen: the full-screen question, Yes: the windowed intro, exit code 0
#   framed      the same with a window manager: the window's outer size is 640x480 at (0, 0)
#   declined    1024x768 screen: the question, No: "Program Will Now Close.", no window, exit code 1
#   no-display  no display at all: the start fails with exit code 1
#   tap         a tap of Escape, down and up sent in one go (both handled before the
#               loop next looks at the keys), ends it as a press does
#   focus-lost  Escape goes down, the focus goes to another window, the key-up
#               with it: the intro ends as if the key had been released there
#   stalled-sound  SDL's disk audio into a pipe whose reader is stopped: Escape
#               still ends it, with exit code 0, while the reader stays stopped
set -euo pipefail
case_name=$1
intro=$2

work=$(mktemp -d)
pids=()   # the intro and the window manager
xvfb_pid=
wm_started=
# Process numbers come round again quickly (32,768 of them, and tests side by
# side start many processes): one whose process has ended may already be
# another test's, so a number is signalled only while it is still our child.
is_our_child() {
    local fields
    { read -r -a fields <"/proc/$1/stat"; } 2>/dev/null && [ "${fields[3]}" = "$$" ] && [ "${fields[2]}" != Z ]
}

cleanup() {
    for pid in "${pids[@]}"; do is_our_child "$pid" && kill -KILL "$pid" 2>/dev/null; done
    # Wine's helper processes hold the display: they go before the server.
    if [ -n "${INTRO_LAUNCHER:-}" ]; then /usr/lib/wine/wineserver64 -k 2>/dev/null || true; fi
    stop_xvfb
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    [ -s "$work/stderr" ] && { echo "--- the intro's standard error:" >&2; cat "$work/stderr" >&2; }
    exit 1
}

now() { date +%s.%N; }
seconds_since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.3f", b - a }'; }
at_least() { awk -v x="$1" -v lo="$2" 'BEGIN { exit !(x >= lo) }'; }

# An X server of its own, so tests running side by side never share a display.
# It listens on the abstract socket only: a server still shutting down on the
# same number would remove a socket file in /tmp/.X11-unix that was ours by
# then, and the display would answer no one. It never resets: a reset, each
# time its last client leaves (a search that polls for the window), drops a
# client that is connecting just then (the intro, the window manager). Should
# a display still not answer, another start gets another number.
start_xvfb() {
    for _ in 1 2 3 4 5; do
        rm -f "$work/display"
        Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp -nolisten unix -noreset 3>"$work/display" 2>/dev/null &
        xvfb_pid=$!
        disown
        for _ in $(seq 100); do
            [ -s "$work/display" ] && break
            sleep 0.05
        done
        [ -s "$work/display" ] || fail "Xvfb did not start"
        export DISPLAY=:$(head -n1 "$work/display")
        if xdpyinfo >/dev/null 2>&1; then
            if [ -n "${INTRO_LAUNCHER:-}" ]; then start_window_manager; fi
            return 0
        fi
        stop_xvfb
    done
    fail "no Xvfb display answers"
}

# SIGTERM lets the server remove its lock and sockets.
stop_xvfb() {
    [ -n "$xvfb_pid" ] || return 0
    is_our_child "$xvfb_pid" && kill -TERM "$xvfb_pid" 2>/dev/null
    for _ in $(seq 40); do is_our_child "$xvfb_pid" || break; sleep 0.05; done
    xvfb_pid=
}

# In a sanitizer build the leak check stays off for these runs only: Mesa's
# software driver is unloaded at exit before the check runs, which then
# reports memory that only the driver pointed to, with no module to name in a
# suppression (the slow unwinding that would name it deadlocks with
# llvmpipe's JIT). The shell's own code is leak-checked by app_tests, the SDL
# layer's by platform_sdl_tests; every other sanitizer report still fails the
# run here.
start_intro() {
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" ${INTRO_LAUNCHER:-} "$intro" 2>"$work/stderr" &
    intro_pid=$!
    pids+=("$intro_pid")
}

# Waits for the intro to end (a failure when it runs on for $1 s, default
# 30: a loaded machine, a sanitizer build); its exit code goes to intro_rc.
wait_intro() {
    for _ in $(seq $((${1:-30} * 20))); do
        is_our_child "$intro_pid" || break
        sleep 0.05
    done
    is_our_child "$intro_pid" && fail "the intro did not end"
    intro_rc=0
    wait "$intro_pid" || intro_rc=$?
}

# The id of the visible window titled $1 goes to window; a failure after a
# minute without one. Asked again and again: a search ends with an X error
# when a window it lists goes away before it looks at it (SDL makes and drops
# windows of its own while it starts).
find_window() {
    for _ in $(seq 600); do
        window=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1 || true)
        [ -n "$window" ] && return
        sleep 0.1
    done
    fail "no window titled $1"
}

find_intro_window() {
    find_window '^\*MORVELANTS\*$'
}

expect_window_size() {
    local size
    size=$(xdotool getwindowgeometry "$window" | grep -oE '[0-9]+x[0-9]+$')
    [ "$size" = "$1" ] || fail "the window is $size, expected $1"
}

# Waits for the top-level window titled $1 (message boxes have a UTF-8 title
# that xdotool does not search) and puts its size and place on the screen,
# "WxH+X+Y", in box.
find_box() {
    box=
    local line
    for _ in $(seq 1200); do
        line=$(xwininfo -root -tree | grep -F "\"$1\": (" | head -n1 || true)
        if [ -n "$line" ]; then
            box_id=$(awk '{ print $1 }' <<<"$line")
            # "0x800002 "Tavo GL": ()  464x176+1+20  +281+217": the last pair is absolute.
            box=$(grep -oE '[0-9]+x[0-9]+\+-?[0-9]+' <<<"$line" | head -n1 | cut -d+ -f1)
            box+=$(grep -oE '\+-?[0-9]+\+-?[0-9]+$' <<<"$line")
            return
        fi
        sleep 0.05
    done
    fail "no box titled $1"
}

# Answers the box titled $1 with key $2. Without a window manager keys reach a
# box only with the pointer over it; with one, only once a click has given it
# the focus, which a box that the window manager is still placing can miss: so
# until the box is gone, again. Wine takes keys sent to the box itself.
answer_box() {
    local w h x y
    for _ in 1 2 3 4 5; do
        find_box "$1"
        IFS='x+' read -r w h x y <<<"$box"
        if [ -n "${INTRO_LAUNCHER:-}" ]; then
            xdotool key --window "$box_id" "$2" 2>/dev/null || true # the box may have gone
        else
            xdotool mousemove $((x + w / 2)) $((y + h / 4)) sleep 0.1 click 1 sleep 0.1 key "$2"
        fi
        sleep 0.3
        xwininfo -root -tree | grep -qF "\"$1\": (" || return 0
    done
    fail "the box titled $1 takes no answer"
}

# Answers the full-screen question Yes and waits for the intro's window. A
# window manager can hide the box from the tree for a moment while it frames
# it, so answer_box may take that for an answer: ask again while no window
# has come and the box is still up.
accept_windowed_mode() {
    for _ in 1 2 3; do
        answer_box 'Tavo GL' Return
        for _ in $(seq 60); do
            window=$(xdotool search --onlyvisible --name '^\*MORVELANTS\*$' 2>/dev/null | head -n1 || true)
            [ -n "$window" ] && return
            sleep 0.05
        done
        xwininfo -root -tree | grep -qF '"Tavo GL": (' || break
    done
    find_intro_window
}

# Wine takes keys sent to its window whatever has the focus.
press_escape() {
    if [ -n "${INTRO_LAUNCHER:-}" ]; then
        xdotool keydown --window "$window" Escape sleep 0.05 keyup --window "$window" Escape
    else
        xdotool keydown Escape sleep 0.05 keyup Escape
    fi
}

# On a loaded machine the window manager at times cannot open a display that
# answered a moment before: it is started again then.
start_window_manager() {
    [ -z "$wm_started" ] || return 0
    wm_started=1
    for _ in 1 2 3 4 5; do
        openbox >"$work/wm.log" 2>&1 &
        wm_pid=$!
        pids+=("$wm_pid")
        disown
        for _ in $(seq 1200); do
            wmctrl -m >/dev/null 2>&1 && return
            is_our_child "$wm_pid" || break
            sleep 0.05
        done
        cat "$work/wm.log" >&2
        echo "server $xvfb_pid $(is_our_child "$xvfb_pid" && echo alive || echo gone)," \
             "xdpyinfo: $(xdpyinfo >/dev/null 2>&1 && echo answers || echo no answer)" >&2
        is_our_child "$wm_pid" && fail "the window manager did not start"
        sleep 0.5
    done
    fail "the window manager ended every time"
}

# The frame the window manager put around the intro's window (outer size and
# place) must be exactly 640x480 at (0, 0).
expect_outer_geometry_640x480_at_origin() {
    local left right top bottom x y w h
    IFS=', ' read -r left right top bottom < <(xprop -id "$window" _NET_FRAME_EXTENTS | sed 's/.*= //')
    [ -n "$bottom" ] || fail "the window manager gave the window no frame"
    x=$(xwininfo -id "$window" | awk '/Absolute upper-left X/ { print $4 }')
    y=$(xwininfo -id "$window" | awk '/Absolute upper-left Y/ { print $4 }')
    w=$(xwininfo -id "$window" | awk '/Width:/ { print $2 }')
    h=$(xwininfo -id "$window" | awk '/Height:/ { print $2 }')
    [ $((x - left)) = 0 ] && [ $((y - top)) = 0 ] || fail "the frame is at ($((x - left)), $((y - top)))"
    [ $((w + left + right)) = 640 ] && [ $((h + top + bottom)) = 480 ] \
        || fail "the frame is $((w + left + right))x$((h + top + bottom))"
}

expect_stderr() {
    grep -qzF -- "$1" "$work/stderr" || fail "standard error lacks: $1"
}

# Escape or close after two seconds of running: the one-second fade, then
# exit code 0. Only the lower bound is a check: a loaded machine makes the
# end later, never earlier (the fade's length is pinned by the scripted main
# loop tests).
expect_fade_and_end() {
    local started elapsed
    started=$(now)
    "$@"
    wait_intro
    elapsed=$(seconds_since "$started")
    [ "$intro_rc" = 0 ] || fail "exit code $intro_rc, expected 0"
    at_least "$elapsed" 0.9 || fail "ended ${elapsed}s after the request, expected the one-second fade first"
    echo "ended ${elapsed}s after the request, exit code 0"
}

question='Tavo GL: The Requested Fullscreen Mode Is Not Supported By
Your Video Card. Use Windowed Mode Instead?'

case "$case_name" in
escape)
    start_xvfb 640x480x16
    start_intro
    find_intro_window
    expect_window_size 640x480
    sleep 2
    expect_fade_and_end press_escape
    ;;
close)
    start_xvfb 640x480x16
    start_window_manager
    start_intro
    find_intro_window
    sleep 2
    expect_fade_and_end wmctrl -c '*MORVELANTS*'
    ;;
windowed)
    start_xvfb 1024x768x24
    start_intro
    find_box 'Tavo GL'
    expect_stderr "$question"
    accept_windowed_mode
    expect_window_size 640x480
    sleep 1
    expect_fade_and_end press_escape
    ;;
framed)
    start_xvfb 1024x768x24
    start_window_manager
    start_intro
    accept_windowed_mode
    sleep 0.5
    expect_outer_geometry_640x480_at_origin
    # Wine takes the keys without it; just activated, it can miss the release.
    [ -n "${INTRO_LAUNCHER:-}" ] || xdotool windowactivate "$window" sleep 0.5
    expect_fade_and_end press_escape
    ;;
declined)
    start_xvfb 1024x768x24
    start_intro
    find_box 'Tavo GL'
    expect_stderr "$question"
    answer_box 'Tavo GL' Escape
    find_box ERROR
    expect_stderr "ERROR: Program Will Now Close."
    xwininfo -root -tree | grep -qF '"*MORVELANTS*"' && fail "a window was created"
    answer_box ERROR Return
    wait_intro
    [ "$intro_rc" = 1 ] || fail "exit code $intro_rc, expected 1"
    ;;
tap)
    start_xvfb 640x480x16
    start_intro
    find_intro_window
    sleep 2
    expect_fade_and_end xdotool key --delay 0 Escape
    ;;
focus-lost)
    start_xvfb 640x480x16
    start_intro
    find_intro_window
    sleep 2
    xmessage -geometry +0+0 other >/dev/null 2>&1 &
    pids+=($!)
    disown
    find_window '^xmessage$'
    other=$window
    find_intro_window
    xdotool windowfocus --sync "$window" keydown Escape sleep 0.3
    expect_fade_and_end xdotool windowfocus --sync "$other" keyup Escape
    ;;
stalled-sound)
    start_xvfb 640x480x16
    # Opened read-write, the pipe never reports an end to its reader, and
    # the device may open it as often as it likes.
    mkfifo "$work/device.pipe"
    cat 0<>"$work/device.pipe" >/dev/null &
    reader=$!
    pids+=("$reader")
    disown
    SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/device.pipe" start_intro
    find_intro_window
    sleep 2
    kill -STOP "$reader"
    # The pipe fills within a second, and SDL's audio thread is stuck writing.
    for _ in $(seq 600); do
        grep -qs pipe_write /proc/"$intro_pid"/task/*/wchan && break
        sleep 0.05
    done
    grep -qs pipe_write /proc/"$intro_pid"/task/*/wchan || fail "the sound device never got stuck"
    started=$(now)
    press_escape
    wait_intro
    elapsed=$(seconds_since "$started")
    [ "$(awk '{ print $3 }' "/proc/$reader/stat")" = T ] || fail "the reader did not stay stopped"
    [ "$intro_rc" = 0 ] || fail "exit code $intro_rc, expected 0"
    expect_stderr "the sound device did not close"
    echo "ended ${elapsed}s after Escape with the device stuck, exit code 0"
    ;;
no-display)
    unset DISPLAY WAYLAND_DISPLAY
    start_intro
    wait_intro
    [ "$intro_rc" = 1 ] || fail "exit code $intro_rc, expected 1"
    # Wine registers the class without a display and fails at the window.
    if [ -n "${INTRO_LAUNCHER:-}" ]; then
        expect_stderr "ERROR: Window Creation Error."
    else
        expect_stderr "ERROR: Failed To Register The Window Class."
    fi
    ;;
*)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac
echo "PASS: $case_name"
