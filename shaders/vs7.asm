// Shadow-map vertex: skinned and placed like the main pass, then projected through the light view and the
// light projection of slice k = instance number (the pass draws three instances). Other instance counts
// wrap to a valid slice.

.signature ISGN
#include "sig_mesh_vertex.inc"
SV_InstanceID                  0      x       12   INSTID    uint      x
.end

.signature OSGN
// Name                       Index   Mask Register SysValue  Format   Used
SV_Position                    0   xyzw        0      POS   float
TEXCOORD                       0      x        1     NONE    uint    yzw
.end

vs_5_0
dcl_globalFlags refactoringAllowed
dcl_constantbuffer CB0[24], dynamicIndexed
dcl_constantbuffer CB2[525], dynamicIndexed
dcl_input v0.xyz
dcl_input v1.xyz
dcl_input v4.xy
dcl_input v5.xy
dcl_input v6.xy
dcl_input v7.xy
dcl_input v8.xy
dcl_input v9.xy
dcl_input v10.xy
dcl_input v11.xy
dcl_input_sgv v12.x, instance_id
dcl_output_siv o0.xyzw, position
dcl_output o1.x
dcl_temps 7
dcl_indexableTemp x0[8], 4
#include "mesh_local.inc"
#include "mesh_world.inc"
udiv null, r6.y, v12.x, l(3)
ishl r6.x, r6.y, l(2)
#include "light_projection.inc"
mov o1.x, r6.y
ret
