# Sourced by the end-to-end scripts: the expectations of each screen size, the verdict helpers, the game
# process and its window, and screenshots. The sourcing script sets size, game, work and root first.
. "$root/scripts/wine-env.sh"

# What the game must show on each screen: start-up window, title-bar height T, button size S and row
# BY, button x positions in the restored and in the maximised layout (the virtual display has no
# taskbar), and the display window's size at start-up and after a restore.
case $size in
1920x1080)
  SW=1920 SH=1080 WX=274 WY=154 WW=1371 WH=771 T=36 S=28 BY=3
  CLOSE=1325 MAXI=1287 MINI=1249 MCLOSE=1874 MMAXI=1836 MMINI=1798
  DW=1363 DH=731 RDW=1371 RDH=735 ;;
1366x768)
  SW=1366 SH=768 WX=195 WY=110 WW=975 WH=548 T=25 S=20 BY=2
  CLOSE=943 MAXI=916 MINI=889 MCLOSE=1334 MMAXI=1307 MMINI=1280
  DW=967 DH=519 RDW=975 RDH=523 ;;
*) echo "no expectations for screen size $size"; exit 2 ;;
esac
TITLE="100 70 70"
MARGIN="140 110 110"
BLACK="0 0 0" # the bare virtual display, where no window is
CLEAR="204 204 204" # the offscreen target's clear colour 0.8

XVFB_PID=""
GAME_PID=""
failures=0
cleanup() {
  [ -n "$GAME_PID" ] && kill "$GAME_PID" 2>/dev/null
  WINEPREFIX="$work/prefix" wineserver -k 2>/dev/null
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
check() { # description, then a command that must succeed
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else fail "$what"; fi
}
expect_eq() { # description got expected
  if [ "$2" = "$3" ]; then echo "ok: $1"; else fail "$1: got '$2', expected '$3'"; fi
}

# A virtual display of the screen size and the work folder's own Wine prefix. Xvfb runs no window
# manager, and Wine leaves the placing and sizing of its managed windows to one (a maximised window
# would keep its X size): let Wine's X11 driver place every window itself.
e2e_prepare() {
  mkdir -p "$work"
  xvfb_start "$size"
  wine_prepare_prefix "$work/prefix"
  if [ ! -f "$work/prefix/.unmanaged" ]; then
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
    wineserver -w
    touch "$work/prefix/.unmanaged"
  fi
  echo "display $DISPLAY, screen $size"
}

# --- screenshots and pixels -------------------------------------------------------------------------
SHOT=""
shoot() { # name: a PNG to look at and raw RGB bytes to read pixels from
  SHOT="$work/$1"
  import -window root "$SHOT.png" && convert "$SHOT.png" -depth 8 "rgb:$SHOT.rgb"
}
pixel() { # x y -> "r g b" of the last screenshot
  od -An -tu1 -v -N3 -j $((($2 * SW + $1) * 3)) "$SHOT.rgb" | awk '{print $1, $2, $3}'
}
near() { # "r g b" "r g b" [tolerance]
  local a=($1) b=($2) tol=${3:-3} i
  for i in 0 1 2; do
    local d=$((a[i] - b[i]))
    [ ${d#-} -le "$tol" ] || return 1
  done
}
is_colour() { # x y "r g b" [tolerance]
  local got
  got=$(pixel "$1" "$2")
  near "$got" "$3" "${4:-3}" || { echo "   pixel ($1, $2) is ($got), expected ($3)"; return 1; }
}
is_scene() { # x y: the display window's image is there, neither margin nor bare screen
  local got
  got=$(pixel "$1" "$2")
  if near "$got" "$MARGIN" || near "$got" "$BLACK"; then
    echo "   pixel ($1, $2) is ($got), expected the scene"
    return 1
  fi
}

# --- the game process and its window ----------------------------------------------------------------
WID=""
start_game() { # run name [program]: starts the program (velosari.exe unless given) and waits for the scene
  LOG="$work/game-$1.log"
  local program=${2:-velosari.exe}
  (cd "$game" && exec wine "$program") >"$LOG" 2>&1 &
  GAME_PID=$!
  WID=""
  local i
  for ((i = 0; i < 300; i++)); do
    WID=$(xdotool search --name '^VelosariMainField$' 2>/dev/null | head -n1)
    [ -n "$WID" ] && break
    kill -0 "$GAME_PID" 2>/dev/null || break
    sleep 0.3
  done
  if [ -z "$WID" ]; then
    if kill -0 "$GAME_PID" 2>/dev/null; then
      fail "the main window did not appear"
    else
      wait "$GAME_PID"
      fail "the game ended with exit code $? before its main window appeared"
      GAME_PID=""
    fi
    cat "$LOG"
    return 1
  fi
  # Ready once the title bar is painted and the frame thread has presented for a while.
  for ((i = 0; i < 300; i++)); do
    shoot ready
    near "$(pixel $((WX + 3)) $((WY + 2)))" "$TITLE" && break
    sleep 0.3
  done
  near "$(pixel $((WX + 3)) $((WY + 2)))" "$TITLE" || { fail "the title bar was never painted"; return 1; }
  # The display window shows the scene once the start-up models have uploaded (the frames before show
  # only the offscreen target's clear colour).
  local centre
  for ((i = 0; i < 30; i++)); do
    centre=$(pixel $((WX + 4 + DW / 2)) $((WY + T + DH / 2)))
    is_scene $((WX + 4 + DW / 2)) $((WY + T + DH / 2)) >/dev/null && ! near "$centre" "$CLEAR" && return 0
    sleep 0.3
    shoot ready
  done
  return 0
}
EXIT_CODE=""
wait_exit() { # seconds: sets EXIT_CODE to the game's exit code, or "running"
  local i
  for ((i = 0; i < $1 * 5; i++)); do
    kill -0 "$GAME_PID" 2>/dev/null || break
    sleep 0.2
  done
  if kill -0 "$GAME_PID" 2>/dev/null; then
    EXIT_CODE=running
    return
  fi
  wait "$GAME_PID"
  EXIT_CODE=$?
  GAME_PID=""
}
click() { # x y
  xdotool mousemove "$1" "$2"
  sleep 0.3
  xdotool click 1
  sleep 0.5
}

# The game's logs must show no crash.
check_logs() {
  local log
  for log in "$work"/game-*.log; do
    if grep -qiE 'unhandled|exception|page fault' "$log" 2>/dev/null; then
      fail "the game reported a crash in $log:"
      cat "$log"
    fi
  done
}
