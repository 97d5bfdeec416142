#!/usr/bin/env bash
# The cross-built tools under their emulator write, byte for byte, what this
# machine's build of them writes: xm2wav at both levels on every seed module
# (each command, loop kind, period scale and channel count) and on the
# built-in module, at its own rate and another, and what --check says of
# them; the seven textures; the generated module and artwork; the seed
# modules themselves.
# Usage: outputs_match_host.sh HOST_BUILD XM2WAV TEXTURES SEEDS COMPOSE ARTWORK -- EMULATOR...
set -euo pipefail
host=$1
declare -A target=([xm2wav]=$2 [morvelants-textures]=$3 [fuzz-xm-seeds]=$4 [compose-intro]=$5
                   [morvelants-artwork]=$6)
shift 7
emulator=("$@")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

on_host() { "$host/$1" "${@:2}"; }
on_target() { "${emulator[@]}" "${target[$1]}" "${@:2}"; }

# Several programs at a time: the emulated ones take most of the time. A
# program that fails fails the test.
jobs_max=$(nproc)
reap() {
    local status=0
    wait -n || status=$?
    [ "$status" -eq 0 ] || [ "$status" -eq 127 ] || { echo "FAIL: a program exited with $status"; exit 1; }
    return "$status"
}
throttle() {
    while [ "$(jobs -rp | wc -l)" -ge "$jobs_max" ]; do
        reap
    done
}

# Every output of one side's tools, into $work/SIDE. Both sides render the
# modules this machine's writer wrote: a difference in a render is then the
# player's.
outputs() {
    local run=on_$1 out=$work/$1
    mkdir -p "$out/wav" "$out/seeds"
    $run fuzz-xm-seeds "$out/seeds"
    local module name
    for module in "$work/host/seeds"/*.xm; do
        name=$(basename "$module" .xm)
        throttle
        $run xm2wav "$module" "$out/wav/$name.wav" 2>/dev/null &
        throttle
        $run xm2wav --full "$module" "$out/wav/$name.full.wav" 2>/dev/null &
    done
    # --check's exit status says whether it found anything: it is compared too.
    { $run xm2wav --check "$work/host/seeds/effect-00-37.xm" || echo "exit status $?"; } >"$out/check.txt" &
    { $run xm2wav --check --builtin || echo "exit status $?"; } >"$out/check-builtin.txt" &
    { $run xm2wav --check --full --builtin || echo "exit status $?"; } >"$out/check-builtin-full.txt" &
    $run xm2wav --builtin "$out/wav/builtin.wav" 2>/dev/null &
    $run xm2wav --full --builtin "$out/wav/builtin.full.wav" 2>/dev/null &
    $run xm2wav --builtin "$out/wav/builtin22k.wav" --rate 22050 --seconds 20 2>/dev/null &
    $run morvelants-textures "$out/textures" >/dev/null &
    $run compose-intro "$out/intro.xm" >/dev/null &
    $run morvelants-artwork "$out/artwork" >/dev/null &
    while reap; do :; done
}

outputs host
outputs target
files=$(find "$work/host" -type f | wc -l)
[ "$files" -gt 400 ] || { echo "FAIL: only $files outputs were written"; exit 1; }
diff -r "$work/host" "$work/target" || { echo "FAIL: the outputs above differ"; exit 1; }
bytes=$(find "$work/host" -type f -printf '%s\n' | awk '{ s += $1 } END { print s }')
echo "PASS: $files files, $bytes bytes, the same on both"
