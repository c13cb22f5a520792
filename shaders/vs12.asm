// Instanced mesh vertex: skinned like a single mesh, then placed by its instance record's world and
// normal matrices and projected by the camera.

.signature ISGN
#include "sig_mesh_vertex.inc"
#include "sig_instance_record.inc"
.end

.signature OSGN
#include "sig_surface_out.inc"
.end

vs_5_0
dcl_globalFlags refactoringAllowed
dcl_constantbuffer CB0[8], immediateIndexed
dcl_constantbuffer CB2[525], dynamicIndexed
#include "dcl_mesh_vertex.inc"
dcl_input v14.xyzw
dcl_input v15.xyzw
dcl_input v16.xyzw
dcl_input v17.xyzw
dcl_input v18.xyz
dcl_input v19.xyz
dcl_input v20.xyz
#include "dcl_surface_out.inc"
dcl_temps 6
dcl_indexableTemp x0[8], 4
#include "mesh_local.inc"
#include "instance_world.inc"
#include "view_projection.inc"
#include "write_surface_out.inc"
ret
