#include "app/hero_links/traversal/anchor_world_link.h"

#include "app/hero_links/glass_house_bounds.h"

#include "core/locks/recursive_lock.h"
#include "entity/model/entity.h"
#include "hero/traversal/anchor_queries.h"
#include "physics/collision/entities/entity_grid.h"
#include "physics/collision/static_world/region_lists.h"
#include "physics/collision/static_world/static_collision_world.h"
#include "physics/collision/subdivision/subdivision_methods.h"
#include "physics/collision/subdivision/subdivision_walk.h"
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

// Each static piece of the search box the swing filter lets through (once
// per walk, none with flag bit 7, those that reach the search sphere) offers
// its closest features to the ideal point as seen from the hero: a box the
// faces turned towards him, a hull its nearest face.
class geometry_point_visitor final : public subdivision_visitor {
 public:
  geometry_point_visitor(const anchor_geometry_query& q, uint32_t slot,
                         void (*emit)(void*, const vector3d&, const vector3d&), void* context)
      : query_(q), filter_(q.ideal_point, q.radius, slot), emit_(emit), context_(context) {}

  uint32_t visit(void* leaf) override {
    if (leaf == nullptr || !filter_.accept(leaf, nullptr)) return visit_go_on;
    closest_features_record found{};
    found.count = 0;
    if (!subdivision_methods_of(leaf).closest_features(leaf, query_.ideal_point, query_.hero_position, found))
      return visit_go_on;
    for (uint32_t i = 0; i < found.count && i < 3; ++i) emit_(context_, found.entries[i].point, found.entries[i].normal);
    return visit_go_on;
  }

 private:
  const anchor_geometry_query& query_;
  const swing_anchor_static_colgeom_filter_t filter_;
  void (*emit_)(void*, const vector3d&, const vector3d&);
  void* context_;
};

// The static trees of the active districts round the search box, walked
// over the box in the search's own traversal slot (in which the filter
// keeps its stamps), as the collision queries pre-select and walk them.
void geometry_points(const anchor_geometry_query& q, void (*emit)(void*, const vector3d&, const vector3d&),
                     void* context) {
  const bool own_slot = q.traversal_slot >= subdivision_slot_count;
  const uint32_t slot = own_slot ? subdivision_visit_begin(false) : q.traversal_slot;
  region_hit_list regions;
  regions.count = 0;
  subdivision_visit_segment(q.box_min, q.box_max, regions, vector3d(20.0f, 20.0f, 20.0f));
  geometry_point_visitor visitor(q, slot, emit, context);
  for (int32_t i = 0; i < regions.count; ++i) {
    const void* root = region_records().static_root(regions.regions[i]);
    if (root != nullptr) static_colgeom_root_visit_segment(root, q.box_min, q.box_max, visitor);
  }
  if (own_slot) subdivision_visit_end(slot, false);
}

}  // namespace

void anchor_world_answers(hero_world_services& s) {
  s.visit_entities = visit_entities;
  s.geometry_points = geometry_points;
  // The play area is the glass house: its walls the list, its level the
  // selection word.
  s.play_area_contains = glass_house_any_contains;
  s.play_area_selection = glass_house_selection;
  s.play_area_list_empty = glass_house_empty;
}
