// Routes each tessellated shadow triangle (pipelines 11 and 17 where only a geometry shader may write the
// render-target array index) to the shadow-map slice its domain shader handed on, keeping the uv for the
// pixel shader's cut-out.

.signature ISGN
// Name                       Index   Mask Register SysValue  Format   Used
SV_Position                    0   xyzw        0      POS   float   xyzw
TEXCOORD                       0     xy        1     NONE   float     xy
TEXCOORD                       1      x        2     NONE    uint      x
.end

.signature OSG5
// Name                       Index   Mask Register SysValue  Format   Used
SV_Position                    0   xyzw        0      POS   float      - stream=0
TEXCOORD                       0     xy        1     NONE   float     zw stream=0
SV_RenderTargetArrayIndex      0      x        2  RTINDEX    uint    yzw stream=0
.end

gs_5_0
dcl_globalFlags refactoringAllowed
dcl_input_siv v[3][0].xyzw, position
dcl_input v[3][1].xy
dcl_input v[3][2].x
dcl_inputprimitive triangle
dcl_stream m0
dcl_outputtopology trianglestrip
dcl_output_siv o0.xyzw, position
dcl_output o1.xy
dcl_output_siv o2.x, rendertarget_array_index
dcl_maxout 3
mov o0.xyzw, v[0][0].xyzw
mov o1.xy, v[0][1].xyxx
mov o2.x, v[0][2].x
emit_stream m0
mov o0.xyzw, v[1][0].xyzw
mov o1.xy, v[1][1].xyxx
mov o2.x, v[0][2].x
emit_stream m0
mov o0.xyzw, v[2][0].xyzw
mov o1.xy, v[2][1].xyxx
mov o2.x, v[0][2].x
emit_stream m0
cut_stream m0
ret
