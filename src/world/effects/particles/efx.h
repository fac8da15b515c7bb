#pragma once
// The effects runtime's start and end: the state block with its pools, the
// effect directory, the drawing buffers, the built-in package and the marks.

#include <cstdint>

struct matrix4x4;
struct mesh_instance_record;
struct nglMesh;
struct nglMeshInstance;

// Drawing's capacities per frame, vertices and indices (16000 and 48000 by
// default); efx_init makes the buffers with them.
void efx_set_vertex_limit(uint32_t limit);
void efx_set_index_limit(uint32_t limit);
void efx_init();
void efx_shutdown();

// The order in which the runtime draws its pending effects (a qsort-style
// comparison), handed over by the render set-up.
typedef int (*efx_sort_callback)(const void* a, const void* b);
void efx_set_sort_callback(efx_sort_callback callback);
efx_sort_callback efx_get_sort_callback();
// The mesh add the runtime calls for mesh particles instead of
// nglListAddMesh (null: nglListAddMesh itself); setting it answers the one
// before.
typedef nglMeshInstance* (*efx_mesh_hook_fn)(nglMesh* mesh, const matrix4x4& local_to_world,
                                             const mesh_instance_record* params, uint32_t* const* parameter_set,
                                             uint32_t flags);
efx_mesh_hook_fn efx_set_mesh_hook(efx_mesh_hook_fn hook);
efx_mesh_hook_fn efx_get_mesh_hook();
