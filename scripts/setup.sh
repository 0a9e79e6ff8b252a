#!/usr/bin/env bash
# Installs what building and testing Velatrix needs on Debian, skipping what
# is already there. Safe to run any number of times. (python3 reads the
# schematic SVG back in a test; librsvg2-bin turns it into the PNG frames of
# docs/datapath.md, see scripts/datapath-frames.sh.)
#   bash scripts/setup.sh        what the native build and its tests need
#   bash scripts/setup.sh web    that, and what the web front end needs too:
#                                emscripten (and its acorn), Chromium for the
#                                browser tests, and Node.js with npm when no
#                                node or npm is on the PATH yet
#
# It prints one line per step; the package manager's own output goes to
# build/setup.log, which is printed when a step fails.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libcli11-dev nlohmann-json3-dev
  qt6-base-dev libgl-dev
  xvfb xauth
  dpkg-dev file desktop-file-utils appstream groff-base
  clang libclang-rt-dev
  gtkwave  # vcd2fst and GTKWave itself, for the tests of --vcd and --gtkw
  python3 jq  # jq picks JSON apart in the examples of docs/cli.md and docs/grading.md
  librsvg2-bin
  openbox xdotool imagemagick  # the pictures of the docs, taken by scripts/desktop-session.sh's users
)
if [ "${1:-}" = web ]; then
  packages+=(emscripten node-acorn chromium)
  command -v node >/dev/null || packages+=(nodejs)
  command -v npm >/dev/null || packages+=(npm)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  # The environment goes through sudo by an explicit env, since sudo drops it.
  as_root=(env DEBIAN_FRONTEND=noninteractive)
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
      echo "setup: missing packages, and no sudo to install them; as root, run:" >&2
      echo "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
      exit 1
    fi
    as_root=(sudo env DEBIAN_FRONTEND=noninteractive)
  fi
  mkdir -p "$(dirname "$0")/../build"
  log=$(cd "$(dirname "$0")/../build" && pwd)/setup.log
  : >"$log"
  # One line for a step; its output to the log, and the log shown if it fails.
  step() {
    local what=$1
    shift
    echo "setup: $what..."
    if ! "$@" >>"$log" 2>&1; then
      cat "$log" >&2
      echo "setup: $what failed (the output above is kept in $log)" >&2
      exit 1
    fi
  }
  echo "setup: installing ${#missing[@]} packages: ${missing[*]} (output in $log)"
  step "updating the package lists" "${as_root[@]}" apt-get update
  step "downloading and installing the packages" \
    "${as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
  echo "setup: installed"
fi
