#!/usr/bin/env bash
# A strip of six frames across the intro's video (build/morvelants-capture
# --video OUT.mp4, one pass of the song and the exit fade), each 320x240,
# tiled three by two with ffmpeg: the overlay fading in, the first page
# typed, its lines folding back, a later page, late in the song, and the exit
# fade, which the video of one pass of the song starts at 57.6 s.
# Usage: tools/capture/frame-strip.sh OUT.png   (after a build in build/)
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: tools/capture/frame-strip.sh OUT.png" >&2; exit 2; }
out=$(realpath -m "$1")
cd "$(dirname "$0")/../.."

work=$(mktemp -d)
# The strip is put in place whole, as the tools write their files: made in
# the work folder, copied beside the target, renamed over it.
part="$out.part-$$"
trap 'rm -rf "$work" "$part"' EXIT
i=0
for t in 4 8 12.9 27 45 58; do
  build/morvelants-capture --frame "$t" "$work/$i.png" --size 320x240 --exit-at 57.6
  i=$((i + 1))
done
ffmpeg -v error -i "$work/%d.png" -vf tile=3x2 -frames:v 1 -fflags +bitexact -flags +bitexact -y "$work/strip.png"
cp "$work/strip.png" "$part"
mv -f "$part" "$out"
