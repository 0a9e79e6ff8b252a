#!/usr/bin/env bash
# Builds Velatrix and runs every test twice: in a normal build with warnings as
# errors, and under AddressSanitizer + UndefinedBehaviorSanitizer; then runs
# each fuzz target for a short while (FUZZ_SECONDS, default 25; 0 skips it).
# Between the two it builds the web front end (the WebAssembly core once, in
# build/wasm) and runs its browser tests against the normal build's
# velatrix-cli (WEB_TESTS=0 skips them).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

build_and_test() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELATRIX_WERROR=ON "$@"
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

echo "=== normal build ==="
build_and_test build/ci

if [ "${WEB_TESTS:-1}" != 0 ]; then
  echo "=== web front end: WebAssembly build and browser tests ==="
  VELATRIX_CLI=$PWD/build/ci/src/cli/velatrix-cli bash scripts/web.sh --test
fi

echo "=== AddressSanitizer + UndefinedBehaviorSanitizer build ==="
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
build_and_test build/ci-sanitize -DVELATRIX_SANITIZE=ON -DVELATRIX_BUILD_BENCH=OFF

fuzz_seconds=${FUZZ_SECONDS:-25}
if [ "$fuzz_seconds" -gt 0 ]; then
  echo "=== fuzz targets, ${fuzz_seconds}s each ==="
  bash scripts/fuzz.sh "$fuzz_seconds"
fi
