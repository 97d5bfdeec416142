#!/usr/bin/env bash
# Prints the live intro's launch-to-first-frame time and its frame rate, with
# the swap as the intro does it (vsync, or paced to the display), in its
# window on its own Xvfb (640x480x16, Mesa's software rasteriser).
# Usage: bench/intro/intro-timing.sh [SECONDS]   (after a build in build/)
set -euo pipefail
cd "$(dirname "$0")/../.."

exec {fd}<> <(:)
Xvfb -displayfd "$fd" -screen 0 640x480x16 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true' EXIT
read -r -u "$fd" display
DISPLAY=:$display build/morvelants-bench-intro "${1:-10}"
