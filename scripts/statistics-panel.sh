#!/usr/bin/env bash
# Makes statistics.png (build/pictures/; PICTURES=docs: docs/): the Statistics panel and the editor margin's
# line counts as a user sees them on a 1366x768 screen under the openbox
# window manager. Starts velatrix with examples/sumstall.s run for 39 cycles
# (the `ba done` in write-back), opens View > Statistics (Ctrl+Shift+S),
# turns on View > Line Statistics (Ctrl+Shift+L), scrolls the panel to the
# stalls and the profile and the editor to the loop, rests the mouse on the
# margin of the stalled add (its tooltip) and takes a picture of the screen.
#
#   scripts/statistics-panel.sh
#
# BUILD_DIR names the build folder (default build-app), see
# desktop-session.sh. The places scrolled and pointed at are those of the
# default layout on this screen: if the layout changes, check the picture.
set -euo pipefail

source "$(dirname "$0")/desktop-session.sh" statistics-panel.sh
picture=$pictures/statistics.png

start_velatrix --demo-cycles 39 "$root/examples/sumstall.s"
sleep 2
xdotool key ctrl+shift+s
sleep 1
xdotool key ctrl+shift+l
sleep 1
# The Statistics panel (under the editor): 15 lines down, to the stalls.
xdotool mousemove 300 650
for _ in 1 2 3 4 5; do xdotool click 5; sleep 0.2; done
# The editor: 9 lines down, then the margin of line 27 (the add).
xdotool mousemove 300 300
for _ in 1 2 3; do xdotool click 5; sleep 0.2; done
sleep 0.5
xdotool mousemove 60 341
sleep 3  # the tooltip
import -window root "$picture"
echo "wrote $picture"
