#pragma once
// Which lighting environment lights a place: the smallest environment box
// around the point, over a region's box set or over several regions, else
// the environment named "global"; the answers are the environments' records
// of this frame. Also the box lookup by name that scripts use to give a box
// another environment.

#include <cstdint>

#include "core/math/vector3d.h"
#include "physics/collision/static_world/region_lists.h"
#include "render/lights/object_lighting.h"
#include "render/world_data/city_data.h"
#include "render/world_data/environment.h"

struct region;

// Finds the smallest box leaf containing the point among the leaves it is
// shown. A leaf filed in several cells is tested once per traversal (its
// stamp for the slot); a leaf flagged excluded is never chosen; points on a
// face are inside; of equal volumes the first visited stays.
struct smallest_environment_box_visitor : subdivision_visitor {
  vector3d point;
  void* best = nullptr;
  uint32_t slot = 0;
  float smallest = 3.4028235e38f;

  explicit smallest_environment_box_visitor(const vector3d& p, uint32_t traversal_slot)
      : point(p), slot(traversal_slot) {}
  uint32_t visit(void* node) override;
};

// The box whose leaf is the best one (the leaf's user word), or null.
environment_box* environment_box_of_leaf(const void* leaf);

// Shows the visitor the set's leaves around the point: the set's tree when
// it has one, else every bound box leaf in loading order.
void environment_box_set_visit_point(const environment_box_set& set, const vector3d& point,
                                     smallest_environment_box_visitor& visitor);
// The smallest box of the set containing the point (its volume into
// *volume when given), or null. Takes and gives back a traversal slot.
environment_box* environment_box_set_smallest(const environment_box_set& set, const vector3d& point,
                                              float* volume = nullptr);

// The environment named "global": looked up on first need and kept (an
// atomic pointer, so requesters on any thread see it whole). Null while none
// is loaded; a miss is looked up again next time.
Environment* environment_global();
// Forgets the kept one (a new session's data, tests).
void environment_global_forget();

// This frame's record of the environment of the smallest box of the region
// around the point, else of the global environment.
environment_state* environment_record_at(region* r, const vector3d& point);
// The same over a list of regions (null entries, regions not loaded or
// without boxes are passed over); *used_global (when given) tells whether it
// fell back to the global environment.
environment_state* environment_record_at_point(region* const* regions, uint32_t count, const vector3d& point,
                                               bool* used_global);
// The region's default record of this frame: its first box's environment,
// else the global one. Asked twice in a frame, the same record.
environment_state* region_environment_record_get(region* r);
// The global environment's record of this frame.
environment_state* environment_apply_global();
// The environment (not its record) at the point over the regions, or the
// global one.
Environment* environment_at_point(region* const* regions, uint32_t count, const vector3d& point,
                                  bool* used_global);

// The script's change of a box's environment: the box of that name in the
// set takes the loaded environment of the file name (resource type 30);
// nothing changes when the box or the environment is missing (reported).
// True when the box changed.
bool change_environment_box_env_file(environment_box_set* set, uint32_t box_name_hash, const char* file_name);

// The record an entity draw takes at a point: the smallest box of the
// district holding it, else the global environment (*indoor: a box was
// found).
environment_state* environment_record_for_draw(const vector3d& point, bool* indoor);

// The shadows' lighting query: the key light of the environment at the
// point (its Outdoors' sun and sky body).
void environment_lookup_install();
void environment_lookup_uninstall();
