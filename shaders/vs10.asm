// Control point of a tessellated instance: skinned, placed by its instance record. Carries world position
// and height above the plant's base, world normal and keep flag, uv, wind phase (from the instance's
// position) and the record's shadow slice.
#include "vs_control_point_head.inc"
#include "vs_control_point_body.inc"
mov o1.w, l(1.000000)
ret
