#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the host tools' tests natively and the game's
# tests under Wine on a virtual X display that this script starts and stops itself.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
export BUILD_DIR=${BUILD_DIR:-$root/build}
"$root/scripts/deps.sh"
"$root/scripts/build.sh"
build=$(cd "$BUILD_DIR" && pwd)
. "$root/scripts/wine-env.sh"

XVFB_PID=""
cleanup() {
  WINEPREFIX="$build/cross/wineprefix" wineserver -k 2>/dev/null || true
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
}
trap cleanup EXIT
xvfb_start 1920x1080
wine_prepare_prefix "$build/cross/wineprefix"

jobs=${JOBS:-$(nproc)}
status=0
ctest --test-dir "$build/host" --output-on-failure -j "$jobs" || status=1
ctest --test-dir "$build/cross" --output-on-failure -j "$jobs" --timeout 600 || status=1
exit $status
