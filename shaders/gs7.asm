// Routes each shadow triangle to the shadow-map slice its vertex shader chose.

.signature ISGN
// Name                       Index   Mask Register SysValue  Format   Used
SV_Position                    0   xyzw        0      POS   float   xyzw
TEXCOORD                       0      x        1     NONE    uint      x
.end

.signature OSG5
// Name                       Index   Mask Register SysValue  Format   Used
SV_Position                    0   xyzw        0      POS   float      - stream=0
SV_RenderTargetArrayIndex      0      x        1  RTINDEX    uint    yzw stream=0
.end

gs_5_0
dcl_globalFlags refactoringAllowed
dcl_input_siv v[3][0].xyzw, position
dcl_input v[3][1].x
dcl_inputprimitive triangle
dcl_stream m0
dcl_outputtopology trianglestrip
dcl_output_siv o0.xyzw, position
dcl_output_siv o1.x, rendertarget_array_index
dcl_maxout 3
mov o0.xyzw, v[0][0].xyzw
mov o1.x, v[0][1].x
emit_stream m0
mov o0.xyzw, v[1][0].xyzw
mov o1.x, v[0][1].x
emit_stream m0
mov o0.xyzw, v[2][0].xyzw
mov o1.x, v[0][1].x
emit_stream m0
cut_stream m0
ret
