// Grey overlay: the luminance of the bound texture at the uv, half transparent.

.signature ISGN
#include "sig_quad_in.inc"
.end

.signature OSGN
#include "sig_target.inc"
.end

ps_5_0
dcl_globalFlags refactoringAllowed
dcl_sampler s0, mode_default
dcl_resource_texture2d (float,float,float,float) t16
dcl_input_ps linear v1.xy
dcl_output o0.xyzw
dcl_temps 1
sample_indexable(texture2d)(float,float,float,float) r0.xyz, v1.xyxx, t16.xyzw, s0
dp3 o0.xyz, r0.xyzx, l(0.299000, 0.587000, 0.114000, 0.000000)
mov o0.w, l(0.500000)
ret
