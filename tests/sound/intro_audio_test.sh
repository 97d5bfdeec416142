#!/usr/bin/env bash
# The intro end to end on its own Xvfb, through SDL's real audio path:
# 1. with the disk audio driver, every byte the device was given equals, from
#    the first byte on, what xm2wav --builtin renders;
# 2. with an audio driver that does not exist, the intro starts, draws and
#    ends the same, silently.
# Usage: intro_audio_test.sh MORVELANTS XM2WAV
set -euo pipefail
intro=$1
xm2wav=$2

source "$(dirname "$0")/../../tools/xvfb.sh"

work=$(mktemp -d)
wm_pid=
intro_pid=
# A number whose process has ended may be another's by now (numbers come
# round quickly): only our children still running are signalled.
is_our_child() {
  local fields
  { read -r -a fields <"/proc/$1/stat"; } 2>/dev/null && [ "${fields[3]}" = "$$" ] && [ "${fields[2]}" != Z ]
}
cleanup() {
  # After SDL_Init the intro catches SIGTERM: a hung run needs SIGKILL.
  [ -n "$intro_pid" ] && is_our_child "$intro_pid" && kill -KILL "$intro_pid" 2>/dev/null
  [ -n "$wm_pid" ] && is_our_child "$wm_pid" && kill "$wm_pid" 2>/dev/null
  stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# An X server of our own (tools/xvfb.sh) and a window manager on it, as a
# desktop has.
start_xvfb 640x480x16 || fail "no Xvfb display answers"
openbox >/dev/null 2>&1 &
wm_pid=$!
for _ in $(seq 200); do wmctrl -m >/dev/null 2>&1 && break; sleep 0.05; done
unset SDL_VIDEODRIVER
# Under AddressSanitizer the intro's window leaks 128 bytes at exit inside
# Mesa's GLX driver, unloaded by then, so no suppression can name it (full
# stacks would, but make the run far too slow). This test is about the sound;
# the leak checks of the player are its unit tests'.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

# A frame of the scene is not black (the scene draws from 3 s on).
drawn() {
  local mean
  mean=$(convert "$1" -colorspace Gray -format '%[fx:mean]' info:)
  awk -v m="$mean" 'BEGIN { exit !(m > 0.01) }'
}

# Runs the intro with the given environment until it has drawn the scene
# (from 3 s of its clock on; later on a loaded machine), takes that
# screenshot, ends it with Escape and checks that it exits with 0.
run_intro() {
  local shot=$1
  shift
  env "$@" "$intro" &
  intro_pid=$!
  # Asked again and again: a search ends with an X error when a window it
  # lists goes away before it looks at it (SDL makes and drops its own).
  for _ in $(seq 600); do
    xdotool search --onlyvisible --name '^\*MORVELANTS\*$' >/dev/null 2>&1 && break
    sleep 0.1
  done
  local window
  window=$(xdotool search --onlyvisible --name '^\*MORVELANTS\*$' 2>/dev/null | head -n1) || fail "no window ($*)"
  for _ in $(seq 300); do
    [ "$(xdotool getactivewindow 2>/dev/null)" = "$window" ] && break
    sleep 0.1
  done
  sleep 4
  for _ in $(seq 60); do
    import -window root "$shot"
    drawn "$shot" && break
    sleep 1
  done
  # Typed as a person does, to the window the window manager has focused.
  xdotool keydown Escape sleep 0.2 keyup Escape
  local rc=0
  timeout 60 tail --pid="$intro_pid" -f /dev/null || fail "the intro did not end ($*)"
  wait "$intro_pid" || rc=$?
  intro_pid=
  [ "$rc" -eq 0 ] || fail "exit code $rc ($*)"
}

# 1. Disk audio: the device's bytes are the player's stream.
run_intro "$work/with-sound.png" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/device.raw"
drawn "$work/with-sound.png" || fail "nothing drawn with sound"
played=$(stat -c %s "$work/device.raw")
second=176400 # bytes per second: 44,100 frames of 4 bytes
[ "$played" -ge $((4 * second)) ] || fail "the device was given only $played bytes"
"$xm2wav" --builtin "$work/builtin.wav" --seconds 120 >/dev/null
# SDL opens a device paused and plays silence until it is started, so on a
# loaded machine the device may begin with a little silence of its own
# before the ring: the streams are compared from their first sound on.
# The WAV's 44-byte header precedes the samples.
first_sound() {
  local byte
  byte=$(cmp -i "$2":0 "$1" /dev/zero 2>/dev/null | grep -oE 'byte [0-9]+' | grep -oE '[0-9]+' || true)
  [ -n "$byte" ] || fail "$1 holds no sound"
  echo $(((byte - 1) / 4 * 4)) # the frame it falls in
}
device_at=$(first_sound "$work/device.raw" 0)
render_at=$(first_sound "$work/builtin.wav" 44)
[ "$device_at" -ge "$render_at" ] || fail "the device's first sound comes before the song's"
cmp -n $((played - device_at)) "$work/device.raw" "$work/builtin.wav" "$device_at" $((44 + render_at)) ||
  fail "the device's bytes differ from xm2wav --builtin"
echo "device given $played bytes, equal to xm2wav --builtin" \
  "(after $(((device_at - render_at) / 4)) frames of the device's own silence)"

# 2. No audio driver: the same run, silent.
run_intro "$work/silent.png" SDL_AUDIODRIVER=nonexistent SDL_DISKAUDIOFILE="$work/silent.raw"
drawn "$work/silent.png" || fail "nothing drawn without sound"
[ ! -e "$work/silent.raw" ] || fail "a device was opened without an audio driver"
echo "without an audio driver: drawn, ended with 0, silent"
