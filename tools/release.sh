#!/usr/bin/env bash
# Builds every form of the intro in Release and writes the release:
# dist/morvelants-VERSION/ (the .exe, the Linux binary, the page's folder,
# the video, a screenshot, README.txt) and dist/morvelants-VERSION.zip, the
# same bytes on every run of the same sources (fixed times and order).
# Usage: tools/release.sh   (JOBS: parallel build jobs, default all cores)
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh
jobs=${JOBS:-$(nproc)}

# The browser's page (build-web/), Release.
bash tools/build-web.sh >/dev/null
# The Linux intro that needs only glibc, libGL and libX11, and the capture
# for the video and the screenshot.
cmake -S . -B build-portable -DCMAKE_BUILD_TYPE=Release -DMORVELANTS_PORTABLE=ON >/dev/null
cmake --build build-portable -j"$jobs" --target morvelants morvelants-capture
# The .exe (build-win is Release and stripped).
cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake >/dev/null
cmake --build build-win -j"$jobs" --target morvelants

version=$(build-portable/morvelants-capture --version | awk '{ print $2 }')
name=morvelants-$version
folder=dist/$name
rm -rf "$folder" "dist/$name.zip"
mkdir -p "$folder/web"

cp build-win/morvelants.exe build-portable/morvelants "$folder/"
cp build-web/index.html build-web/morvelants.js build-web/morvelants.wasm "$folder/web/"
sed "s/@VERSION@/$version/" tools/release/README.txt >"$folder/README.txt"
# The frame at 8 s: the cube, the metaballs, the logo panel and the first page typed.
build-portable/morvelants-capture --frame 8 "$folder/screenshot.png"
build-portable/morvelants-capture --video "$folder/morvelants.mp4" </dev/null

# The zip: every file stamped with the time of the commit it is built from,
# in name order, without the owner's ids or the file system's extra times.
stamp=$(git log -1 --format=%ct 2>/dev/null || echo 1767225600)
find "$folder" -type d -exec chmod 755 {} +
find "$folder" -type f -exec chmod 644 {} +
chmod 755 "$folder/morvelants" "$folder/morvelants.exe"
find "$folder" -exec touch -h -d "@$stamp" {} +
(cd dist && find "$name" -type f | LC_ALL=C sort | TZ=UTC zip -X -D -q -9 "$name.zip.part" -@)
mv "dist/$name.zip.part" "dist/$name.zip"
echo "release: dist/$name.zip ($(stat -c %s "dist/$name.zip") bytes)"
