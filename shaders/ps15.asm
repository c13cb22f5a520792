// Field tile: the ground is blended from the splat textures by the material's splat vector
// (count, layout, decal). The decal number picks the main texture; the noise texture, read at the world
// position, mixes in the texture that lies 'layout' places further on (modulo the count). Without a splat
// vector the material texture is used, as on any other mesh. Then lit and shadowed.
#include "ps_lit_surface_head.inc"
dcl_resource_texture2d (float,float,float,float) t4
dcl_resource_texture2d (float,float,float,float) t32
dcl_resource_texture2d (float,float,float,float) t33
dcl_resource_texture2d (float,float,float,float) t34
dcl_resource_texture2d (float,float,float,float) t35
dcl_resource_texture2d (float,float,float,float) t36
dcl_resource_texture2d (float,float,float,float) t37
dcl_resource_texture2d (float,float,float,float) t38
dcl_resource_texture2d (float,float,float,float) t39
dcl_resource_texture2d (float,float,float,float) t40
sample_indexable(texture2d)(float,float,float,float) r0.xyzw, v3.xyxx, t16.xyzw, s0
ge r1.x, cb1[4].x, l(1.000000)
if_nz r1.x
  // blend t = smoothstep(0.3, 0.7, noise)
  mul r1.yz, v1.xxyx, l(0.000000, 0.007813, 0.007813, 0.000000)
  sample_indexable(texture2d)(float,float,float,float) r1.y, r1.yzyy, t4.yxzw, s0
  mad_sat r1.y, r1.y, l(2.500000), l(-0.750000)
  mad r1.z, r1.y, l(-2.000000), l(3.000000)
  mul r1.y, r1.y, r1.y
  mul r1.y, r1.y, r1.z
  add r1.z, -r1.y, l(1.000000)
  // count c (at most the nine textures), main p = clamp(decal, 0, c - 1), second s = (p + layout) mod c
  ftou r2.x, cb1[4].x
  umin r2.x, r2.x, l(9)
  ftou r2.y, cb1[4].y
  ftoi r2.z, cb1[4].z
  imax r2.z, r2.z, l(0)
  iadd r2.w, r2.x, l(-1)
  umin r2.z, r2.z, r2.w
  iadd r2.y, r2.z, r2.y
  udiv null, r2.y, r2.y, r2.x
  // weights of the nine textures: 1 - t on the main one, t on the second
  ieq r3.xyzw, l(0, 1, 2, 3), r2.zzzz
  and r3.xyzw, r3.xyzw, r1.zzzz
  ieq r4.xyzw, l(0, 1, 2, 3), r2.yyyy
  and r4.xyzw, r4.xyzw, r1.yyyy
  add r3.xyzw, r3.xyzw, r4.xyzw
  ieq r4.xyzw, l(4, 5, 6, 7), r2.zzzz
  and r4.xyzw, r4.xyzw, r1.zzzz
  ieq r5.xyzw, l(4, 5, 6, 7), r2.yyyy
  and r5.xyzw, r5.xyzw, r1.yyyy
  add r4.xyzw, r4.xyzw, r5.xyzw
  ieq r5.xy, l(8, 8, 0, 0), r2.zyzz
  and r5.x, r5.x, r1.z
  and r5.y, r5.y, r1.y
  add r5.x, r5.y, r5.x
  sample_indexable(texture2d)(float,float,float,float) r6.xyzw, v3.xyxx, t32.xyzw, s0
  mul r0.xyzw, r6.xyzw, r3.xxxx
  sample_indexable(texture2d)(float,float,float,float) r6.xyzw, v3.xyxx, t33.xyzw, s0
  mad r0.xyzw, r6.xyzw, r3.yyyy, r0.xyzw
  sample_indexable(texture2d)(float,float,float,float) r6.xyzw, v3.xyxx, t34.xyzw, s0
  mad r0.xyzw, r6.xyzw, r3.zzzz, r0.xyzw
  sample_indexable(texture2d)(float,float,float,float) r6.xyzw, v3.xyxx, t35.xyzw, s0
  mad r0.xyzw, r6.xyzw, r3.wwww, r0.xyzw
  sample_indexable(texture2d)(float,float,float,float) r6.xyzw, v3.xyxx, t36.xyzw, s0
  mad r0.xyzw, r6.xyzw, r4.xxxx, r0.xyzw
  sample_indexable(texture2d)(float,float,float,float) r6.xyzw, v3.xyxx, t37.xyzw, s0
  mad r0.xyzw, r6.xyzw, r4.yyyy, r0.xyzw
  sample_indexable(texture2d)(float,float,float,float) r6.xyzw, v3.xyxx, t38.xyzw, s0
  mad r0.xyzw, r6.xyzw, r4.zzzz, r0.xyzw
  sample_indexable(texture2d)(float,float,float,float) r6.xyzw, v3.xyxx, t39.xyzw, s0
  mad r0.xyzw, r6.xyzw, r4.wwww, r0.xyzw
  sample_indexable(texture2d)(float,float,float,float) r6.xyzw, v3.xyxx, t40.xyzw, s0
  mad r0.xyzw, r6.xyzw, r5.xxxx, r0.xyzw
endif
mul r0.xyzw, r0.xyzw, cb1[0].xyzw
#include "shadow.inc"
mov r1.xyz, v2.xyzx
#include "lighting.inc"
ret
