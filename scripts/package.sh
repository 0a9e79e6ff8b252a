#!/usr/bin/env bash
# Builds the Debian packages velatrix-cli_<version>_<arch>.deb (the
# command-line program, no Qt) and velatrix_<version>_<arch>.deb (the
# desktop program, which depends on it) from a Release build in
# build/package, and copies them to build/. Install them with
#   sudo apt install ./build/velatrix-cli_<version>_<arch>.deb ./build/velatrix_<version>_<arch>.deb
# With VELATRIX_BUILD_APP=OFF in the environment, only velatrix-cli is built
# (and Qt is not needed). JOBS=N builds with N jobs (default: the number of
# processors).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

build=build/package
log=build/package.log
mkdir -p build
echo "package: building (build/package)..."
if ! { cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
         -DVELATRIX_BUILD_TESTS=OFF -DVELATRIX_BUILD_BENCH=OFF -DVELATRIX_BUILD_APP="${VELATRIX_BUILD_APP:-ON}" &&
       cmake --build "$build" -j "${JOBS:-$(nproc)}" &&
       cpack --config "$build/CPackConfig.cmake" -B "$build/cpack"; } >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi

shopt -s nullglob
debs=("$build"/cpack/velatrix-cli_*.deb)
expected=1
if [ "${VELATRIX_BUILD_APP:-ON}" != OFF ]; then
  debs+=("$build"/cpack/velatrix_*.deb)
  expected=2
fi
if [ ${#debs[@]} -ne "$expected" ]; then
  echo "package: expected $expected package(s) in $build/cpack, found ${#debs[@]}" >&2
  exit 1
fi
for deb in "${debs[@]}"; do
  cp "$deb" build/
  echo "package: wrote build/$(basename "$deb")"
done
