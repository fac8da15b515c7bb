// Vehicle placement: the exact form, the road form and the goto spot.

#include "ai/traffic/spawn/vehicle_placement.h"

#include <cfloat>
#include <deque>
#include <vector>

#include "ai/traffic/road/road_network.h"
#include "ai/traffic/road/road_queries.h"
#include "ai/traffic/road/traffic_lanes.h"
#include "ai/traffic/road/vehicle_spawn_point.h"
#include "ai/framework/ai_world_services.h"
#include "core/math/geometry/geometry.h"
#include "entity/kinds/vehicle.h"
#include "entity/model/entity_base.h"

namespace {

// Restricted lanes are open to a vehicle no script holds.
bool restricted_allowed(entity_base* v) {
  // An entity that isn't a vehicle has no claim count to check, so it may use restricted lanes as
  // well.
  return !v->is_vehicle() || static_cast<const vehicle*>(v)->claim_count <= 0;
}

// Moves the translation row along the matrix's own forward row, so the rotation stays as it was.
// With forward (0, 0, 1), an offset of 0.5 takes z from 10 to 10.5, and a negative offset moves it
// backward.
void shift_along_forward(matrix4x4& t, float offset) {
  for (int c = 0; c < 3; ++c) t.m[3][c] += t.m[2][c] * offset;
  t.m[3][3] = 1.0f;
}

// An index that yields no lane or no profile counts as not allowed, so callers need no check of
// their own.
bool lane_kind_allowed(int32_t lane, bool allow_single, bool allow_restricted) {
  const traffic_lane* l = traffic_lane_at(lane);
  const road_profile* p = l != nullptr ? road_network_profile(l->segment) : nullptr;
  if (p == nullptr) return false;
  if (!allow_single && (p->flags & road_profile::flag_single_lane) != 0) return false;
  if (!allow_restricted && (p->flags & road_profile::flag_restricted) != 0) return false;
  return true;
}

}  // namespace

// Without place_flag_on_road the position is taken as given: no lane or clearance test runs, the
// distance and avoid flags are ignored, and only a null entity fails. With it a spawn point is
// searched for, and the entity is moved only if one is found.
bool place_vehicle(entity_base* v, const vector3d& position, const vector3d& facing, float min_distance,
                   float max_distance, uint32_t flags) {
  if (v == nullptr) return false;
  matrix4x4 t;
  if ((flags & place_flag_on_road) == 0) {
    t.set_identity();
    t.m[3][0] = position.x;
    t.m[3][1] = position.y;
    t.m[3][2] = position.z;
    t.m[3][3] = 1.0f;
    // A facing point on the position itself gives no direction: the
    // orientation stays the identity.
    if ((flags & place_flag_facing) != 0 && vector3d_length_squared(vector3d_sub(facing, position)) > 1e-8f)
      matrix4x4_look_at(t, facing);
    ai_world().set_po(v, t);
    return true;
  }
  // The two distances count only when their flag is set; otherwise null is passed and their values
  // are ignored.
  const bool distances = (flags & place_flag_distances) != 0;
  const bool toward = (flags & place_flag_facing) != 0;
  if (!find_vehicle_spawn_point(t, position, ai_world().length(v), distances ? &min_distance : nullptr,
                                distances ? &max_distance : nullptr, toward ? &facing : nullptr,
                                (flags & place_flag_avoid_view) != 0, (flags & place_flag_avoid_spectacle) != 0, false,
                                restricted_allowed(v)))
    return false;
  shift_along_forward(t, ai_world().centre_offset(v));
  ai_world().set_po(v, t);
  return true;
}

// Returns false and leaves the entity where it was when no spot is found. Of the flags, only avoid
// view, avoid spectacle and single lane are read here.
bool place_vehicle_for_goto(entity_base* v, const vector3d& goal, float radius, float min_road_distance,
                            float max_road_distance, uint32_t flags) {
  if (v == nullptr) return false;
  matrix4x4 t;
  if (!find_vehicle_goto_spot(t, goal, radius, ai_world().length(v), min_road_distance,
                              max_road_distance, (flags & place_flag_avoid_view) != 0,
                              (flags & place_flag_avoid_spectacle) != 0, (flags & place_flag_single_lane) != 0,
                              restricted_allowed(v)))
    return false;
  shift_along_forward(t, ai_world().centre_offset(v));
  ai_world().set_po(v, t);
  return true;
}

// Searches breadth first from the lanes at the goal back through the lanes leading into them, so a
// vehicle put at the result faces along traffic toward the goal. The first candidate passing every
// test wins; no best one is sought.
bool find_vehicle_goto_spot(matrix4x4& out, const vector3d& goal, float radius, float spacing,
                            float min_road_distance, float max_road_distance, bool avoid_visible,
                            bool avoid_spectacle, bool allow_single, bool allow_restricted) {
  // A step below 0.1 m would walk a lane almost forever.
  if (!(spacing >= 0.1f)) spacing = 0.1f;
  std::vector<uint32_t> start;
  // The nearest lane is a fallback for an empty sphere only. If the sphere holds lanes but all are
  // of a disallowed kind, the queue stays empty and the search fails.
  if (!find_lanes_in_sphere(goal, radius, start)) {
    const int32_t l = find_nearest_lane(goal.x, goal.y, goal.z, nullptr, nullptr, nullptr, false, false, allow_single,
                                        allow_restricted);
    if (l < 0) return false;
    start.assign(1, static_cast<uint32_t>(l));
  }
  std::vector<float> road(g_traffic_lane_count, FLT_MAX);
  std::deque<int32_t> lanes;
  std::deque<vector3d> entries;
  for (uint32_t s : start) {
    const int32_t lane = static_cast<int32_t>(s);
    if (!lane_kind_allowed(lane, allow_single, allow_restricted)) continue;
    const traffic_lane& l = g_traffic_lanes[lane];
    vector3d entry;
    closest_point_on_segment(goal, l.start, l.end, &entry);
    lanes.push_back(lane);
    entries.push_back(entry);
    // Zero also keeps a start lane from being queued again, since no later distance can be below
    // it.
    road[lane] = 0.0f;
  }
  // Distance from the candidate's centre to each capsule end: a spacing of 5 gives 1.6 + 0.3 =
  // 1.9. Below 1.2 it turns negative, which merely swaps the ends.
  const float w = (spacing - 1.8f) * 0.5f + 0.3f;
  while (!lanes.empty()) {
    const int32_t L = lanes.front();
    lanes.pop_front();
    const traffic_lane& l = g_traffic_lanes[L];
    const vector3d D = l.unit_direction;
    const vector3d S = l.start, E = l.end;
    const float length = vector3d_sub(E, S).length();
    // Entries were pushed in step with the start lanes, and lanes found later queue behind them,
    // so a remaining entry belongs to the lane just popped.
    const bool from_entry = !entries.empty();
    vector3d P = E;
    if (from_entry) {
      P = entries.front();
      entries.pop_front();
    }
    // Centres start half a spacing behind P and step back by a whole one: on a 20 m lane entered
    // at its end, a spacing of 5 tries 17.5, 12.5, 7.5 and 2.5 m.
    vector3d c = vector3d_sub(P, vector3d_scale(D, spacing * 0.5f));
    // The length doesn't change in the loop. The test skips candidates on a degenerate lane, whose
    // predecessors are still followed below.
    while (length >= 0.0001f) {
      const float along = vector3d_dot(vector3d_sub(c, S), D);
      if (along < 0.0f || along > length) break;
      const float r = from_entry ? vector3d_sub(P, c).length() : vector3d_sub(E, c).length() + road[L];
      // Both bounds are exclusive: a spot exactly at the minimum or maximum is refused.
      if (min_road_distance < r && r < max_road_distance) {
        const spawn_capsule capsule{vector3d(c.x - D.x * w, 1.3f, c.z - D.z * w),
                                    vector3d(c.x + D.x * w, 1.3f, c.z + D.z * w), 1.8f};
        const bool seen = avoid_visible && (is_point_in_view(capsule.a) || is_point_in_view(capsule.b));
        const bool spectacle = avoid_spectacle && (ai_world().spectacle_point_contains(c, 1) ||
                                                   ai_world().spectacle_point_contains(c, 7));
        if (!seen && !spectacle && capsule_is_clear(capsule, nullptr, 0.0f)) {
          out.set_from_facing_up(D, vector3d(0, 1, 0), c);
          return true;
        }
      }
      c = vector3d_sub(c, vector3d_scale(D, spacing));
    }
    lane_link_list before{};
    lane_neighbours(L, 0, before, allow_single, allow_restricted, true, false, false);
    for (uint32_t k = 0; k < before.count; ++k) {
      const uint32_t q = before.lanes[k];
      if (q >= g_traffic_lane_count) continue;
      const float d = road[L] + vector3d_sub(S, g_traffic_lanes[q].end).length();
      // Requiring a strictly shorter distance ends the search on looping roads, as going round a
      // loop can't lower the value.
      if (d < road[q]) {
        road[q] = d;
        lanes.push_back(static_cast<int32_t>(q));
      }
    }
  }
  // On failure the output is overwritten with the identity, so callers must test the result before
  // using it.
  out.set_identity();
  return false;
}
