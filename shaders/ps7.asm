// Depth only: the shadow pass writes no colour.

.signature ISGN
// Name                       Index   Mask Register SysValue  Format   Used
.end

.signature OSGN
// Name                       Index   Mask Register SysValue  Format   Used
.end

ps_5_0
dcl_globalFlags refactoringAllowed
ret
