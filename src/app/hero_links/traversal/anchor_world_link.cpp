#include "app/hero_links/traversal/anchor_world_link.h"

#include "core/locks/recursive_lock.h"
#include "entity/model/entity.h"
#include "hero/traversal/anchor_queries.h"
#include "physics/collision/entities/entity_grid.h"
#include "world/streaming/regions/region.h"

namespace {

// The grid first (what moves), then each district holding the centre: its
// entities within the radius, the visitor deciding what each one offers.
void visit_entities(const vector3d& centre, float radius, subdivision_visitor& visitor) {
  subdivision_visit_sphere_box(the_entity_grid(), centre, radius, visitor, 0);
  region_table* table = world_region_table();
  if (table == nullptr) return;
  region_list15 regions{};
  table->visit_regions_at(centre, regions);
  for (int32_t i = 0; i < regions.count; ++i) {
    region* r = regions.regions[i];
    if (r == nullptr || !r->is_loaded()) continue;
    recursive_lock_guard guard(&r->lock);
    for (entity* e : r->entities) {
      if (e == nullptr) continue;
      vector3d at;
      e->get_abs_position(at);
      const float dx = at.x - centre.x, dy = at.y - centre.y, dz = at.z - centre.z;
      // A conglomerate's members spread round its origin: an entity is
      // offered when its visual sphere reaches the search's.
      const float reach = radius + e->get_visual_radius();
      if (dx * dx + dy * dy + dz * dz > reach * reach) continue;
      if (visitor.visit(e) == visit_stop) return;
    }
  }
}

}  // namespace

void install_anchor_world_services() {
  anchor_world_services s = {};
  s.visit_entities = visit_entities;
  anchor_world.install(s);
}

void remove_anchor_world_services() { anchor_world.reset(); }
