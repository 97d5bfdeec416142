#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite headless.
# With no DISPLAY it starts its own Xvfb for the tests that need a real window.
# BUILD_DIR and CMAKE_ARGS choose another build (the sanitizer builds of .ci/run).
# Then the Windows build's tests under Wine (tools/run-windows-tests.sh), unless
# WINDOWS_TESTS=0.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh
build=${BUILD_DIR:-build}
# The browser build (WebAssembly) first: the native suite's web tests use it.
bash tools/build-web.sh >/dev/null
# shellcheck disable=SC2086
cmake -S . -B "$build" -DMORVELANTS_WASM_BUILD="$PWD/build-wasm" ${CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j"$(nproc)"

xvfb_pid=
cleanup() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true; }
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  for n in $(seq 90 120); do
    [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ] && continue
    Xvfb :$n -screen 0 640x480x16 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    export DISPLAY=:$n
    break
  done
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
fi

ctest --test-dir "$build" --output-on-failure -j"$(nproc)" ${CTEST_ARGS:-}
if [ "${WINDOWS_TESTS:-1}" != 0 ]; then
  HOST_BUILD_DIR=$build bash tools/run-windows-tests.sh
fi
