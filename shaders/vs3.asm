// Unskinned mesh in vertex colour: placed by the world matrix and projected by the camera.

.signature ISGN
#include "sig_mesh_vertex.inc"
.end

.signature OSGN
// Name                       Index   Mask Register SysValue  Format   Used
SV_Position                    0   xyzw        0      POS   float
COLOR                          0   xyzw        1     NONE   float
.end

vs_5_0
dcl_globalFlags refactoringAllowed
dcl_constantbuffer CB0[8], immediateIndexed
dcl_constantbuffer CB2[12], immediateIndexed
dcl_input v0.xyz
dcl_input v2.xyzw
dcl_output_siv o0.xyzw, position
dcl_output o1.xyzw
dcl_temps 5
mov r0.xyz, v0.xyzx
mov r0.w, l(1.000000)
mov r1.xyz, l(0,0,0,0)
#include "mesh_world.inc"
#include "view_projection.inc"
mov o1.xyzw, v2.xyzw
ret
