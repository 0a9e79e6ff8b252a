#!/usr/bin/env bash
# Builds Velatrix and opens an example program: in the desktop program when a
# display is available, otherwise through the command-line front end.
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
echo "run: building (build/release)..."
log=build/release-build.log
mkdir -p build
if ! { cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release \
         -DVELATRIX_BUILD_TESTS=OFF -DVELATRIX_BUILD_BENCH=OFF &&
       cmake --build build/release -j "$(nproc)"; } >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x build/release/src/app/velatrix ]; then
  exec build/release/src/app/velatrix "$program"
fi
echo "(no display: running $program with velatrix-cli for 12 cycles)"
exec build/release/src/cli/velatrix-cli run "$program" --cycles 12
