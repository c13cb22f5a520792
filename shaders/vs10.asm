// Control point of a tessellated instance: skinned, placed by its instance record. Carries world position
// and height above the plant's base, world normal and keep flag, uv, wind phase (from the instance's
// position) and the record's shadow slice.
#include "vs_control_point_head.inc"
#include "vs_control_point_body.inc"
// An instance whose position lies more than 50 units outside the camera's view shows nothing (its plants
// are smaller than that, as the shadow pass also takes them to be), so its patches are flagged to be
// dropped by the hull shader. The view keeps world distances; the side planes of the projection are
// |x| = z / P00 and |y| = z / P11, the near and far planes z = 1 and z = 3000.
mov r5.xyz, v12.xyzx
mov r5.w, l(1.000000)
dp4 r4.x, r5.xyzw, cb0[0].xyzw
dp4 r4.y, r5.xyzw, cb0[1].xyzw
dp4 r4.z, r5.xyzw, cb0[2].xyzw
mov r6.x, cb0[4].x
mov r6.y, cb0[5].y
div r6.xy, l(1.000000, 1.000000, 0.000000, 0.000000), r6.xyxx
mad r6.zw, r6.xxxy, r6.xxxy, l(0.000000, 0.000000, 1.000000, 1.000000)
sqrt r6.zw, r6.zzzw
mul r6.zw, r6.zzzw, l(0.000000, 0.000000, 50.000000, 50.000000)
mad r5.x, -r4.z, r6.x, |r4.x|
mad r5.y, -r4.z, r6.y, |r4.y|
ge r5.xy, r6.zwzz, r5.xyxx
and r5.x, r5.x, r5.y
ge r5.y, r4.z, l(-49.000000)
and r5.x, r5.x, r5.y
ge r5.y, l(3050.000000), r4.z
and r5.x, r5.x, r5.y
and o1.w, r5.x, l(0x3f800000)
ret
