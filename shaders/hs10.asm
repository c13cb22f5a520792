// Hull shader of every tessellated pipeline: passes the three control points on and subdivides each edge
// by the camera's distance to its midpoint (factor 80 / distance, 1 to 9, odd fractional steps), so that
// patches sharing an edge agree and the shadow pass tessellates exactly like the main pass. The eye comes
// from the view matrix. A patch whose control points are all flagged is dropped (factor 0). The tessellator's
// "cw" output keeps the winding of the patch on screen, so back faces are culled as on untessellated meshes.

.signature ISGN
#include "sig_control_point_in.inc"
.end

.signature OSGN
#include "sig_control_point_out.inc"
.end

.signature PCSG
#include "sig_tess_factors_out.inc"
.end

hs_5_0
hs_decls
dcl_input_control_point_count 3
dcl_output_control_point_count 3
dcl_tessellator_domain domain_tri
dcl_tessellator_partitioning partitioning_fractional_odd
dcl_tessellator_output_primitive output_triangle_cw
dcl_globalFlags refactoringAllowed
dcl_constantbuffer CB0[3], immediateIndexed
hs_control_point_phase
dcl_input vOutputControlPointID
dcl_input v[3][0].xyzw
dcl_input v[3][1].xyzw
dcl_input v[3][2].xyzw
dcl_output o0.xyzw
dcl_output o1.xyzw
dcl_output o2.xyzw
dcl_temps 1
mov r0.x, vOutputControlPointID
mov o0.xyzw, v[r0.x + 0][0].xyzw
mov o1.xyzw, v[r0.x + 0][1].xyzw
mov o2.xyzw, v[r0.x + 0][2].xyzw
ret
hs_fork_phase
dcl_input vicp[3][0].xyz
dcl_input vicp[3][1].w
dcl_output_siv o0.x, finalTriUeq0EdgeTessFactor
dcl_output_siv o1.x, finalTriVeq0EdgeTessFactor
dcl_output_siv o2.x, finalTriWeq0EdgeTessFactor
dcl_output_siv o3.x, finalTriInsideTessFactor
dcl_temps 3
mul r0.xyz, cb0[0].wwww, cb0[0].xyzx
mad r0.xyz, cb0[1].wwww, cb0[1].xyzx, r0.xyzx
mad r0.xyz, cb0[2].wwww, cb0[2].xyzx, r0.xyzx
add r2.xyz, vicp[1][0].xyzx, vicp[2][0].xyzx
mad r2.xyz, r2.xyzx, l(0.500000, 0.500000, 0.500000, 0.000000), r0.xyzx
dp3 r1.x, r2.xyzx, r2.xyzx
add r2.xyz, vicp[2][0].xyzx, vicp[0][0].xyzx
mad r2.xyz, r2.xyzx, l(0.500000, 0.500000, 0.500000, 0.000000), r0.xyzx
dp3 r1.y, r2.xyzx, r2.xyzx
add r2.xyz, vicp[0][0].xyzx, vicp[1][0].xyzx
mad r2.xyz, r2.xyzx, l(0.500000, 0.500000, 0.500000, 0.000000), r0.xyzx
dp3 r1.z, r2.xyzx, r2.xyzx
sqrt r1.xyz, r1.xyzx
div r1.xyz, l(80.000000, 80.000000, 80.000000, 0.000000), r1.xyzx
max r1.xyz, r1.xyzx, l(1.000000, 1.000000, 1.000000, 0.000000)
min r1.xyz, r1.xyzx, l(9.000000, 9.000000, 9.000000, 0.000000)
max r2.x, vicp[0][1].w, vicp[1][1].w
max r2.x, r2.x, vicp[2][1].w
mul r1.xyz, r1.xyzx, r2.xxxx
mov o0.x, r1.x
mov o1.x, r1.y
mov o2.x, r1.z
max r1.w, r1.x, r1.y
max o3.x, r1.w, r1.z
ret
