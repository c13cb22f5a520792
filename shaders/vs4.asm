// Screen-space mesh: its x and y are clip coordinates already (for flat overlays); uv passed on.

.signature ISGN
#include "sig_mesh_vertex.inc"
.end

.signature OSGN
// Name                       Index   Mask Register SysValue  Format   Used
SV_Position                    0   xyzw        0      POS   float
TEXCOORD                       0     xy        1     NONE   float     zw
.end

vs_5_0
dcl_globalFlags refactoringAllowed
dcl_input v0.xy
dcl_input v3.xy
dcl_output_siv o0.xyzw, position
dcl_output o1.xy
mov o0.xy, v0.xyxx
mov o0.zw, l(0,0,0.500000,1.000000)
mov o1.xy, v3.xyxx
ret
