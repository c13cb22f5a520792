#!/usr/bin/env bash
# Installs what is missing, builds, and starts the game from its output folder build/game/ under Wine:
# on the current X display when there is one (the game then runs until you close it), otherwise on a
# virtual display of its own. Either way it saves a screenshot of the running game and prints its path.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
export BUILD_DIR=${BUILD_DIR:-$root/build}
"$root/scripts/deps.sh"
"$root/scripts/build.sh"
build=$(cd "$BUILD_DIR" && pwd)
if [ ! -f "$build/game/velosari.exe" ]; then
  echo "The build is complete, but $build/game/velosari.exe was not made; run ./test.sh for the tests."
  exit 1
fi
. "$root/scripts/wine-env.sh"

XVFB_PID=""
GAME_PID=""
virtual=0
cleanup() {
  if [ "$virtual" = 1 ]; then
    [ -n "$GAME_PID" ] && kill "$GAME_PID" 2>/dev/null || true
    WINEPREFIX="$build/cross/wineprefix" wineserver -k 2>/dev/null || true
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
  fi
}
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
  virtual=1
  xvfb_start 1920x1080
  echo "No X display: running the game on the virtual display $DISPLAY (1920 x 1080)."
fi
wine_prepare_prefix "$build/cross/wineprefix"

(cd "$build/game" && exec wine velosari.exe) &
GAME_PID=$!

# Wait for the main window, then for the field to stream in: the tiles and grid objects within the first
# seconds, the instanced trees, grass and lamps only after the 100th frame (at a few frames per second here).
for _ in $(seq 1 200); do
  xdotool search --name '^VelosariMainField$' >/dev/null 2>&1 && break
  kill -0 "$GAME_PID" 2>/dev/null || { echo "The game ended before its window appeared."; exit 1; }
  sleep 0.3
done
sleep "${SHOT_DELAY:-25}"
shot="$build/screenshot.png"
import -window root "$shot"
echo "Screenshot of the running game: $shot"

if [ "$virtual" = 0 ]; then
  echo "The game runs on $DISPLAY; close it with its own close button."
  status=0
  wait "$GAME_PID" || status=$?
  GAME_PID=""
  # The game always ends with exit code 1.
  [ "$status" -eq 1 ] || { echo "The game ended with exit code $status."; exit 1; }
fi
