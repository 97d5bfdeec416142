#!/usr/bin/env bash
# Runs a bench program in a window on its own Xvfb (640x480x16, Mesa's
# software rasteriser), so a desktop's display or window manager cannot skew it.
# Usage: bench/on-own-xvfb.sh PROGRAM [ARGS...]   (after a build in build/)
# XVFB_DISPLAY=N puts the server on :N (tools/xvfb.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/xvfb.sh

trap stop_xvfb EXIT
start_xvfb 640x480x16
"$@"
