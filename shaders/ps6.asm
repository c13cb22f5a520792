// Simple lit surface without shadow: texture times diffuse, half ambient and half by the cosine to the
// light.

.signature ISGN
#include "sig_surface_in.inc"
.end

.signature OSGN
#include "sig_target.inc"
.end

ps_5_0
dcl_globalFlags refactoringAllowed
dcl_constantbuffer CB0[11], immediateIndexed
dcl_constantbuffer CB1[1], immediateIndexed
dcl_sampler s0, mode_default
dcl_resource_texture2d (float,float,float,float) t16
dcl_input_ps linear v2.xyz
dcl_input_ps linear v3.xy
dcl_output o0.xyzw
dcl_temps 2
sample_indexable(texture2d)(float,float,float,float) r0.xyzw, v3.xyxx, t16.xyzw, s0
mul r0.xyzw, r0.xyzw, cb1[0].xyzw
dp3 r1.x, v2.xyzx, v2.xyzx
max r1.x, r1.x, l(0.000000000001)
rsq r1.x, r1.x
dp3 r1.y, cb0[10].xyzx, cb0[10].xyzx
max r1.y, r1.y, l(0.000000000001)
rsq r1.y, r1.y
mul r1.x, r1.x, r1.y
dp3 r1.y, v2.xyzx, -cb0[10].xyzx
mul_sat r1.x, r1.x, r1.y
mad r1.x, r1.x, l(0.500000), l(0.500000)
mul o0.xyz, r0.xyzx, r1.xxxx
mov o0.w, r0.w
ret
