#!/usr/bin/env bash
# Makes screenshot.png (build/pictures/; PICTURES=docs: docs/) as a user sees the desktop program: starts a
# virtual 1366x768 X screen with the openbox window manager, opens an example
# program in velatrix, assembles it, loads it, runs some cycles and takes a
# picture of the screen.
#
#   scripts/screenshot.sh [PROGRAM.s [CYCLES]]
#
# Defaults: examples/strcopy.s, 45 cycles. BUILD_DIR names the build folder
# (default build-app), see desktop-session.sh.
set -euo pipefail

source "$(dirname "$0")/desktop-session.sh" screenshot.sh
program=${1:-$root/examples/strcopy.s}
cycles=${2:-45}
picture=$pictures/screenshot.png

if [ ! -f "$program" ]; then
  # No example at hand: a small program of our own.
  program=$scratch/demo.s
  printf '.org\r\n        add %%r0, 5, %%r1\r\n        add %%r0, 7, %%r2\r\n        add %%r1, %%r2, %%r3\r\nend:    ba end\r\n        add %%r0, %%r0, %%r0\r\n' >"$program"
fi

# The settings (recent files, layout) of this run go to the scratch folder,
# so the picture shows the default layout.
start_velatrix --demo-cycles "$cycles" "$program"
sleep 2  # maximised, laid out and drawn

mkdir -p "$(dirname "$picture")"
import -window root "$picture"
echo "wrote $picture"
