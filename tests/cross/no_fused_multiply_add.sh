#!/usr/bin/env bash
# No fused multiply-add or multiply-subtract instruction (scalar or vector)
# in the given aarch64 programs and libraries; each one found is named with
# its function.
# Usage: no_fused_multiply_add.sh OBJDUMP FILE...
set -euo pipefail
objdump=$1
shift
found=0
for file in "$@"; do
    fused=$("$objdump" -dC "$file" | awk '
        /^[0-9a-f]+ <.*>:$/ { function_name = $0 }
        /\t(fn?m(add|sub)|fml[as])\t/ { print "  " function_name; print "    " $0 }')
    if [ -n "$fused" ]; then
        echo "FAIL: $(basename "$file") fuses multiply-adds:"
        echo "$fused"
        found=1
    fi
done
[ "$found" -eq 0 ] && echo "PASS: no fused multiply-add in $# files"
exit "$found"
