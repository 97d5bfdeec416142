#!/usr/bin/env bash
# The portable Linux binary on a system where nothing of its build is
# installed: a minimal root file system made with debootstrap from the
# package source apt uses here (this machine's Debian release, with only
# Xvfb and Mesa's GL added: no SDL2, no GLU, no compiler). The binary runs
# there on that root's Xvfb, draws, and ends on Escape (typed through the X
# server) with exit code 0. Needs root and the network's Debian mirror;
# takes about 40 s, most of it debootstrap.
# Usage: portable_root_test.sh path/to/morvelants
set -euo pipefail
binary=$(realpath "$1")
work=$(mktemp -d)
root=$work/root
cleanup() {
  # The mounts live in the namespace of the run below and are gone with it:
  # nothing of the host is mounted under the root by now.
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# The first Debian mirror apt is set to, and this system's release.
mirror=$(awk '$1 == "URIs:" && $2 ~ /\/debian\/?$/ { print $2; exit }' /etc/apt/sources.list.d/*.sources 2>/dev/null || true)
[ -n "$mirror" ] || mirror=$(awk '$1 == "deb" && $2 ~ /\/debian\/?$/ { print $2; exit }' /etc/apt/sources.list 2>/dev/null || true)
[ -n "$mirror" ] || fail "no Debian mirror in apt's sources"
. /etc/os-release
start=$(date +%s)
debootstrap --variant=minbase --include=xvfb,libgl1,libgl1-mesa-dri "$VERSION_CODENAME" "$root" "$mirror" \
  >"$work/debootstrap.log" 2>&1 || { tail -20 "$work/debootstrap.log" >&2; fail "debootstrap $VERSION_CODENAME $mirror"; }
echo "root: debootstrap $VERSION_CODENAME from $mirror in $(($(date +%s) - start)) s"
for library in libSDL2-2.0.so.0 libGLU.so.1; do
  [ ! -e "$root/usr/lib/x86_64-linux-gnu/$library" ] || fail "the root has $library"
done
cp "$binary" "$root/usr/local/bin/morvelants"
chroot "$root" ldd /usr/local/bin/morvelants >"$work/ldd" || { cat "$work/ldd" >&2; fail "ldd in the root"; }
! grep -q "not found" "$work/ldd" || { cat "$work/ldd" >&2; fail "the root lacks a library"; }

# In a mount namespace of its own (the root's /proc goes with it): the
# root's Xvfb on the abstract socket only (what the host's xdotool and
# ImageMagick reach too), the intro, a screenshot, Escape.
unshare --mount --fork bash -s "$root" "$work" <<'INSIDE'
set -euo pipefail
root=$1 work=$2
mount -t proc proc "$root/proc"
chroot "$root" /usr/bin/Xvfb -displayfd 3 -screen 0 640x480x16 -nolisten tcp -nolisten unix -noreset \
  3>"$work/display" 2>/dev/null &
xvfb=$!
intro=
trap '[ -z "$intro" ] || kill -KILL $intro 2>/dev/null; kill $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$work/display")
chroot "$root" /usr/local/bin/morvelants >"$work/intro.log" 2>&1 &
intro=$!
# The overlay is in by 5 s.
sleep 7
import -window root "$work/screen.png"
xdotool key Escape
# A hang guard only: the fade takes a second.
for _ in $(seq 300); do kill -0 $intro 2>/dev/null || break; sleep 0.1; done
if kill -0 $intro 2>/dev/null; then echo "the intro did not end on Escape" >"$work/failure"; exit 0; fi
status=0
wait $intro || status=$?
intro=
echo "$status" >"$work/status"
INSIDE
[ ! -s "$work/failure" ] || { cat "$work/intro.log" >&2; fail "$(cat "$work/failure")"; }
status=$(cat "$work/status")
[ "$status" = 0 ] || { cat "$work/intro.log" >&2; fail "exit code $status"; }
colours=$(identify -format '%k' "$work/screen.png")
[ "$colours" -gt 1000 ] || fail "the screen at 7 s has $colours colours"
echo "root: the intro drew ($colours colours on the screen at 7 s) and ended on Escape with exit code 0"
