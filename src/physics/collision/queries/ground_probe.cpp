/*
 * Casts one segment against entities and static leaves and decides whether what it hit can serve
 * as floor. The direction is both input and output: it is normalised first, gives the segment its
 * ends, and is replaced by the hit's normal only once the hit is accepted. The height query runs
 * the same probe along +y and adds a steepness test.
 */
#include "physics/collision/queries/ground_probe.h"

#include <cmath>

#include "core/debug/debug.h"
#include "entity/model/entity_base.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/queries/local_collision_query.h"

namespace {

using probe_predicate = local_collision::entfilter_AND<
    local_collision::entfilter_ENTITY,
    local_collision::entfilter_AND<local_collision::entfilter_NO_CAPSULES,
                                   local_collision::entfilter_EXCLUDE_ENTITY_AND_CHILDREN>>;

// The segment starts this far above the point, so a floor exactly at the
// point is still met.
constexpr float probe_lead = 0.1f;
// Below this squared horizontal length the probe counts as vertical.
constexpr float vertical_h2 = 0.0001f;
// The query's own mark, beside the segment bits.
constexpr uint32_t query_flag_ground_probe = 0x10;
// A static leaf's flag word bit that keeps walkers off it.
constexpr uint16_t leaf_not_walkable = 0x10;

const vector3d no_hit(ground_probe_no_hit, ground_probe_no_hit, ground_probe_no_hit);

bool finite(const vector3d& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Up to 94.9 the distance stands as asked. Beyond that, the sideways run of the whole uncut
// segment decides the limit: at distance 500, a unit x of 0.00001 drifts 0.005, whose square is
// under 0.0001, so the probe is vertical and keeps its 500. A unit x of 0.0001 drifts 0.05 and is
// cut to 94.9.
float reach_of(const vector3d& unit, float distance) {
  if (distance <= ground_probe_max_reach) return distance;
  const float s = distance + probe_lead;
  const float hx = unit.x * s, hz = unit.z * s;
  const float limit = hx * hx + hz * hz < vertical_h2 ? ground_probe_max_vertical_reach : ground_probe_max_reach;
  return distance < limit ? distance : limit;
}

// An entity may carry a walker when it has the walkable collider bit; a
// vehicle only carries the hero.
bool entity_blocks(const entity_base* hit, const entity_base* prober) {
  if ((hit->flags & entity_base::flag_mesh_collider) == 0) return true;
  // Without a prober a vehicle does not block; only a named prober that is not the hero is turned
  // away.
  return hit->is_vehicle() && prober != nullptr && !prober->is_hero();
}

}  // namespace

vector3d ground_probe(const vector3d& point, vector3d& direction, entity_base* prober, float max_distance,
                      entity_base** out_hit_entity, void** out_hit_surface, bool* out_blocked) {
  // Cleared ahead of the input checks, so a refused probe reads as not blocked.
  if (out_blocked != nullptr) *out_blocked = false;
  const float length = direction.length();
  // This must come before the division by length. A distance of 0 is accepted and tests just the
  // 0.1 lead above the point.
  if (!finite(point) || !std::isfinite(length) || !(length > 0.0f) || !std::isfinite(max_distance) ||
      max_distance < 0.0f) {
    debug_printf("ground_probe: refused a probe from (%g, %g, %g) along (%g, %g, %g) over %g", point.x, point.y,
                 point.z, direction.x, direction.y, direction.z, max_distance);
    return no_hit;
  }
  direction = vector3d(direction.x / length, direction.y / length, direction.z / length);
  // An alias of the caller's vector, so both segment ends have to be computed before the normal is
  // written into it.
  const vector3d& d = direction;
  const float reach = reach_of(d, max_distance);

  static const local_collision::entfilter<probe_predicate> entity_filter;
  local_collision_query query;
  query.flags = query_flag_ground_probe;
  // The prober travels in the query rather than in the filter, which lets one static filter object
  // serve all calls.
  query.excluded_entity = prober;
  const vector3d from(point.x + d.x * probe_lead, point.y + d.y * probe_lead, point.z + d.z * probe_lead);
  // For a point at y = 10, a straight up and a distance of 5, the segment runs from 10.1 down to
  // 5.
  const vector3d to(point.x - d.x * reach, point.y - d.y * reach, point.z - d.z * reach);

  primitive_list_t pool;
  local_collision_primitive* head = local_collision_query_segment(
      pool, from, to, &entity_filter,
      local_collision::shared_static_filter(local_collision::shared_static_filter_line_segment_test), query);
  local_collision_segment segment{};
  segment.start = from;
  segment.end = to;
  local_collision_hit hit{};
  const bool found = local_collision_test_segment(head, segment, false, nullptr, nullptr, &hit);
  // Released ahead of the first return, so hits, misses and blocked probes all give the primitives
  // back.
  local_collision_release(pool, &head);
  if (!found) return no_hit;

  if (hit.is_entity) {
    // The member that was hit speaks for itself, not its conglomerate.
    auto* e = static_cast<entity_base*>(hit.object);
    if (e == nullptr) e = hit.clone;
    if (e == nullptr || entity_blocks(e, prober)) {
      if (out_blocked != nullptr) *out_blocked = true;
      return no_hit;
    }
    // Only the output that matches the kind of hit is written; the other keeps whatever the caller
    // put there.
    if (out_hit_entity != nullptr) *out_hit_entity = e;
  } else {
    if (hit.object == nullptr || (static_leaf_flags(hit.object) & leaf_not_walkable) != 0) {
      if (out_blocked != nullptr) *out_blocked = true;
      return no_hit;
    }
    if (out_hit_surface != nullptr) *out_hit_surface = hit.object;
  }
  direction = hit.normal;
  return hit.point;
}

float ground_probe_floor_height(const vector3d& point, entity_base* prober, float max_distance, vector3d* out_normal,
                                entity_base** out_hit_entity, void** out_hit_surface, bool* out_blocked) {
  vector3d up(0.0f, 1.0f, 0.0f);
  const vector3d at = ground_probe(point, up, prober, max_distance, out_hit_entity, out_hit_surface, out_blocked);
  // Written even without a floor: straight up after a miss or a block, the surface's own normal
  // when it is too steep.
  if (out_normal != nullptr) *out_normal = up;
  if (at.x == ground_probe_no_hit && at.y == ground_probe_no_hit && at.z == ground_probe_no_hit)
    return ground_probe_no_hit;
  // The comparison is strict, so a normal with y exactly 0.7, a slope of about 45.6 degrees, is
  // refused.
  return up.y > ground_probe_min_floor_normal_y ? at.y : ground_probe_no_hit;
}
