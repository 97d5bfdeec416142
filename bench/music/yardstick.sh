#!/usr/bin/env bash
# How close xm2wav --full and xmp play real modules to the yardstick
# (openmpt123), and what the full level costs against xmp:
#
#   bash bench/music/yardstick.sh [DIR] [BUILD]
#
# For every DIR/*.xm (default: the shared module folder beside the
# checkout), over the first 60 s at 44,100 Hz: the 10-ms level-envelope
# correlation and the band-spectrum distance (build/compare_wav) of
# `xm2wav --full` and of `xmp -i linear` against `openmpt123 --render`;
# the song's length by each (xm2wav --full until it loops; xmp and
# openmpt123 to the song's end, openmpt123's from --info); and the CPU
# seconds of 60 s rendered by the full level and by xmp on one core (the
# least of five runs each). The full level reads cubics between sample
# frames, so the band distance of `xmp -i spline` (xmp's own smoother
# interpolation) is printed third, a like-for-like reading beside the
# linear one; the CPU time is against xmp's linear. Prints a table;
# targets, for reading it: correlation >= 0.95, band distance <= 1.0 dB,
# length within 0.5 s, CPU ratio <= 0.6. A benchmark: it prints figures and
# never fails on them.
set -euo pipefail
cd "$(dirname "$0")/../.."
dir=${1:-../shared/xm}
build=${2:-build}
for tool in openmpt123 xmp; do
  command -v $tool >/dev/null || { echo "yardstick: $tool is missing (bash tools/install-deps.sh)" >&2; exit 1; }
done
[ -x "$build/xm2wav" ] && [ -x "$build/compare_wav" ] ||
  { echo "yardstick: build xm2wav and compare_wav first (cmake --build $build)" >&2; exit 1; }
xm2wav=$PWD/$build/xm2wav
compare=$PWD/$build/compare_wav
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# CPU seconds (user + system) of a command on core 0, the least of five runs.
cpu() {
  python3 - "$@" <<'PY'
import resource, subprocess, sys
best = None
for _ in range(5):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(["taskset", "-c", "0"] + sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    t = after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime
    best = t if best is None else min(best, t)
print("%.3f" % best)
PY
}

wav_seconds() { awk -v bytes="$(stat -c %s "$1")" 'BEGIN { printf "%.1f", (bytes - 44) / 4 / 44100 }'; }

printf '%-24s %-13s %-17s %-21s %s\n' module "corr full/xmp" "band dB full/xmp/spl" "length full/xmp/mpt" "CPU full/xmp (ratio)"
for module in "$dir"/*.xm; do
  name=$(basename "$module" .xm)
  # openmpt123 writes its render beside the module: render a copy here.
  cp "$module" "$scratch/$name.xm"
  openmpt123 --render --no-float --samplerate 44100 --end-time 60 -q --output-type wav "$scratch/$name.xm" >/dev/null 2>&1
  mv "$scratch/$name.xm.wav" "$scratch/$name.ref.wav"
  "$xm2wav" --full "$module" "$scratch/$name.full.wav" --seconds 60 2>/dev/null
  xmp -q -i linear -t 60 -o "$scratch/$name.xmp.wav" "$module" >/dev/null 2>&1
  xmp -q -i spline -t 60 -o "$scratch/$name.spline.wav" "$module" >/dev/null 2>&1
  read -r corr_full band_full < <("$compare" "$scratch/$name.ref.wav" "$scratch/$name.full.wav")
  read -r corr_xmp band_xmp < <("$compare" "$scratch/$name.ref.wav" "$scratch/$name.xmp.wav")
  read -r _ band_spline < <("$compare" "$scratch/$name.ref.wav" "$scratch/$name.spline.wav")

  "$xm2wav" --full "$module" "$scratch/$name.song.wav" 2>/dev/null
  xmp -q -i linear -o "$scratch/$name.xmpsong.wav" "$module" >/dev/null 2>&1
  len_full=$(wav_seconds "$scratch/$name.song.wav")
  len_xmp=$(wav_seconds "$scratch/$name.xmpsong.wav")
  len_mpt=$(openmpt123 --info "$module" 2>/dev/null | awk -F'[: ]+' '/^Duration/ { printf "%.1f", $2 * 60 + $3 }')

  cpu_full=$(cpu "$xm2wav" --full "$module" "$scratch/$name.cpu.wav" --seconds 60)
  cpu_xmp=$(cpu xmp -q -i linear -t 60 -o "$scratch/$name.cpu.raw" "$module")
  ratio=$(awk -v a="$cpu_full" -v b="$cpu_xmp" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
  printf '%-24s %-13s %-17s %-21s %s\n' "$name" "$corr_full / $corr_xmp" "$band_full / $band_xmp / $band_spline" \
    "$len_full / $len_xmp / $len_mpt" "$cpu_full / $cpu_xmp ($ratio)"
  rm -f "$scratch"/"$name".*
done
