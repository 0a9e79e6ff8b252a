#!/usr/bin/env bash
# Makes lecture-zoom.png (build/pictures/; PICTURES=docs: docs/): the panels and the editor zoomed for a
# lecture hall, on a 1366x768 screen under the openbox window manager.
# Starts velatrix with examples/forwarding.s run for 12 cycles, presses
# Ctrl++ four times (175 %), opens the Pipeline Chart (Ctrl+Shift+P),
# scrolls the editor to the code and takes a picture of the screen. The
# place scrolled at is that of the default layout on this screen.
#
#   scripts/lecture-zoom.sh
#
# BUILD_DIR names the build folder (default build-app), see
# desktop-session.sh.
set -euo pipefail

source "$(dirname "$0")/desktop-session.sh" lecture-zoom.sh
picture=$pictures/lecture-zoom.png

start_velatrix --demo-cycles 12 "$root/examples/forwarding.s"
sleep 2
for _ in 1 2 3 4; do
  xdotool key ctrl+plus
  sleep 0.3
done
xdotool key ctrl+shift+p
sleep 1
# The editor: down past the example's header comment, to its code.
xdotool mousemove 350 300
for _ in 1 2 3 4 5 6 7 8 9; do xdotool click 5; sleep 0.2; done
sleep 1
import -window root "$picture"
echo "wrote $picture"
