#!/usr/bin/env bash
# Draws the frames of docs/datapath.md: the forwarding example
# (examples/forwarding.s) around cycle 5, when "add %r1, %r2, %r3" is in EX
# and takes both operands from later stages. One PNG per step: the settled
# state after cycle 4, the settle of nanoseconds 1 to 4 of cycle 5, the settled
# state after cycle 5; plus the whole schematic after cycle 5.
#
#   bash scripts/datapath-frames.sh [VELATRIX_CLI]
#
# VELATRIX_CLI defaults to build/dev/src/cli/velatrix-cli. Needs rsvg-convert
# (librsvg2-bin, installed by scripts/setup.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
cli=${1:-build/dev/src/cli/velatrix-cli}
out=docs/datapath
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$out"

# The frames show EX, MEM and WB: grid x from 104 to 236, the whole height,
# with the caption and legend moved along into view.
crop() {
  sed -E -e 's/width="[0-9.]+" height="([0-9.]+)" viewBox="0 0 ([0-9.]+) ([0-9.]+)"/width="1320" height="\1" viewBox="104 0 132 \3"/' \
    -e 's/<g id="legend">/<g id="legend" transform="translate(104 0)">/' "$1" > "$2"
}

frame() {  # frame NAME ARGS...
  local name=$1; shift
  "$cli" run examples/forwarding.s "$@" --svg "$tmp/$name.svg" > /dev/null
  crop "$tmp/$name.svg" "$tmp/$name-crop.svg"
  rsvg-convert "$tmp/$name-crop.svg" -o "$out/$name.png"
}

frame cycle4 --cycles 4
for ns in 1 2 3 4; do  # nanosecond 5 changes nothing more
  frame "cycle5-ns$ns" --cycles 5 --at-ns "$ns"
done
frame cycle5 --cycles 5
"$cli" run examples/forwarding.s --cycles 5 --svg "$tmp/whole.svg" > /dev/null
rsvg-convert "$tmp/whole.svg" -o "$out/whole-cycle5.png"
ls -l "$out"
