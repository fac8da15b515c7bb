#include "world/objects/city_shape/floor_map.h"

#include <gtest/gtest.h>

namespace {

TEST(FloorMap, ADisabledMapAnswersZeroAndAnEnabledOneTheHighestFloorBelow) {
  floor_map map;
  map.add_floor({0.0f, 0.0f, 10.0f, 10.0f, 2.0f});
  map.add_floor({0.0f, 0.0f, 10.0f, 10.0f, 5.0f});
  map.add_floor({20.0f, 0.0f, 30.0f, 10.0f, 1.0f});
  EXPECT_EQ(floor_map_height_below(&map, vector3d(5, 3, 5), 0.5f, false), 0.0f) << "disabled";
  EXPECT_EQ(floor_map_height_below(nullptr, vector3d(5, 3, 5), 0.5f, false), 0.0f);
  map.enabled = true;
  struct row {
    vector3d at;
    float radius;
    float expected;
  } rows[] = {
      {{5, 3, 5}, 0.5f, 2.0f},                  // the floor at 5 lies above the point
      {{5, 6, 5}, 0.5f, 5.0f},                  // the higher of two
      {{15, 6, 5}, 0.5f, floor_map::no_floor},  // between the rectangles
      {{15, 6, 5}, 5.0f, 5.0f},                 // the radius reaches both
      {{19.5f, 6, 5}, 1.0f, 1.0f},              // only the second
  };
  for (const row& r : rows)
    EXPECT_EQ(floor_map_height_below(&map, r.at, r.radius, false), r.expected) << r.at.x << " " << r.radius;
}

}  // namespace
