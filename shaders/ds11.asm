// Shadow of a tree (instance type 4): the same displaced point as the main pass, in the shadow-map slice of
// its instance record. Trees move little: slight roughness (0.15 units) and a slow sway of the crown (0.02
// per unit of height).
#include "ds_foliage_shadow_head.inc"
#include "ds_shadow_slice_index.inc"
mov r7.xy, l(0.150000, 0.020000, 0.000000, 0.000000)
#include "ds_foliage_shadow_body.inc"
