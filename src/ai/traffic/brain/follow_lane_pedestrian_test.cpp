#include "ai/traffic/brain/follow_lane.h"

#include <gtest/gtest.h>

#include <optional>

#include "ai/traffic/brain/ai_vehicle_record.h"
#include "ai/traffic/brain/guard_test_support.h"
#include "ai/traffic/pool/traffic_pool.h"
#include "ai/traffic/road/traffic_lanes.h"
#include "ai/traffic/vehicle_ai_test_support.h"
#include "physics/actor_collision_services.h"

namespace {

// A go-to car driving its own lane frame by frame: what stops it is what its
// near guard finds in the entity grid on its query turn, here a pedestrian
// actor with its capsule filed there and the physics' own collision answers.
class YieldingToPedestrians : public vehicle_ai_test::driven_car {
 protected:
  void SetUp() override {
    driven_car::SetUp();
    saved_lanes = g_traffic_lanes;
    saved_count = g_traffic_lane_count;
    lane.start = vector3d(0, 0, 0);
    lane.end = vector3d(0, 0, 50);
    lane.unit_direction = vector3d(0, 0, 1);
    lane.index = 0;
    lane.direction = 1;
    g_traffic_lanes = &lane;
    g_traffic_lane_count = 1;
    world.emplace();
    real_physics.emplace(actor_physics, actor_collision_services());
    g_live_vehicle_list.clear();
    traffic_vehicle_set_purpose(ai, vehicle_purpose_go_to);
    record().set_lane(0);
    place(vector3d(0, 0, 10), vector3d(0, 0, 1));
    live_vehicle_list_add(car->handle);
    g_live_vehicle_list.back().turn = 1;  // every frame is this car's query turn
  }
  void TearDown() override {
    g_live_vehicle_list.clear();
    real_physics.reset();
    world.reset();
    g_traffic_lanes = saved_lanes;
    g_traffic_lane_count = saved_count;
    driven_car::TearDown();
  }

  traffic_lane lane{};
  traffic_lane* saved_lanes = nullptr;
  uint32_t saved_count = 0;
  std::optional<guard_test::obstacles> world;
  std::optional<scoped_install<actor_physics_services>> real_physics;
};

TEST_F(YieldingToPedestrians, APedestrianInTheLaneAheadStopsTheCarAndItDrivesOnOnceHeIsGone) {
  ai->frame_advance(0.1f);
  ASSERT_EQ(ai->get_drive_mode(), vehicle_drive_forward) << "an empty lane";

  actor* ped = world->pedestrian(vector3d(0, 0, 13));
  ai->frame_advance(0.1f);
  EXPECT_EQ(ai->get_drive_mode(), vehicle_drive_power_brake) << "the pedestrian 3 m ahead";
  EXPECT_FLOAT_EQ(ai->get_brake_pedal(), 1.0f);

  world->drop(ped);
  ai->frame_advance(0.1f);
  EXPECT_EQ(ai->get_drive_mode(), vehicle_drive_forward) << "the lane is clear again";
}

// A pedestrian on the pavement beside the car is no reason to stop.
TEST_F(YieldingToPedestrians, APedestrianBesideTheLaneLetsItDriveOn) {
  world->pedestrian(vector3d(6, 0, 13));
  ai->frame_advance(0.1f);
  EXPECT_EQ(ai->get_drive_mode(), vehicle_drive_forward);
}

}  // namespace
