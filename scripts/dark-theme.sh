#!/usr/bin/env bash
# Makes dark-theme.png (build/pictures/; PICTURES=docs: docs/): the dark theme on a 1366x768 screen under the
# openbox window manager. Starts velatrix with examples/forwarding.s run for
# 12 cycles, chooses View > Theme > Dark from the keyboard, opens the
# Pipeline Chart (Ctrl+Shift+P) and takes a picture of the screen.
#
#   scripts/dark-theme.sh
#
# BUILD_DIR names the build folder (default build-app), see
# desktop-session.sh.
set -euo pipefail

source "$(dirname "$0")/desktop-session.sh" dark-theme.sh
picture=$pictures/dark-theme.png

start_velatrix --demo-cycles 12 "$root/examples/forwarding.s"
sleep 2
choose_menu alt+v h k   # View > T&heme > Dar&k
sleep 0.5
xdotool key ctrl+shift+p
sleep 1.5
import -window root "$picture"
echo "wrote $picture"
