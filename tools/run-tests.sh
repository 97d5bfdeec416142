#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite headless.
# With no DISPLAY it starts its own Xvfb for the tests that need a real window
# (XVFB_DISPLAY=N: on :N).
# BUILD_DIR and CMAKE_ARGS choose another build (the sanitizer builds of .ci/run).
# Then the Windows build's tests under Wine (tools/run-windows-tests.sh), unless
# WINDOWS_TESTS=0, and the aarch64 build's under qemu-user
# (tools/run-aarch64-tests.sh), unless AARCH64_TESTS=0.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh
build=${BUILD_DIR:-build}
# The browser build (WebAssembly) first: the native suite's web tests use it.
bash tools/build-web.sh >/dev/null
# shellcheck disable=SC2086
cmake -S . -B "$build" -DMORVELANTS_WASM_BUILD="$PWD/build-wasm" ${CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j"$(nproc)"

# The display for the tests that do not start their own (tools/xvfb.sh: a
# free number, or XVFB_DISPLAY's). The tests that start their own take free
# numbers, never that one.
source tools/xvfb.sh
trap stop_xvfb EXIT
if [ -z "${DISPLAY:-}" ]; then
  start_xvfb 640x480x16
fi
unset XVFB_DISPLAY

ctest --test-dir "$build" --output-on-failure -j"$(nproc)" ${CTEST_ARGS:-}
if [ "${WINDOWS_TESTS:-1}" != 0 ]; then
  HOST_BUILD_DIR=$build bash tools/run-windows-tests.sh
fi
if [ "${AARCH64_TESTS:-1}" != 0 ]; then
  HOST_BUILD_DIR=$build bash tools/run-aarch64-tests.sh
fi
