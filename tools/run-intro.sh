#!/usr/bin/env bash
# Sets up, builds and starts the intro (needs a display: X11 or Wayland).
# Escape or closing the window ends it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh
cmake -S . -B build >/dev/null
cmake --build build -j"$(nproc)" --target morvelants
exec build/morvelants
