// Tree surface: lit and shadowed like any mesh, but two-sided, since leaf cards are seen from both sides
// (this pipeline culls nothing): the back of a face is lit with the flipped normal.

.signature ISGN
#include "sig_surface_in.inc"
SV_IsFrontFace                 0      x        4    FFACE    uint      x
.end

.signature OSGN
#include "sig_target.inc"
.end

ps_5_0
dcl_globalFlags refactoringAllowed
dcl_constantbuffer CB0[25], immediateIndexed
dcl_constantbuffer CB1[3], immediateIndexed
dcl_sampler s0, mode_default
dcl_resource_texture2d (float,float,float,float) t16
dcl_resource_texture2darray (float,float,float,float) t48
#include "dcl_surface_in.inc"
dcl_input_ps_sgv constant v4.x, is_front_face
dcl_output o0.xyzw
dcl_temps 8
sample_indexable(texture2d)(float,float,float,float) r0.xyzw, v3.xyxx, t16.xyzw, s0
mul r0.xyzw, r0.xyzw, cb1[0].xyzw
#include "shadow.inc"
movc r1.xyz, v4.xxxx, v2.xyzx, -v2.xyzx
#include "lighting.inc"
ret
