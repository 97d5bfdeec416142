#!/usr/bin/env bash
# Prints the Windows intro's launch-to-first-frame time and its frame rate
# under Wine, on its own Xvfb (640x480x16, with a window manager), with the
# swap as the intro does it. Launch is the start of `wine64 PROGRAM`, with the
# wineserver already running (as Windows itself would be); the Wine prefix is
# made first, in a temporary folder, and not counted.
# Usage: bench/intro/intro-timing-wine.sh [SECONDS]   (after a build in build-win/)
# XVFB_DISPLAY=N puts the server on :N (tools/xvfb.sh).
set -euo pipefail
cd "$(dirname "$0")/../.."
program=$PWD/build-win/morvelants-bench-intro.exe
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64

source tools/xvfb.sh

work=$(mktemp -d)
cleanup() {
    "$wineserver" -k 2>/dev/null || true
    "$wineserver" -w 2>/dev/null || true
    [ -n "${wm_pid:-}" ] && kill "$wm_pid" 2>/dev/null || true
    stop_xvfb
    rm -rf "$work"
}
trap cleanup EXIT
export WINEPREFIX=$work/wine WINEDEBUG=-all WINEDLLOVERRIDES="winedbg.exe=d;mscoree=d;mshtml=d"

start_xvfb 640x480x16
openbox >/dev/null 2>&1 &
wm_pid=$!
mkdir -p "$WINEPREFIX"
"$wineserver" -p </dev/null >/dev/null 2>&1
"$wine" wineboot -i </dev/null >/dev/null 2>&1
"$wine" cmd /c exit </dev/null >/dev/null 2>&1

launched=$(date +%s.%N)
"$wine" "$program" "${1:-10}" 2>/dev/null | tee "$work/out"
first=$(sed -n 's/^first frame at \([0-9.]*\) s.*/\1/p' "$work/out")
awk -v a="$launched" -v b="$first" 'BEGIN { printf "launch to first frame: %.0f ms (from the start of wine64)\n", (b - a) * 1000 }'
