#include <gtest/gtest.h>

#include <cmath>

#include "ai/traffic/brain/ai_vehicle_record.h"
#include "ai/traffic/vehicle_ai_test_support.h"

namespace {

class VehicleSteering : public vehicle_ai_test::driven_car {};

// The car stands at the origin facing +z, 4 long: its front point is
// (0, 0, 2). A point to the +x side steers positive, one to the -x side
// negative; a point dead ahead or behind counts as the negating side. The
// transform's w terms never enter.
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
  car->world_po->m[2][3] = 5.0f;
  for (const row& r : rows)
    EXPECT_NEAR(record().steer_toward(r.from, r.to), r.expected, 2e-3f) << r.what;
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
      {"straight ahead", 4.0f, 0.0f, 0, {0, 0, 0}, {0, 0, 10}, 4.0f, 0.0f},
      {"line to the right", 4.0f, 0.0f, 0, {2, 0, 0}, {2, 0, 10}, 4.0f, std::atan2(2.0f, 4.0f)},
      {"line to the left", 4.0f, 0.0f, 0, {-2, 0, 0}, {-2, 0, 10}, 4.0f, -std::atan2(2.0f, 4.0f)},
      // 0.05 rad lies inside the dead band: a tenth of it.
      {"dead band", 4.0f, 0.0f, 0, {std::tan(0.05f) * 4.0f, 0, 0}, {std::tan(0.05f) * 4.0f, 0, 10}, 4.0f, 0.005f},
      {"1.5 rad is capped at 1", 4.0f, 0.0f, 0, {20, 0, 1.5f}, {20, 0, 2.5f}, std::tan(0.0707f) * 20.0f, 1.0f},
      // Reversed, the line runs against the heading: full lock by the side
      // of the look-ahead point behind.
      {"reversed lane", 4.0f, 0.0f, 1, {2, 0, 0}, {2, 0, 10}, 4.0f, 1.0f},
      // Against the line with the front within the look-ahead of its target:
      // the front's side of the line decides, not the target's side.
      {"against the line, near its target", 4.0f, 0.0f, 0, {2, 0, 40}, {2, 0, 39}, 21.0f, -1.0f},
      // 9 long at 6 m/s, 0.5 rad: eased to three quarters.
      {"long and fast: eased", 9.0f, 6.0f, 0, {std::tan(0.5f) * 4.0f, 0, 0}, {std::tan(0.5f) * 4.0f, 0, 10}, 4.0f,
       0.375f},
      {"long but slow", 9.0f, 4.0f, 0, {std::tan(0.5f) * 4.0f, 0, 0}, {std::tan(0.5f) * 4.0f, 0, 10}, 4.0f, 0.5f},
      {"past the end the grown segment still leads", 4.0f, 0.0f, 0, {2, 0, -20}, {2, 0, -1}, 4.0f,
       std::atan2(2.0f, 4.0f)},
      // A line of no length has no direction: the target is the front's
      // nearest point itself.
      {"zero-length line", 4.0f, 0.0f, 0, {3, 0, 2}, {3, 0, 2}, 4.0f, 1.0f},
  };
  for (const row& r : rows) {
    car->box_size.z = r.length;
    record().speed = r.speed;
    record().reversed = r.reversed;
    EXPECT_NEAR(record().steer_along(r.a, r.b, r.look), r.expected, 2e-3f) << r.what;
  }
}

// Steering keeps the grown segment it last projected onto; a car of
// another length grows the same segment by another amount. From the
// origin, 2 m to the left of a line that ends 10 m behind: grown by four
// lengths of 4 m the line passes the front (0.46 rad), grown by four of
// 2 m it ends 2 m behind the front (atan 2, capped at 1).
TEST_F(VehicleSteering, TheKeptSegmentFollowsTheCarsLength) {
  const vector3d a(2, 0, -20), b(2, 0, -10);
  const float passing = std::atan2(2.0f, 4.0f);
  const struct {
    float length, expected;
  } steps[] = {{4.0f, passing}, {2.0f, 1.0f}, {4.0f, passing}, {2.0f, 1.0f}};
  for (const auto& step : steps) {
    car->box_size.z = step.length;
    EXPECT_NEAR(record().steer_along(a, b, 4.0f), step.expected, 2e-3f) << step.length << " m long";
  }
}

}  // namespace
