#!/usr/bin/env bash
# Cross-builds for 64-bit ARM Linux (build-aarch64, cmake/aarch64-linux-gnu.cmake)
# what needs no window or sound device: the subsystems' logic, xm2wav, the
# textures tool and their tests, and runs it under qemu-user: the unit tests,
# then each tool's output against this machine's build of it, byte for byte
# (tests/cross). Needs that build in HOST_BUILD_DIR (default build/), which
# tools/run-tests.sh gives it.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${AARCH64_BUILD_DIR:-build-aarch64}
host_build=$(realpath "${HOST_BUILD_DIR:-build}")
cmake --preset aarch64 -B "$build" -DMORVELANTS_HOST_BUILD="$host_build" >/dev/null
cmake --build "$build" -j"$(nproc)"
# Without the death test (see the test preset).
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" -E DeathTest ${CTEST_ARGS:-}
