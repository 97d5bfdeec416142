#!/usr/bin/env bash
# xm2wav.exe under Wine writes, byte for byte, what the Linux xm2wav writes:
# the built-in module, and one channel of it alone at another rate.
# Usage: xm2wav_matches_linux.sh WINE XM2WAV.EXE XM2WAV COMPOSE_INTRO
set -euo pipefail
wine=$1
windows=$2
linux=$3
compose=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$compose" "$work/lead.xm" --solo 3 >/dev/null
"$linux" --builtin "$work/linux.wav" --seconds 20 >/dev/null
"$wine" "$windows" --builtin "$work/windows.wav" --seconds 20 >/dev/null
cmp "$work/linux.wav" "$work/windows.wav" || { echo "FAIL: --builtin differs"; exit 1; }
"$linux" "$work/lead.xm" "$work/linux.wav" --rate 48000 --seconds 20 >/dev/null
"$wine" "$windows" "$work/lead.xm" "$work/windows.wav" --rate 48000 --seconds 20 >/dev/null
cmp "$work/linux.wav" "$work/windows.wav" || { echo "FAIL: one channel at 48 kHz differs"; exit 1; }
echo "PASS: both renders are the same bytes"
