// What traffic asks of the game, through the app's installer: the entities'
// hit points and seats, the clock's day and time, a driver's target.

#include "app/city_links/road_network_link.h"

#include <gtest/gtest.h>

#include <memory>

#include "ai/traffic/pool/traffic_pool.h"
#include "ai/traffic/render/traffic_render.h"
#include "ai/traffic/spawn/vehicle_placement.h"
#include "ai/traffic/spawn/traffic_spawn.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_test_support.h"
#include "interfaces/damage/damage_interface.h"
#include "physics/collision/entities/filters/filter_test_support.h"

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

}  // namespace
