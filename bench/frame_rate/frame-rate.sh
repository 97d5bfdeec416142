#!/usr/bin/env bash
# Prints the whole frame's frame rate in the intro's window, swap unsynchronised.
# Usage: bench/frame_rate/frame-rate.sh [SECONDS]   (after a build in build/)
exec "$(dirname "$0")/../on-own-xvfb.sh" build/morvelants-frame-rate "${1:-5}"
