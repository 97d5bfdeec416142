#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, address and undefined-behaviour
# sanitizers) and runs each for SECONDS (default 60):
#   fuzz-xm       the module loader and a short render, seeded with
#                 fuzz-xm-seeds' modules and given the format's dictionary
#   fuzz-scripts  the texture script interpreter, seeded with the three scripts
#   fuzz-bitmap   the BMP decoder, seeded with small bitmaps
# Usage: tools/fuzz.sh [SECONDS] [TARGET...]
# Each run starts from the target's regression cases (tests/fuzz/TARGET/), its
# seeds, the corpus committed beside it (tools/fuzz-TARGET/corpus/, when there
# is one: a clean clone, as CI has, starts from there instead of from the
# seeds alone) and the corpus the earlier runs kept ($FUZZ_CORPUS_DIR/TARGET,
# by default build-fuzz/corpus/TARGET, merged down to a minimal set after each
# run: cache that folder and fuzzing goes on where it stopped). New inputs go
# only to the last; the committed corpus is refreshed by hand (docs/testing.md). FUZZ_JOBS
# parallel jobs (default: half the cores, at least 1) share it. An input that makes a target fail is copied into tests/fuzz/TARGET/,
# where the ordinary test run replays it, and the script fails. Each target's
# executions and coverage are printed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(xm scripts bitmap)

bash tools/install-deps.sh
build=${FUZZ_BUILD_DIR:-build-fuzz}
CC=clang CXX=clang++ cmake -S . -B "$build" -DMORVELANTS_FUZZ=ON \
  -DMORVELANTS_SANITIZE=address,undefined >/dev/null
cmake --build "$build" -j"$(nproc)" --target fuzz-xm-seeds fuzz-scripts-seeds fuzz-bitmap-seeds \
  "${targets[@]/#/fuzz-}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
corpora=${FUZZ_CORPUS_DIR:-$build/corpus}
jobs=${FUZZ_JOBS:-$(( $(nproc) / 2 > 0 ? $(nproc) / 2 : 1 ))}
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

seeds() {
  mkdir -p "$work/seeds-$1"
  case $1 in
  xm) "$build/fuzz-xm-seeds" "$work/seeds-xm" ;;
  scripts) "$build/fuzz-scripts-seeds" "$work/seeds-scripts" ;;
  bitmap) "$build/fuzz-bitmap-seeds" "$work/seeds-bitmap" ;;
  esac
}

options() {
  case $1 in
  # A module reaches its instruments and samples only past its patterns:
  # the length limit grows at once instead of by libFuzzer's slow steps.
  xm) echo "-max_len=65536 -len_control=0 -dict=tools/fuzz-xm/xm.dict" ;;
  scripts) echo "-max_len=200" ;;
  bitmap) echo "-max_len=4096" ;;
  esac
}

failed=()
for target in "${targets[@]}"; do
  seeds "$target"
  corpus=$corpora/$target
  mkdir -p "$corpus"
  committed=()
  [ -d "tools/fuzz-$target/corpus" ] && committed=("tools/fuzz-$target/corpus")
  log=$work/$target.log
  echo "fuzz-$target: $seconds s, $jobs jobs"
  # shellcheck disable=SC2046
  if ! "$build/fuzz-$target" -max_total_time="$seconds" -print_final_stats=1 -timeout=25 \
      -fork="$jobs" \
      -artifact_prefix="$work/$target-" $(options "$target") \
      "$corpus" "tests/fuzz/$target" "$work/seeds-$target" "${committed[@]}" >"$log" 2>&1; then
    failed+=("$target")
    tail -n 40 "$log" >&2
    for artifact in "$work/$target"-*; do
      [ -e "$artifact" ] || continue
      cp "$artifact" "tests/fuzz/$target/"
      echo "fuzz-$target: kept $(basename "$artifact") in tests/fuzz/$target/" >&2
    done
  fi
  grep -E '^#[0-9]+.*(DONE|cov:)' "$log" | tail -n 1 | sed "s/^/fuzz-$target: /" || true
  grep -E 'stat::number_of_executed_units' "$log" | sed "s/^/fuzz-$target: /" || true
  # Keep the corpus small for the next run: merged down to what adds coverage.
  mkdir -p "$work/merged-$target"
  # shellcheck disable=SC2046
  "$build/fuzz-$target" -merge=1 $(options "$target") "$work/merged-$target" "$corpus" >/dev/null 2>&1 &&
    rm -rf "$corpus" && mv "$work/merged-$target" "$corpus"
done
[ ${#failed[@]} -eq 0 ] || { echo "fuzz: findings in ${failed[*]}" >&2; exit 1; }
