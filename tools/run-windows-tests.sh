#!/usr/bin/env bash
# Cross-builds the Windows form (build-win, cmake/mingw-w64.cmake) and runs
# its tests under Wine: first the unit tests (several at a time, one
# wineserver for them all), then the intro end to end and its sound, one at a
# time, each on its own Xvfb. One Wine prefix for the run, in a temporary
# folder. Needs the Linux build in HOST_BUILD_DIR (default build/), which
# tools/run-tests.sh gives it, and a display: DISPLAY's, or else an Xvfb of
# its own (tools/xvfb.sh; XVFB_DISPLAY=N: on :N).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${WIN_BUILD_DIR:-build-win}
host_build=$(realpath "${HOST_BUILD_DIR:-build}")
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DMORVELANTS_HOST_BUILD="$host_build" >/dev/null
cmake --build "$build" -j"$(nproc)"

wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64
prefix=$(mktemp -d)
source tools/xvfb.sh
cleanup() {
    "$wineserver" -k 2>/dev/null || true
    "$wineserver" -w 2>/dev/null || true
    stop_xvfb
    rm -rf "$prefix"
}
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
    start_xvfb 640x480x16
fi
unset XVFB_DISPLAY
export WINEPREFIX=$prefix/wine WINEDEBUG=-all
# A crash ends the program with a failing code instead of starting winedbg;
# no .NET or HTML engine to install (the prefix needs neither).
export WINEDLLOVERRIDES="winedbg.exe=d;mscoree=d;mshtml=d"
# The wineserver is started first and kept, so the test programs' Wine
# helpers do not hold ctest's output pipe (which makes every test wait for them).
mkdir -p "$WINEPREFIX"
"$wineserver" -p </dev/null >/dev/null 2>&1
"$wine" wineboot -i </dev/null >/dev/null 2>&1
"$wine" cmd /c exit </dev/null >/dev/null 2>&1
# Now and then one of these tests, a different one each time, fails after
# 0.01 s with no output at all (two of four full runs on this machine, none
# in 11 runs of this phase alone): Wine's launcher gives up before the
# program is loaded, where a test that runs takes 0.05 s at least. A failing
# test is run once more; one whose own code fails, fails again.
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" -LE desktop --repeat until-pass:2 ${CTEST_ARGS:-}
"$wineserver" -k 2>/dev/null || true
"$wineserver" -w 2>/dev/null || true
ctest --test-dir "$build" --output-on-failure -L desktop ${CTEST_ARGS:-}
