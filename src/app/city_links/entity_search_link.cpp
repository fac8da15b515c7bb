#include "app/city_links/entity_search_link.h"

#include <algorithm>

#include "core/locks/recursive_lock.h"
#include "entity/scene_entity_container.h"
#include "entity/searches/entity_search.h"
#include "world/streaming/regions/region.h"

namespace {

region* find_district(const vector3d& centre) { return find_district_for_point(centre, nullptr); }

// The distance from the point to the region's box, squared (0 inside).
float box_distance_squared(const region* r, const vector3d& p) {
  region_bounds_index b;
  region_bounds_and_index(b, r);
  const float dx = std::max({b.min.x - p.x, 0.0f, p.x - b.max.x});
  const float dy = std::max({b.min.y - p.y, 0.0f, p.y - b.max.y});
  const float dz = std::max({b.min.z - p.z, 0.0f, p.z - b.max.z});
  return dx * dx + dy * dy + dz * dz;
}

// The district first, then every other district of the world's table whose
// box lies within the radius, in the table's order; at most max.
uint32_t gather_regions(const vector3d& centre, float radius, region* district, region** out, uint32_t max) {
  uint32_t n = 0;
  if (district != nullptr && n < max) out[n++] = district;
  region_table* table = world_region_table();
  if (table == nullptr) return n;
  const float reach = radius > 0.0f ? radius * radius : 0.0f;
  for (region* r : table->regions) {
    if (n >= max) break;
    if (r == nullptr || r == district) continue;
    if (box_distance_squared(r, centre) <= reach) out[n++] = r;
  }
  return n;
}

void for_each_region_entity(region* r, void (*visit)(entity* e, void* context), void* context) {
  if (r == nullptr || visit == nullptr) return;
  recursive_lock_guard guard(&r->lock);
  for (entity* e : r->entities)
    if (e != nullptr) visit(e, context);
}

}  // namespace

void entity_search_region_answers(scene_entity_world_services& s) {
  s.find_district = find_district;
  s.gather_regions = gather_regions;
  s.for_each_region_entity = for_each_region_entity;
}
