#!/usr/bin/env bash
# Instructions and allocations per LLDPDU decode (Ethernet header, LLDPDU,
# release) for the frames (a), (b) and (c) of lldp_bench. Instructions are
# counted by callgrind, which unlike a clock gives the same figure on every
# run: (Ir(N=10001) - Ir(N=1)) / 10000, so start-up cancels out. Allocations
# are memcheck's heap count, taken the same way.
#   bench/lldp_decode_cost.sh [path/to/lldp_bench]   (default build/bench/lldp_bench)
set -euo pipefail
bench=${1:-build/bench/lldp_bench}
[ -x "$bench" ] || { echo "lldp_decode_cost: $bench not found; build with -DBUILD_BENCHMARKS=ON" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "lldp_decode_cost: valgrind is not installed" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

instructions() {
    valgrind --tool=callgrind --callgrind-out-file="$work/out" "$bench" --decode="$1" "$2" >/dev/null 2>&1
    sed -n 's/^summary: \([0-9]*\).*/\1/p' "$work/out"
}
allocations() {
    valgrind --tool=memcheck "$bench" --decode="$1" "$2" 2>&1 >/dev/null |
        sed -n 's/.*total heap usage: \([0-9,]*\) allocs.*/\1/p' | tr -d ,
}

printf '%-5s %14s %14s\n' frame instr/decode allocs/decode
for f in a b c; do
    ir1=$(instructions "$f" 1)
    irn=$(instructions "$f" 10001)
    al1=$(allocations "$f" 1)
    aln=$(allocations "$f" 10001)
    awk -v f="$f" -v i1="$ir1" -v iN="$irn" -v a1="$al1" -v aN="$aln" \
        'BEGIN { printf "%-5s %14.1f %14.2f\n", f, (iN - i1) / 10000, (aN - a1) / 10000 }'
done
