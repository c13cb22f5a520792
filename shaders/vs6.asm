// Vertex of the eight-texcoord layout (no skin): placed by the world and rotation matrices, projected by
// the camera, with the first texcoord as uv.

.signature ISGN
#include "sig_eight_texcoord_vertex.inc"
.end

.signature OSGN
#include "sig_surface_out.inc"
.end

vs_5_0
dcl_globalFlags refactoringAllowed
dcl_constantbuffer CB0[8], immediateIndexed
dcl_constantbuffer CB2[12], immediateIndexed
dcl_input v0.xyz
dcl_input v1.xyz
dcl_input v2.xy
dcl_output_siv o0.xyzw, position
dcl_output o1.xyzw
dcl_output o2.xyz
dcl_output o3.xy
dcl_temps 5
mov r0.xyz, v0.xyzx
mov r0.w, l(1.000000)
mov r1.xyz, v1.xyzx
#include "mesh_world.inc"
#include "view_projection.inc"
mov o1.xyz, r2.xyzx
mov o1.w, v0.z
mov o2.xyz, r3.xyzx
mov o3.xy, v2.xyxx
ret
