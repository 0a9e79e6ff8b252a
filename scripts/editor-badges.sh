#!/usr/bin/env bash
# Makes editor-badges.png (build/pictures/; PICTURES=docs: docs/): the editor's margin with the pipeline's
# stages at their lines, as a user sees it on a 1366x768 screen under the
# openbox window manager. Starts velatrix with examples/forwarding.s run for
# 8 cycles (the load-use stall's bubble in MEM beside the add it held back,
# now in EX), rests the mouse on the margin of the line about to be fetched
# (its tooltip), takes a picture of the screen and keeps the document
# window's part of it.
#
#   scripts/editor-badges.sh
#
# BUILD_DIR names the build folder (default build-app), see
# desktop-session.sh. The place pointed at and the part kept are those of
# the default layout on this screen: if the layout changes, check the
# picture.
set -euo pipefail

source "$(dirname "$0")/desktop-session.sh" editor-badges.sh
picture=$pictures/editor-badges.png

start_velatrix --demo-cycles 8 "$root/examples/forwarding.s"
sleep 2
# The editor: line 24 (the delay slot, in IF), on the margin's badge.
xdotool mousemove 55 425
sleep 3  # the tooltip
import -window root "$scratch/screen.png"
convert "$scratch/screen.png" -crop 720x400+0+250 +repage "$picture"
echo "wrote $picture"
