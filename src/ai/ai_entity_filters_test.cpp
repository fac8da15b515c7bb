#include "ai/ai_entity_filters.h"

#include <gtest/gtest.h>

#include "core/base/service_table.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "physics/collision/entities/filters/filter_test_support.h"

namespace {

using filter_test::stand_in;

class AiEntityFilters : public filter_test::fixture {};

// The three compositions over one listed, colliding mesh slab that is in
// turn a vehicle, damageable, the asking actor itself, or a capsule.
TEST_F(AiEntityFilters, EachCompositionAcceptsWhatItNames) {
  // This hook accepts whatever entity it is asked about, so no refusal in the table comes from it.
  scoped_install<collision_filter_services> pathfinding(collision_filter_hooks,
                                                        {[](const entity_base*) { return true; }});
  struct row {
    const char* what;
    bool vehicle, damageable, is_asker, capsule;
    bool probe, walkable, solid, shared;
  };
  // The car and the damageable slab part the solid filter from the walkable one: only the solid
  // filter adds the vehicle and damage conditions, so it alone refuses them.
  const row rows[] = {
      {"a listed slab", false, false, false, false, true, true, true, true},
      {"a parked car", true, false, false, false, true, true, false, true},
      {"a damageable slab", false, true, false, false, true, true, false, true},
      {"the asking actor", false, false, true, false, false, false, false, true},
      {"a capsule", false, false, false, true, false, false, false, false},
  };
  stand_in asker;
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    filter_test::mesh_geometry mesh(vector3d(-1, -1, -1), vector3d(1, 1, 1));
    filter_test::capsule_geometry capsule;
    mesh.mesh.geometry_flags = 0x2;
    capsule.capsule.geometry_flags = 0x2;
    entity_interface_table table;
    table.mask = 0x3;
    stand_in other;
    stand_in& e = r.is_asker ? asker : other;
    e.colgeom = r.capsule ? static_cast<collision_geometry*>(&capsule.capsule) : &mesh.mesh;
    e.flags = entity_base::flag_collisions | entity_base::flag_mesh_collider;
    e.vehicle = r.vehicle;
    e.interfaces = r.damageable ? &table : nullptr;
    const local_collision_query q{};
    EXPECT_EQ(ai_filters::probe_filter(&asker).accept(&e, nullptr, &q), r.probe);
    EXPECT_EQ(ai_filters::walkable_filter(&asker).accept(&e, nullptr, &q), r.walkable);
    EXPECT_EQ(ai_filters::solid_obstacle_filter(&asker).accept(&e, nullptr, &q), r.solid);
    EXPECT_EQ(ai_filters::shared_probe_filter()->accept(&e, nullptr, &q), r.shared);
    // The asker outlives this iteration, while the geometry and the table do not, so its pointers
    // to them are cleared before they dangle.
    e.colgeom = nullptr;
    e.interfaces = nullptr;
  }
}

}  // namespace
