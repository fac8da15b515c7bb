#pragma once
// The effects runtime's start and end.
//
// TODO(world): the effect system, its directory, emitters and marks.

#include <cstdint>

struct matrix4x4;
struct mesh_instance_record;
struct nglMesh;
struct nglMeshInstance;

// Called twice before efx_init (16,000 and 48,000).
void efx_set_capacities(uint32_t capacity);
void efx_init();
void efx_shutdown();

// The order in which the runtime draws its pending effects (a qsort-style
// comparison), handed over by the render set-up.
typedef int (*efx_sort_callback)(const void* a, const void* b);
void efx_set_sort_callback(efx_sort_callback callback);
efx_sort_callback efx_get_sort_callback();
// The scene the pending effects are drawn into, then their draw.
// TODO(world): the pending effects themselves.
void efx_set_render_target(void* target);
void efx_draw_pending();

// The mesh add the runtime calls for effect meshes instead of nglListAddMesh
// (null: nglListAddMesh itself); setting it answers the one before.
typedef nglMeshInstance* (*efx_mesh_add_fn)(nglMesh* mesh, const matrix4x4& local_to_world,
                                            const mesh_instance_record* params, uint32_t* const* instance_data,
                                            uint32_t draw_kind);
efx_mesh_add_fn efx_set_mesh_add_hook(efx_mesh_add_fn hook);
efx_mesh_add_fn efx_get_mesh_add_hook();
