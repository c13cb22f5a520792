// Full-screen quad: clip-space corners as given, uv of the offscreen target.

.signature ISGN
#include "sig_quad_vertex.inc"
.end

.signature OSGN
#include "sig_quad_out.inc"
.end

vs_5_0
dcl_globalFlags refactoringAllowed
dcl_input v0.xy
dcl_input v2.xy
dcl_output_siv o0.xyzw, position
dcl_output o1.xy
mov o0.xy, v0.xyxx
mov o0.zw, l(0,0,0,1.000000)
mov o1.xy, v2.xyxx
ret
