#!/usr/bin/env bash
# Builds the host tools natively, then the game and its tests with the MinGW-w64 cross compiler.
# BUILD_DIR (default ./build) holds host/, cross/ and game/ (the program's working directory).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
mkdir -p "$build"
build=$(cd "$build" && pwd)
jobs=${JOBS:-$(nproc)}

cmake -S "$root/tools" -B "$build/host" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build/host" -j "$jobs"

cmake -S "$root" -B "$build/cross" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
  -DHOST_TOOLS_DIR="$build/host/bin" -DGAME_DIR="$build/game" >/dev/null
cmake --build "$build/cross" -j "$jobs"
