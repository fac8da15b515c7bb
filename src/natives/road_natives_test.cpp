/*
 * Runs the spawn point native on a script thread over a network of one isolated road and compares
 * the position it leaves on the stack. The fixture installs a clearance check that accepts each
 * capsule, so what separates the rows is their maximum distance and flags.
 */
#include "natives/road_natives.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ai/traffic/road/road_network_test_support.h"
#include "ai/traffic/road/vehicle_spawn_point.h"
#include "script/library/script_native_test_support.h"

namespace {

std::unique_ptr<script_library_function> make_native(const char* name) {
  for (const script_core_native& native : road_natives())
    if (std::string(native.name) == name) return std::unique_ptr<script_library_function>(native.make(nullptr));
  return nullptr;
}

bool always_clear(const spawn_capsule&) { return true; }

class RoadNatives : public road_test::road_network_test {
 protected:
  scoped_install<vehicle_spawn_services> clearance{vehicle_spawn_checks, {always_clear}};
};

// The spot's position; the distances count only with flag bit 3 (the
// nearest lane lies 2.5 from the point).
TEST_F(RoadNatives, FindVehicleSpawnPointAnswersThePositionOrZero) {
  road_test::regions() = {{{-50, -10, -50}, {150, 10, 50}}};
  ASSERT_TRUE(load_and_build(road_test::isolated_segments(1, road_profile_two_way())));
  auto native = make_native("slf__find_vehicle_spawn_point__vector3d__vector3d__num__num__num__t");
  ASSERT_NE(native, nullptr);
  // The flags are cut to an integer, so 8.9 reads as 8 and passes the distances: 2.5 lies within 5
  // but not within 1. With flags 0 the maximum of 1 is ignored.
  const struct {
    float max_distance, flags;
    std::vector<float> expected;
  } rows[] = {{1.0f, 0.0f, {50.0f, -0.2f, -7.5f}}, {1.0f, 8.0f, {0.0f, 0.0f, 0.0f}}, {5.0f, 8.9f, {50.0f, -0.2f, -7.5f}}};
  for (const auto& r : rows) {
    native_test_thread t;
    t.vector(vector3d(50, 7, -10)).vector(vector3d(0, 0, 0)).num(0.0f).num(r.max_distance).num(r.flags);
    EXPECT_TRUE(t.call(native.get()));
    EXPECT_EQ(t.nums(), r.expected) << r.flags;
  }
}

}  // namespace
