#!/usr/bin/env bash
# The second build's camera stands closer behind the character: the figure that both builds showed at the
# stops of the same walk (figure.txt of walk.sh: "x0 y0 x1 y1" in the display window) is drawn larger by
# the second build, at least half as tall again and a quarter as wide again (the box may take in some
# of the shadow that lies on the ground beside the figure's feet, which widens it more in one build than
# in the other).
#   closer_camera.sh <figure.txt of velosari> <figure.txt of velosari_close>
set -uo pipefail
read -r mx0 my0 mx1 my1 <"$1" 2>/dev/null || { echo "FAIL: no figure of the main build in $1"; exit 1; }
read -r cx0 cy0 cx1 cy1 <"$2" 2>/dev/null || { echo "FAIL: no figure of the second build in $2"; exit 1; }
mw=$((mx1 - mx0 + 1)) mh=$((my1 - my0 + 1)) cw=$((cx1 - cx0 + 1)) ch=$((cy1 - cy0 + 1))
echo "figure: ${mw} x ${mh} pixels in the main build, ${cw} x ${ch} in the second build"
if [ $((4 * cw)) -ge $((5 * mw)) ] && [ $((2 * ch)) -ge $((3 * mh)) ]; then
  echo "ok: the second build draws the figure larger"
else
  echo "FAIL: the second build does not draw the figure larger"
  exit 1
fi
