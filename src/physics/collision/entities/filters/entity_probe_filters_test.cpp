/*
 * Runs the hero's probe filter over a table in which each refused row differs from the accepted
 * prop in a single property, so a wrong answer points at the condition that failed.
 */
#include "physics/collision/entities/filters/entity_probe_filters.h"

#include <gtest/gtest.h>

#include "physics/collision/entities/filters/filter_test_support.h"

namespace {

using namespace local_collision;
using filter_test::stand_in;

class EntityProbeFilters : public filter_test::fixture {};

// The hero's probe filter: the hero excluded, capsules (the actors) and
// vehicles passed over, geometry without collisions on passed over.
TEST_F(EntityProbeFilters, TheHerosProbeFilterTakesOnlyOtherEntitiesThatAreNeitherCapsulesNorVehicles) {
  filter_test::capsule_geometry capsule;
  filter_test::mesh_geometry mesh(vector3d(-1, -1, -1), vector3d(1, 1, 1));
  // mesh_geometry clears the flags, so bit 0x2 is set by hand. The capsule is asserted to carry it
  // too, which keeps its refusal from resting on that bit.
  mesh.mesh.geometry_flags = 0x2;
  ASSERT_NE(capsule.capsule.geometry_flags & 0x2, 0u);
  struct row {
    const char* what;
    bool is_hero;
    bool capsule;
    bool vehicle;
    bool collisions;
    bool accepts;
  };
  const row rows[] = {
      {"a prop", false, false, false, true, true},
      {"the hero himself", true, false, false, true, false},
      {"an actor's capsule", false, true, false, true, false},
      {"a vehicle", false, false, true, true, false},
      {"collisions off", false, false, false, false, false},
  };
  stand_in hero;
  const exclude_entity_no_capsules_no_vehicles_t filter(&hero);
  const local_collision_query q{};
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    stand_in other;
    stand_in& e = r.is_hero ? hero : other;
    if (r.capsule)
      e.colgeom = &capsule.capsule;
    else
      e.colgeom = &mesh.mesh;
    e.flags = r.collisions ? entity_base::flag_collisions : 0u;
    e.vehicle = r.vehicle;
    EXPECT_EQ(filter.accept(&e, nullptr, &q), r.accepts);
  }
}

}  // namespace
