// Control point of a tessellated instance's shadow, as for the main pass, with one addition: an instance
// that lies more than 50 units outside its slice's light box (slice k = x of its record's data) casts
// nothing into that slice, so its patches are flagged to be dropped by the hull shader.
#include "vs_control_point_head.inc"
#include "vs_control_point_body.inc"
ftou r6.y, v13.x
umin r6.y, r6.y, l(2)
ishl r6.x, r6.y, l(2)
mov r5.xyz, v12.xyzx
mov r5.w, l(1.000000)
dp4 r4.x, r5.xyzw, cb0[8].xyzw
dp4 r4.y, r5.xyzw, cb0[9].xyzw
dp4 r4.z, r5.xyzw, cb0[10].xyzw
dp4 r4.w, r5.xyzw, cb0[11].xyzw
dp4 r5.x, r4.xyzw, cb0[r6.x + 12].xyzw
dp4 r5.y, r4.xyzw, cb0[r6.x + 13].xyzw
max r5.x, |r5.x|, |r5.y|
mad r5.y, cb0[r6.x + 12].x, l(50.000000), l(1.000000)
ge r5.x, r5.y, r5.x
and o1.w, r5.x, l(0x3f800000)
ret
