/*
 * Checks the spawn position search by calling it directly, once over a test city and once without
 * a road network, and then a frame advance with the ped system off. The search results are
 * process-wide, so the search tests clear them before and after. Generations are compared by
 * order, because the counter behind them keeps rising from one search to the next.
 */
#include "world/peds/ped_frame.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "ai/civilian/wander/wander_test_support.h"
#include "ai/traffic/road/road_network.h"
#include "world/peds/ped_manager.h"
#include "world/peds/ped_city_test_support.h"
#include "world/peds/ped_spawn_position_search.h"
#include "world/peds/scripted_ped_lists.h"
#include "world/peds/viewer_spawn_placement.h"

namespace {


// With both generations of a pair back at 0, the next search takes entry 0 on the tie; once that
// holds a higher number, the one after takes entry 1.
void clear_results() {
  for (auto& pair : g_ped_spawn_results)
    for (auto& r : pair) {
      for (auto& s : r.slots) s = sidewalk_link();
      r.publish(0);
    }
}

TEST(PedSpawnPositionSearch, EachSearchFillsTheOlderResultOfItsPairWithLegsNearItsProbes) {
  road_grid_desc desc;
  desc.columns = desc.rows = 6;
  ped_test_city city(desc);
  ASSERT_TRUE(city.ok);
  clear_results();
  // The sweep's radius carries over between searches, so progress left by an earlier one would
  // move the probes.
  ped_spawn_position_search_reset();
  spawn_direction_ring_reset();
  ped_spawn_position_request r{{300, 5, 300}, {0, 0, 1}, 500.0f, 60.0f, ped_spawn_pair_fake, 1};
  ped_spawn_position_search(r);
  const ped_spawn_search_result* first = &ped_spawn_newest_result(ped_spawn_pair_fake);
  ped_spawn_position_search(r);
  const ped_spawn_search_result* second = &ped_spawn_newest_result(ped_spawn_pair_fake);
  EXPECT_NE(first, second) << "the second search wrote the other result of the pair";
  EXPECT_GT(second->generation.load(), first->generation.load());
  EXPECT_EQ(ped_spawn_newest_result(ped_spawn_pair_full).generation.load(), 0u) << "the other pair is left alone";
  // Four probes fill two slots each, but a probe that finds no usable segment leaves both invalid,
  // so the exact count is not fixed.
  uint32_t valid = 0;
  for (const sidewalk_link& l : second->slots) valid += l.valid() ? 1u : 0u;
  EXPECT_GT(valid, 0u);
  EXPECT_EQ(second->position.x, 300.0f);
  clear_results();
}

TEST(PedSpawnPositionSearch, WithoutARoadNetworkTheResultHasNoLegs) {
  clear_results();
  ped_spawn_position_request r{{0, 0, 0}, {0, 0, 1}, 100.0f, 20.0f, ped_spawn_pair_full, 0};
  ped_spawn_position_search(r);
  const ped_spawn_search_result& got = ped_spawn_newest_result(ped_spawn_pair_full);
  // Without a network each probe is skipped, but the emptied result is still published under a new
  // generation.
  EXPECT_GT(got.generation.load(), 0u);
  for (const sidewalk_link& l : got.slots) EXPECT_FALSE(l.valid());
  clear_results();
}

class PedFrame : public wander_test::fixture {
 protected:
  void TearDown() override {
    ped_lists().clear();
    g_peds_enabled = 0;
    fixture::TearDown();
  }
};

TEST_F(PedFrame, WithThePedSystemOffPedsInPlayGoBackToThePoolAndStaleHandlesLeave) {
  auto p = std::make_unique<wander_test::ped>();
  ped_lists().peds = {p->a.handle, 0x7fff1234u};
  ASSERT_TRUE(p->a.is_visible_now());
  g_peds_enabled = 0;
  ped_frame_advance(0.033f);
  EXPECT_FALSE(p->a.is_visible_now());
  EXPECT_EQ(ped_lists().peds, std::vector<uint32_t>{p->a.handle});
}

}  // namespace
