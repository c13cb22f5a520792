#!/usr/bin/env bash
# Runs the frame benchmark (build/cross/bench/frame_bench.exe, built by scripts/build.sh or ./test.sh)
# under Wine: on the current X display when there is one, otherwise on a virtual 1920 x 1080 display of
# its own. Arguments go to the benchmark (--help lists them); Linux paths may be given for --png.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${BUILD_DIR:-$root/build}" && pwd)
bench="$build/cross/bench/frame_bench.exe"
if [ ! -f "$bench" ]; then
  echo "$bench is missing: run scripts/build.sh (or ./test.sh) first."
  exit 1
fi
. "$root/scripts/wine-env.sh"

XVFB_PID=""
cleanup() {
  if [ -n "$XVFB_PID" ]; then
    WINEPREFIX="$build/cross/wineprefix" wineserver -k 2>/dev/null || true
    kill "$XVFB_PID" 2>/dev/null || true
  fi
}
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
  xvfb_start 1920x1080
fi
wine_prepare_prefix "$build/cross/wineprefix"
wine "$bench" "$@"
