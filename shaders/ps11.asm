// Shadow of foliage: depth only, cut out where the material texture's alpha (times the diffuse alpha) is
// below one half, as the main pass's alpha-to-coverage cuts the leaves.

.signature ISGN
// Name                       Index   Mask Register SysValue  Format   Used
SV_Position                    0   xyzw        0      POS   float
TEXCOORD                       0     xy        1     NONE   float     xy
.end

.signature OSGN
// Name                       Index   Mask Register SysValue  Format   Used
.end

ps_5_0
dcl_globalFlags refactoringAllowed
dcl_constantbuffer CB1[1], immediateIndexed
dcl_sampler s0, mode_default
dcl_resource_texture2d (float,float,float,float) t16
dcl_input_ps linear v1.xy
dcl_temps 1
sample_indexable(texture2d)(float,float,float,float) r0.x, v1.xyxx, t16.wxyz, s0
mul r0.x, r0.x, cb1[0].w
lt r0.x, r0.x, l(0.500000)
discard_nz r0.x
ret
