// Shadow of grass (instance type 5): the same displaced point as the main pass, in the shadow-map slice of
// its instance record. Grass bends strongly: 0.3 units of roughness and 0.12 units of sway per unit of
// height.
#include "ds_foliage_shadow_head.inc"
#include "ds_shadow_slice_index.inc"
mov r7.xy, l(0.300000, 0.120000, 0.000000, 0.000000)
#include "ds_foliage_shadow_body.inc"
