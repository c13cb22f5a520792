// Grass surface: lit and shadowed, darker towards the root (height from the plant's base, full colour from
// 2 units up).
#include "ps_lit_surface_head.inc"
sample_indexable(texture2d)(float,float,float,float) r0.xyzw, v3.xyxx, t16.xyzw, s0
mul r0.xyzw, r0.xyzw, cb1[0].xyzw
mul_sat r1.x, v1.w, l(0.500000)
mad r1.x, r1.x, l(0.450000), l(0.550000)
mul r0.xyz, r0.xyzx, r1.xxxx
#include "shadow.inc"
mov r1.xyz, v2.xyzx
#include "lighting.inc"
ret
