#!/usr/bin/env bash
# Makes web.png (build/pictures/; PICTURES=docs: docs/): the page at 1366x768
# after examples/forwarding.s has run 12 cycles (web/screenshot.mjs), in
# headless Chromium, served from build/web on a free loopback port. Also,
# to look at and never tracked, the page on a phone held sideways (844x390)
# and in the dark theme: build/pictures/web-phone.png, web-dark.png.
#
#   bash scripts/web-picture.sh
#
# Builds the page first (scripts/web.sh --build).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
pictures=${PICTURES:-build/pictures}
case $pictures in /*) ;; *) pictures=$root/$pictures ;; esac
mkdir -p "$pictures" build/pictures

bash scripts/web.sh --build
if [ -x build/node/bin/node ]; then
  export PATH=$PWD/build/node/bin:$PATH
fi

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -m http.server "$port" --bind 127.0.0.1 --directory build/web >/dev/null 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  python3 -c "import urllib.request; urllib.request.urlopen('http://127.0.0.1:$port/index.html')" 2>/dev/null && break
  sleep 0.1
done

url=http://127.0.0.1:$port/
shot() { (cd web && node screenshot.mjs "$url" "$1" "$2" "$3"); echo "web-picture: $1"; }
shot "$pictures/web.png" 1366x768 light
shot "$root/build/pictures/web-phone.png" 844x390 light
shot "$root/build/pictures/web-dark.png" 1366x768 dark
