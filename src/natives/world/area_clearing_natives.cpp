#include "natives/world/area_clearing_natives.h"

#include <cmath>
#include <vector>

#include "entity/actor/actor.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity.h"
#include "entity/model/entity_lock.h"
#include "entity/searches/entity_query.h"
#include "interfaces/standing_interface.h"
#include "natives/entity/entity_transform_natives.h"
#include "render/city/entity_sphere_region_job_type.h"
#include "physics/collision/entities/entity_grid.h"
#include "physics/collision/static_world/region_lists.h"
#include "physics/collision/static_world/static_collision_world.h"
#include "physics/collision/subdivision/box_leaf.h"
#include "physics/collision/subdivision/subdivision_walk.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "script/vm/interpreter/script_stack.h"

namespace {

constexpr uint32_t n = script_slot_bytes;
constexpr uint32_t v = script_vector3d_bytes;

// Regions are picked by the box grown this much on every axis, as the local
// segment queries pick them.
constexpr float region_margin = 20.0f;
// Riders are set down only when their carrier goes this far (squared).
constexpr float rider_release_distance_sq = 10000.0f;

vector3d add(const vector3d& a, const vector3d& b) { return vector3d(a.x + b.x, a.y + b.y, a.z + b.z); }
vector3d scaled(const vector3d& a, float k) { return vector3d(a.x * k, a.y * k, a.z * k); }
vector3d midpoint(const vector3d& a, const vector3d& b) {
  return vector3d((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f);
}

// The eight test points of a box that does not look upward, in the plane
// through its centre: the corners, then the midpoints of its sides.
struct test_points {
  bool any = false;
  vector3d p[8];
};

// Any static geometry the walk meets is a hit when there are no test points
// (an upward box wants nothing at all inside it); otherwise only geometry
// one of the four segments (the two diagonals and the two centre lines of
// the box's plane) passes through.
class static_colgeom_visitor final : public subdivision_visitor {
 public:
  static_colgeom_visitor(uint32_t slot, const test_points& points) : slot_(slot), points_(points) {}
  uint32_t visit(void* leaf) override {
    if (hit || leaf == nullptr || !leaf_node_first_visit(leaf, slot_)) return hit ? visit_stop : visit_go_on;
    static constexpr int segments[4][2] = {{0, 2}, {1, 3}, {4, 6}, {5, 7}};
    hit = !points_.any;
    for (int i = 0; i < 4 && !hit; ++i)
      hit = leaf_node_intersects_segment(leaf, points_.p[segments[i][0]], points_.p[segments[i][1]]);
    return hit ? visit_stop : visit_go_on;
  }
  bool hit = false;

 private:
  uint32_t slot_;
  const test_points& points_;
};

bool static_geometry_in(const vector3d& lo, const vector3d& hi, const test_points& points) {
  region_hit_list regions;
  regions.count = 0;
  subdivision_visit_segment(lo, hi, regions, vector3d(region_margin, region_margin, region_margin));
  for (int32_t i = 0; i < regions.count; ++i) {
    const void* root = region_records().static_root(regions.regions[i]);
    if (root == nullptr) continue;
    const uint32_t slot = subdivision_visit_begin(false);
    static_colgeom_visitor visitor(slot, points);
    static_colgeom_root_visit_segment(root, lo, hi, visitor);
    subdivision_visit_end(slot, false);
    if (visitor.hit) return true;
  }
  return false;
}

// What the clearing may never hide: the hero, a conglomerate of members and
// anything run by an AI.
bool blocks_clearing(entity_base* e) {
  if (e->is_hero()) return true;
  if (e->is_conglomerate() && static_cast<conglomerate*>(e)->member_count() != 0) return true;
  return e->is_actor() && static_cast<actor*>(e)->get_ai_core() != nullptr;
}

}  // namespace

bool clear_area_of_entities(const vector3d& point, const vector3d& direction, float size) {
  vector3d d = direction;
  const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  d = length > 0.0f ? scaled(d, 1.0f / length) : vector3d(0.0f, 0.0f, 0.0f);
  const bool upward = vector3d_dot_at_least_07(d, vector3d(0.0f, 1.0f, 0.0f));
  const float depth = upward ? 2.5f : 0.5f;
  const vector3d c = add(point, scaled(d, depth + 0.2f));
  // A flat extent of `size` across every axis the direction does not use,
  // then the depth along the direction (negative where it points down an
  // axis).
  const float* dc = &d.x;
  float extent[3];
  for (int i = 0; i < 3; ++i) extent[i] = (std::fabs(dc[i]) <= 0.0001f ? size : 0.0f) + dc[i] * depth;
  const vector3d e(extent[0], extent[1], extent[2]);
  test_points points;
  if (!upward) {
    points.any = true;
    points.p[0] = vector3d(c.x - e.x, c.y, c.z + e.z);
    points.p[1] = vector3d(c.x - e.x, c.y, c.z - e.z);
    points.p[2] = vector3d(c.x + e.x, c.y, c.z - e.z);
    points.p[3] = vector3d(c.x + e.x, c.y, c.z + e.z);
    for (int i = 0; i < 4; ++i) points.p[4 + i] = midpoint(points.p[i], points.p[(i + 1) % 4]);
  }
  if (static_geometry_in(add(c, scaled(e, -1.0f)), add(c, e), points)) return false;

  // The grid's box walk hands each entity over once, so the search needs no
  // query slot of its own to tell the ones it has seen.
  entity_search_lock_acquire();
  std::vector<entity_base*> found;
  bool aborted = false;
  entity_grid_each_in_sphere_box(the_entity_grid(), c, size, [&](entity_base* e) {
    if (aborted) return;
    if (blocks_clearing(e))
      aborted = true;
    else
      found.push_back(e);
  });
  bool free = !aborted && (upward || found.empty());
  if (free) {
    for (entity_base* e : found) {
      e->set_visible(false, false);
      e->enable_collisions(0, 1);
    }
  }
  entity_search_lock_release();
  return free;
}

void move_entity_with_riders(entity_base* e, const vector3d& position, bool tracking, const script_stack* caller) {
  if (e->is_actor() && e->attached != nullptr && e->attached->count != 0) {
    vector3d now;
    e->get_abs_position(now);
    const float dx = position.x - now.x, dy = position.y - now.y, dz = position.z - now.z;
    if (dx * dx + dy * dy + dz * dz >= rider_release_distance_sq) {
      // Setting a rider down takes it off the list: the riders are read
      // first, under the lock, and set down after.
      std::vector<entity_base*> riders;
      {
        entity_lock_scope guard(entity_link_lock());
        riders.assign(e->attached->items, e->attached->items + e->attached->count);
      }
      for (entity_base* rider : riders) {
        standing_interface* standing = find_standing_interface(rider);
        entity_base* under = standing != nullptr ? standing->get_standing_parent() : nullptr;
        if (under == nullptr) continue;
        if (under == e || (e->is_conglomerate() && under->get_conglom_owner() == e))
          standing->set_standing_parent(nullptr);
      }
    }
  }
  if (!script_native_debug_camera_allows(caller, e)) return;
  if (e->is_actor()) {
    standing_interface* standing = find_standing_interface(e);
    if (standing != nullptr && static_cast<actor*>(e)->get_ai_core() != nullptr) standing->set_standing_parent(nullptr);
    static_cast<actor*>(e)->reset_pending_motion();
  }
  // A ragdoll's biped physics places it; the position would be undone.
  if (!entity_runs_biped_physics(e)) e->set_rel_position(position);
  // An actor's collision geometry follows at once; the tracking move files
  // him in his new sector at once too.
  if (e->is_actor()) {
    static_cast<actor*>(e)->mark_colgeom_dirty(nullptr);
    if (tracking) entity_update_regions(static_cast<entity*>(e));
  }
  if (e->is_entity() && !e->is_member()) {
    static_cast<entity*>(e)->request_region_update();
    e->refresh_region_entries(nullptr);
  }
}

namespace {

void clear_area(script_stack* s, const uint8_t* at) {
  script_native_push_bool(s, clear_area_of_entities(script_native_vector(at, 0), script_native_vector(at, v),
                                                    script_native_num(at, 2 * v)));
}

// The tracking move (set) files an actor in his new sector at once; the
// plain one (move) leaves that to the region pass.
template <bool tracking>
class position_native final : public script_library_function {
 public:
  explicit position_native(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    const uint8_t* at = script_native_pop_arguments(stack, n + v);
    if (at == nullptr) return true;
    if (entity_base* e = entity_base_from_handle(script_native_word(at, 0)))
      move_entity_with_riders(e, script_native_vector(at, n), tracking, stack);
    return true;
  }
};

const script_core_native all[] = {
    script_argument_entry<2 * v + n, clear_area>({0, 429, "slf__clear_area_of_entities__vector3d__vector3d__num__t"}),
    script_native_entry<position_native<true>>({6, 461, "slf__entity__set_rel_position__vector3d__t"}),
    script_native_entry<position_native<false>>({6, 20, "slf__entity__move_rel_position__vector3d__t"}),
};

}  // namespace

std::span<const script_core_native> area_clearing_natives() { return all; }
