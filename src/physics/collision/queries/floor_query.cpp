/*
 * Finds a floor by running one line_info check from a start point along a down vector, with
 * filters that pass walkable things other than the owner. Both queries share the probe and copy
 * their results out of the line. On a miss the normal and the hit record keep the caller's values,
 * while the extra byte and the entity handle have already been zeroed.
 */
#include "physics/collision/queries/floor_query.h"

#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/queries/line_info.h"

bool floor_entity_filter::accept(entity_base* e, entity_base* clone, const local_collision_query* q) const {
  // The clone is compared only when there is one; otherwise a null clone would equal a null owner,
  // and a probe without an owner would refuse every entity that has no clone.
  if (e == owner_ || (clone != nullptr && clone == owner_)) return false;
  return local_collision::shared_entfilter(local_collision::shared_entfilter_walkable)->accept(e, clone, q);
}

const local_collision::static_colgeom_filter_base* floor_static_filter() {
  return local_collision::shared_static_filter(local_collision::shared_static_filter_walkable);
}

namespace {

bool probe(const vector3d& start, const vector3d& down, entity_base* owner, float reach, line_info& line) {
  // The down vector is used at its given length, so reach counts multiples of it: a length of 2
  // and a reach of 3 test 6 units.
  line = line_info(start, vector3d(start.x + down.x * reach, start.y + down.y * reach, start.z + down.z * reach));
  const floor_entity_filter filter(owner);
  return line.check_collision(&filter, floor_static_filter());
}

}  // namespace

vector3d floor_query(const vector3d& start, vector3d& up, entity_base* owner, floor_hit_record* hit, uint8_t* extra,
                     float reach) {
  if (extra != nullptr) *extra = 0;
  line_info line;
  if (!probe(start, vector3d(-up.x, -up.y, -up.z), owner, reach, line)) return vector3d(1e30f, 1e30f, 1e30f);
  up = line.hit_normal;
  if (hit != nullptr) *hit = {line.static_hit, line.hit_entity, line.hit_position, line.hit_normal};
  return line.hit_position;
}

float floor_height_query(const vector3d& point, vector3d* normal, entity_base* owner, floor_hit_record* hit,
                         uint32_t* entity, float reach, uint32_t) {
  line_info line;
  if (entity != nullptr) *entity = 0;
  if (!probe(point, vector3d(0, -1, 0), owner, reach, line)) return -10000.0f;
  if (normal != nullptr) *normal = line.hit_normal;
  if (hit != nullptr) *hit = {line.static_hit, line.hit_entity, line.hit_position, line.hit_normal};
  if (entity != nullptr) *entity = line.hit_entity;
  return line.hit_position.y;
}
