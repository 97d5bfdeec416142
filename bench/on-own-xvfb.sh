#!/usr/bin/env bash
# Runs a bench program in a window on its own Xvfb (640x480x16, Mesa's
# software rasteriser), so a desktop's display or window manager cannot skew it.
# Usage: bench/on-own-xvfb.sh PROGRAM [ARGS...]   (after a build in build/)
set -euo pipefail
cd "$(dirname "$0")/.."

exec {fd}<> <(:)
Xvfb -displayfd "$fd" -screen 0 640x480x16 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true' EXIT
read -r -u "$fd" display
DISPLAY=:$display "$@"
