// What traffic asks of the game, through the app's installer: the entities'
// hit points and seats, the clock's day and time, a driver's target.

#include "app/city_links/road_network_link.h"

#include <gtest/gtest.h>

#include <memory>

#include "ai/traffic/pool/traffic_pool.h"
#include "ai/traffic/render/traffic_render.h"
#include "ai/traffic/spawn/vehicle_placement.h"
#include "ai/traffic/spawn/traffic_spawn.h"
#include "core/math/matrix4x4.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/frame/moved_entity_list.h"
#include "entity/model/entity.h"
#include "entity/model/entity_test_support.h"
#include "interfaces/damage/damage_interface.h"
#include "physics/collision/entities/filters/filter_test_support.h"
#include "render/city/entity_sphere_region_job_type.h"

namespace {

class TrafficAnswers : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    install_road_region_services();
  }
  void TearDown() override {
    remove_road_region_services();
    world_fixture::TearDown();
  }
};

TEST_F(TrafficAnswers, HitPointsAreTheDamageInterfacesAndNoneWithoutOne) {
  actor plain(string_hash("plain"), 0);
  float hp = -1.0f;
  EXPECT_FALSE(traffic_spawn_hooks().hit_points(&plain, &hp));
  EXPECT_FALSE(traffic_spawn_hooks().hit_points(nullptr, &hp));

  actor hurt(string_hash("hurt"), 0);
  damage_interface* d = create_damage_interface_on_demand(&hurt);
  d->set_owner(&hurt);
  d->set_hit_points(7, false, nullptr, nullptr);
  ASSERT_TRUE(traffic_spawn_hooks().hit_points(&hurt, &hp));
  EXPECT_EQ(hp, 7.0f);
}

TEST_F(TrafficAnswers, WithoutTheGameItIsNoonByDayAndNobodyIsSeatedOrDriving) {
  EXPECT_TRUE(traffic_pool_hooks().is_daytime());
  EXPECT_EQ(traffic_render_hooks().game_seconds(), 12.0f * 3600.0f);
  actor a(string_hash("walker"), 0);
  EXPECT_EQ(traffic_spawn_hooks().occupant_count(&a), 0u);
  EXPECT_EQ(traffic_spawn_hooks().vehicle_state(&a), 0) << "not a vehicle: never disabled";
  EXPECT_FALSE(traffic_spawn_hooks().driver_has_target(&a)) << "no AI: no target";
  uint32_t regions[9];
  EXPECT_EQ(traffic_spawn_hooks().loaded_regions(regions, 9), 0u) << "no world: no region loaded";
}

// Placement and the side guards measure from the middle of the vehicle's
// collision box, which may lie ahead of or behind its origin.
TEST_F(TrafficAnswers, TheCentreOffsetIsHowFarTheBoxMiddleLiesAheadOfTheOrigin) {
  struct row {
    bool vehicle;
    bool geometry;
    float back, front;
    float offset;
  } rows[] = {
      {true, true, -2.0f, 3.0f, 0.5f},
      {true, true, -3.5f, 1.5f, -1.0f},
      {true, false, 0, 0, 0.0f},   // no box: the origin
      {false, true, -2.0f, 3.0f, 0.0f},  // not a vehicle
  };
  for (const row& r : rows) {
    filter_test::stand_in car;
    car.vehicle = r.vehicle;
    filter_test::mesh_geometry box(vector3d(-1, 0, r.back), vector3d(1, 1.5f, r.front));
    if (r.geometry) car.colgeom = &box.mesh;
    EXPECT_FLOAT_EQ(vehicle_placement_hooks().centre_offset(&car), r.offset) << r.back << " " << r.front;
  }
  EXPECT_EQ(vehicle_placement_hooks().centre_offset(nullptr), 0.0f);
}

test_district placed_west, placed_east;

// West of x = 100 is one district, east of it the other.
int32_t placement_districts(const vector3d& centre, float, region** out, uint32_t max) {
  if (max == 0) return 0;
  out[0] = centre.x < 100.0f ? &placed_west : &placed_east;
  return 1;
}

bool marked_moved(uint32_t handle) {
  for (uint32_t i = 0; i < moved_entity_list_count(); ++i)
    if (moved_entity_list[i] == handle) return true;
  return false;
}

// A light entity traffic has just placed is filed at once in the district
// its bounds overlap, before any region pass runs; an entity whose owner
// sets its regions keeps them, and without a region table the moved-entity
// pass is asked to file it later.
TEST_F(TrafficAnswers, APlacedEntityIsFiledInTheRegionsItOverlapsAtOnce) {
  struct row {
    const char* name;
    bool region_table;
    bool manual;
    region* expected;  // its first region afterwards
    bool marked;       // left to the moved-entity pass
  } rows[] = {
      {"moved_east", true, false, &placed_east, false},
      {"owner_filed", true, true, &placed_west, false},
      {"no_table", false, false, &placed_west, true},
  };
  for (const row& r : rows) {
    placed_west = test_district{};
    placed_east = test_district{};
    entity_sphere_region_services s = {};
    s.regions_for_sphere = placement_districts;
    entity_sphere_regions.install(s);
    entity e(string_hash(r.name), 0);
    e.set_abs_position(vector3d(20, 0, 0));
    ASSERT_TRUE(entity_update_regions(&e)) << r.name;
    ASSERT_EQ(e.regions[0], &placed_west) << r.name;
    if (r.manual) e.set_manual_regions();
    if (!r.region_table) entity_sphere_regions.reset();
    moved_entity_list_process();
    matrix4x4 east;
    matrix4x4_translation(east, vector3d(300, 0, 0));
    e.set_rel_po(east);
    moved_entity_list_process();  // the move's own mark is not the answer
    traffic_spawn_hooks().update_entity_regions(&e);
    EXPECT_EQ(e.region_count, 1u) << r.name;
    EXPECT_EQ(e.regions[0], r.expected) << r.name;
    EXPECT_EQ(marked_moved(e.handle), r.marked) << r.name;
    entity_sphere_regions.reset();
    moved_entity_list_process();
    e.remove_from_all_regions(false);
  }
  traffic_spawn_hooks().update_entity_regions(nullptr);
}

}  // namespace
