#!/usr/bin/env bash
# Makes pipeline-layout.png (build/pictures/; PICTURES=docs: docs/): the Pipeline layout on a 1366x768 screen
# under the openbox window manager. Starts velatrix with
# examples/forwarding.s run for 5 cycles (the third add in the execute stage,
# both its operands forwarded), chooses Window > Layouts >
# Pipeline from the keyboard (the datapath above the editor, zoomed to its
# execute stage, the chart, the registers and the cycle count beside it) and
# takes a picture of the screen.
#
#   scripts/pipeline-layout.sh
#
# BUILD_DIR names the build folder (default build-app), see
# desktop-session.sh.
set -euo pipefail

source "$(dirname "$0")/desktop-session.sh" pipeline-layout.sh
picture=$pictures/pipeline-layout.png

start_velatrix --demo-cycles 5 "$root/examples/forwarding.s"
sleep 2
choose_menu alt+w y p   # Window > La&youts > &Pipeline
sleep 1.5               # laid out, the schematic zoomed and drawn
import -window root "$picture"
echo "wrote $picture"
