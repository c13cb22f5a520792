// Vertex colour as it comes.

.signature ISGN
// Name                       Index   Mask Register SysValue  Format   Used
SV_Position                    0   xyzw        0      POS   float
COLOR                          0   xyzw        1     NONE   float   xyzw
.end

.signature OSGN
#include "sig_target.inc"
.end

ps_5_0
dcl_globalFlags refactoringAllowed
dcl_input_ps linear v1.xyzw
dcl_output o0.xyzw
mov o0.xyzw, v1.xyzw
ret
