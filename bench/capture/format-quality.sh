#!/usr/bin/env bash
# Prints, for every video format the capture writes, the PSNR of its picture
# at 8 s against `--frame 8` (640x480, 60 frames per second) and the pictures
# per second of that 8-second capture on one core; then the peak memory of a
# 10-second .mp4 and .mkv at 640x480, 1920x1080 and 3840x2160. Figures only.
# Usage: bench/capture/format-quality.sh [CORE]   (after a build in build/;
#        CORE, default 0, is the core the captures are pinned to)
set -euo pipefail
cd "$(dirname "$0")/../.."
capture=$PWD/build/morvelants-capture
core=${1:-0}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$capture" --frame 8 "$work/frame.png"
printf '%-18s %9s %14s\n' format 'PSNR dB' 'pictures/s'
for format in .mp4 .mov .ts .avi .webm .mpg .mkv .mp4:--archival; do
  extension=${format%%:*}
  options=
  [ "$format" != "$extension" ] && options=${format#*:}
  video=$work/intro$extension
  start=$(date +%s.%N)
  # shellcheck disable=SC2086
  taskset -c "$core" "$capture" --video "$video" --seconds 8.5 $options
  end=$(date +%s.%N)
  psnr=$(ffmpeg -v info -i "$video" -i "$work/frame.png" -filter_complex \
    "[0:v]select=eq(n\,480),format=rgb24[a];[1:v]format=rgb24[b];[a][b]psnr" -f null - 2>&1 |
    sed -n 's/.*average:\([0-9.inf]*\).*/\1/p')
  printf '%-18s %9s %14.1f\n' "$extension $options" "$psnr" "$(echo "511 / ($end - $start)" | bc -l)"
  rm -f "$video"
done

printf '\n%-12s %12s %12s\n' size '.mp4 peak MB' '.mkv peak MB'
for size in 640x480 1920x1080 3840x2160; do
  peaks=()
  for extension in .mp4 .mkv; do
    peak=$( { /usr/bin/time -f '%M' "$capture" --video "$work/m$extension" --seconds 10 --size "$size"; } 2>&1 | tail -1)
    peaks+=("$((peak / 1024))")
    rm -f "$work/m$extension"
  done
  printf '%-12s %12s %12s\n' "$size" "${peaks[0]}" "${peaks[1]}"
done
