#include "app/hero_links/frame/hero_block_link.h"

#include <gtest/gtest.h>

#include "hero/player_interface/player_interface_frame.h"
#include "world/objects/city_shape/glass_house.h"

namespace {

// A wall box from its scaled axes and centre, as the district graph stores it.
glass_house_wall wall(const vector3d& x, const vector3d& y, const vector3d& z, const vector3d& centre) {
  glass_house_wall w{};
  const float t[12] = {x.x, x.y, x.z, y.x, y.y, y.z, z.x, z.y, z.z, centre.x, centre.y, centre.z};
  for (int i = 0; i < 12; ++i) w.transform[i] = t[i];
  return w;
}

class PlayerFrameLink : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = g_glass_house;
    g_glass_house = &house_;
    install_hero_block_services();
  }
  void TearDown() override {
    remove_hero_block_services();
    g_glass_house = saved_;
  }
  glass_house house_;
  glass_house* saved_ = nullptr;
};

TEST_F(PlayerFrameLink, TheHeroMustStayInsideTheWallBoxOfTheLevelInForce) {
  // Level 0: a box 200 wide round the origin; level 1: a box turned a
  // quarter about y, 10 along its x axis (world z) and 50 along its z axis
  // (world x), centred at (1000, 0, 0).
  house_.walls.push_back(wall({100, 0, 0}, {0, 100, 0}, {0, 0, 100}, {0, 0, 0}));
  house_.walls.push_back(wall({0, 0, 10}, {0, 100, 0}, {-50, 0, 0}, {1000, 0, 0}));
  const struct {
    int32_t level;
    vector3d point;
    bool inside;
  } cases[] = {
      {0, {99, 0, -99}, true},
      {0, {101, 0, 0}, false},
      {0, {1000, 0, 0}, false},
      {1, {1000, 0, 0}, true},
      {1, {1045, 0, 5}, true},
      {1, {1000, 0, 12}, false},  // past the 10 along the turned x axis
      {1, {0, 0, 0}, false},
      {-1, {5000, 0, 0}, true},   // bounds off
      {2, {5000, 0, 0}, true},    // a level with no box loaded
  };
  for (const auto& c : cases) {
    house_.level = c.level;
    EXPECT_EQ(hero_world().glass_house_test(c.point), c.inside)
        << "level " << c.level << " at " << c.point.x << ", " << c.point.y << ", " << c.point.z;
  }
  g_glass_house = nullptr;
  EXPECT_TRUE(hero_world().glass_house_test(vector3d(5000, 0, 0))) << "no glass house";
}

}  // namespace
