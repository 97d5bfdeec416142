#!/usr/bin/env bash
# The release as a viewer gets it: the zip unpacked into an empty folder and
# each piece run from there. The .exe under Wine and the Linux binary on
# their own Xvfb end on Escape with exit code 0 (tests/app/end_to_end.sh's
# escape case); the page's frame mode draws the screenshot's frame; the video
# holds the streams the capture promises.
# Usage: release_test.sh dist/morvelants-VERSION.zip
set -euo pipefail
zip=$(realpath "$1")
tests=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64
cleanup() {
  if [ -d "$work/wine" ]; then
    WINEPREFIX=$work/wine "$wineserver" -k 2>/dev/null || true
    WINEPREFIX=$work/wine "$wineserver" -w 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir "$work/unpacked"
unzip -q "$zip" -d "$work/unpacked"
name=$(basename "$zip" .zip)
folder=$work/unpacked/$name
[ -d "$folder" ] || fail "the zip holds no folder $name"
listing=$(cd "$work/unpacked" && find . -mindepth 1 | sed 's|^\./||' | LC_ALL=C sort | tr '\n' ' ')
expected="$name $name/README.txt $name/morvelants $name/morvelants.exe $name/morvelants.mp4 $name/screenshot.png"
expected+=" $name/web $name/web/index.html $name/web/morvelants.js $name/web/morvelants.wasm "
[ "$listing" = "$expected" ] || fail "the zip holds: $listing"
version=${name#morvelants-}
grep -q "^MORVELANTS $version\$" "$folder/README.txt" || fail "README.txt does not name version $version"
grep -q "version $version<" "$folder/web/index.html" || fail "the page does not show version $version"

# The Linux binary needs glibc, libGL and libX11, nothing of the build.
needed=$(objdump -p "$folder/morvelants" | awk '$1 == "NEEDED" { print $2 }' | LC_ALL=C sort | tr '\n' ' ')
[ "$needed" = "ld-linux-x86-64.so.2 libGL.so.1 libX11.so.6 libc.so.6 libm.so.6 " ] ||
  fail "the Linux binary needs: $needed"
echo "Linux binary: needs $needed"
bash "$tests/app/end_to_end.sh" escape "$folder/morvelants" || fail "the Linux binary under Xvfb"
echo "Linux binary: ended on Escape with 0"

# The .exe in a Wine prefix of its own.
export WINEPREFIX=$work/wine WINEDEBUG=-all WINEDLLOVERRIDES="winedbg.exe=d;mscoree=d;mshtml=d"
mkdir -p "$WINEPREFIX"
"$wineserver" -p </dev/null >/dev/null 2>&1
"$wine" wineboot -i </dev/null >/dev/null 2>&1
"$wineserver" -k 2>/dev/null || true
"$wineserver" -w 2>/dev/null || true
INTRO_LAUNCHER=$wine bash "$tests/app/end_to_end.sh" escape "$folder/morvelants.exe" || fail "the .exe under Wine"
echo "morvelants.exe: ended on Escape with 0 under Wine"

# The screenshot: 640x480, the page's frame at 8 s the same picture (the
# browser tests' bound: a mean difference under 2 per channel).
[ "$(identify -format '%wx%h' "$folder/screenshot.png")" = 640x480 ] || fail "screenshot.png is not 640x480"
node --experimental-websocket --no-warnings "$tests/release/web_frame.mjs" "$folder/web" 8 "$work/page.png" ||
  fail "the page's frame mode"
mean=$(compare -metric MAE "$work/page.png" "$folder/screenshot.png" null: 2>&1 | sed 's/.*(\(.*\)).*/\1/' || true)
awk -v m="$mean" 'BEGIN { exit !(m * 255 < 2) }' || fail "the page's frame at 8 s differs from screenshot.png by $mean"
colours=$(identify -format '%k' "$work/page.png")
[ "$colours" -gt 1000 ] || fail "the page's frame has $colours colours"
echo "web/: the frame at 8 s drawn, $colours colours, mean difference $(awk -v m="$mean" 'BEGIN { print m * 255 }') from screenshot.png"

# The video: H.264 640x480 at 60 frames per second in 4:2:0, AAC 44,100 Hz
# stereo, one pass of the song (57.6 s) and the one-second fade.
streams=$(ffprobe -v error -show_entries stream=codec_name,width,height,pix_fmt,r_frame_rate,sample_rate,channels \
  -of compact=p=0:nk=1 "$folder/morvelants.mp4" | tr '\n' ' ')
[ "$streams" = "h264|640|480|yuv420p|60/1 aac|44100|2|0/0 " ] || fail "morvelants.mp4 holds: $streams"
duration=$(ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 "$folder/morvelants.mp4")
awk -v d="$duration" 'BEGIN { exit !(d > 58.5 && d < 58.8) }' || fail "morvelants.mp4 lasts $duration s"
echo "morvelants.mp4: $streams, $duration s"
