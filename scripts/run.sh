#!/usr/bin/env bash
# Builds Velatrix and opens an example program: in the desktop program when a
# display is available (as an untitled copy, so that Assemble's listing is
# never saved over the example), otherwise through the command-line front
# end, with a short summary of the run and the commands to try next.
#   bash scripts/run.sh [PROGRAM.s]
set -euo pipefail
# A program named relative to the caller's folder is found before the script
# moves to the repository.
program=${1:-}
if [ -n "$program" ]; then
  [ -f "$program" ] || { echo "run: no such file: $program" >&2; exit 1; }
  program=$(realpath "$program")
fi
cd "$(dirname "$0")/.."
bash scripts/setup.sh

program=${program:-examples/forwarding.s}
echo "run: building (build/release; log in build/release-build.log)..."
log=build/release-build.log
mkdir -p build
if ! { cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release \
         -DVELATRIX_BUILD_TESTS=OFF -DVELATRIX_BUILD_BENCH=OFF &&
       cmake --build build/release -j "$(nproc)"; } >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x build/release/src/app/velatrix ]; then
  exec build/release/src/app/velatrix --copy "$program"
fi

cli=build/release/src/cli/velatrix-cli
cycles=12
shown=$program
case $program in "$PWD"/*) shown=${program#"$PWD"/} ;; esac
echo
echo "No display, so the desktop program cannot open: $shown ran for $cycles cycles"
echo "in $cli instead."
echo
status=0
"$cli" run "$program" --cycles "$cycles" --json >build/run-summary.json 2>build/run-summary.err || status=$?
if [ "$status" -ne 0 ]; then
  cat build/run-summary.err >&2
  exit "$status"
fi
python3 - build/run-summary.json <<'PY'
import json, sys
d = json.load(open(sys.argv[1]))
print(f"After cycle {d['cyclesExecuted']} ({d['timeNs']} ns) the PC is {d['pc']}. In decimal:")
regs = [f"%r{i} = {v}" for i, v in enumerate(d["registers"]) if v]
print("  registers that are not 0:  " + (", ".join(regs) if regs else "none"))
words = [f"[{4 * i}] = {v}" for i, v in enumerate(d["dataWords"]) if v]
print("  data words that are not 0: " + (", ".join(words[:12]) if words else "none")
      + (f" and {len(words) - 12} more" if len(words) > 12 else ""))
for n in d.get("notices", []):
    print("  notice: " + n)
PY
echo
echo "Next, try:"
next() { printf '  %-*s  %s\n' "$((${#cli} + ${#shown} + 30))" "$1" "$2"; }
next "$cli run $shown --cycles $cycles --format dec" "every window, in decimal"
next "$cli run $shown --cycles $cycles --pipeline" "the pipeline chart"
next "$cli run $shown --cycles $cycles --stats" "CPI, stalls and forwarding"
next "$cli run $shown --cycles $cycles --narrate" "each cycle in words"
next "$cli --help" "every command"
echo "and docs/tutorial.md, a five-minute tour."
