#!/usr/bin/env bash
# Velatrix in the browser: builds the web front end into build/web/ (the page,
# its bundle and the WebAssembly core) and serves it on the loopback address.
#   bash scripts/web.sh            install what is missing, build, serve on
#                                  http://127.0.0.1:8080/ (PORT=... for another)
#   bash scripts/web.sh --build    install what is missing and build only
#   bash scripts/web.sh --test [PLAYWRIGHT ARGS...]
#                                  build, then run the browser tests in headless
#                                  Chromium; they compare the page with
#                                  velatrix-cli: VELATRIX_CLI, or else the one
#                                  of build/dev when that folder exists, or else
#                                  of build/release (the folder of
#                                  scripts/run.sh), built first when it is not
#                                  up to date. Arguments after --test go to
#                                  Playwright (e.g. --reporter=dot, -g NAME).
# The WebAssembly core is built once in build/wasm and reused by later runs.
# JOBS=N limits the parallel compile jobs (default: every processor).
set -euo pipefail
cd "$(dirname "$0")/.."

mode=serve
case "${1:-}" in
  "") ;;
  --build) mode=build ;;
  --test) mode=test ;;
  *) echo "web: usage: bash scripts/web.sh [--build | --test [PLAYWRIGHT ARGS...]]" >&2; exit 2 ;;
esac
[ $# -gt 0 ] && shift
if [ $# -gt 0 ] && [ "$mode" != test ]; then
  echo "web: usage: bash scripts/web.sh [--build | --test [PLAYWRIGHT ARGS...]]" >&2
  exit 2
fi

# The port is checked before the build, so that a busy one is known at once
# and not after minutes of building.
port=${PORT:-8080}
port_is_free() {
  python3 - "$1" <<'PY'
import socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)  # as http.server does
try:
    s.bind(("127.0.0.1", int(sys.argv[1])))
except OSError:
    sys.exit(1)
PY
}
check_port() {
  if ! [[ $port =~ ^[0-9]+$ ]] || [ "$port" -lt 1 ] || [ "$port" -gt 65535 ]; then
    echo "web: PORT must be a number from 1 to 65535, not \"$port\"" >&2
    exit 2
  fi
  if ! port_is_free "$port"; then
    echo "web: port $port on 127.0.0.1 is already in use (another server, or an earlier" >&2
    echo "     scripts/web.sh still running?): stop that one, or choose another port," >&2
    echo "     e.g. PORT=$((port % 65535 + 1)) bash scripts/web.sh" >&2
    exit 1
  fi
}
if [ "$mode" = serve ]; then
  command -v python3 >/dev/null || bash scripts/setup.sh
  check_port
fi

bash scripts/setup.sh web
# setup.sh puts a Node.js recent enough for the test tools into build/node
# when the system's is older (Debian 12 has 18).
if [ -x build/node/bin/node ]; then
  export PATH=$PWD/build/node/bin:$PATH
fi

# Debian's emscripten runs its JavaScript optimizer with the system's acorn.
acorn=$(dpkg -L node-acorn | grep -m1 '/acorn$' || true)
if [ -z "$acorn" ]; then
  echo "web: node-acorn is installed but its acorn folder was not found" >&2
  exit 1
fi
export NODE_PATH=$(dirname "$acorn")${NODE_PATH:+:$NODE_PATH}
# Emscripten's system libraries come from its cache. Debian's emscripten
# ships that cache filled and frozen (it never builds into it), so it serves
# every user as it is, root or not: EM_CACHE is left alone (an empty cache of
# our own would have to be filled, which a frozen emscripten refuses to do).

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

mkdir -p build
log=build/web-build.log
echo "web: building the WebAssembly core (build/wasm; log in $log)..."
if ! { emcmake cmake -S . -B build/wasm -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELATRIX_WERROR=ON \
         -DVELATRIX_BUILD_WEB=ON -DVELATRIX_BUILD_CLI=OFF -DVELATRIX_BUILD_APP=OFF \
         -DVELATRIX_BUILD_TESTS=OFF -DVELATRIX_BUILD_BENCH=OFF "${launcher[@]}" &&
       cmake --build build/wasm -j "${JOBS:-$(nproc)}" --target velatrix_web_core velatrix_web_loop_bench; } >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi

echo "web: building the page (build/web)..."
# npm ci only when the lock file changed since the last install.
if [ ! -f web/node_modules/.package-lock.json ] || [ web/package-lock.json -nt web/node_modules/.package-lock.json ]; then
  (cd web && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
fi
(cd web && npx tsc --noEmit -p . && node build.mjs --out ../build/web --core ../build/wasm/web)

case $mode in
  build)
    echo "web: built build/web/ ($(du -sh build/web | cut -f1); $(tar -C build -cf - web | gzip -9 | wc -c) bytes as .tar.gz)"
    ;;
  test)
    if [ -z "${VELATRIX_CLI:-}" ]; then
      # The velatrix-cli of this source: that of a build folder, brought up
      # to date (quick when it is).
      cli_build=build/release
      [ -d build/dev ] && cli_build=build/dev
      cli_log=build/web-cli-build.log
      echo "web: building velatrix-cli in $cli_build to compare with (log in $cli_log)..."
      configure=()
      if [ ! -f "$cli_build/CMakeCache.txt" ]; then
        configure=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DVELATRIX_BUILD_TESTS=OFF -DVELATRIX_BUILD_BENCH=OFF)
      fi
      if ! { cmake -S . -B "$cli_build" "${configure[@]}" &&
             cmake --build "$cli_build" -j "${JOBS:-$(nproc)}" --target velatrix-cli; } >"$cli_log" 2>&1; then
        cat "$cli_log" >&2
        echo "web: velatrix-cli could not be built in $cli_build (set VELATRIX_CLI to use another)" >&2
        exit 1
      fi
      export VELATRIX_CLI=$PWD/$cli_build/src/cli/velatrix-cli
    fi
    if [ ! -x "$VELATRIX_CLI" ]; then
      echo "web: the browser tests compare with velatrix-cli, and VELATRIX_CLI=$VELATRIX_CLI is not a program" >&2
      exit 1
    fi
    if [ -z "${VELATRIX_WEB_TEST_PORT:-}" ]; then
      # A port nothing listens on, so that a server left running elsewhere
      # (another checkout's tests, a web.sh of one's own) is no obstacle.
      VELATRIX_WEB_TEST_PORT=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
      export VELATRIX_WEB_TEST_PORT
    fi
    echo "web: browser tests in headless Chromium (node $(node --version), against $VELATRIX_CLI, on port $VELATRIX_WEB_TEST_PORT)..."
    (cd web && CHROMIUM=$(command -v chromium) npx playwright test "$@")
    ;;
  serve)
    check_port  # again: the build took a while
    echo
    echo "Velatrix is at http://127.0.0.1:$port/  (Ctrl+C stops the server)"
    echo "Opening build/web/index.html as a file does not work: browsers refuse to start"
    echo "the page's Web Worker and to fetch its WebAssembly from file:// pages, so it is"
    echo "served; build/web/ can be copied as it is to any web server or course page."
    echo
    exec python3 -m http.server "$port" --bind 127.0.0.1 --directory build/web
    ;;
esac
