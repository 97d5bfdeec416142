#!/usr/bin/env bash
# Prints the whole frame's frame rate in the intro's window on its own Xvfb
# (640x480x16, Mesa's software rasteriser), swap unsynchronised.
# Usage: bench/frame_rate/frame-rate.sh [SECONDS]   (after a build in build/)
set -euo pipefail
cd "$(dirname "$0")/../.."

exec {fd}<> <(:)
Xvfb -displayfd "$fd" -screen 0 640x480x16 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true' EXIT
read -r -u "$fd" display
DISPLAY=:$display build/morvelants-frame-rate "${1:-5}"
