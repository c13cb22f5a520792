#!/usr/bin/env bash
# Installs what is missing, builds, and starts the game from its output folder build/game/.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
export BUILD_DIR=${BUILD_DIR:-$root/build}
"$root/scripts/deps.sh"
"$root/scripts/build.sh"
build=$(cd "$BUILD_DIR" && pwd)
if [ ! -f "$build/game/velosari.exe" ]; then
  echo "The build is complete, but the game program itself is not part of this version yet:"
  echo "today the project builds the model-data library, its tests and a model-reading benchmark"
  echo "(run $build/cross/bench/modeldata_bench.exe under Wine). Run ./test.sh for the tests."
  exit 0
fi
