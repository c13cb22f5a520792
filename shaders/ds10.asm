// Tree (instance type 4): the tessellated point, pushed out by the noise and swayed by the wind, seen by
// the camera. Trees move little: slight roughness (0.15 units) and a slow sway of the crown (0.02 per unit
// of height).
#include "ds_foliage_surface_head.inc"
mov r7.xy, l(0.150000, 0.020000, 0.000000, 0.000000)
#include "ds_foliage_surface_body.inc"
