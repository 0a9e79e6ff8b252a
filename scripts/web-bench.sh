#!/usr/bin/env bash
# The WebAssembly core against the native one on the same loop
# (bench/loop_bench.cpp: simulated cycles per second of the whole netlist),
# in one run, then the size of build/web/, the page's time to first
# interaction on localhost and its Execute... of a million cycles
# (web/bench/long-run.mjs).
#   bash scripts/web-bench.sh [cycles per run] [runs]
# JOBS=N limits the parallel compile jobs (default: every processor).
set -euo pipefail
cd "$(dirname "$0")/.."
cycles=${1:-300000}
runs=${2:-5}

bash scripts/web.sh --build

log=build/web-bench-build.log
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
if ! { cmake -S . -B build/bench-native -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELATRIX_BUILD_APP=OFF \
         -DVELATRIX_BUILD_CLI=OFF -DVELATRIX_BUILD_TESTS=OFF "${launcher[@]}" &&
       cmake --build build/bench-native -j "${JOBS:-$(nproc)}" --target velatrix_loop_bench; } >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi

# Three rounds, taking turns, so that a busy machine weighs on both alike;
# the best of each counts. Node 20 loads an emscripten module by path only
# without its fetch. Both ways to run a cycle: settled at once where exact
# (as the page's worker runs), and by the nanosecond.
best() { printf '%s\n' "$@" | sort -k2 -n -r | head -n 1; }
for mode in cycle-level fast; do
  native_runs=() wasm_runs=()
  for _ in 1 2 3; do
    native_runs+=("$(build/bench-native/bench/velatrix_loop_bench "$cycles" "$runs" "$mode")")
    wasm_runs+=("$(node --no-experimental-fetch build/wasm/web/velatrix_web_loop_bench.js "$cycles" "$runs" "$mode")")
  done
  native=$(best "${native_runs[@]}")
  wasm=$(best "${wasm_runs[@]}")
  native_rate=$(awk '{print $2}' <<<"$native")
  wasm_rate=$(awk '{print $2}' <<<"$wasm")
  echo "$mode, native (g++ -O3):        $native"
  echo "$mode, WebAssembly (node $(node --version)): $wasm"
  awk -v w="$wasm_rate" -v n="$native_rate" -v m="$mode" 'BEGIN { printf "%s, WebAssembly / native:    %.2f\n", m, w / n }'
done

echo "build/web/: $(du -sb build/web | cut -f1) bytes; gzip -9 file by file: $(
  for f in build/web/*; do gzip -9c "$f" | wc -c; done | awk '{s += $1} END {print s}') bytes"

port=${PORT:-8766}
python3 -m http.server "$port" --bind 127.0.0.1 --directory build/web >/dev/null 2>&1 &
server=$!
trap 'kill $server 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  python3 -c "import urllib.request; urllib.request.urlopen('http://127.0.0.1:$port/')" 2>/dev/null && break
  sleep 0.1
done
(cd web && CHROMIUM=$(command -v chromium) node bench/first-interaction.mjs "http://127.0.0.1:$port/" 5)
(cd web && CHROMIUM=$(command -v chromium) node bench/long-run.mjs "http://127.0.0.1:$port/" 1000000 3)
