// Lit, shadowed surface: the material texture times the diffuse colour.
#include "ps_lit_surface_head.inc"
sample_indexable(texture2d)(float,float,float,float) r0.xyzw, v3.xyxx, t16.xyzw, s0
mul r0.xyzw, r0.xyzw, cb1[0].xyzw
#include "shadow.inc"
mov r1.xyz, v2.xyzx
#include "lighting.inc"
ret
