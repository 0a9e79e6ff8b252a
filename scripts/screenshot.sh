#!/usr/bin/env bash
# Makes docs/screenshot.png: starts the desktop program under a virtual X
# server, opens an example program, assembles it, loads it, runs some cycles
# and saves a picture of the main window with its tool windows.
#
#   scripts/screenshot.sh [PROGRAM.s [CYCLES]]
#
# Defaults: examples/strcopy.s, 45 cycles. BUILD_DIR names the build folder
# (default build-app); the program is built there when missing. Needs
# xvfb-run (Debian package xvfb).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-app}
program=${1:-$root/examples/strcopy.s}
cycles=${2:-45}
picture=$root/docs/screenshot.png

if ! command -v xvfb-run >/dev/null; then
  echo "screenshot.sh: xvfb-run is missing (apt-get install xvfb)" >&2
  exit 1
fi
if [ ! -x "$build/src/app/velatrix" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DVELATRIX_BUILD_TESTS=OFF -DVELATRIX_BUILD_BENCH=OFF
  ninja -C "$build" -j2 velatrix
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
if [ ! -f "$program" ]; then
  # No example at hand: a small program of our own.
  program=$scratch/demo.s
  printf '.org\r\n        add %%r0, 5, %%r1\r\n        add %%r0, 7, %%r2\r\n        add %%r1, %%r2, %%r3\r\nend:    ba end\r\n        add %%r0, %%r0, %%r0\r\n' >"$program"
fi

mkdir -p "$(dirname "$picture")"
# The settings (recent files) of this run go to the scratch folder.
XDG_CONFIG_HOME=$scratch XDG_RUNTIME_DIR=$scratch \
  xvfb-run -a -s "-screen 0 1400x900x24 -dpi 96" \
  "$build/src/app/velatrix" --screenshot "$picture" --demo-cycles "$cycles" "$program"
echo "wrote $picture"
