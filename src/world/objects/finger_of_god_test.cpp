/*
 * Covers the marker's icon forwarding and its handle lookup without placing a marker in a world.
 * The fixture sets up the handle table for each test and swaps set_target_icon for a recorder
 * whose calls are read back through icons().
 */
#include "world/objects/finger_of_god.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "entity/handles/entity_handle.h"

namespace {

std::vector<std::pair<uint32_t, int32_t>>& icons() {
  static std::vector<std::pair<uint32_t, int32_t>> v;
  return v;
}

class FingerOfGod : public ::testing::Test {
 protected:
  void SetUp() override {
    entity_handle_table_init();
    icons().clear();
  }
  void TearDown() override { entity_handle_table_free(); }
  scoped_install<mission_ui_services> ui{mission_ui, [] {
                                            // Copies the current services and replaces one entry,
                                            // so the others keep what they had. The recorder
                                            // captures nothing, hence the static list behind
                                            // icons().
                                            mission_ui_services s = mission_ui();
                                            s.set_target_icon = [](uint32_t entity, int32_t icon) {
                                              icons().emplace_back(entity, icon);
                                            };
                                            return s;
                                          }()};
};

TEST_F(FingerOfGod, TheIconGoesToTheMarkersEntityAndAMarkerWithoutOneIgnoresIt) {
  finger_of_god marker;
  marker.set_poi_icon(3);
  EXPECT_TRUE(icons().empty());
  // A made-up handle is enough: set_poi_icon compares it with 0 and never resolves it.
  marker.entity = 0x8123;
  marker.set_poi_icon(3);
  ASSERT_EQ(icons().size(), 1u);
  EXPECT_EQ(icons()[0], (std::pair<uint32_t, int32_t>{0x8123, 3})) << "the entity's handle, not the marker's";
}

TEST_F(FingerOfGod, AHandleResolvesOnlyToALiveMarker) {
  EXPECT_EQ(finger_of_god_from_handle(0), nullptr);
  uint32_t gone = 0;
  {
    finger_of_god marker;
    ASSERT_NE(marker.handle, 0u);
    EXPECT_EQ(finger_of_god_from_handle(marker.handle), &marker);
    // Kept past the marker's scope, so the lookup below runs after the destructor.
    gone = marker.handle;
  }
  EXPECT_EQ(finger_of_god_from_handle(gone), nullptr);
  keld_base other;
  EXPECT_EQ(finger_of_god_from_handle(other.handle), nullptr) << "another kind of object";
}

}  // namespace
