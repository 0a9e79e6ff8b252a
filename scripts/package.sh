#!/usr/bin/env bash
# Builds the Debian package velatrix_<version>_<arch>.deb from a Release
# build in build/package and copies it to build/. Install it with
#   sudo apt install ./build/velatrix_<version>_<arch>.deb
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

build=build/package
log=build/package.log
mkdir -p build
echo "package: building (build/package)..."
if ! { cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
         -DVELATRIX_BUILD_TESTS=OFF -DVELATRIX_BUILD_BENCH=OFF &&
       cmake --build "$build" -j "$(nproc)" &&
       cpack --config "$build/CPackConfig.cmake" -B "$build/cpack"; } >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi

shopt -s nullglob
debs=("$build"/cpack/velatrix_*.deb)
if [ ${#debs[@]} -ne 1 ]; then
  echo "package: expected one package in $build/cpack, found ${#debs[@]}" >&2
  exit 1
fi
cp "${debs[0]}" build/
echo "package: wrote build/$(basename "${debs[0]}")"
