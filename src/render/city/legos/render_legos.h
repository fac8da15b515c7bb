#pragma once
// The city's static legos: each frame the render-data job walks the lego map
// of every visible region under the view's ground polygon and picks what to
// draw (sphere legos that have not faded out and are not culled; buildings
// with a face turned to the eye that the occluders do not hide) into lists
// 2 and 3 of the frame render data; the late world pass draws the picks.

#include <cstdint>

#include "core/math/matrix4x4.h"
#include "physics/collision/static_world/lego_record.h"
#include "physics/collision/static_world/region_lists.h"

struct render_data_descriptor;
struct region;
struct lego_map_root_node;

// Sphere legos fade between 40 and 50 of their radii; the scale is stored
// each frame for the visitor.
inline constexpr float lego_fade_start = 40.0f;
inline constexpr float lego_fade_end = 50.0f;
// Sphere legos below this radius are small: they fade and are dropped
// beyond small_lego_reach.
inline constexpr float small_lego_radius = 20.0f;
inline constexpr float small_lego_reach = 20000.0f;

// The job's lego step, on the job's copy of the descriptor: lists 2 and 3
// refilled from the visible regions (list 0).
void build_render_data_legos(render_data_descriptor& descriptor);

// Hands the render-data job its lego step (at the render set-up).
void render_legos_setup();

// The walk's visitor over one region's lego map.
struct rd_build_render_legos_visitor final : subdivision_visitor {
  rd_build_render_legos_visitor(region* r, render_data_descriptor* d, const lego_map_root_node* map)
      : reg(r), descriptor(d), lego_map(map) {}
  // Always 0: the walk goes on.
  uint32_t visit(void* record) override;

  region* reg;
  render_data_descriptor* descriptor;
  const lego_map_root_node* lego_map;
};

// The two kinds of record, given at their offset in the lego array.
void sphere_lego_visit(rd_build_render_legos_visitor& visitor, const void* record, uint32_t offset);
void box_lego_visit(rd_build_render_legos_visitor& visitor, const void* record, uint32_t offset);

// A box lego's world transform: rows (cos yaw, 0, sin yaw, 0), (0, 1, 0, 0),
// (-sin yaw, 0, cos yaw, 0) and (x, y, z, 0).
matrix4x4& lego_box_transform(matrix4x4& out, const box_lego_shape& lego);

// Appends an element to list 3 and returns it (null when it cannot grow).
struct box_lego_pick;
box_lego_pick* box_lego_list_push();

// The late world pass's lego draw: each pick whose region is loaded.
void lego_render();
// Legos the late world pass drew in its last run (spheres and buildings).
uint32_t lego_render_drawn_count();
