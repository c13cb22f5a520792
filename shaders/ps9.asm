// Texture times diffuse, modulated by the noise texture as a detail map.

.signature ISGN
// Name                       Index   Mask Register SysValue  Format   Used
SV_Position                    0   xyzw        0      POS   float
TEXCOORD                       0   xyzw        1     NONE   float   xyzw
.end

.signature OSGN
#include "sig_target.inc"
.end

ps_5_0
dcl_globalFlags refactoringAllowed
dcl_constantbuffer CB1[1], immediateIndexed
dcl_sampler s0, mode_default
dcl_resource_texture2d (float,float,float,float) t4
dcl_resource_texture2d (float,float,float,float) t16
dcl_input_ps linear v1.xyzw
dcl_output o0.xyzw
dcl_temps 2
sample_indexable(texture2d)(float,float,float,float) r0.xyzw, v1.xyxx, t16.xyzw, s0
sample_indexable(texture2d)(float,float,float,float) r1.x, v1.zwzz, t4.xyzw, s0
mad r1.x, r1.x, l(0.500000), l(0.750000)
mul r0.xyz, r0.xyzx, r1.xxxx
mul o0.xyzw, r0.xyzw, cb1[0].xyzw
ret
