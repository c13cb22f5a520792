#!/usr/bin/env bash
# Starts and closes the real game many times in a row on a virtual display of its own, alternately with
# its close button and with WM_CLOSE posted from another process (as a window manager would), and
# reports how each run ended: exit code 1 as it should, another exit code, a crash reported by Wine, or
# a hang (still running a minute after the close, then killed). The close comes 1 to 6 seconds after
# the window shows, so that it meets the streaming at different points (loaders running or not).
#   bench/cycles.sh [runs, default 100]     after scripts/build.sh; BUILD_DIR as for the build
# A tool run by hand, not a test. Its own Wine prefix and log files are under $BUILD_DIR/cycles.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${BUILD_DIR:-$root/build}" && pwd)
runs=${1:-100}
game=$build/game
postclose=$build/cross/tests/e2e/postclose.exe
work=$build/cycles
for need in "$game/velosari.exe" "$postclose"; do
  [ -f "$need" ] || { echo "missing $need: run scripts/build.sh first"; exit 2; }
done
mkdir -p "$work"
rm -f "$work"/run-*.log
. "$root/scripts/wine-env.sh"

XVFB_PID=""
GAME_PID=""
cleanup() {
  [ -n "$GAME_PID" ] && kill "$GAME_PID" 2>/dev/null
  WINEPREFIX="$work/prefix" wineserver -k 2>/dev/null
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
}
trap cleanup EXIT

SW=1920 SH=1080
xvfb_start ${SW}x${SH}
wine_prepare_prefix "$work/prefix"
# No window manager runs on the virtual display: let Wine's X11 driver place the windows itself.
if [ ! -f "$work/prefix/.unmanaged" ]; then
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  wineserver -w
  touch "$work/prefix/.unmanaged"
fi

# The close button's centre, from the main window's place and width and the screen height: title-bar
# height T = SH / 30, buttons of T x 0.8 at y = T x 0.1, the close button T / 2 from the right edge.
T=$((SH / 30))
S=$(awk -v t=$T 'BEGIN { print int(t * 0.800000011920929) }')
BY=$(awk -v t=$T 'BEGIN { print int(t * 0.100000001490116) }')
now_ms() { date +%s%3N; }

ok=0 other=0 hung=0 crashed=0
starts=() closes_button=() closes_message=()
for ((run = 1; run <= runs; run++)); do
  log="$work/run-$run.log"
  how=$([ $((run % 2)) -eq 1 ] && echo button || echo message)
  began=$(now_ms)
  (cd "$game" && exec wine velosari.exe) >"$log" 2>&1 &
  GAME_PID=$!
  wid=""
  for ((i = 0; i < 600; i++)); do
    wid=$(xdotool search --onlyvisible --name '^VelosariMainField$' 2>/dev/null | head -n1)
    [ -n "$wid" ] && break
    kill -0 "$GAME_PID" 2>/dev/null || break
    sleep 0.1
  done
  shown=$(now_ms)
  if [ -z "$wid" ]; then
    echo "run $run: the main window never showed"
    crashed=$((crashed + 1))
  else
    starts+=($((shown - began)))
    sleep $((1 + run % 6))
    read -r wx wy ww < <(xwininfo -id "$wid" | awk '/Absolute upper-left X/ {x = $NF}
      /Absolute upper-left Y/ {y = $NF} /^ *Width:/ {w = $NF} END {print x, y, w}')
    if [ "$how" = button ]; then
      xdotool mousemove $((wx + ww - T / 2 - S + S / 2)) $((wy + BY + S / 2))
      sleep 0.3
      closed=$(now_ms)
      xdotool click 1
    else
      closed=$(now_ms)
      WINEPREFIX="$work/prefix" wine "$postclose" || echo "run $run: WM_CLOSE could not be posted"
    fi
  fi
  code=running
  for ((i = 0; i < 600; i++)); do
    kill -0 "$GAME_PID" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$GAME_PID" 2>/dev/null; then
    kill -9 "$GAME_PID" 2>/dev/null
    WINEPREFIX="$work/prefix" wineserver -k 2>/dev/null
    hung=$((hung + 1))
    echo "run $run ($how): still running a minute after the close; killed"
  else
    wait "$GAME_PID"
    code=$?
    ended=$(now_ms)
    if grep -qiE 'unhandled|exception|page fault' "$log"; then
      crashed=$((crashed + 1))
      echo "run $run ($how): Wine reported a crash (exit code $code), see $log"
    elif [ "$code" -eq 1 ]; then
      ok=$((ok + 1))
      [ -n "$wid" ] && if [ "$how" = button ]; then closes_button+=($((ended - closed))); else closes_message+=($((ended - closed))); fi
    else
      other=$((other + 1))
      echo "run $run ($how): exit code $code, see $log"
    fi
  fi
  GAME_PID=""
  [ $((run % 10)) -eq 0 ] && echo "$run runs: $ok with exit code 1, $other other codes, $hung hung, $crashed crashed"
done

stats() { # name values...: count, median and largest, in ms
  local name=$1
  shift
  [ $# -gt 0 ] || { echo "$name: none"; return; }
  printf '%s\n' "$@" | sort -n | awk -v name="$name" '{ v[NR] = $1 } END {
    printf "%s: %d runs, median %d ms, largest %d ms\n", name, NR, v[int((NR + 1) / 2)], v[NR] }'
}
echo "== $runs start-and-close cycles on $DISPLAY (${SW}x${SH}) =="
echo "exit code 1: $ok; other exit codes: $other; hangs: $hung; crashes: $crashed"
stats "start to window shown" "${starts[@]}"
stats "close button to process end" "${closes_button[@]}"
stats "WM_CLOSE to process end" "${closes_message[@]}"
[ "$ok" -eq "$runs" ]
