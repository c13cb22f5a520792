// Copy of the offscreen target: the texel under the uv, fetched without filtering so the copy is exact
// whatever the sampler; opaque.

.signature ISGN
#include "sig_quad_in.inc"
.end

.signature OSGN
#include "sig_target.inc"
.end

ps_5_0
dcl_globalFlags refactoringAllowed
dcl_resource_texture2d (float,float,float,float) t16
dcl_input_ps linear v1.xy
dcl_output o0.xyzw
dcl_temps 2
resinfo_indexable(texture2d)(float,float,float,float)_uint r0.xyzw, l(0), t16.xyzw
utof r1.xy, r0.xyxx
mul r1.xy, r1.xyxx, v1.xyxx
ftou r1.xy, r1.xyxx
iadd r0.xy, r0.xyxx, l(-1, -1, 0, 0)
umin r0.xy, r0.xyxx, r1.xyxx
mov r0.zw, l(0,0,0,0)
ld_indexable(texture2d)(float,float,float,float) o0.xyz, r0.xyzw, t16.xyzw
mov o0.w, l(1.000000)
ret
