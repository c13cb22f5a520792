// Vertex of the eight-texcoord layout drawn with a detail texture: uv from the first texcoord, detail uv
// from the second.

.signature ISGN
#include "sig_eight_texcoord_vertex.inc"
.end

.signature OSGN
// Name                       Index   Mask Register SysValue  Format   Used
SV_Position                    0   xyzw        0      POS   float
TEXCOORD                       0   xyzw        1     NONE   float
.end

vs_5_0
dcl_globalFlags refactoringAllowed
dcl_constantbuffer CB0[8], immediateIndexed
dcl_constantbuffer CB2[9], immediateIndexed
dcl_input v0.xyz
dcl_input v2.xy
dcl_input v3.xy
dcl_output_siv o0.xyzw, position
dcl_output o1.xyzw
dcl_temps 5
mov r0.xyz, v0.xyzx
mov r0.w, l(1.000000)
dp4 r2.x, r0.xyzw, cb2[5].xyzw
dp4 r2.y, r0.xyzw, cb2[6].xyzw
dp4 r2.z, r0.xyzw, cb2[7].xyzw
dp4 r2.w, r0.xyzw, cb2[8].xyzw
#include "view_projection.inc"
mov o1.xy, v2.xyxx
mov o1.zw, v3.xxxy
ret
