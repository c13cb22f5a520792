#!/usr/bin/env bash
# End-to-end test of the game on a virtual display of the given size, observed from outside only:
# window geometry (xwininfo), pixels of screenshots (import), mouse input (xdotool), exit codes.
#   e2e.sh <width>x<height> <game dir> <work dir> <postclose.exe> <repo root>
# Starts its own Xvfb and uses its own Wine prefix under <work dir>; stops only what it started.
set -uo pipefail
size=$1 game=$2 work=$3 postclose=$4 root=$5
mkdir -p "$work"
rm -f "$work"/game-*.log "$work"/*.png "$work"/*.rgb
. "$(dirname "$0")/e2e_lib.sh"
CAPTION="190 160 160"

region() { # x y width height: the RGB bytes of a rectangle of the last screenshot, one value a line
  convert -size "${SW}x${SH}" -depth 8 "rgb:$SHOT.rgb[${3}x${4}+${1}+${2}]" rgb:- | od -An -tu1 -v |
    tr -s ' \n' '\n\n' | grep -v '^$'
}
runs() { # row|col fixed from to "r g b": the runs of pixels that differ from the colour, as "a-b ..."
  local dir=$1 fixed=$2 from=$3 to=$4 colour=$5
  if [ "$dir" = row ]; then region "$from" "$fixed" $((to - from + 1)) 1; else region "$fixed" "$from" 1 $((to - from + 1)); fi |
    paste - - - | awk -v c="$colour" -v from="$from" '
    BEGIN { split(c, k, " "); start = -1 }
    { i = from + NR - 1
      off = ($1 - k[1]) ^ 2 > 9 || ($2 - k[2]) ^ 2 > 9 || ($3 - k[3]) ^ 2 > 9
      if (off && start < 0) start = i
      if (!off && start >= 0) { printf "%s%d-%d", sep, start, i - 1; sep = " "; start = -1 } }
    END { if (start >= 0) printf "%s%d-%d", sep, start, i; print "" }'
}
count_near() { # x0 y0 x1 y1 "r g b" tolerance: how many pixels of the rectangle are near the colour
  region "$1" "$2" $(($3 - $1 + 1)) $(($4 - $2 + 1)) | paste - - - | awk -v c="$5" -v tol="$6" '
    BEGIN { split(c, k, " ") }
    { d0 = $1 - k[1]; d1 = $2 - k[2]; d2 = $3 - k[3]
      if (d0 * d0 <= tol * tol && d1 * d1 <= tol * tol && d2 * d2 <= tol * tol) hits++ }
    END { print hits + 0 }'
}
shoot_scene() { # name x0 y0 x1 y1: screenshots until both points show the scene (a frame after a resize
  # comes late on a loaded machine), at most about ten seconds; the last one stays for the checks
  local i
  for ((i = 0; i < 50; i++)); do
    shoot "$1"
    is_scene "$2" "$3" >/dev/null && is_scene "$4" "$5" >/dev/null && return
    sleep 0.2
  done
}

# --- the main window ------------------------------------------------------------------------------
geometry() { # "x y width height" of the main window
  xwininfo -id "$WID" | awk '/Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF}
    /^ *Width:/ {w = $NF} /^ *Height:/ {h = $NF} END {print x, y, w, h}'
}
window_state() { # Iconic or Normal, as the game's window asks the X server to show it
  xprop -id "$WID" WM_HINTS | grep -q 'Iconic State' && echo Iconic || echo Normal
}
wait_geometry() { # expected "x y w h": polls, then reports what it found
  local i
  for ((i = 0; i < 50; i++)); do
    [ "$(geometry)" = "$1" ] && break
    sleep 0.2
  done
  geometry
}
drag() { # from x y, by dx dy: press, move in steps, release
  local x=$1 y=$2 dx=$3 dy=$4 i
  xdotool mousemove "$x" "$y"
  sleep 0.3
  xdotool mousedown 1
  sleep 0.2
  for i in 1 2 3 4 5; do
    xdotool mousemove $((x + dx * i / 5)) $((y + dy * i / 5))
    sleep 0.1
  done
  xdotool mouseup 1
  sleep 0.5
}

# The three buttons seen in the title bar at window origin (ox, oy): their runs along the middle row
# and the close button's run down one of its columns.
check_buttons() { # ox oy minimise-x maximise-x close-x label
  local ox=$1 oy=$2 label=$6
  local expected="$((ox + $3))-$((ox + $3 + S - 1)) $((ox + $4))-$((ox + $4 + S - 1)) $((ox + $5))-$((ox + $5 + S - 1))"
  expect_eq "$label: buttons along the title bar" \
    "$(runs row $((oy + BY + S / 2)) $((ox + $3 - 20)) $((ox + $5 + S + T / 2 - 2)) "$TITLE")" "$expected"
  expect_eq "$label: close button height" \
    "$(runs col $((ox + $5 + 1)) "$oy" $((oy + T - 1)) "$TITLE")" "$((oy + BY))-$((oy + BY + S - 1))"
  local x glyph
  for x in $3 $4 $5; do
    glyph=$(count_near $((ox + x)) $((oy + BY)) $((ox + x + S - 1)) $((oy + BY + S - 1)) "240 222 222" 30)
    check "$label: glyph drawn in the button at x=$x ($glyph pixels)" [ "$glyph" -gt 8 ]
  done
}

e2e_prepare

# --- run 1: layout, colours, window states, drags, close from outside --------------------------------
if start_game 1; then
  expect_eq "start-up window geometry" "$(geometry)" "$WX $WY $WW $WH"
  shoot startup
  check "title bar colour, left" is_colour $((WX + 3)) $((WY + 2)) "$TITLE"
  check "title bar colour, right" is_colour $((WX + WW - 3)) $((WY + T - 1)) "$TITLE"
  check "left margin" is_colour $((WX + 1)) $((WY + T + DH / 2)) "$MARGIN"
  check "right margin" is_colour $((WX + 4 + DW)) $((WY + T + DH / 2)) "$MARGIN"
  check "bottom margin" is_colour $((WX + WW / 2)) $((WY + T + DH)) "$MARGIN"
  check "display window shows the scene at its top-left pixel" is_scene $((WX + 4)) $((WY + T))
  check "display window shows the scene at its bottom-right pixel" \
    is_scene $((WX + 3 + DW)) $((WY + T + DH - 1))
  expect_eq "display window across the middle row" \
    "$(runs row $((WY + T + DH / 2)) "$WX" $((WX + WW - 1)) "$MARGIN")" "$((WX + 4))-$((WX + 3 + DW))"
  expect_eq "display window down the middle column" \
    "$(runs col $((WX + WW / 2)) $((WY + T)) $((WY + WH - 1)) "$MARGIN")" "$((WY + T))-$((WY + T + DH - 1))"
  check_buttons "$WX" "$WY" "$MINI" "$MAXI" "$CLOSE" "start-up"
  caption=$(count_near $((WX + WW / 50)) "$WY" $((WX + WW / 50 + 12 * T)) $((WY + T - 1)) "$CAPTION" 16)
  check "caption drawn in the title bar ($caption pixels of its colour)" [ "$caption" -gt 40 ]

  # Maximise through the button: the whole screen (no taskbar here), the display window below the bar.
  click $((WX + MAXI + S / 2)) $((WY + BY + S / 2))
  expect_eq "maximised window geometry" "$(wait_geometry "0 0 $SW $SH")" "0 0 $SW $SH"
  shoot_scene maximised 4 "$T" $((SW - 1)) $((SH - 1))
  check "maximised: display window from (4, T)" is_scene 4 "$T"
  check "maximised: display window to the screen's corner" is_scene $((SW - 1)) $((SH - 1))
  expect_eq "maximised: display window across a row" \
    "$(runs row $((T + 10)) 0 $((SW - 1)) "$MARGIN")" "4-$((SW - 1))"
  check "maximised: left margin" is_colour 2 $((T + 10)) "$MARGIN"
  check "maximised: title bar" is_colour 2 2 "$TITLE"
  check_buttons 0 0 "$MMINI" "$MMAXI" "$MCLOSE" "maximised"

  drag $((SW / 3)) $((T / 2)) 150 80
  expect_eq "a drag while maximised does not move the window" "$(geometry)" "0 0 $SW $SH"

  # Restore through the same button: start-up place and size, the display window to the edges.
  click $((MMAXI + S / 2)) $((BY + S / 2))
  expect_eq "restored window geometry" "$(wait_geometry "$WX $WY $WW $WH")" "$WX $WY $WW $WH"
  shoot_scene restored $((WX + 4)) $((WY + T)) $((WX + WW - 1)) $((WY + WH - 1))
  check "restored: display window top-left pixel" is_scene $((WX + 4)) $((WY + T))
  check "restored: display window reaches the bottom-right corner" is_scene $((WX + WW - 1)) $((WY + WH - 1))
  check "restored: left margin" is_colour $((WX + 1)) $((WY + T + 10)) "$MARGIN"
  expect_eq "restored: display window height $RDH (clipped to the window)" \
    "$(runs col $((WX + WW / 2)) $((WY + T)) $((WY + WH - 1)) "$MARGIN")" "$((WY + T))-$((WY + T + RDH - 1))"
  check_buttons "$WX" "$WY" "$MINI" "$MAXI" "$CLOSE" "restored"

  # A drag by the title bar moves the window by the pointer's way; a press on a margin does not.
  drag $((WX + WW / 3)) $((WY + T / 2)) 120 60
  NX=$((WX + 120)) NY=$((WY + 60))
  expect_eq "a drag by the title bar moves the window" "$(wait_geometry "$NX $NY $WW $WH")" "$NX $NY $WW $WH"
  drag $((NX + 2)) $((NY + T + 40)) 90 90
  expect_eq "a drag on the margin does not move the window" "$(geometry)" "$NX $NY $WW $WH"

  expect_eq "shown normally before the minimise" "$(window_state)" Normal
  click $((NX + MINI + S / 2)) $((NY + BY + S / 2))
  for ((i = 0; i < 25; i++)); do [ "$(window_state)" = Iconic ] && break; sleep 0.2; done
  expect_eq "minimised through its button" "$(window_state)" Iconic

  WINEPREFIX="$work/prefix" wine "$postclose"
  expect_eq "WM_CLOSE posted from another process" $? 0
  wait_exit 30
  expect_eq "a close from outside ends the game with exit code 1" "$EXIT_CODE" 1
fi

# --- run 2: the close button, pressed on it and released elsewhere ---------------------------------
if start_game 2; then
  xdotool mousemove $((WX + CLOSE + S / 2)) $((WY + BY + S / 2))
  sleep 0.3
  xdotool mousedown 1
  sleep 0.2
  xdotool mousemove $((WX + WW / 2)) $((WY + WH / 2))
  sleep 0.2
  xdotool mouseup 1
  wait_exit 30
  expect_eq "the close button ends the game with exit code 1" "$EXIT_CODE" 1
fi

check_logs
echo "$failures failure(s); screenshots in $work"
[ "$failures" -eq 0 ]
