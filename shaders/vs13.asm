// Instanced mesh vertex moved by its instance's position only (no rotation, scale or skin).

.signature ISGN
#include "sig_mesh_vertex.inc"
#include "sig_instance_record.inc"
.end

.signature OSGN
#include "sig_surface_out.inc"
.end

vs_5_0
dcl_globalFlags refactoringAllowed
dcl_constantbuffer CB0[8], immediateIndexed
dcl_input v0.xyz
dcl_input v1.xyz
dcl_input v3.xy
dcl_input v12.xyz
dcl_output_siv o0.xyzw, position
dcl_output o1.xyzw
dcl_output o2.xyz
dcl_output o3.xy
dcl_temps 5
add r2.xyz, v0.xyzx, v12.xyzx
mov r2.w, l(1.000000)
#include "view_projection.inc"
mov o1.xyz, r2.xyzx
mov o1.w, v0.z
mov o2.xyz, v1.xyzx
mov o3.xy, v3.xyxx
ret
