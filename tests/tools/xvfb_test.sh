#!/usr/bin/env bash
# tools/xvfb.sh takes the display number its server tells, however the
# number comes down the pipe: here an Xvfb that tells it a character at a
# time, slower than one wait for input (a loaded machine does that to
# ":12"; taking "2" alone put two tests on one display).
set -euo pipefail
work=$(mktemp -d)
source "$(dirname "$0")/../../tools/xvfb.sh"
trap 'stop_xvfb; rm -rf "$work"' EXIT

mkdir "$work/bin"
cat >"$work/bin/Xvfb" <<'SERVER'
#!/usr/bin/env bash
# The real server, its number taken in whole and passed on piece by piece.
fd='' args=()
while [ $# -gt 0 ]; do
    if [ "$1" = -displayfd ]; then fd=$2; args+=(-displayfd 3); shift 2; else args+=("$1"); shift; fi
done
/usr/bin/Xvfb "${args[@]}" 3>"$TOLD" &
server=$!
trap 'kill -TERM $server; wait $server' TERM
until [ "$(tail -c1 "$TOLD")" = "" ] && [ -s "$TOLD" ]; do
    kill -0 $server 2>/dev/null || exit 1
    sleep 0.01
done
number=$(<"$TOLD")
for ((i = 0; i < ${#number}; i++)); do printf %s "${number:i:1}" >&"$fd"; sleep 0.2; done
echo >&"$fd"
wait $server
SERVER
chmod +x "$work/bin/Xvfb"

export TOLD=$work/told
PATH=$work/bin:$PATH start_xvfb 640x480x16
[ "$DISPLAY" = ":$(<"$TOLD")" ] || { echo "FAIL: DISPLAY is $DISPLAY, the server took :$(<"$TOLD")" >&2; exit 1; }
echo "PASS: the server's :$(<"$TOLD")"
