#!/usr/bin/env bash
# Runs the soak (build/cross/bench/soak.exe) under Wine on a virtual 1920 x 1080 display of its own, so
# that nothing on the desktop takes its window's keys. The tables go to standard output.
#   bench/soak.sh [minutes, default 30]     after scripts/build.sh; BUILD_DIR as for the build
# A tool run by hand, not a test. Its own Wine prefix is $BUILD_DIR/soak-prefix.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${BUILD_DIR:-$root/build}" && pwd)
soak="$build/cross/bench/soak.exe"
[ -f "$soak" ] || { echo "$soak is missing: run scripts/build.sh first."; exit 1; }
. "$root/scripts/wine-env.sh"
# A prefix of its own, so that a test run beside it keeps its wineserver.
XVFB_PID=""
trap 'WINEPREFIX="$build/soak-prefix" wineserver -k 2>/dev/null || true; kill "$XVFB_PID" 2>/dev/null || true' EXIT
xvfb_start 1920x1080
wine_prepare_prefix "$build/soak-prefix"
# The process keeps the shell's id through the execs into Wine; the soak reads its host figures by it.
sh -c 'export SOAK_UNIX_PID=$$; exec wine "$0" "$@"' "$soak" "$@"
