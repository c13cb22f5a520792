// Unskinned mesh projected by the camera, with its world normal (no pipeline draws with it).

.signature ISGN
#include "sig_mesh_vertex.inc"
.end

.signature OSGN
// Name                       Index   Mask Register SysValue  Format   Used
SV_Position                    0   xyzw        0      POS   float
NORMAL                         0    xyz        1     NONE   float      w
.end

vs_5_0
dcl_globalFlags refactoringAllowed
dcl_constantbuffer CB0[8], immediateIndexed
dcl_constantbuffer CB2[12], immediateIndexed
dcl_input v0.xyz
dcl_input v1.xyz
dcl_output_siv o0.xyzw, position
dcl_output o1.xyz
dcl_temps 5
mov r0.xyz, v0.xyzx
mov r0.w, l(1.000000)
mov r1.xyz, v1.xyzx
#include "mesh_world.inc"
#include "view_projection.inc"
mov o1.xyz, r3.xyzx
ret
