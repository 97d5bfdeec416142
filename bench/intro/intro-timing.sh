#!/usr/bin/env bash
# Prints the live intro's launch-to-first-frame time and its frame rate, with
# the swap as the intro does it (vsync, or paced to the display).
# Usage: bench/intro/intro-timing.sh [SECONDS]   (after a build in build/)
exec "$(dirname "$0")/../on-own-xvfb.sh" build/morvelants-bench-intro "${1:-10}"
