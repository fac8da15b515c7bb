#include "ai/traffic/spawn/vehicle_placement.h"

#include <gtest/gtest.h>

#include <cfloat>

#include "ai/traffic/road/road_network_test_support.h"
#include "ai/framework/ai_world_services.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/frame/moved_entity_list.h"
#include "entity/handles/entity_handle.h"

namespace {

matrix4x4 placed;
void note_po(entity_base*, const matrix4x4& t) { placed = t; }

// No entity is filed in the collision world, so every spot is clear.
class VehiclePlacement : public road_test::road_network_test {
 protected:
  void SetUp() override {
    road_network_test::SetUp();
    entity_handle_table_init();
    placed.set_identity();
    placed.m[3][0] = -1.0f;
  }
  void TearDown() override {
    car.reset();
    moved_entity_list_process();
    entity_handle_table_free();
    road_network_test::TearDown();
  }
  std::unique_ptr<actor> car = std::make_unique<actor>(string_hash("car"), 0);
  scoped_install<ai_world_services> moves{ai_world, [] {
    ai_world_services s = ai_world();
    s.set_po = note_po;
    s.length = [](entity_base*) { return 4.0f; };
    return s;
  }()};
};

// Flags 0: identity at the point; flag 4 faces the facing point; a facing
// point on the position itself keeps the identity.
TEST_F(VehiclePlacement, TheExactForm) {
  ASSERT_TRUE(place_vehicle(car.get(), vector3d(3, 1, 2), vector3d(3, 1, 12), 0.0f, FLT_MAX, 0));
  EXPECT_EQ(placed.m[0][0], 1.0f);
  EXPECT_EQ(placed.m[2][2], 1.0f);
  EXPECT_EQ(placed.m[3][0], 3.0f);
  EXPECT_EQ(placed.m[3][1], 1.0f);
  EXPECT_EQ(placed.m[3][2], 2.0f);
  ASSERT_TRUE(place_vehicle(car.get(), vector3d(3, 1, 2), vector3d(13, 1, 2), 0.0f, FLT_MAX, 4));
  EXPECT_NEAR(placed.m[2][0], 1.0f, 1e-5f);
  EXPECT_NEAR(placed.m[2][2], 0.0f, 1e-5f);
  EXPECT_EQ(placed.m[3][0], 3.0f);
  ASSERT_TRUE(place_vehicle(car.get(), vector3d(3, 1, 2), vector3d(3, 1, 2), 0.0f, FLT_MAX, 4));
  EXPECT_EQ(placed.m[0][0], 1.0f);
  EXPECT_EQ(placed.m[2][2], 1.0f);
}

// A goal with no lane in its radius falls back to the nearest lane; the
// road distance must lie strictly above the minimum; a tiny spacing is
// raised to 0.1 m and still ends.
TEST_F(VehiclePlacement, TheGotoSpot) {
  road_test::regions() = {{{-50, -10, -50}, {150, 10, 50}}};
  ASSERT_TRUE(load_and_build(road_test::isolated_segments(1, road_profile_two_way())));
  matrix4x4 out;
  const vector3d goal(50, 0, 30);  // 22.5 m beside the outermost lane
  ASSERT_TRUE(find_vehicle_goto_spot(out, goal, 1.0f, 4.0f, 0.0f, FLT_MAX, false, false, false, true));
  const vector3d spot(out.m[3][0], out.m[3][1], out.m[3][2]);
  EXPECT_NEAR(spot.z, 7.5f, 0.3f);
  // The walk starts half a spacing before the entry point: 2 m of road.
  EXPECT_FALSE(find_vehicle_goto_spot(out, vector3d(50, 0, 7.5f), 1.0f, 4.0f, 98.0f, FLT_MAX, false, false, false,
                                      true));
  matrix4x4 strict;
  ASSERT_TRUE(find_vehicle_goto_spot(strict, vector3d(50, 0, 7.5f), 1.0f, 4.0f, 2.0f, FLT_MAX, false, false, false,
                                     true));
  EXPECT_GT(std::fabs(strict.m[3][0] - 50.0f), 2.0f) << "the spot at exactly the minimum is passed over";
  EXPECT_TRUE(find_vehicle_goto_spot(out, vector3d(50, 0, 7.5f), 1.0f, 0.0f, 0.0f, FLT_MAX, false, false, false, true));
}

}  // namespace
