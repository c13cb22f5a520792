// Field tile: one continuous ground over the whole field. Every weight comes from the world position, so
// tiles that share an edge agree along it; the material's splat vector (count c, layout L, decal d) picks
// the textures that take part. With c at least 1 (at most 9) and d clamped to 0 .. c - 1:
// - bands: n = the noise texture at world xy / 2048 + (0.5, 0.375), its four nearest texels blended in
//   float; s = saturate((n - 0.27) / 0.42) * (b - 1) with b = max(c - 1, 1) bands; band k shows texture
//   (d + (k + 1) * L) mod c. With i = min(floor(s), max(b - 2, 0)) and t = smoothstep(0.3, 0.7, s - i),
//   band i weighs 1 - t and band i + 1 weighs t.
// - roads: the decal texture along two families of winding roads, 14 wide:
//   along x, y = 600 m + 9 sin(x / 97 - 0.2) + 5 sin(x / 41 + 0.3);
//   along y, x = 250 + 700 m + 9 sin(y / 89 + 2.1) + 5 sin(y / 37 + 0.2).
//   With a the distance across the nearest road of a family, that family gives 1 - smoothstep(6, 8, a):
//   px and py. The roads together take p = px + py - px py, shared in proportion to px and py, and the
//   bands keep 1 - p (both band weights times 1 - p). The decal texture runs with each road: u = across /
//   14 + 0.5, v = along / 28.
// Only textures of non-zero weight are read. Each read sits in a branch that every pixel of a 2 x 2 quad
// takes alike (a weight, or one of its fine differences across the quad, is not zero), so the sample's
// own gradients are those of an unbranched read and the anisotropic filtering is unchanged. (A read with
// explicit gradients would do as well in principle, but this platform's anisotropic filter does not
// filter a sample_d like a plain sample, even given the same gradients.) Without a splat vector (c below
// 1) the material texture is used, as on any other mesh. Then lit and shadowed.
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
ge r2.x, cb1[4].x, l(1.000000)
if_nz r2.x
  // c in r3.x (1 .. 9), L in r3.y, d in r3.z (0 .. c - 1), b in r3.w
  ftou r3.x, cb1[4].x
  umin r3.x, r3.x, l(9)
  ftou r3.y, cb1[4].y
  ftoi r3.z, cb1[4].z
  imax r3.z, r3.z, l(0)
  iadd r2.x, r3.x, l(-1)
  umin r3.z, r3.z, r2.x
  umax r3.w, r2.x, l(1)
  // n in r2.x: the four texels around the point (wrapped), blended in float; an 8-bit filtered read
  // would step the band weights in visible straight-edged terraces
  mad r2.xy, v1.xyxx, l(0.00048828125, 0.00048828125, 0.000000, 0.000000), l(0.500000, 0.375000, 0.000000, 0.000000)
  frc r2.xy, r2.xyxx
  resinfo_indexable(texture2d)(float,float,float,float)_uint r4.xy, l(0), t4.xyzw
  utof r4.zw, r4.xxxy
  mad r2.xy, r2.xyxx, r4.zwzz, l(-0.500000, -0.500000, 0.000000, 0.000000)
  round_ni r2.zw, r2.xxxy
  add r2.xy, r2.xyxx, -r2.zwzz
  ftoi r5.xy, r2.zwzz
  iadd r5.xy, r5.xyxx, r4.xyxx
  iadd r5.zw, r5.xxxy, l(0, 0, 1, 1)
  udiv null, r5.xyzw, r5.xyzw, r4.xyxy
  mov r6.zw, l(0, 0, 0, 0)
  mov r6.xy, r5.xyxx
  ld_indexable(texture2d)(float,float,float,float) r7.x, r6.xyzw, t4.xyzw
  mov r6.x, r5.z
  ld_indexable(texture2d)(float,float,float,float) r7.y, r6.xyzw, t4.yxzw
  mov r6.y, r5.w
  ld_indexable(texture2d)(float,float,float,float) r7.w, r6.xyzw, t4.yzwx
  mov r6.x, r5.x
  ld_indexable(texture2d)(float,float,float,float) r7.z, r6.xyzw, t4.yzxw
  add r7.yw, -r7.xxxz, r7.yyyw
  mad r7.xz, r2.xxxx, r7.yyww, r7.xxzz
  add r7.z, -r7.x, r7.z
  mad r2.x, r2.y, r7.z, r7.x
  // bands: s in r2.x, i in r2.y; r6.x = 1 - t, r6.y = t, r6.z and r6.w the two band textures
  mad_sat r2.x, r2.x, l(2.38095238), l(-0.642857143)
  iadd r2.yz, r3.wwww, l(0, -1, -2, 0)
  imax r2.z, r2.z, l(0)
  utof r2.yz, r2.yyzy
  mul r2.x, r2.x, r2.y
  round_ni r2.y, r2.x
  min r2.y, r2.y, r2.z
  add r2.z, r2.x, -r2.y
  mad_sat r2.z, r2.z, l(2.500000), l(-0.750000)
  mad r2.w, r2.z, l(-2.000000), l(3.000000)
  mul r2.z, r2.z, r2.z
  mul r6.y, r2.z, r2.w
  add r6.x, -r6.y, l(1.000000)
  ftou r2.y, r2.y
  iadd r2.yz, r2.yyyy, l(0, 1, 2, 0)
  imad r2.yz, r2.yyzy, r3.yyyy, r3.zzzz
  udiv null, r6.zw, r2.yyyz, r3.xxxx
  // roads: r7.x = y across the nearest road along x, r7.y = x across the nearest road along y
  mad r2.xyzw, v1.xxyy, l(0.0103092784, 0.0243902439, 0.0112359551, 0.0270270270), l(-0.200000, 0.300000, 2.100000, 0.200000)
  sincos r2.xyzw, null, r2.xyzw
  mul r2.xyzw, r2.xyzw, l(9.000000, 5.000000, 9.000000, 5.000000)
  add r2.xy, r2.xzxx, r2.ywyy
  add r7.x, v1.y, -r2.x
  add r7.y, v1.x, -r2.y
  add r7.y, r7.y, l(-250.000000)
  mul r7.zw, r7.xxxy, l(0.000000, 0.000000, 0.0016666667, 0.0014285714)
  round_ne r7.zw, r7.zzzw
  mad r7.xy, -r7.zwzz, l(600.000000, 700.000000, 0.000000, 0.000000), r7.xyxx
  // road uv (across / 14 + 0.5, along / 28): along x in r4.xy, along y in r4.zw
  mad r4.xz, r7.xxyx, l(0.0714285714, 0.000000, 0.0714285714, 0.000000), l(0.500000, 0.000000, 0.500000, 0.000000)
  mul r4.yw, v1.xxxy, l(0.000000, 0.0357142857, 0.000000, 0.0357142857)
  // px, py in r5.xy; p in r5.z; then the two roads' shares in r5.xy and the bands' 1 - p in r6.xy
  mad_sat r5.xy, |r7.xyxx|, l(0.500000, 0.500000, 0.000000, 0.000000), l(-3.000000, -3.000000, 0.000000, 0.000000)
  mad r5.zw, r5.xxxy, l(0.000000, 0.000000, -2.000000, -2.000000), l(0.000000, 0.000000, 3.000000, 3.000000)
  mul r5.xy, r5.xyxx, r5.xyxx
  mul r5.xy, r5.xyxx, r5.zwzz
  add r5.xy, -r5.xyxx, l(1.000000, 1.000000, 0.000000, 0.000000)
  mad r5.z, -r5.x, r5.y, r5.x
  add r5.z, r5.z, r5.y
  add r5.w, r5.y, r5.x
  max r5.w, r5.w, l(0.000001)
  div r5.w, r5.z, r5.w
  mul r5.xy, r5.xyxx, r5.wwww
  add r2.w, -r5.z, l(1.000000)
  mul r6.xy, r6.xyxx, r2.wwww
  // the weights: textures 0 to 3 in r1, 4 to 7 in r7; r6 = (texture 8, road along x, road along y, d)
  ieq r1.xyzw, l(0, 1, 2, 3), r6.zzzz
  and r1.xyzw, r1.xyzw, r6.xxxx
  ieq r2.xyzw, l(0, 1, 2, 3), r6.wwww
  and r2.xyzw, r2.xyzw, r6.yyyy
  add r1.xyzw, r1.xyzw, r2.xyzw
  ieq r7.xyzw, l(4, 5, 6, 7), r6.zzzz
  and r7.xyzw, r7.xyzw, r6.xxxx
  ieq r2.xyzw, l(4, 5, 6, 7), r6.wwww
  and r2.xyzw, r2.xyzw, r6.yyyy
  add r7.xyzw, r7.xyzw, r2.xyzw
  ieq r2.xy, l(8, 8, 0, 0), r6.zwzz
  and r2.xy, r2.xyxx, r6.xyxx
  add r6.x, r2.y, r2.x
  mov r6.yz, r5.xxyx
  mov r6.w, r3.z
  mov r0.xyzw, l(0, 0, 0, 0)
  // textures 0 to 3
  mov r2.xyzw, r1.xyzw
#include "splat_quad_mask.inc"
  if_nz r5.x
    sample_indexable(texture2d)(float,float,float,float) r2.xyzw, v3.xyxx, t32.xyzw, s0
    mad r0.xyzw, r2.xyzw, r1.xxxx, r0.xyzw
  endif
  if_nz r5.y
    sample_indexable(texture2d)(float,float,float,float) r2.xyzw, v3.xyxx, t33.xyzw, s0
    mad r0.xyzw, r2.xyzw, r1.yyyy, r0.xyzw
  endif
  if_nz r5.z
    sample_indexable(texture2d)(float,float,float,float) r2.xyzw, v3.xyxx, t34.xyzw, s0
    mad r0.xyzw, r2.xyzw, r1.zzzz, r0.xyzw
  endif
  if_nz r5.w
    sample_indexable(texture2d)(float,float,float,float) r2.xyzw, v3.xyxx, t35.xyzw, s0
    mad r0.xyzw, r2.xyzw, r1.wwww, r0.xyzw
  endif
  // textures 4 to 7
  mov r2.xyzw, r7.xyzw
#include "splat_quad_mask.inc"
  if_nz r5.x
    sample_indexable(texture2d)(float,float,float,float) r2.xyzw, v3.xyxx, t36.xyzw, s0
    mad r0.xyzw, r2.xyzw, r7.xxxx, r0.xyzw
  endif
  if_nz r5.y
    sample_indexable(texture2d)(float,float,float,float) r2.xyzw, v3.xyxx, t37.xyzw, s0
    mad r0.xyzw, r2.xyzw, r7.yyyy, r0.xyzw
  endif
  if_nz r5.z
    sample_indexable(texture2d)(float,float,float,float) r2.xyzw, v3.xyxx, t38.xyzw, s0
    mad r0.xyzw, r2.xyzw, r7.zzzz, r0.xyzw
  endif
  if_nz r5.w
    sample_indexable(texture2d)(float,float,float,float) r2.xyzw, v3.xyxx, t39.xyzw, s0
    mad r0.xyzw, r2.xyzw, r7.wwww, r0.xyzw
  endif
  // texture 8, then the decal texture on the two roads with their own uv
  mov r2.xyz, r6.xyzx
  mov r2.w, l(0)
#include "splat_quad_mask.inc"
  if_nz r5.x
    sample_indexable(texture2d)(float,float,float,float) r2.xyzw, v3.xyxx, t40.xyzw, s0
    mad r0.xyzw, r2.xyzw, r6.xxxx, r0.xyzw
  endif
  if_nz r5.y
    mov r2.xy, r4.xyxx
#include "splat_texture_at.inc"
    mad r0.xyzw, r2.xyzw, r6.yyyy, r0.xyzw
  endif
  if_nz r5.z
    mov r2.xy, r4.zwzz
#include "splat_texture_at.inc"
    mad r0.xyzw, r2.xyzw, r6.zzzz, r0.xyzw
  endif
else
  sample_indexable(texture2d)(float,float,float,float) r0.xyzw, v3.xyxx, t16.xyzw, s0
endif
mul r0.xyzw, r0.xyzw, cb1[0].xyzw
#include "shadow.inc"
mov r1.xyz, v2.xyzx
#include "lighting.inc"
ret
