#!/usr/bin/env bash
# Velatrix in the browser: builds the web front end into build/web/ (the page,
# its bundle and the WebAssembly core) and serves it on the loopback address.
#   bash scripts/web.sh            install what is missing, build, serve on
#                                  http://127.0.0.1:8080/ (PORT=... for another)
#   bash scripts/web.sh --build    install what is missing and build only
#   bash scripts/web.sh --test     build, then run the browser tests in headless
#                                  Chromium; they compare the page with
#                                  velatrix-cli (VELATRIX_CLI, default
#                                  build/dev/src/cli/velatrix-cli)
# The WebAssembly core is built once in build/wasm and reused by later runs.
# JOBS=N limits the parallel compile jobs (default: every processor).
set -euo pipefail
cd "$(dirname "$0")/.."

mode=serve
case "${1:-}" in
  "") ;;
  --build) mode=build ;;
  --test) mode=test ;;
  *) echo "web: usage: bash scripts/web.sh [--build | --test]" >&2; exit 2 ;;
esac

bash scripts/setup.sh web

# Debian's emscripten runs its JavaScript optimizer with the system's acorn.
acorn=$(dpkg -L node-acorn | grep -m1 '/acorn$' || true)
if [ -z "$acorn" ]; then
  echo "web: node-acorn is installed but its acorn folder was not found" >&2
  exit 1
fi
export NODE_PATH=$(dirname "$acorn")${NODE_PATH:+:$NODE_PATH}
# Emscripten keeps the system libraries it builds in a cache: its own when
# that can be written, else one in build/.
if [ ! -w "$(dirname "$(command -v emcc)")/../share/emscripten/cache" ] && [ -z "${EM_CACHE:-}" ]; then
  export EM_CACHE=$PWD/build/emscripten-cache
fi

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
    export VELATRIX_CLI=${VELATRIX_CLI:-$PWD/build/dev/src/cli/velatrix-cli}
    if [ ! -x "$VELATRIX_CLI" ]; then
      echo "web: the browser tests compare with velatrix-cli, and $VELATRIX_CLI is missing:" >&2
      echo "     build it (cmake --build build/dev --target velatrix-cli) or set VELATRIX_CLI" >&2
      exit 1
    fi
    echo "web: browser tests in headless Chromium..."
    (cd web && CHROMIUM=$(command -v chromium) npx playwright test)
    ;;
  serve)
    port=${PORT:-8080}
    echo
    echo "Velatrix is at http://127.0.0.1:$port/  (Ctrl+C stops the server)"
    echo "Opening build/web/index.html as a file does not work: browsers refuse to start"
    echo "the page's Web Worker and to fetch its WebAssembly from file:// pages, so it is"
    echo "served; build/web/ can be copied as it is to any web server or course page."
    echo
    exec python3 -m http.server "$port" --bind 127.0.0.1 --directory build/web
    ;;
esac
