// Normal view: the unit world normal mapped to colour, opaque.

.signature ISGN
#include "sig_surface_in.inc"
.end

.signature OSGN
#include "sig_target.inc"
.end

ps_5_0
dcl_globalFlags refactoringAllowed
dcl_input_ps linear v2.xyz
dcl_output o0.xyzw
dcl_temps 1
dp3 r0.x, v2.xyzx, v2.xyzx
max r0.x, r0.x, l(0.000000000001)
rsq r0.x, r0.x
mul r0.xyz, r0.xxxx, v2.xyzx
mad o0.xyz, r0.xyzx, l(0.500000, 0.500000, 0.500000, 0.000000), l(0.500000, 0.500000, 0.500000, 0.000000)
mov o0.w, l(1.000000)
ret
