// The provisional target evaluation: each test of the region refuses with
// -1.0, the score rises towards the facing and the near end, and close-in
// accepts any direction.

#include "ai/locomotion/target_search.h"

#include <gtest/gtest.h>

#include "ai/locomotion/ai_actor_list_test_support.h"
#include "entity/model/entity_test_support.h"
#include "interfaces/effects/ise_interface.h"

namespace {

// Shared set-up for the region and validity tests: one searcher at the origin, which score()
// treats as facing +z with y up.
class TargetSearch : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    bind_interface_mash_classes();
    register_mash_classes();
    searcher = actors.add({0, 0, 0}, false);
  }
  // The actors go before the world fixture they were added to is torn down.
  void TearDown() override {
    actors.clear();
    world_fixture::TearDown();
  }
  // The default attack region: band 0..6, heights -5..5, cone 0.5.
  float score(const vector3d& at, float min_d = 0.0f, float elevation = -1.1f, float cone = 0.5f) {
    // Each call places a fresh candidate, and the record is checked against the return value in
    // both outcomes: an accepted score must also be in the value field, while a refusal must leave
    // -1.0 there.
    entity_base* e = actors.add(at, false);
    target_hit_info hit = target_hit_info_for(e->handle);
    const float s = target_search_results::collect(&hit, searcher, {0, 0, 0}, {0, 0, 1}, {0, 1, 0}, min_d, 6.0f,
                                                   -5.0f, 5.0f, cone, elevation, 0, nullptr, nullptr, nullptr, 20);
    if (s != -1.0f) {
      EXPECT_FLOAT_EQ(hit.value, s);
    } else {
      EXPECT_FLOAT_EQ(hit.value, -1.0f);
    }
    // Removing the candidate keeps one row from influencing the next.
    actors.remove_last();
    return s;
  }
  ai_actor_list_test::fake_actor_list actors;
  entity_base* searcher = nullptr;
};

// Each refused row breaks one limit. At {3, 0, 1} the cosine to the facing is 1 / sqrt(10), about
// 0.32, under the cone's 0.5. The elevation limit of 1.0 parts a rise of 4 over 2 from a rise of 1
// over 2. A min distance of -2 accepts 1.5 behind but not 2.5.
TEST_F(TargetSearch, EachRegionTestRefuses) {
  const struct {
    const char* what;
    vector3d at;
    float min_d, elevation;
    bool accepted;
  } rows[] = {
      {"in front", {0, 0, 3}, 0.0f, -1.1f, true},
      {"beyond the band", {0, 0, 6.5f}, 0.0f, -1.1f, false},
      {"short of the near end", {0, 0, 1}, 2.0f, -1.1f, false},
      {"above the height band", {0, 5.5f, 3}, 0.0f, -1.1f, false},
      {"below it", {0, -5.5f, 3}, 0.0f, -1.1f, false},
      {"outside the cone", {3, 0, 1}, 0.0f, -1.1f, false},
      {"too steep for the elevation limit", {0, 4, 2}, 0.0f, 1.0f, false},
      {"flat enough for it", {0, 1, 2}, 0.0f, 1.0f, true},
      {"behind, outside close-in", {0, 0, -2.5f}, -2.0f, -1.1f, false},
      {"behind, within close-in", {0, 0, -1.5f}, -2.0f, -1.1f, true},
  };
  for (const auto& r : rows) EXPECT_EQ(score(r.at, r.min_d, r.elevation) > 0.0f, r.accepted) << r.what;
  // The searcher itself and a handle that resolves to nothing are no targets.
  target_hit_info self = target_hit_info_for(searcher->handle);
  // The min distance of -9 would accept anything this close in any direction, so the refusal can
  // only come from the candidate being the searcher.
  EXPECT_FLOAT_EQ(target_search_results::collect(&self, searcher, {0, 0, 0}, {0, 0, 1}, {0, 1, 0}, -9.0f, 6.0f,
                                                 -5.0f, 5.0f, 0.5f, -1.1f, 0, nullptr, nullptr, nullptr, 20),
                  -1.0f);
}

TEST_F(TargetSearch, TheScoreRisesTowardsTheFacingAndTheNearEnd) {
  EXPECT_GT(score({0, 0, 2}), score({0, 0, 4}));
  EXPECT_GT(score({0, 0, 3}), score({1, 0, 3}));
  // A distance of 6 is exactly the end of the band, so this also pins the limit as inclusive.
  EXPECT_GT(score({0, 0, 6}), 0.0001f);  // the far corner still counts
}

TEST_F(TargetSearch, TheValidityTestDropsTheAttackerLimboAndLostHandles) {
  entity_base* e = actors.add({0, 0, 3}, false);
  target_hit_info hit = target_hit_info_for(e->handle);
  EXPECT_TRUE(is_valid_target(searcher, &hit, 0, 0, 20));
  // The same record fails once its own entity is the attacker.
  EXPECT_FALSE(is_valid_target(e, &hit, 0, 0, 20));
  // The handle still resolves here; the limbo flag alone must refuse it.
  e->flags |= entity_base::flag_in_limbo;
  EXPECT_FALSE(is_valid_target(searcher, &hit, 0, 0, 20));
  target_hit_info lost = target_hit_info_for(0x2345);
  EXPECT_FALSE(is_valid_target(searcher, &lost, 0, 0, 20));
}

}  // namespace

namespace {

TEST(TargetSearchResults, TheTableStopsAt160AndCountsWhatItDrops) {
  target_search_results table;
  for (uint32_t i = 0; i < 161; ++i) table.add(target_hit_info(i + 1));
  EXPECT_EQ(table.entries.size(), 160u);
  EXPECT_EQ(table.dropped, 1u);
  EXPECT_EQ(table.entries.back().handle, 160u) << "the 161st is the one dropped";
}

}  // namespace
