#include "app/city_links/vehicle_link.h"

#include <gtest/gtest.h>

#include "ai/traffic/pool/traffic_pool.h"
#include "ai/traffic/road/traffic_lanes.h"
#include "ai/traffic/vehicle_ai.h"
#include "entity/kinds/vehicle.h"
#include "interfaces/vehicle/vehicle_damage.h"
#include "interfaces/vehicle/vehicle_test_support.h"
#include "physics/engine/phys_world.h"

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

}  // namespace
