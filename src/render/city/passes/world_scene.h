#pragma once
// Small pieces of the world render: the copy of a scene's settings (the
// culling scene the region mesh pass tests against is last frame's world
// scene), the world scene's post-render callback, the light set of a point
// and the mesh add that gives effect meshes their district's lights.

#include <cstdint>

#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"

struct nglScene;
struct nglMesh;
struct nglMeshInstance;
struct mesh_instance_record;
struct region;

// Every setting of `from` into `to` (matrices, projection, viewport, scissor,
// targets, clear values, depth and stencil bytes, callbacks, time, flags);
// `to` keeps its links in the scene tree, its name, its node lists and its
// frame-owned blocks (parameters, light context, attachments).
nglScene* ngl_scene_copy(nglScene* to, const nglScene* from);

// The world scene's post-render callback: the post-process filter chain.
void world_scene_post_render(void* data = nullptr);
// The refraction and highlight lists, the post-process chain into the
// frame's colour target (or the colour copied without a chain), then the
// state cache invalidated: render_special_lists_and_chain on the current
// scene.
void render_filter_chain();

// The value an instance record's light-set slot holds for a point of a
// region (the mesh index picks a cell of the region's light grid). Null
// when the region has no lights.
// TODO(render): a district's light grid, and how a mesh index picks its
// cell, are not known (region_records.light_grid), so the region's set is
// taken.
const void* light_set_of_point(const region* r, uint32_t mesh_index, const vector3d& point);

// nglListAddMesh with the lights of the innermost district at the matrix's
// position written into the caller's instance record (when one is given).
nglMeshInstance* mesh_add_with_district_lights(nglMesh* mesh, const matrix4x4& local_to_world,
                                               const mesh_instance_record* params, uint32_t* const* instance_data,
                                               uint32_t draw_kind);
