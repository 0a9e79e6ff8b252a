#!/usr/bin/env bash
# Makes datapath-panel.png (build/pictures/; PICTURES=docs: docs/): the Datapath panel as a user sees it on a
# 1366x768 screen under the openbox window manager. Starts velatrix with
# examples/forwarding.s run for 4 cycles (hexadecimal numbers), opens View >
# Datapath (Ctrl+Shift+D), presses the panel's "Step 1 ns" once (cycle 5,
# after nanosecond 1: the forwarding unit switches the ALU's operands),
# zooms in on the execute stage and takes a picture of the screen.
#
#   scripts/datapath-panel.sh
#
# BUILD_DIR names the build folder (default build-app), see
# desktop-session.sh. The button and the zoom are found from the panel's place on
# the screen: if the panel's toolbar changes, check the picture.
set -euo pipefail

source "$(dirname "$0")/desktop-session.sh" datapath-panel.sh
picture=$pictures/datapath-panel.png

# Settings of this run only: the default layout, hexadecimal numbers.
mkdir -p "$scratch/Local AppWizard-Generated Applications"
printf '[Settings]\nNumberFormat=hex\n' >"$scratch/Local AppWizard-Generated Applications/Velatrix.conf"
start_velatrix --demo-cycles 4 "$root/examples/forwarding.s"
sleep 2
xdotool key ctrl+shift+d
panel=$(timeout 10 xdotool search --sync --onlyvisible --name '^Datapath$' | head -1)
sleep 1
eval "$(xdotool getwindowgeometry --shell "$panel")"
# "Step 1 ns", the toolbar's first button, under the panel's title.
xdotool mousemove $((X + 40)) $((Y + 35)) click 1
sleep 1
# Zoom in around the ALU until the values on the wires are large enough to
# be written (text under 8 pixels is left out), then leave the mouse on it
# (the line at the bottom right names what is under it).
ax=$((X + WIDTH * 63 / 100))
ay=$((Y + HEIGHT * 58 / 100))
xdotool mousemove "$ax" "$ay"
for _ in 1 2 3 4 5 6; do xdotool keydown ctrl click 4 keyup ctrl; sleep 0.3; done
sleep 1
import -window root "$picture"
echo "wrote $picture"
