#!/usr/bin/env bash
# Makes cache-panel.png (build/pictures/; PICTURES=docs: docs/): the Caches
# panel as a user sees it on a 1366x768 screen under the openbox window
# manager. Starts velatrix with examples/matrixcols.s, gives the machine a
# direct-mapped data cache through Simulator > Caches... (typed into the
# dialog), loads the program (F8), runs 34 cycles (F10), when the load of
# word 4 has just missed, opens View > Caches and takes a picture.
#
#   scripts/cache-panel.sh
#
# BUILD_DIR names the build folder (default build-app), see
# desktop-session.sh.
set -euo pipefail

source "$(dirname "$0")/desktop-session.sh" cache-panel.sh
picture=$pictures/cache-panel.png

start_velatrix "$root/examples/matrixcols.s"
sleep 2
xdotool key F7
sleep 1
choose_menu alt+s h
sleep 1
xdotool key Tab
xdotool type --delay 20 "sets=2,ways=1,block=16,miss=10"
sleep 0.5
xdotool key Return
sleep 1
xdotool key F8
sleep 1
for _ in $(seq 34); do xdotool key F10; sleep 0.05; done
sleep 1
choose_menu alt+v e
sleep 2
import -window root "$picture"
echo "wrote $picture"
