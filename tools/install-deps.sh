#!/usr/bin/env bash
# Installs every Debian package that building, running and testing the intro need.
# Only packages that are missing are installed; nothing is fetched from anywhere but apt.
set -euo pipefail

packages=(
  # build
  build-essential cmake pkg-config
  libsdl2-dev libx11-dev libgl-dev libglu1-mesa-dev libosmesa6-dev libpng-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  # the icon's PNG (tools/artwork)
  zlib1g-dev
  # the capture's videos (FFmpeg's libraries), read back by its tests with ffprobe and ffmpeg
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev ffmpeg
  # headless running and end-to-end tests
  xvfb xauth xdotool x11-utils wmctrl openbox imagemagick
  # yardsticks for the music benchmarks (bench/music/yardstick.sh)
  xmp openmpt123
  # fuzzing (libFuzzer with clang's sanitizers)
  clang libclang-rt-14-dev
  # the Windows build and its tests under Wine (a PulseAudio null sink as its sound device)
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev googletest
  wine64 pulseaudio pulseaudio-utils
  # the aarch64 build and its tests under qemu-user (the arm64 libraries below)
  g++-aarch64-linux-gnu qemu-user
  # the browser build and its tests
  emscripten chromium firefox-esr
  # the release's zip (tools/release.sh) and the root its Linux binary is tried in
  zip unzip debootstrap
)

# The aarch64 build's libraries, from Debian's arm64 packages (multiarch).
target_packages=(libosmesa6-dev:arm64 libglu1-mesa-dev:arm64 libpng-dev:arm64)

# Once arm64 is a foreign architecture, a name matches a library of either
# architecture: each is looked for in its own (this machine's when unnamed).
native=$(dpkg --print-architecture)
missing=()
for p in "${packages[@]}" "${target_packages[@]}"; do
  arch=$native
  [[ $p == *:* ]] && arch=${p#*:}
  dpkg-query -W -f='${Status} ${Architecture}\n' "$p" 2>/dev/null |
    grep -Eq "^install ok installed ($arch|all)$" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo)
else
  echo "install-deps: missing packages: ${missing[*]}" >&2
  echo "install-deps: run this script as root or install sudo to install them" >&2
  exit 1
fi

echo "install-deps: installing ${missing[*]}"
dpkg --print-foreign-architectures | grep -qx arm64 || "${as_root[@]}" dpkg --add-architecture arm64
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
