#!/usr/bin/env bash
# Makes pipeline-chart.png (build/pictures/; PICTURES=docs: docs/): the Pipeline Chart panel as a user sees it
# on a 1366x768 screen under the openbox window manager. Starts velatrix with
# examples/forwarding.s run for 10 cycles (the load-use stall of the add
# behind the load: IF and ID held, hatched, a bubble down the pipeline, and
# the small letters of forwarded operands), opens View > Pipeline Chart
# (Ctrl+Shift+P), takes a picture of the screen and keeps the panel's part
# of it.
#
#   scripts/pipeline-chart.sh
#
# BUILD_DIR names the build folder (default build-app), see
# desktop-session.sh. The part kept is that of the default layout on this
# screen: if the layout changes, check the picture.
set -euo pipefail

source "$(dirname "$0")/desktop-session.sh" pipeline-chart.sh
picture=$pictures/pipeline-chart.png

start_velatrix --demo-cycles 10 "$root/examples/forwarding.s"
sleep 2
xdotool key ctrl+shift+p
sleep 1
# Away from the chart: no cell's tooltip in the picture.
xdotool mousemove 1300 100
sleep 2
import -window root "$scratch/screen.png"
convert "$scratch/screen.png" -crop 720x233+0+535 +repage "$picture"
echo "wrote $picture"
