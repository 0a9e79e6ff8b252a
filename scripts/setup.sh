#!/usr/bin/env bash
# Installs what building and testing Velatrix needs on Debian, skipping what
# is already there. Safe to run any number of times. (python3 reads the
# schematic SVG back in a test; librsvg2-bin turns it into the PNG frames of
# docs/datapath.md, see scripts/datapath-frames.sh.)
#   bash scripts/setup.sh        what the native build and its tests need
#   bash scripts/setup.sh web    that, and what the web front end needs too:
#                                emscripten (and its acorn), Chromium for the
#                                browser tests, and Node.js with npm when no
#                                node or npm is on the PATH yet. The browser
#                                tests need Node.js 20 or later; where the
#                                node on the PATH is older (Debian 12's is 18),
#                                Node.js 22 comes from the npm registry into
#                                build/node/bin, which scripts/web.sh puts first
#                                on its PATH.
#
# It prints one line per step; the package manager's own output is added to
# build/setup.log (earlier runs' output stays there), which is printed when a
# step fails.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
# The Node.js that the browser tests get when the PATH has none recent enough:
# the npm registry's package of the official binary, one per processor.
node_version=22.24.0
node_needed=20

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
  valgrind  # valgrind/callgrind.h, which the benchmarks include to count instructions
  openbox xdotool imagemagick  # the pictures of the docs, taken by scripts/desktop-session.sh's users
)
web=false
if [ "${1:-}" = web ]; then
  web=true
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

mkdir -p "$root/build"
log=$root/build/setup.log
# One line for a step; its output added to the log, and the log shown if it
# fails.
step() {
  local what=$1
  shift
  echo "setup: $what..."
  local start=0
  [ -f "$log" ] && start=$(wc -l <"$log")
  echo "=== $(date -u '+%Y-%m-%d %H:%M:%S UTC') setup: $what: $*" >>"$log"
  if ! "$@" >>"$log" 2>&1; then
    tail -n +"$((start + 1))" "$log" >&2
    echo "setup: $what failed (the output above is kept in $log)" >&2
    exit 1
  fi
}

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
  echo "setup: installing ${#missing[@]} packages: ${missing[*]} (output in $log)"
  step "updating the package lists" "${as_root[@]}" apt-get update
  step "downloading and installing the packages" \
    "${as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
  echo "setup: installed"
fi

# The major version of the Node.js at $1, 0 when it does not run.
node_major() {
  local v
  v=$("$1" -e 'process.stdout.write(process.versions.node.split(".")[0])' 2>/dev/null) || v=0
  [[ $v =~ ^[0-9]+$ ]] || v=0
  echo "$v"
}

if $web; then
  local_node=$root/build/node/bin/node
  system_major=$(node_major node)
  if [ "$system_major" -lt "$node_needed" ] &&
     { [ ! -x "$local_node" ] || [ "$(node_major "$local_node")" -lt "$node_needed" ]; }; then
    case $(uname -m) in
      x86_64) arch=x64 ;;
      aarch64 | arm64) arch=arm64 ;;
      *)
        echo "setup: the browser tests need Node.js $node_needed or later, and node is $(node --version 2>/dev/null || echo missing);" >&2
        echo "       no Node.js package for $(uname -m) is known here: put a Node.js $node_needed+ first on the PATH" >&2
        exit 1
        ;;
    esac
    echo "setup: node is $(node --version 2>/dev/null || echo missing), and the browser tests need $node_needed or later (output in $log)"
    step "installing Node.js $node_version from the npm registry into build/node" \
      npm install --global --prefix "$root/build/node" --no-audit --no-fund --loglevel=error \
      "node-linux-$arch@$node_version"
    if [ "$(node_major "$local_node")" -lt "$node_needed" ]; then
      echo "setup: build/node/bin/node does not run as Node.js $node_needed+ (see $log)" >&2
      exit 1
    fi
    echo "setup: Node.js $("$local_node" --version) is in build/node/bin (scripts/web.sh uses it)"
  fi
fi
