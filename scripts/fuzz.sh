#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/) with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer in build/fuzz, and runs each of them, one after
# the other, for SECONDS (default 60): with the five targets of
# fuzz/targets.cmake, `fuzz.sh 300` fuzzes for 25 minutes after the build.
# Exits non-zero when a target finds a crash, a sanitizer report, a broken
# check, a hang or a leak.
#
#   bash scripts/fuzz.sh [SECONDS]
#
# Each target starts from its seeds in fuzz/corpus/NAME/ and keeps what it
# finds new in build/fuzz/corpus/NAME/, so later runs go on from there. A
# failing input is saved as build/fuzz/artifacts/NAME-crash-... (or -timeout-,
# -leak-, -oom-); reproduce it with  build/fuzz/fuzz/fuzz_NAME FILE, then add
# it to fuzz/corpus/NAME/ (the normal build replays that folder as a test,
# tests/fuzz) together with a focused test of the fault.
#
# FUZZ_JOBS=N runs N fuzzing processes per target (default 1).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
if ! [[ $seconds =~ ^[0-9]+$ ]] || [ "$seconds" -eq 0 ]; then
  echo "usage: bash scripts/fuzz.sh [SECONDS]   (SECONDS per target: a whole number above 0)" >&2
  exit 2
fi
bash scripts/setup.sh

clang=clang++
if ! command -v "$clang" >/dev/null; then
  echo "fuzz: clang++ is missing (bash scripts/setup.sh installs it)" >&2
  exit 2
fi

build=build/fuzz
echo "=== fuzz: building with $clang in $build ==="
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER="$clang" \
  -DVELATRIX_FUZZ=ON -DVELATRIX_BUILD_TESTS=OFF -DVELATRIX_BUILD_BENCH=OFF -DVELATRIX_BUILD_APP=OFF >/dev/null
mapfile -t targets < <(grep -v '^$' "$build/fuzz/targets.txt")
mkdir -p "$build"
if ! cmake --build "$build" -j "$(nproc)" --target "${targets[@]/#/fuzz_}" >"$build/build.log" 2>&1; then
  grep -v -E '^\[[0-9]+/[0-9]+\] ' "$build/build.log" >&2 || true
  echo "fuzz: the build FAILED (full output in $build/build.log)" >&2
  exit 2
fi

total=$((seconds * ${#targets[@]}))
echo "=== fuzz: ${#targets[@]} targets (${targets[*]}), ${seconds}s each: $((total / 60))m $((total % 60))s in all ==="

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
mkdir -p "$build/artifacts"
status=0
index=0
for name in "${targets[@]}"; do
  corpus=$build/corpus/$name
  mkdir -p "$corpus"
  options=(-max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1
           -artifact_prefix="$build/artifacts/$name-")
  [ -f "fuzz/$name.dict" ] && options+=(-dict="fuzz/$name.dict")
  # fuzz/NAME.options: further libFuzzer flags for the target, one a line.
  if [ -f "fuzz/$name.options" ]; then
    while IFS= read -r flag; do [ -n "$flag" ] && options+=("$flag"); done <"fuzz/$name.options"
  fi
  jobs=${FUZZ_JOBS:-1}
  [ "$jobs" -gt 1 ] && options+=(-fork="$jobs")
  seeds=()
  [ -d "fuzz/corpus/$name" ] && seeds=("fuzz/corpus/$name")
  index=$((index + 1))
  echo "=== fuzz: $name for ${seconds}s ($index of ${#targets[@]}) ==="
  log=$build/$name.log
  if "$build/fuzz/fuzz_$name" "${options[@]}" "$corpus" "${seeds[@]}" >"$log" 2>&1; then
    grep -E '^(#[0-9]+[[:space:]]+DONE|stat::number_of_executed_units|stat::peak_rss_mb|stat::new_units_added)' "$log" || true
  else
    tail -n 60 "$log" >&2
    echo "fuzz: $name FOUND A FAULT (log: $log, input: $build/artifacts/$name-*)" >&2
    status=1
  fi
done
exit $status
