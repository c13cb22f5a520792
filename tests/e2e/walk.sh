#!/usr/bin/env bash
# End-to-end walk of one build on a virtual display, observed from outside only: arrow keys through the
# X server (xdotool) with the pointer in the display window, screenshots of the display window judged
# by shotprobe, the exit code. The left arrow turns the view one way; the character walks three times in
# a new direction, is turned around by the down arrow and walks three times back; at each stop the
# picture around it has changed, while the figure stands at the same place near the middle of the
# display window with its shadow beside it (on the other side after the turn). The right arrow turns
# the view the other way, and the close button ends the game with exit code 1. Writes the figure's box
# at the stops to figure.txt.
#   walk.sh <width>x<height> <game dir> <program> <work dir> <shotprobe> <repo root>
# Every wait polls the pictures with a generous limit: the frame rate under load varies, so the keys are
# held until the pictures show that the game moved, never for a fixed time.
set -uo pipefail
size=$1 game=$2 program=$3 work=$4 probe=$5 root=$6
mkdir -p "$work"
rm -f "$work"/game-*.log "$work"/*.png "$work"/*.rgb "$work"/*.ppm "$work/figure.txt"
. "$(dirname "$0")/e2e_lib.sh"

# The display window at start-up: its top-left corner on the screen; pictures are of it alone.
VX=$((WX + 4)) VY=$((WY + T))
snap() { # name: a picture of the display window
  import -window root -crop "${DW}x${DH}+${VX}+${VY}" -depth 8 "$work/$1.ppm"
}
compare() { # a b -> "changed stable" per mille of the ground beside the figure, "changed" of the whole
  "$probe" compare "$work/$1.ppm" "$work/$2.ppm"
}
# The ground beside the figure has moved from picture a to picture b: at least `changed` per mille of it
# looks different, and at most `stable` per mille of b's sharp edges are where they were in a.
moved() { # a b [changed stable]
  local changed stable
  read -r changed stable _ <<<"$(compare "$1" "$2")"
  [ "${changed:-0}" -ge "${3:-250}" ] && [ "${stable:-1000}" -le "${4:-30}" ]
}

# Holds a key until the ground has moved from the picture `from` (or the limit passes), then lets go;
# with `twice`, until it has then moved once more from where it was at that moment; with `turned`, until
# the upper part of the picture has shifted sideways by a tenth of its width (a turn of some degrees).
LIMIT=300 # seconds for any one wait; far more than the slowest run needs
hold() { # key from [twice|turned]
  local key=$1 from=$2 mode=${3:-} times=1 start=$SECONDS shift
  [ "$mode" = twice ] && times=2
  xdotool keydown "$key"
  while ((times > 0)); do
    snap held
    if [ "$mode" = turned ]; then
      read -r shift _ <<<"$("$probe" pan "$work/$from.ppm" "$work/held.ppm")"
      [ "${shift#-}" -ge $((DW / 10)) ] 2>/dev/null && break
    elif moved "$from" held; then
      times=$((times - 1))
      cp "$work/held.ppm" "$work/from.ppm"
      from=from
      continue
    fi
    if ((SECONDS - start > LIMIT)); then
      fail "holding $key for ${LIMIT}s did not move the view from $from ($(compare "$from" held))"
      break
    fi
  done
  xdotool keyup "$key"
}
# Taps a key, as briefly as the game still notices: presses of 20 ms, then twice as long each time,
# until the view has moved from the picture `from` (or the limit passes). A key held over several frames
# keeps acting on every one of them (the down arrow keeps turning the character); a tap that a frame
# barely catches acts once.
tap() { # key from
  local key=$1 from=$2 start=$SECONDS press=20 i
  while :; do
    xdotool keydown "$key"
    sleep "$(awk -v ms="$press" 'BEGIN { printf "%.3f", ms / 1000 }')"
    xdotool keyup "$key"
    for ((i = 0; i < 6; i++)); do
      snap held
      moved "$from" held && return
      sleep 0.3
    done
    if ((SECONDS - start > LIMIT)); then
      fail "tapping $key for ${LIMIT}s did not move the view from $from ($(compare "$from" held))"
      return
    fi
    ((press < 5000)) && press=$((press * 2))
  done
}
# Waits until the picture holds still and keeps it as `name`: the camera has come to rest after the
# character stops, and the figure has had the frames it needs to take its standing pose. The ground
# beside the figure has not moved for four pictures and four seconds (grass swaying in the wind changes
# up to a tenth of its pixels where large blades stand close to the camera, and up to half of its sharp
# edges; a camera that still moves changes most edges), and since it stopped the game has shown six new
# frames (the figure's standing loop and the wind change a few pixels from one frame to the next), or,
# where nothing changes at all, twelve seconds have passed.
rest() { # name
  local start=$SECONDS since=$SECONDS quiet=0 frames=0 changed stable
  snap "$1"
  cp "$work/$1.ppm" "$work/last.ppm"
  while ((quiet < 4 || SECONDS - since < 4 || (frames < 6 && SECONDS - since < 12))); do
    snap restless
    cmp -s "$work/restless.ppm" "$work/last.ppm" || frames=$((frames + 1))
    cp "$work/restless.ppm" "$work/last.ppm"
    read -r changed stable _ <<<"$(compare "$1" restless)"
    if [ "${changed:-1000}" -le 100 ] && [ "${stable:-0}" -ge 300 ]; then
      quiet=$((quiet + 1))
    else
      mv "$work/restless.ppm" "$work/$1.ppm"
      quiet=0 frames=0 since=$SECONDS
    fi
    if ((SECONDS - start > LIMIT)); then
      fail "the picture did not come to rest within ${LIMIT}s ($changed $stable)"
      break
    fi
  done
  # The picture kept is the last one seen: the figure in its standing pose.
  [ -f "$work/restless.ppm" ] && mv "$work/restless.ppm" "$work/$1.ppm"
  rm -f "$work/last.ppm"
}
walk() { # from name [twice]: walks until the ground has moved from picture `from` (twice: and then once
  # more), then rests as `name`
  hold Up "$1" "${3:-}"
  rest "$2"
  check "walking moved the ground from $1 to $2 ($(compare "$1" "$2"))" moved "$1" "$2" 150 100
}

# The figure found in groups of pictures ("--" between groups), checked to stand near the middle: on
# the centre column and within the middle three fifths of the height. Sets FIGURE to "x0 y0 x1 y1".
FIGURE=""
find_figure() { # label pictures... [-- pictures...]
  local label=$1 x0 y0 x1 y1 pixels name files=()
  shift
  for name; do
    if [ "$name" = -- ]; then files+=(--); else files+=("$work/$name.ppm"); fi
  done
  read -r x0 y0 x1 y1 pixels <<<"$("$probe" figure "${files[@]}" 2>/dev/null | head -n1)"
  FIGURE=""
  if [ -z "${pixels:-}" ]; then
    fail "$label: no figure keeps its place in $*"
    return
  fi
  FIGURE="$x0 $y0 $x1 $y1"
  local cx=$(((x0 + x1) / 2)) cy=$(((y0 + y1) / 2))
  echo "   $label: figure at ($x0, $y0)-($x1, $y1), $pixels edge pixels"
  check "$label: the figure stands on the middle column (x $cx of $DW)" \
    [ $((cx - DW / 2)) -le $((DW / 20)) -a $((DW / 2 - cx)) -le $((DW / 20)) ]
  check "$label: the figure stands in the middle of the height (y $cy of $DH)" \
    [ "$cy" -ge $((DH / 5)) -a "$cy" -le $((DH * 4 / 5)) ]
}
# The shadow beside the figure at the stops of one way, dark there and not at every stop of the other
# way. Sets SHADOW_SIDE to the side of the figure it lies on: left or right.
SHADOW_SIDE=""
find_shadow() { # label pictures... -- pictures...
  local label=$1 x0 y0 x1 y1 pixels sx name files=()
  shift
  for name; do
    if [ "$name" = -- ]; then files+=(--); else files+=("$work/$name.ppm"); fi
  done
  SHADOW_SIDE=""
  [ -n "$FIGURE" ] || return
  read -r x0 y0 x1 y1 pixels sx <<<"$("$probe" shadow $FIGURE "${files[@]}" 2>/dev/null | head -n1)"
  if [ -z "${sx:-}" ]; then
    fail "$label: no shadow lies beside the figure"
    return
  fi
  local fx0 fx1
  read -r fx0 _ fx1 _ <<<"$FIGURE"
  if [ $((2 * sx)) -lt $((fx0 + fx1)) ]; then SHADOW_SIDE=left; else SHADOW_SIDE=right; fi
  echo "ok: $label: a shadow beside the figure at ($x0, $y0)-($x1, $y1), $pixels pixels, on its $SHADOW_SIDE"
}
# How far the upper part of the picture moved from a to b, in pixels (positive: to the right).
pan_shift() { # a b
  local shift
  read -r shift _ <<<"$("$probe" pan "$work/$1.ppm" "$work/$2.ppm")"
  echo "${shift:-0}"
}
# Which way the upper part of the picture moved from a to b: "right", "left" or "none".
pan() { # a b
  local shift residual zero
  read -r shift residual zero <<<"$("$probe" pan "$work/$1.ppm" "$work/$2.ppm")"
  echo "   pan $1 -> $2: $shift pixels (mismatch $residual, $zero unshifted)" >&2
  if [ "${shift:-0}" -gt 0 ]; then echo right; elif [ "${shift:-0}" -lt 0 ]; then echo left; else echo none; fi
}

e2e_prepare
if start_game 1 "$program"; then
  shoot drawn
  check "the display window shows the scene" is_scene $((VX + DW / 2)) $((VY + DH / 2))
  # Moving the pointer over the display window gives it the keyboard.
  xdotool mousemove $((VX + DW / 2)) $((VY + DH / 4))
  sleep 0.3
  xdotool mousemove $((VX + DW / 2 + 5)) $((VY + DH / 4 + 5))
  sleep 0.3
  rest start

  # Left turns the view to the left (the picture moves right). A few more turns lead the walks away
  # from the way the character faced at the start (a road runs there, whose look does not change along
  # it), and a first walk takes it off there.
  hold Left start turned
  rest left
  expect_eq "the left arrow turns the view left: the picture moves" "$(pan start left)" right
  # About forty degrees in all: the far part of the picture has moved on by half its width (the view is
  # some seventy degrees wide), so that the shadow lies well to one side both ways.
  shifted=$(pan_shift start left) turns=1
  cp "$work/left.ppm" "$work/leftmost.ppm"
  while ((shifted < DW / 2 && turns < 12)); do
    hold Left leftmost turned
    rest leftmost
    shifted=$((shifted + $(pan_shift left leftmost))) turns=$((turns + 1))
    cp "$work/leftmost.ppm" "$work/left.ppm"
  done
  echo "   turned left in $turns steps, the far part of the picture by $shifted pixels"
  walk leftmost away

  # Three walks in one direction; at each stop the picture around the character is new. Then the down
  # arrow turns the character around, and three shorter walks lead back the other way.
  walk away stop1 twice
  walk stop1 stop2 twice
  walk stop2 stop3 twice
  tap Down stop3
  rest turned
  check "the down arrow turned the view ($(compare stop3 turned))" moved stop3 turned 150 100
  walk turned stop4
  walk stop4 stop5
  walk stop5 stop6

  # The camera follows the character: at every stop, facing either way, it shows the figure from the
  # same place, and the figure keeps its place near the middle of the display window (within one way it
  # keeps its colours too). Its shadow lies beside it at every stop, on the other side once it has
  # turned around, as the light falls the other way.
  find_figure "at the six stops" stop1 stop2 stop3 -- stop4 stop5 stop6
  [ -n "$FIGURE" ] && echo "$FIGURE" >"$work/figure.txt"
  find_shadow "walking one way" stop1 stop2 stop3 -- stop4 stop5 stop6
  before=$SHADOW_SIDE
  find_shadow "walking back" stop4 stop5 stop6 -- stop1 stop2 stop3
  [ -n "$before" ] && [ -n "$SHADOW_SIDE" ] &&
    check "turned around, the shadow lies on the other side ($before, then $SHADOW_SIDE)" [ "$before" != "$SHADOW_SIDE" ]

  # Right turns the view to the right (the picture moves left).
  hold Right stop6 turned
  rest right
  expect_eq "the right arrow turns the view right: the picture moves" "$(pan stop6 right)" left

  click $((WX + CLOSE + S / 2)) $((WY + BY + S / 2))
  wait_exit 30
  expect_eq "the close button ends $program with exit code 1" "$EXIT_CODE" 1
fi
for p in "$work"/*.ppm; do convert "$p" "${p%.ppm}.png" && rm -f "$p"; done
check_logs
echo "$failures failure(s); pictures in $work"
[ "$failures" -eq 0 ]
