/*
 * Checks which driver makes room when a full list gets another, using real entities along the x
 * axis and a reference at the origin.
 */
#include "ai/traffic/pool/traffic_drivers.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "entity/model/entity.h"
#include "entity/model/entity_test_support.h"

namespace {

std::vector<uint32_t> g_dropped;
void note_drop(uint32_t handle) { g_dropped.push_back(handle); }

class TrafficDrivers : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    traffic_drivers_clear();
    g_dropped.clear();
  }
  void TearDown() override {
    traffic_drivers_clear();
    drivers.clear();
    world_fixture::TearDown();
  }
  uint32_t add_at(float x) {
    drivers.push_back(std::make_unique<entity>(string_hash("driver"), 0u));
    drivers.back()->set_abs_position(vector3d(x, 0, 0));
    traffic_register_driver(drivers.back()->handle, vector3d(0, 0, 0), note_drop);
    return drivers.back()->handle;
  }
  std::vector<std::unique_ptr<entity>> drivers;
};

// Twelve fit; the thirteenth drops the farthest, and a gone driver goes
// first wherever it stands in the list.
TEST_F(TrafficDrivers, AThirteenthDriverDropsTheFirstGoneOrElseTheFarthest) {
  std::vector<uint32_t> handles;
  // Index 4 stands at 500 and the others at 0 to 11, so distance alone must pick a driver from the
  // middle of the list.
  for (int i = 0; i < 12; ++i) handles.push_back(add_at(i == 4 ? 500.0f : static_cast<float>(i)));
  EXPECT_TRUE(g_dropped.empty());
  add_at(1.0f);
  EXPECT_EQ(g_dropped, std::vector<uint32_t>{handles[4]}) << "the farthest";
  EXPECT_EQ(traffic_drivers().size(), 12u);

  // Both handles stay listed after their entities go. The scan stops at the first that no longer
  // resolves, so 7 is dropped and 9 keeps its place: one drop is enough for one newcomer.
  drivers[7].reset();  // its entity goes
  drivers[9].reset();
  add_at(2.0f);
  EXPECT_EQ(g_dropped.back(), handles[7]) << "the first gone one";
  EXPECT_EQ(traffic_drivers().size(), 12u);
  EXPECT_EQ(traffic_drivers().back(), drivers.back()->handle);
}

}  // namespace
