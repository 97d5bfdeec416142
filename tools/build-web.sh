#!/usr/bin/env bash
# Builds the browser form of the intro with Debian's emscripten (offline):
# build-wasm/ holds the build, build-web/ the page to serve (.html, .js and
# .wasm), and build-wasm/xm2wav.js the player's tool for Node.
set -euo pipefail
cd "$(dirname "$0")/.."

# emscripten's optimiser finds its JavaScript modules through NODE_PATH.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
emcmake cmake -S . -B build-wasm -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-wasm -j"$(nproc)"
