// Mesh vertex of the main pass: skinned by the bone matrices, placed by the mesh's world matrix and
// projected by the camera. Passes world position (w: mesh-space height), world normal and uv on.

.signature ISGN
#include "sig_mesh_vertex.inc"
.end

.signature OSGN
#include "sig_surface_out.inc"
.end

vs_5_0
dcl_globalFlags refactoringAllowed
dcl_constantbuffer CB0[8], immediateIndexed
dcl_constantbuffer CB2[525], dynamicIndexed
#include "dcl_mesh_vertex.inc"
#include "dcl_surface_out.inc"
dcl_temps 6
dcl_indexableTemp x0[8], 4
#include "mesh_local.inc"
#include "mesh_world.inc"
#include "view_projection.inc"
#include "write_surface_out.inc"
ret
