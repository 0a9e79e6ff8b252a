#!/usr/bin/env bash
# Makes docs/datapath-panel.png: the Datapath panel as a user sees it on a
# 1366x768 screen under the openbox window manager. Starts velatrix with
# examples/forwarding.s run for 4 cycles (hexadecimal numbers), opens View >
# Datapath (Ctrl+Shift+D), presses the panel's "Step 1 ns" once (cycle 5,
# after nanosecond 1: the forwarding unit switches the ALU's operands),
# zooms in on the execute stage and takes a picture of the screen.
#
#   scripts/datapath-panel.sh
#
# BUILD_DIR names the build folder (default build-app); the program is built
# there when missing. Needs the Debian packages xvfb, openbox, xdotool and
# imagemagick. The button and the zoom are found from the panel's place on
# the screen: if the panel's toolbar changes, check the picture.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-app}
picture=$root/docs/datapath-panel.png

missing=()
for tool in Xvfb:xvfb openbox:openbox xdotool:xdotool import:imagemagick; do
  command -v "${tool%%:*}" >/dev/null || missing+=("${tool#*:}")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "datapath-panel.sh: missing tools; as root, run: apt-get install -y ${missing[*]}" >&2
  exit 1
fi
if [ ! -x "$build/src/app/velatrix" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DVELATRIX_BUILD_TESTS=OFF -DVELATRIX_BUILD_BENCH=OFF
  ninja -C "$build" -j2 velatrix
fi

scratch=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$scratch"
}
trap cleanup EXIT

display=99
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
export DISPLAY=:$display
Xvfb "$DISPLAY" -screen 0 1366x768x24 -dpi 96 -nolisten tcp >"$scratch/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
openbox >"$scratch/openbox.log" 2>&1 &
pids+=($!)
sleep 1

# Settings of this run only: the default layout, hexadecimal numbers.
mkdir -p "$scratch/Local AppWizard-Generated Applications"
printf '[Settings]\nNumberFormat=hex\n' >"$scratch/Local AppWizard-Generated Applications/Velatrix.conf"
XDG_CONFIG_HOME=$scratch XDG_RUNTIME_DIR=$scratch \
  "$build/src/app/velatrix" --demo-cycles 4 "$root/examples/forwarding.s" >"$scratch/velatrix.log" 2>&1 &
pids+=($!)
if ! timeout 30 xdotool search --sync --onlyvisible --name '^Velatrix' >/dev/null; then
  cat "$scratch/velatrix.log" >&2
  exit 1
fi
sleep 2
xdotool key ctrl+shift+d
panel=$(timeout 10 xdotool search --sync --onlyvisible --name '^Datapath$' | head -1)
sleep 1
eval "$(xdotool getwindowgeometry --shell "$panel")"
# "Step 1 ns", the toolbar's first button, under the panel's title.
xdotool mousemove $((X + 40)) $((Y + 35)) click 1
sleep 1
# Zoom in around the ALU, then leave the mouse on it (the line at the
# bottom right names what is under it).
ax=$((X + WIDTH * 63 / 100))
ay=$((Y + HEIGHT * 58 / 100))
xdotool mousemove "$ax" "$ay"
for _ in 1 2 3; do xdotool keydown ctrl click 4 keyup ctrl; sleep 0.3; done
sleep 1
import -window root "$picture"
echo "wrote $picture"
