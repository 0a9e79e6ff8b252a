#!/usr/bin/env bash
# Builds Velatrix and runs every test twice: in a normal build with warnings as
# errors, and under AddressSanitizer + UndefinedBehaviorSanitizer; then runs
# each fuzz target for a short while (FUZZ_SECONDS, default 25; 0 skips it).
# Between the two it builds the web front end (the WebAssembly core once, in
# build/wasm) and runs its browser tests against the normal build's
# velatrix-cli (WEB_TESTS=0 skips them).
#
# It prints a few lines per stage: the build's and the tests' full output go
# to build/ci*.log; a failing build's errors and each failing test's output
# are printed in full, with ctest's summary. A failing stage does not stop
# the later ones: the script ends with the list of the stages that failed
# and a non-zero status.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
failed=()

# Prints a ctest log's failures in full (each failing test's status line and
# the output --output-on-failure put under it) and its closing summary.
ctest_report() {
  awk '
    /^ *(Start +[0-9]+:|[0-9]+\/[0-9]+ Test +#[0-9]+:)/ { showing = 0 }
    /^ *[0-9]+\/[0-9]+ Test +#[0-9]+:/ && !/ Passed / { showing = 1 }
    /tests passed, .* tests failed out of/ { summary = 1 }
    showing || summary { print }
  ' "$1"
}

build_and_test() {
  local name=$1 dir=$2
  shift 2
  local log=build/$(basename "$dir").log
  echo "$name: building in $dir (log in $log)..."
  if ! { cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELATRIX_WERROR=ON "$@" &&
         cmake --build "$dir" -j "$jobs"; } >"$log" 2>&1; then
    # Everything but cmake's and ninja's progress lines: the failing commands
    # and their errors.
    grep -v -E '^(\[[0-9]+/[0-9]+\] |-- )' "$log" >&2 || true
    echo "$name: the build FAILED (full output in $log)" >&2
    failed+=("$name build")
    return 0
  fi
  local test_log=build/$(basename "$dir")-tests.log
  echo "$name: running the tests (log in $test_log)..."
  if ctest --test-dir "$dir" --output-on-failure -j "$jobs" >"$test_log" 2>&1; then
    ctest_report "$test_log"
  else
    ctest_report "$test_log" >&2
    echo "$name: tests FAILED (full output in $test_log)" >&2
    failed+=("$name tests")
  fi
}

mkdir -p build
echo "=== normal build ==="
build_and_test "normal build" build/ci

if [ "${WEB_TESTS:-1}" != 0 ]; then
  echo "=== web front end: WebAssembly build and browser tests ==="
  if [ -x build/ci/src/cli/velatrix-cli ]; then
    if ! VELATRIX_CLI=$PWD/build/ci/src/cli/velatrix-cli bash scripts/web.sh --test --reporter=dot; then
      echo "web front end: FAILED" >&2
      failed+=("web front end")
    fi
  else
    echo "web front end: skipped, the normal build made no velatrix-cli to compare with" >&2
    failed+=("web front end")
  fi
fi

echo "=== AddressSanitizer + UndefinedBehaviorSanitizer build ==="
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
build_and_test "sanitizer build" build/ci-sanitize -DVELATRIX_SANITIZE=ON -DVELATRIX_BUILD_BENCH=OFF

fuzz_seconds=${FUZZ_SECONDS:-25}
if [ "$fuzz_seconds" -gt 0 ]; then
  echo "=== fuzz targets, ${fuzz_seconds}s each ==="
  bash scripts/fuzz.sh "$fuzz_seconds" || failed+=("fuzzing")
fi

if [ ${#failed[@]} -gt 0 ]; then
  echo "test.sh: FAILED: $(IFS=,; echo "${failed[*]}" | sed 's/,/, /g')" >&2
  exit 1
fi
echo "test.sh: every stage passed"
