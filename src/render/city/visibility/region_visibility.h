#pragma once
// The region passes of the camera update: which loaded regions the view
// polygon touches (list 0 of the frame render data), and the oriented boxes
// of the static leaves near the view that occlude (list 4); and the
// connected-region walk of the area effects. The visitors are the walks'
// callbacks over the world's trees.

#include <cstdint>

#include "core/math/vector3d.h"
#include "physics/collision/static_world/region_lists.h"

struct region;
struct frame_render_data;

// Advanced under the region lock by each region walk that stamps regions; a
// region whose stamp equals it was met already in this walk.
extern uint32_t region_visibility_stamp;

// Regions under the view polygon that are loaded and not yet stamped; each
// is stamped as it is taken. Holds 20.
struct region_visibility_visitor : region_list_visitor {
  static constexpr uint32_t capacity = 20;
  uint32_t visit(void* item) override;

  uint32_t count = 0;
  region* regions[capacity] = {};
};

// Distinct regions handed to it, up to 15.
struct region_intersect_visitor : region_list_visitor {
  static constexpr uint32_t capacity = 15;
  uint32_t visit(void* item) override;

  uint32_t count = 0;
  region* regions[capacity] = {};
};

// Static leaves of kinds 4-9 that may occlude, as occluder boxes into list 4
// (once per walk of the traversal slot).
struct occlusion_visitor : subdivision_visitor {
  explicit occlusion_visitor(uint32_t traversal_slot) : slot(traversal_slot) {}
  uint32_t visit(void* node) override;

  uint32_t slot;
};

// The region pass: list 0.
void region_visibility_update(frame_render_data& data);
// The occluder pass: list 4 from the regions of list 0.
void occluder_collect(frame_render_data& data);

// Regions gathered around a sphere through the regions' connections.
struct connected_region_list {
  static constexpr uint32_t capacity = 30;
  region* regions[capacity];
  uint32_t count;
};
// Appends the region (unless null or held; a region that is not loaded only
// when loaded_only is false) and walks on into every connected region whose
// bounds the sphere touches. Stops taking regions at 30 and never walks a
// region twice, so rings of connections end.
void region_walk_connected(connected_region_list& list, region* start, const vector3d& centre, float radius,
                           bool loaded_only);
