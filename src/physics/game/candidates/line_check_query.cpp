// One segment query and its nearest hit: the step every line check runs
// (whole, or once per piece of a long line).

#include <cmath>

#include "physics/collision/queries/local_collision_query.h"
#include "physics/collision/subdivision/subdivision_walk.h"
#include "physics/game/candidates/convex_tests.h"

namespace {

bool finite(const vector3d& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

bool line_check_run_query(const vector3d& start, const vector3d& end,
                          const local_collision::entfilter_base* entity_filter,
                          const local_collision::static_colgeom_filter_base* static_filter, vector3d& out_hit_point,
                          vector3d& out_normal, void** out_region, entity_base** out_hit_entity,
                          void** out_static_hit, bool start_inside) {
  // A segment with a non-finite end reaches nothing (its gather box would
  // span the world, or be no box at all).
  if (!finite(start) || !finite(end)) {
    if (out_region != nullptr) *out_region = nullptr;
    return false;
  }
  primitive_list_t pool;
  local_collision_primitive* head =
      local_collision_query_segment(pool, start, end, entity_filter, static_filter, local_collision_query{});

  local_collision_segment segment{};
  segment.start = start;
  segment.end = end;
  local_collision_hit hit{};
  const bool found = local_collision_test_segment(head, segment, start_inside, nullptr, nullptr, &hit);
  if (found) {
    out_hit_point = hit.point;
    out_normal = hit.normal;
    if (hit.is_entity) {
      if (out_hit_entity != nullptr)
        *out_hit_entity = hit.clone != nullptr ? hit.clone : static_cast<entity_base*>(hit.object);
    } else if (out_static_hit != nullptr) {
      *out_static_hit = hit.object;
    }
  }
  if (out_region != nullptr) {
    *out_region = nullptr;
    if (found) {
      region_hit_list regions;
      regions.count = 0;
      subdivision_visit_sphere(hit.point, 0.0f, regions);
      if (regions.count > 0) *out_region = regions.regions[0];
    }
  }
  local_collision_release(pool, &head);
  return found;
}
