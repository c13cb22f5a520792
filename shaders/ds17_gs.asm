// Shadow of grass (instance type 5) where only a geometry shader may choose the shadow-map slice: the
// program of ds17, handing the slice on to gs11 instead of writing it.
#include "ds_foliage_shadow_head.inc"
#include "ds_shadow_slice_out.inc"
mov r7.xy, l(0.300000, 0.120000, 0.000000, 0.000000)
#include "ds_foliage_shadow_body.inc"
