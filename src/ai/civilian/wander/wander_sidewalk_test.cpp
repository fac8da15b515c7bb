// The wander module at the end of a sidewalk leg of a generated block: the
// leg it takes next from the links of the end node.

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "ai/civilian/sidewalk_link.h"
#include "ai/civilian/wander/wander_module.h"
#include "ai/traffic/road/road_network.h"
#include "ai/traffic/road/road_network_test_support.h"
#include "ai/framework/ai_world_services.h"

namespace {

using namespace wander_flag;

std::vector<uint32_t> g_slots;
uint32_t slot_region(uint32_t slot) { return slot < g_slots.size() ? g_slots[slot] : sidewalk_no_region; }

class WanderOnSidewalks : public road_test::road_network_test {
 protected:
  void SetUp() override {
    road_network_test::SetUp();
    g_slots = {0};
    road_test::regions() = {{{-500, -10, -500}, {500, 10, 500}}};
    ASSERT_TRUE(load_and_build(road_grid(desc)));
    sidewalk_candidates_mark_dirty();
    sidewalk_candidates_rebuild();
  }
  void TearDown() override {
    g_sidewalk_candidates.count = 0;
    sidewalk_candidates_mark_dirty();
    road_network_test::TearDown();
  }
  // The links from the end of `link`, as the collection gives them.
  static std::vector<sidewalk_link> links_from(const sidewalk_link& link, bool crossings) {
    recursive_lock_guard held(&sidewalk_link_results_lock);
    const uint32_t n = sidewalk_links_from_node(link, crossings);
    return std::vector<sidewalk_link>(sidewalk_link_results, sidewalk_link_results + n);
  }

  road_grid_desc desc;
  scoped_install<ai_world_services> slots{ai_world, [] {
    ai_world_services s = ai_world();
    s.loaded_region = slot_region;
    return s;
  }()};
};

// Draws at a leg's end: the lateral offset, then (full detail) the crossing
// coin, then the slot among 1..n-1 when n > 2.
TEST_F(WanderOnSidewalks, ALegsEndTakesSlotOneOfTwoOrAnyButTheWayBackOfMore) {
  const sidewalk_link start = sidewalk_link::from_segment(road_grid_street(desc, true, 0, 1), 0);
  for (bool crossings : {false, true}) {
    SCOPED_TRACE(crossings ? "crossings allowed" : "no crossings");
    const std::vector<sidewalk_link> links = links_from(start, crossings);
    ASSERT_EQ(links.size(), crossings ? 4u : 2u);
    for (unsigned seed = 1; seed < 40; ++seed) {
      std::srand(seed);
      std::rand();
      if ((std::rand() % 2 == 0) != crossings) continue;
      const uint32_t expected = crossings ? 1 + static_cast<uint32_t>(std::rand()) % 3 : 1;
      ai_wander_inode w;
      w.set_sidewalk_location(start, 0.0f);
      w.clear_bits(FIRST_STEP | RETARGET_PENDING);
      w.set_bits(AT_SEGMENT_END);
      std::srand(seed);
      w.next_target();
      EXPECT_TRUE(w.get_location() == links[expected]) << "seed " << seed;
      EXPECT_FALSE(w.has(AT_SEGMENT_END | REACQUIRE));
      EXPECT_FALSE(w.get_location() == links[0]) << "never the way back while another way goes on";
    }
  }
}

// A low-detail ped never crosses by chance: no coin is drawn.
TEST_F(WanderOnSidewalks, ALowDetailPedOffScreenKeepsToItsSideOfTheStreet) {
  const sidewalk_link start = sidewalk_link::from_segment(road_grid_street(desc, true, 0, 1), 0);
  const std::vector<sidewalk_link> links = links_from(start, false);
  for (unsigned seed = 1; seed < 20; ++seed) {
    ai_wander_inode w;
    w.set_sidewalk_location(start, 0.0f);
    w.clear_bits(FIRST_STEP | RETARGET_PENDING | FULL_DETAIL);
    w.set_bits(AT_SEGMENT_END);
    std::srand(seed);
    w.next_target();
    EXPECT_TRUE(w.get_location() == links[1]);
  }
}

}  // namespace
