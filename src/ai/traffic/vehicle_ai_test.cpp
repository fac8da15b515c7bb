#include "ai/traffic/vehicle_ai.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ai/slim/runtime/controllers.h"
#include "ai/slim/runtime/slim_machine_test_support.h"
#include "ai/slim/runtime/slim_manager.h"
#include "ai/traffic/vehicle_ai_test_support.h"

namespace {

using vehicle_ai_test::driven_car;

TEST(VehicleControls, SteeringAndPedalsClamp) {
  struct row {
    float in, steering, pedal;
  } rows[] = {
      {-3.0f, -1.0f, 0.0f}, {-0.5f, -0.5f, 0.0f}, {0.05f, 0.05f, 0.0f}, {0.0999f, 0.0999f, 0.0f},
      {0.1f, 0.1f, 0.1f},   {0.7f, 0.7f, 0.7f},   {2.0f, 1.0f, 1.0f},
  };
  for (const row& r : rows) {
    vehicle_controls c;
    c.set_steering(r.in);
    c.set_gas_pedal(r.in);
    c.set_brake_pedal(r.in);
    EXPECT_FLOAT_EQ(c.steering, r.steering) << r.in;
    EXPECT_FLOAT_EQ(c.gas_pedal, r.pedal) << r.in;
    EXPECT_FLOAT_EQ(c.brake_pedal, r.pedal) << r.in;
  }
}

class VehicleSteering : public driven_car {};

// The car stands at the origin facing +z, 4 long: its front point is
// (0, 0, 2). A point to the +x side steers positive, one to the -x side
// negative; a point dead ahead or behind counts as the negating side.
TEST_F(VehicleSteering, TowardAPoint) {
  const float atan_10_8 = std::atan2(10.0f, 8.0f);
  struct row {
    const char* what;
    vector3d from, to;
    float expected;
  } rows[] = {
      {"right of the front", {0, 0, 0}, {10, 0, 10}, atan_10_8},
      {"left of the front", {0, 0, 0}, {-10, 0, 10}, -atan_10_8},
      {"leg pointing back: full lock", {0, 0, 50}, {10, 0, 10}, 1.0f},
      {"behind, dead astern: full lock negated", {0, 0, 0}, {0, 0, -10}, -1.0f},
      {"small angle damped tenfold", {0, 0, 0}, {0.5f, 0, 100}, std::atan2(0.5f, 98.0f) / 10.0f},
  };
  for (const row& r : rows) {
    car->world_po->m[0][3] = 5.0f;
    car->world_po->m[3][3] = 3.0f;
    EXPECT_NEAR(vehicle_steer_to_point(record(), r.from, r.to, 123.0f), r.expected, 2e-3f) << r.what;
    EXPECT_EQ(car->world_po->m[0][3], 0.0f) << r.what;
    EXPECT_EQ(car->world_po->m[3][3], 1.0f) << r.what;
  }
}

// The target is the look-ahead beyond the front's nearest point of the
// segment grown by four car lengths at both ends.
TEST_F(VehicleSteering, AlongASegment) {
  struct row {
    const char* what;
    float length, speed;
    uint8_t reversed;
    vector3d a, b;
    float look, expected;
  } rows[] = {
      {"line to the right", 4.0f, 0.0f, 0, {2, 0, 0}, {2, 0, 10}, 4.0f, std::atan2(2.0f, 4.0f)},
      {"line to the left", 4.0f, 0.0f, 0, {-2, 0, 0}, {-2, 0, 10}, 4.0f, -std::atan2(2.0f, 4.0f)},
      // Reversed, the line runs against the heading: full lock by the side
      // of the look-ahead point behind.
      {"reversed lane", 4.0f, 0.0f, 1, {2, 0, 0}, {2, 0, 10}, 4.0f, 1.0f},
      // Against the line with the front within the look-ahead of its target:
      // the front's side of the line decides, not the target's side.
      {"against the line, near its target", 4.0f, 0.0f, 0, {2, 0, 40}, {2, 0, 39}, 21.0f, -1.0f},
      {"long and fast: eased", 8.0f, 6.0f, 0, {4, 0, 0}, {4, 0, 10}, 4.0f, 0.75f * std::atan2(4.0f, 4.0f)},
      {"long but slow", 8.0f, 4.0f, 0, {4, 0, 0}, {4, 0, 10}, 4.0f, std::atan2(4.0f, 4.0f)},
      {"past the end the grown segment still leads", 4.0f, 0.0f, 0, {2, 0, -20}, {2, 0, -1}, 4.0f,
       std::atan2(2.0f, 4.0f)},
      {"a wide turn is capped at 1", 4.0f, 0.0f, 0, {20, 0, 1.5f}, {20, 0, 2.5f}, 0.1f, 1.0f},
  };
  for (const row& r : rows) {
    car->box_size.z = r.length;
    record().speed = r.speed;
    record().reversed = r.reversed;
    car->world_po->m[2][3] = 7.0f;
    EXPECT_NEAR(vehicle_steer_along_segment(record(), r.a, r.b, r.look), r.expected, 2e-3f) << r.what;
    EXPECT_EQ(car->world_po->m[2][3], 0.0f) << r.what;
  }
}

class VehicleSlimState : public driven_car {
 protected:
  void TearDown() override {
    driven_car::TearDown();
    slim::forget_loaded_machines();
  }
  // Outlives the car, whose controller leaves the machine's state last.
  slim_test::machine_kit kit{"base_vehicle_brain"};
};

TEST_F(VehicleSlimState, RunsTheVehicleBrainWhileItDrives) {
  kit.state("drive");
  slim_test::recording_command* drive = kit.command("drive", slim::SLIM_PHASE_UPDATE);
  drive->log_to_runner = false;
  slim::register_machine(kit.prepare());
  EXPECT_EQ(slim_state->get_type(), 10u);
  EXPECT_EQ(slim_state->get_controller()->owner, car);
  EXPECT_EQ(slim_state->get_controller()->host, &record());

  ai->frame_advance(0.1f);
  EXPECT_EQ(drive->runs, 1);
  record().held = 1;
  ai->frame_advance(0.1f);
  EXPECT_EQ(drive->runs, 1);
  record().held = 0;
  record().purpose = 5;
  ai->frame_advance(0.1f);
  EXPECT_EQ(drive->runs, 1);
  record().purpose = traffic_purpose_slim;
  ai->frame_advance(0.1f);
  EXPECT_EQ(drive->runs, 2);
}

TEST_F(VehicleSlimState, OnlyAVehicleHasAnAiObject) {
  EXPECT_EQ(vehicle_ai_of(car), ai);
  EXPECT_EQ(vehicle_ai_of(nullptr), nullptr);
  EXPECT_EQ(vehicle_ai_of(member(car, "driver")), nullptr);
}

}  // namespace
