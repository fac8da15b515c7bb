/*
 * Finds a spot on the nearest suitable lane where a vehicle-sized capsule touches no entity that
 * blocks. find_vehicle_spawn_point picks the lane, tries the point closest to the request, then
 * steps outward along the lane. It hands each candidate to capsule_is_clear, which queries the
 * collision world and looks at entities only, never static geometry. The first clear candidate
 * becomes the output matrix; until then that matrix stays the identity.
 */
#include "ai/traffic/road/vehicle_spawn_point.h"

#include <algorithm>
#include <cmath>
#include <deque>

#include "ai/traffic/road/road_queries.h"
#include "ai/traffic/road/traffic_lanes.h"
#include "core/debug/debug.h"
#include "core/math/geometry/geometry.h"
#include "entity/model/entity_base.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/entities/collision_pools.h"
#include "physics/collision/queries/local_collision_query.h"
#include "physics/collision_geometry.h"
#include "physics/game/candidates/convex_tests.h"

namespace {

// Rejections the whole search allows; the next one ends it.
constexpr uint32_t spawn_rejection_limit = 64;

}  // namespace

// Works in two stages: a sphere query gathers nearby entity primitives, then an exact capsule test
// drops those that are merely close. The loop runs on after the first blocker so that the list is
// complete, and so that the gathered primitives are always released at the end.
bool capsule_is_clear(const spawn_capsule& capsule, std::vector<entity_base*>* blockers, float unused) {
  static_cast<void>(unused);
  const vector3d centre = vector3d_scale(vector3d_add(capsule.a, capsule.b), 0.5f);
  // The sphere encloses the capsule: ends 8.8 apart with radius 1.8 give 4.4 + 1.8 = 6.2, unless
  // the gather cap is smaller.
  const float radius = std::min(vector3d_sub(capsule.b, capsule.a).length() / 2.0f + capsule.radius,
                                local_collision_gather_radius_cap);
  primitive_list_t pool;
  local_collision_primitive* head =
      local_collision_query_sphere(pool, centre, radius, local_collision::entfilter_accept_all(),
                                   local_collision::static_filter_reject_all(), local_collision_query{});
  const convex_test_capsule test{{capsule.a.x, capsule.a.y, capsule.a.z},
                                 {capsule.b.x, capsule.b.y, capsule.b.z},
                                 capsule.radius};
  bool clear = true;
  for (local_collision_primitive* p = head; p != nullptr; p = p->next) {
    if (p->kind != local_collision_primitive::kind_entity) continue;
    auto* e = static_cast<entity_base*>(p->object);
    const collision_geometry* g = e != nullptr ? e->get_colgeom() : nullptr;
    if (g == nullptr) continue;
    // Geometry of a kind not tested below counts as touching on the strength of the sphere query
    // alone.
    bool touches = true;
    const uint32_t kind = g->get_geometry_kind();
    if (kind == colgeom_kind_capsule || kind == colgeom_kind_mesh || kind == colgeom_kind_convex_hull) {
      matrix4x4 m;
      local_collision_primitive_transform(*p, m);
      closest_points_pair_t* contacts = capsule_vs_colgeom_contacts(test, *g, m);
      touches = contacts != nullptr;
      closest_points_pair_free_list(contacts);
    }
    if (!touches) continue;
    // For a member of a conglomerate only the owner's flags decide; the member's own exempt flag
    // is then ignored.
    entity_base* owner = e->get_conglom_owner();
    const uint32_t flags = owner != nullptr ? owner->flags : e->flags;
    if ((flags & entity_flag_spawn_exempt) != 0) continue;
    clear = false;
    if (blockers != nullptr) blockers->push_back(e);
  }
  local_collision_release(pool, &head);
  return clear;
}

bool find_vehicle_spawn_point(matrix4x4& out, const vector3d& point, float spacing, const float* min_distance,
                              const float* max_distance, const vector3d* toward, bool avoid_visible,
                              bool avoid_spectacle, bool allow_single, bool allow_restricted) {
  out.set_identity();
  if (!g_traffic_lanes_ready) return true;
  // Zero would keep the stepping loop below on the same point forever. The negated comparison also
  // refuses NaN.
  if (!(spacing > 0.0001f)) {
    debug_printf("find_vehicle_spawn_point: a spacing of %g cannot step along a lane; no spawn point\n", spacing);
    return false;
  }
  const vector3d p(point.x, 0.0f, point.z);
  const vector3d up(0.0f, 1.0f, 0.0f);
  uint32_t rejections = 0;
  // Each attempt repeats the same search: later ones matter only through
  // the rejection limit.
  for (int attempt = 0; attempt < 10; ++attempt) {
    const int32_t index = find_nearest_lane(p.x, p.y, p.z, min_distance, max_distance, toward, avoid_visible,
                                            avoid_spectacle, allow_single, allow_restricted);
    const traffic_lane* lane = traffic_lane_at(index);
    if (lane == nullptr) break;
    vector3d c;
    closest_point_on_segment(p, lane->start, lane->end, &c);
    // Spacing 10 gives (10 - 1.8) * 0.5 + 0.3 = 4.4, so with its radius the capsule reaches 6.2
    // each way. Below spacing 1.2 the value turns negative, which only swaps the two ends.
    const float half = (spacing - 1.8f) * 0.5f + 0.3f;
    const vector3d d = lane->unit_direction;
    const float length = vector3d_sub(lane->end, lane->start).length();
    std::deque<vector3d> queue{c};
    bool stepped = false;
    while (!queue.empty()) {
      const vector3d q = queue.front();
      queue.pop_front();
      // The axis lies at a fixed height of 1.3, whatever the lane's height, so the capsule covers
      // y from -0.5 to 3.1.
      const spawn_capsule capsule{vector3d(q.x - d.x * half, 1.3f, q.z - d.z * half),
                                  vector3d(q.x + d.x * half, 1.3f, q.z + d.z * half), 1.8f};
      bool accepted = capsule_is_clear(capsule, nullptr, 0.0f);
      if (accepted && avoid_spectacle)
        accepted = !point_in_blocking_spectacle(q);
      if (accepted) {
        out.set_from_facing_up(d, up, q);
        return true;
      }
      // The neighbours are queued once per attempt, and only after the closest point itself has
      // failed.
      if (!stepped) {
        stepped = true;
        // Backward first, then forward, alternately; each way stops at its
        // first spot outside the 30-unit window or off the lane.
        bool back = length >= 0.0001f, ahead = back;
        // With spacing 10 on a long lane the order is -10, +10, -20, +20; 30 fails the strict
        // test, which leaves five spots per attempt. A lane of almost no length offers only its
        // closest point.
        for (int k = 1; back || ahead; ++k) {
          for (int sense : {-1, 1}) {
            bool& going = sense < 0 ? back : ahead;
            if (!going) continue;
            const vector3d s = vector3d_add_scaled(c, d, static_cast<float>(sense * k) * spacing);
            const float along = vector3d_dot(vector3d_sub(s, lane->start), d);
            if (vector3d_sub(s, c).length_squared() < 900.0f && along >= 0.0f && along <= length)
              queue.push_back(s);
            else
              going = false;
          }
        }
      }
      // With spacing 2 a long lane has 29 spots, so two failed attempts count 58 and the seventh
      // failure of the third ends the search. With spacing 10, ten attempts make only 50 and run
      // out first.
      if (rejections >= spawn_rejection_limit) return false;
      ++rejections;
    }
    if (rejections >= spawn_rejection_limit) return false;
  }
  return false;
}
