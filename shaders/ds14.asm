// Grass (instance type 5): the tessellated point, pushed out by the noise and swayed by the wind, seen by
// the camera. Grass bends strongly: 0.3 units of roughness and 0.12 units of sway per unit of height.
#include "ds_foliage_surface_head.inc"
mov r7.xy, l(0.300000, 0.120000, 0.000000, 0.000000)
#include "ds_foliage_surface_body.inc"
