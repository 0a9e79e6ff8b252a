#!/usr/bin/env bash
# The three ways to run a cycle side by side (bench/cycle_level_bench.cpp):
# cycles per second on the wall clock, then callgrind's instructions per
# cycle of the same runs.
#   bash bench/cycle-level.sh [build dir, default build/dev]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/dev}
bench="$build/bench/velatrix_cycle_level_bench"
cmake --build "$build" --target velatrix_cycle_level_bench >/dev/null
"$bench"
echo
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$out/cg" "$bench" >/dev/null 2>&1
# Each dump: "desc: Trigger: Client Request: NAME@NS/WAY/CYCLES", "summary: IR".
printf '%-16s %3s  %14s %14s %14s\n' workload ns "cycle-lvl I/c" "fast I/c" "reference I/c"
for f in $(ls "$out" | sort -t. -k2 -n); do
  awk '/^desc: Trigger: Client Request:/ { sub(/^desc: Trigger: Client Request: /, ""); label = $0 }
       /^summary:/ { print label, $2 }' "$out/$f"
done | awk '{
    split($0, a, " "); ir = a[length(a)]; label = substr($0, 1, length($0) - length(ir) - 1)
    at = index(label, "@"); name = substr(label, 1, at - 1); split(substr(label, at + 1), p, "/")
    per[p[2]] = ir / p[3]
    if (p[2] == 2) { printf "%-16s %3d  %14.0f %14.0f %14.0f\n", name, p[1], per[0], per[1], per[2] }
  }'
