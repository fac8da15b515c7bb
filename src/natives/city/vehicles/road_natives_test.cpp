#include "natives/city/vehicles/road_natives.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ai/traffic/road/road_network_test_support.h"
#include "ai/traffic/road/road_queries.h"
#include "script/library/script_native_test_support.h"

namespace {

std::unique_ptr<script_library_function> make_native(const char* name) {
  for (const script_core_native& native : road_natives())
    if (std::string(native.name) == name) return std::unique_ptr<script_library_function>(native.make(nullptr));
  return nullptr;
}

// No entity is filed in the collision world, so every spot is clear.
class RoadNatives : public road_test::road_network_test {};

// The spot's position; the distances count only with flag bit 3 (the
// nearest lane lies 2.5 from the point).
TEST_F(RoadNatives, FindVehicleSpawnPointAnswersThePositionOrZero) {
  road_test::regions() = {{{-50, -10, -50}, {150, 10, 50}}};
  ASSERT_TRUE(load_and_build(road_test::isolated_segments(1, road_profile_two_way())));
  auto native = make_native("slf__find_vehicle_spawn_point__vector3d__vector3d__num__num__num__t");
  ASSERT_NE(native, nullptr);
  const struct {
    float max_distance, flags;
    std::vector<float> expected;
  } rows[] = {{1.0f, 0.0f, {50.0f, -0.2f, -7.5f}}, {1.0f, 8.0f, {0.0f, 0.0f, 0.0f}}, {5.0f, 8.9f, {50.0f, -0.2f, -7.5f}},
              // Flags past the integers are held to the nearest end: all bits
              // but the top one, or the top one alone.
              {1.0f, 3.0e9f, {0.0f, 0.0f, 0.0f}}, {1.0f, -1.0e20f, {50.0f, -0.2f, -7.5f}}};
  for (const auto& r : rows) {
    native_test_thread t;
    t.vector(vector3d(50, 7, -10)).vector(vector3d(0, 0, 0)).num(0.0f).num(r.max_distance).num(r.flags);
    EXPECT_TRUE(t.call(native.get()));
    EXPECT_EQ(t.nums(), r.expected) << r.flags;
  }
}

// Each query's native over one isolated road along x (lanes 2.5 and 7.5 to
// either side, trimmed by nothing); rows: name, arguments, the pushed
// words as floats.
TEST_F(RoadNatives, RoadQueriesAnswerThroughTheirNatives) {
  road_test::regions() = {{{-50, -10, -50}, {150, 10, 50}}};
  ASSERT_TRUE(load_and_build(road_test::isolated_segments(1, road_profile_two_way())));
  struct row {
    const char* name;
    std::vector<float> arguments;
    std::vector<float> expected;
  } rows[] = {
      {"slf__find_nearest_point_on_road__vector3d__t", {40, 0, 4}, {40, -0.2f, 2.5f}},
      {"slf__find_nearest_point_on_road_middle__vector3d__t", {40, 0, 4}, {40, 0, 0}},
      {"slf__find_spot_on_road__num__num__num__t", {1, 0, 10}, {50, 0, 0}},
      {"slf__find_spot_on_road__num__num__num__t", {-1, 0, 10}, {0, 0, 0}},
      {"slf__find_spot_on_road__num__num__num__t", {99, 0, 10}, {0, 0, 0}},
      {"slf__find_particular_intersection__vector3d__num__num__num__t", {0, 0, 0, 50, 0, 0}, {0, 0, 0}},
      {"slf__find_particular_lane__vector3d__num__num__num__t", {50, 0, 0, 3, 10, 4}, {0}},
      {"slf__find_particular_lane__vector3d__num__num__num__t", {50, 0, 0, 3, 10, 5}, {-1}},
      {"slf__find_particular_lane__vector3d__num__num__num__t", {50, 0, 0, 3, 10, 1.0e20f}, {-1}},
  };
  for (const row& r : rows) {
    auto native = make_native(r.name);
    ASSERT_NE(native, nullptr) << r.name;
    native_test_thread t;
    for (float a : r.arguments) t.num(a);
    EXPECT_TRUE(t.call(native.get()));
    EXPECT_EQ(t.nums(), r.expected) << r.name << " " << r.arguments[0];
  }
  // The no-go zone pushes nothing; killing it empties the list.
  auto zone = make_native("slf__vehicle_nogo_zone__vector3d__num__t");
  native_test_thread t;
  t.vector(vector3d(50, 0, 0)).num(3.0f);
  EXPECT_TRUE(t.call(zone.get()));
  EXPECT_TRUE(t.nums().empty());
  EXPECT_EQ(g_vehicle_nogo_lanes.size(), 2u);
  auto kill = make_native("slf__kill_vehicle_nogo_zone__t");
  native_test_thread k;
  EXPECT_TRUE(k.call(kill.get()));
  EXPECT_TRUE(g_vehicle_nogo_lanes.empty());
}

TEST_F(RoadNatives, WithoutALaneThePointOnRoadIsZero) {
  auto native = make_native("slf__find_nearest_point_on_road__vector3d__t");
  native_test_thread t;
  t.vector(vector3d(40, 0, 4));
  EXPECT_TRUE(t.call(native.get()));
  EXPECT_EQ(t.nums(), (std::vector<float>{0, 0, 0}));
  auto make = make_native("slf__create_vehicle__str__t");
  native_test_thread c;
  c.str("cab");
  EXPECT_TRUE(c.call(make.get()));
  EXPECT_EQ(c.words(), (std::vector<uint32_t>{0}));  // no depot
}

}  // namespace
