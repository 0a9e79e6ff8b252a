#!/usr/bin/env bash
# Makes docs/screenshot.png as a user sees the desktop program: starts a
# virtual 1366x768 X screen with the openbox window manager, opens an example
# program in velatrix, assembles it, loads it, runs some cycles and takes a
# picture of the screen.
#
#   scripts/screenshot.sh [PROGRAM.s [CYCLES]]
#
# Defaults: examples/strcopy.s, 45 cycles. BUILD_DIR names the build folder
# (default build-app); the program is built there when missing. Needs the
# Debian packages xvfb, openbox, xdotool and imagemagick.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-app}
program=${1:-$root/examples/strcopy.s}
cycles=${2:-45}
picture=$root/docs/screenshot.png

missing=()
for tool in Xvfb:xvfb openbox:openbox xdotool:xdotool import:imagemagick; do
  command -v "${tool%%:*}" >/dev/null || missing+=("${tool#*:}")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "screenshot.sh: missing tools; as root, run: apt-get install -y ${missing[*]}" >&2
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
if [ ! -f "$program" ]; then
  # No example at hand: a small program of our own.
  program=$scratch/demo.s
  printf '.org\r\n        add %%r0, 5, %%r1\r\n        add %%r0, 7, %%r2\r\n        add %%r1, %%r2, %%r3\r\nend:    ba end\r\n        add %%r0, %%r0, %%r0\r\n' >"$program"
fi

# A display number that is free.
display=99
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
export DISPLAY=:$display
Xvfb "$DISPLAY" -screen 0 1366x768x24 -dpi 96 -nolisten tcp >"$scratch/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
openbox >"$scratch/openbox.log" 2>&1 &
pids+=($!)
sleep 1

# The settings (recent files, layout) of this run go to the scratch folder,
# so the picture shows the default layout.
XDG_CONFIG_HOME=$scratch XDG_RUNTIME_DIR=$scratch \
  "$build/src/app/velatrix" --demo-cycles "$cycles" "$program" >"$scratch/velatrix.log" 2>&1 &
pids+=($!)
if ! timeout 30 xdotool search --sync --onlyvisible --name '^Velatrix' >/dev/null; then
  cat "$scratch/velatrix.log" >&2
  exit 1
fi
sleep 2  # maximised, laid out and drawn

mkdir -p "$(dirname "$picture")"
import -window root "$picture"
echo "wrote $picture"
