#pragma once
// The building facades: each visible building lego of the region render
// data is a box of 5-unit window cells whose four walls and roof are drawn
// as mesh instances. Cells just in front of the camera get one detailed
// window mesh each; all others are quads cut from the shared quad grid
// (quad_set.h) by one instance per face with one vertex range per column.

#include <cstdint>

#include "core/math/matrix4x4.h"

struct environment_state;
struct mesh_instance_record;
struct nglMesh;
struct nglMeshInstance;
struct nglScene;
struct region;
struct building_style_slot;
struct building_lod_horizon;

// Byte offsets of a building lego record (kind 14, at least 144 bytes). The
// facades write only the flags and the radius.
inline constexpr uint32_t building_lego_id_at = 2;
inline constexpr uint32_t building_lego_face_mask_at = 4;
inline constexpr uint32_t building_lego_styles_at = 14;
inline constexpr uint32_t building_lego_first_rows_at = 19;
inline constexpr uint32_t building_lego_flags_at = 120;
inline constexpr uint32_t building_lego_radius_at = 140;
inline constexpr uint32_t building_lego_radius_valid = 0x10;
// Set once the lego's oversized faces have been reported.
inline constexpr uint32_t building_lego_size_reported = 0x20;

// Buildings whose nearest height lies farther than this are not drawn.
inline constexpr float building_draw_distance = 600.0f;

// The instance parameter numbers the facades set, registered once.
struct building_facade_param_numbers {
  uint32_t draw_ranges;      // the face's {first vertex, count} pairs, ended by -1
  uint32_t instance_record;  // the 96-byte record: lego id and face
  uint32_t instance_sphere;  // four floats: centre offset from the quad origin, radius
  uint32_t building_lod;     // the region's building LOD parameters
  uint32_t environment;      // the caller's lighting environment
};
const building_facade_param_numbers& building_facade_params();

// The instance record's two words the facades fill (the horizon-map entry
// index and its offset).
struct building_instance_record {
  int32_t id;
  uint32_t face;
  uint32_t rest[22];
};
static_assert(sizeof(building_instance_record) == 96);

// Where the facades add their instances: nglListAddMesh unless a test
// watches them.
using building_add_mesh_fn = nglMeshInstance* (*)(nglMesh* mesh, const matrix4x4& local_to_world,
                                                  const mesh_instance_record* params, uint32_t* const* instance_data,
                                                  uint32_t draw_kind);
extern building_add_mesh_fn building_facade_add_mesh;

// What the facades added since start-up, for the run's report.
struct building_facade_totals {
  uint64_t quads;       // whole-face quad instances
  uint64_t near_cells;  // near cells drawn as their own meshes
};
extern building_facade_totals g_building_facade_totals;

// The region's building LOD parameters with their horizon map (null when it
// has none), as region loading checked and built them. The app installs the
// region field's reader; unset, no region has any.
extern const building_lod_horizon* (*building_region_lod_param)(region* r);

// Draws one building lego into the current scene: makes the quad set on
// the first call, caches the radius, then submits.
void building_lego_render(void* lego, region* r);
// The building's local-to-world matrix (yaw about the vertical axis, then
// the position).
matrix4x4& building_lego_matrix(const void* lego, matrix4x4& out);
// The distance, frustum and facing tests and the faces' instances, all
// under one hold of the render-list lock. `reserved` is not read.
void building_lego_submit(void* lego, nglScene* scene, const matrix4x4& m, environment_state* environment, region* r,
                          uint32_t reserved);
// The style slot a face draws with: its own, else (missing meshes or a
// style past the set) style 0 or 1 by the tick count, switching every 60
// ticks; null when that slot lacks meshes too.
const building_style_slot* building_face_style(const building_style_slot* styles, uint8_t style, uint32_t ticks);
