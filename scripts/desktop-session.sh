# Sourced by the scripts that take pictures of the desktop program: starts a
# virtual 1366x768 X screen with the openbox window manager, as a user's
# desktop, and velatrix on it with settings of its own.
#
#   source scripts/desktop-session.sh NAME   # NAME: the calling script, for messages
#   start_velatrix ARGS...                   # after writing any settings under $scratch
#   choose_menu KEY...                       # e.g. alt+v h k: View > T&heme > Dar&k
#
# Sets root, build (BUILD_DIR, default build-app; the program is built there
# when missing), pictures (PICTURES, default build/pictures, a folder made
# here: the scripts write their pictures there, and PICTURES=docs retakes
# the tracked ones of the documentation) and scratch (a folder removed on exit, which also holds the
# run's settings: XDG_CONFIG_HOME). Needs the Debian packages xvfb, openbox,
# xdotool and imagemagick.

session_name=$1
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BUILD_DIR:-$root/build-app}
pictures=${PICTURES:-build/pictures}
case $pictures in /*) ;; *) pictures=$root/$pictures ;; esac
mkdir -p "$pictures"

missing=()
for tool in Xvfb:xvfb openbox:openbox xdotool:xdotool import:imagemagick; do
  command -v "${tool%%:*}" >/dev/null || missing+=("${tool#*:}")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "$session_name: missing tools; as root, run: apt-get install -y ${missing[*]}" >&2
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

# Starts velatrix with ARGS and waits until its main window shows.
start_velatrix() {
  XDG_CONFIG_HOME=$scratch XDG_RUNTIME_DIR=$scratch \
    "$build/src/app/velatrix" "$@" >"$scratch/velatrix.log" 2>&1 &
  pids+=($!)
  if ! timeout 30 xdotool search --sync --onlyvisible --name '^Velatrix' >/dev/null; then
    cat "$scratch/velatrix.log" >&2
    exit 1
  fi
}

# Presses KEYS one after another, half a second after each: a menu opened
# with its Alt key and items chosen by their underlined letters.
choose_menu() {
  for key in "$@"; do
    xdotool key "$key"
    sleep 0.5
  done
}
