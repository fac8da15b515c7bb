/*
 * Checks the crawl layer's parameter readers against plain numbers, using a test layer whose
 * parameters are set by name. The tests start from untouched layers or null pointers to pin the
 * defaults, then override parameters to reach the clamps and choices. The state-bit functions are
 * tried on a locomotion layer and on a plain module.
 */
#include <gtest/gtest.h>

#include "ai/locomotion/crawl_layer_inode.h"
#include "ai/locomotion/crawl_layer_test_support.h"

namespace {

using crawl_test::layer;

TEST(CrawlLayerParameters, TheLookAheadOfEachCodeLessTheReachedDistance) {
  layer l;
  struct row {
    uint32_t code;
    float expected;
  };
  // Defaults: 5.0 for code 1, 2.0 for 2-7, 11 and 12, 1.0 for 8, 9, 13 and
  // 14, less the reached distance 0.5; codes without a look-ahead give 0.5.
  const row defaults[] = {{1, 4.5f},  {2, 1.5f},  {5, 1.5f},  {6, 1.5f},  {7, 1.5f},  {8, 0.5f}, {9, 0.5f},
                          {11, 1.5f}, {12, 1.5f}, {13, 0.5f}, {14, 0.5f}, {0, 0.5f},  {10, 0.5f}, {15, 0.5f}};
  for (const row& r : defaults) {
    SCOPED_TRACE(r.code);
    EXPECT_FLOAT_EQ(crawl_layer_transition_distance(&l, r.code, false), r.expected);
    // The null layer must match the layer without parameters, since both end in the same
    // fallbacks.
    EXPECT_FLOAT_EQ(crawl_layer_transition_distance(nullptr, r.code, false), r.expected);
  }
  l.set("loco_lookahead_wall_to_roof", 0.2f);  // shorter than the reached distance
  // 0.2 less 0.5 is negative, so the fixed 0.5 comes back. It equals the default reached distance,
  // so the next check needs that lowered to 0.25 to tell the two results apart.
  EXPECT_FLOAT_EQ(crawl_layer_transition_distance(&l, 3, false), 0.5f);
  l.set("loco_lookahead_wall_to_roof", -4.0f);  // negative: the reached distance
  l.set("loco_reached_waypoint_distance", 0.25f);
  EXPECT_FLOAT_EQ(crawl_layer_transition_distance(&l, 3, false), 0.25f);
  l.set("loco_reached_waypoint_distance", -3.0f);  // never below 0
  // Code 1 looks 5.0 ahead; without the clamp the -3.0 would make this 8.0.
  EXPECT_FLOAT_EQ(crawl_layer_transition_distance(&l, 1, false), 5.0f);
}

TEST(CrawlLayerParameters, TheExternalWallTurnsPickTheirDistanceByTheSimpleTurn) {
  struct row {
    int32_t simple;
    uint32_t code;
    bool with_simple;
    float expected;
  };
  // ext = 4.0, ext_simple = 7.0, reached 0.
  const row rows[] = {{0, 6, false, 4.0f}, {0, 6, true, 4.0f},  {1, 6, false, 4.0f}, {1, 6, true, 7.0f},
                      {0, 11, false, 4.0f}, {0, 11, true, 4.0f}, {1, 11, false, 7.0f}, {1, 11, true, 7.0f}};
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.simple << " " << r.code << " " << r.with_simple);
    layer l;
    // With nothing to subtract, the result is the chosen look-ahead itself.
    l.set("loco_reached_waypoint_distance", 0.0f)
        .set("loco_lookahead_wall_to_wall_ext", 4.0f)
        .set("loco_lookahead_wall_to_wall_ext_simple", 7.0f)
        .set_int("has_simple_wall_external_trans", r.simple);
    EXPECT_FLOAT_EQ(crawl_layer_transition_distance(&l, r.code, r.with_simple), r.expected);
  }
  // In the rows above the simple distance is also the larger one, so code 11 cannot show there
  // whether with_simple takes the maximum. Here ext is longer, and 3.0 against 9.0 separates the
  // cases.
  layer shorter;
  shorter.set("loco_reached_waypoint_distance", 0.0f)
      .set("loco_lookahead_wall_to_wall_ext", 9.0f)
      .set("loco_lookahead_wall_to_wall_ext_simple", 3.0f)
      .set_int("has_simple_wall_external_trans", 1);
  EXPECT_FLOAT_EQ(crawl_layer_transition_distance(&shorter, 11, false), 3.0f);
  EXPECT_FLOAT_EQ(crawl_layer_transition_distance(&shorter, 11, true), 9.0f);
}

TEST(CrawlLayerParameters, FinishDistances) {
  layer l;
  // The reached distance is not taken off here, so code 1 gives its full 6.0.
  EXPECT_FLOAT_EQ(crawl_layer_finish_distance(&l, 1), 6.0f);
  EXPECT_FLOAT_EQ(crawl_layer_finish_distance(&l, 4), 2.0f);
  EXPECT_FLOAT_EQ(crawl_layer_finish_distance(&l, 9), 1.0f);
  // Codes without a table name give 0, where the look-ahead would give the reached distance.
  EXPECT_FLOAT_EQ(crawl_layer_finish_distance(&l, 10), 0.0f);
  EXPECT_FLOAT_EQ(crawl_layer_finish_distance(&l, 0), 0.0f);
  l.set("loco_finish_wall_to_wall_ext_simple", 3.5f).set("loco_finish_wall_to_wall_ext", 8.0f);
  EXPECT_FLOAT_EQ(crawl_layer_finish_distance(&l, 11), 3.5f);  // always the simple turn's
  EXPECT_FLOAT_EQ(crawl_layer_finish_distance(&l, 6), 8.0f);
}

TEST(CrawlLayerParameters, LeapingAndTheSwitches) {
  layer l;
  EXPECT_FALSE(crawl_layer_may_leap(&l));
  l.flags = swift_layer_may_leap;
  EXPECT_TRUE(crawl_layer_may_leap(&l));
  // Both bits are now set, and the held one must win.
  l.flags |= swift_layer_leap_held;
  EXPECT_FALSE(crawl_layer_may_leap(&l));
  EXPECT_FALSE(crawl_layer_may_leap(nullptr));

  EXPECT_TRUE(crawl_layer_enable_check_neighbors(nullptr));
  EXPECT_TRUE(crawl_layer_enable_check_neighbors(&l));
  l.set_int("enable_check_neighbors", 0);
  EXPECT_FALSE(crawl_layer_enable_check_neighbors(&l));

  const crawl_superleap_limits d = crawl_layer_superleap_limits(nullptr);
  // Exact comparison works because the fallbacks are passed through without arithmetic.
  EXPECT_EQ(d.min_step_distance, 5.0f);
  EXPECT_EQ(d.pre_jump_distance, 2.5f);
  EXPECT_EQ(d.max_horiz_distance, 70.0f);
  EXPECT_EQ(d.min_horiz_distance, 10.0f);
  EXPECT_EQ(d.max_vert_distance, 30.0f);
  l.set("superleap_pre_jump_distance", 4.0f);
  EXPECT_EQ(crawl_layer_superleap_limits(&l).pre_jump_distance, 4.0f);

  // A module that is no locomotion layer has no state word and takes no bits.
  info_node plain;
  // The class check must drop this write, while the same call on the locomotion layer further down
  // must go through.
  swift_layer_set_state_bits(&plain, swift_layer_goal_unreachable);
  EXPECT_EQ(swift_layer_state_word(&plain), 0u);
  swift_layer_set_state_bits(&l, swift_layer_goal_unreachable);
  EXPECT_NE(l.flags & swift_layer_goal_unreachable, 0u);
}

}  // namespace
