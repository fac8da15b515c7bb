#include "app/city_links/vehicle_link.h"

#include <gtest/gtest.h>

#include "ai/traffic/pool/traffic_pool.h"
#include "ai/traffic/road/traffic_lanes.h"
#include "ai/traffic/vehicle_ai.h"
#include "entity/kinds/vehicle.h"
#include "interfaces/vehicle/vehicle_damage.h"
#include "interfaces/vehicle/vehicle_test_support.h"
#include "interfaces/occupant/occupant_interface.h"
#include "physics/engine/phys_world.h"
#include "world/weapons/frame/vehicle_frame.h"

namespace {

class vehicle_link : public vehicle_test::car_fixture {};

// A loaded vehicle gets its brain and its place in the traffic frame's
// list; its own frame runs the brain, and releasing it frees the brain.
TEST_F(vehicle_link, AVehiclesFrameRunsItsBrain) {
  install_vehicle_services();
  g_live_vehicle_list.clear();
  vehicle* car = load_car();
  ASSERT_NE(car, nullptr);
  vehicle_ai* ai = vehicle_ai_of(car);
  ASSERT_NE(ai, nullptr);
  ASSERT_EQ(g_live_vehicle_list.size(), 1u);
  EXPECT_EQ(g_live_vehicle_list[0].handle, car->handle);

  rigid_body body{};
  body.velocity = vector4(0.0f, 3.0f, 4.0f, 0.0f);
  ai->ref_set_xyz(nullptr, &body, nullptr);
  const bool ready = g_traffic_lanes_ready;
  g_traffic_lanes_ready = true;
  vehicle_frame_advance(car, 0.1f);
  EXPECT_FLOAT_EQ(ai->record->speed, 5.0f);
  EXPECT_EQ(ai->get_drive_mode(), 3u) << "the idle state's brake";
  g_traffic_lanes_ready = ready;

  // What the vehicle's release (and destruction) calls.
  vehicle_hooks().teardown(car);
  EXPECT_EQ(car->driver_record, nullptr);
  g_live_vehicle_list.clear();
  remove_vehicle_services();
}

// The second vehicle made from one template is a copy of the first one's
// live bytes, brain pointer and all: the set-up still gives each its own
// brain, whose record names that vehicle, and both go without a fault.
TEST_F(vehicle_link, TwoVehiclesOfOneTemplateEachGetTheirOwnBrain) {
  install_vehicle_services();
  g_live_vehicle_list.clear();
  images_.push_back(
      std::make_unique<fixture_buffer>(conglomerate_image_write(vehicle_image(vehicle_test_car_members(4), {}))));
  fixture_buffer& image = *images_.back();
  vehicle* cars[2] = {};
  for (vehicle*& car : cars) {
    entity_base* e = create_entity_from_image(0, &image[0], image.size(), nullptr, nullptr, 0);
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(e->is_vehicle());
    car = static_cast<vehicle*>(e);
    cars_.push_back(car);
  }
  ASSERT_NE(static_cast<void*>(cars[0]), static_cast<void*>(cars[1])) << "the second is a copy, not the image";
  const vehicle_ai* brains[2] = {vehicle_ai_of(cars[0]), vehicle_ai_of(cars[1])};
  // A shared brain would be deleted twice by the fixture's release.
  if (brains[0] == brains[1]) cars[1]->driver_record = nullptr;
  ASSERT_NE(brains[0], brains[1]);
  for (int i = 0; i < 2; ++i) {
    ASSERT_NE(brains[i], nullptr);
    EXPECT_EQ(brains[i]->record->owner, cars[i]);
  }
  // The first goes first, as traffic unspawns them, and the second's
  // release must not reach the first's freed brain.
  for (vehicle* car : cars) {
    vehicle_hooks().teardown(car);
    EXPECT_EQ(car->driver_record, nullptr);
  }
  g_live_vehicle_list.clear();
  remove_vehicle_services();
}

// The set-up gives a loaded vehicle its run-time state with the crash ramps'
// defaults and seats; the entity's mode switch (the hero's throw, the
// scripts) is the vehicle's condition; the tear-down drops the state.
TEST_F(vehicle_link, TheSetUpGivesAVehicleItsConditionAndTheTearDownTakesItBack) {
  install_vehicle_services();
  g_live_vehicle_list.clear();
  vehicle* car = load_car();
  ASSERT_NE(car, nullptr);
  ASSERT_NE(vehicle_runtime_of(car), nullptr);
  EXPECT_EQ(vehicle_get_condition(car), vehicle_condition_normal);
  EXPECT_FLOAT_EQ(car->self_high_scale, 10.0f);
  EXPECT_FLOAT_EQ(car->self_high_speed, 50.0f);
  EXPECT_FLOAT_EQ(car->other_low_scale, 10.0f);
  EXPECT_FLOAT_EQ(car->other_high_speed, 20.0f);
  EXPECT_NE(occupant_interface_of(car), nullptr) << "a vehicle without physics gets its seats";

  car->set_mode(vehicle_condition_thrown);
  EXPECT_EQ(vehicle_get_condition(car), vehicle_condition_thrown);

  vehicle_hooks().teardown(car);
  EXPECT_EQ(vehicle_runtime_of(car), nullptr);
  g_live_vehicle_list.clear();
  remove_vehicle_services();
}

}  // namespace
