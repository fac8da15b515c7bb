// The post-processing's timers: the running time grows with every advance,
// each countdown falls by the frame time to 0 and stays there; a completed
// pack load ends the second countdown and drops a pending mark.

#include "render/postprocess/post_process.h"

#include <gtest/gtest.h>

namespace {

class PostProcessTimers : public ::testing::Test {
 protected:
  void SetUp() override {
    kept = g_post_process_timers;
    g_post_process_timers = {};
  }
  void TearDown() override { g_post_process_timers = kept; }
  post_process_timers kept{};
};

TEST_F(PostProcessTimers, CountdownsFallToZeroAndStayThere) {
  post_process_timers& t = g_post_process_timers;
  t.time = 1.0f;
  const float start[4] = {1.0f, 0.2f, 0.0f, 3.0f};
  for (int i = 0; i < 4; ++i) t.countdowns[i] = start[i];
  post_process_advance(0.5f);
  EXPECT_FLOAT_EQ(t.time, 1.5f);
  const float after_one[4] = {0.5f, 0.0f, 0.0f, 2.5f};
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(t.countdowns[i], after_one[i]) << i;
  post_process_advance(0.75f);
  EXPECT_FLOAT_EQ(t.time, 2.25f);
  const float after_two[4] = {0.0f, 0.0f, 0.0f, 1.75f};
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(t.countdowns[i], after_two[i]) << i;
}

TEST_F(PostProcessTimers, ACompletedLoadDropsOnlyAPendingMark) {
  struct row {
    int32_t mark;
    uint32_t owner;
    int32_t mark_after;
    uint32_t owner_after;
  };
  const row rows[] = {{1, 9, -1, 0}, {0, 9, 0, 9}, {-1, 9, -1, 9}, {2, 9, 2, 9}};
  for (const row& r : rows) {
    post_process_timers& t = g_post_process_timers;
    t.pending_pack = r.mark;
    t.pending_owner = r.owner;
    t.countdowns[0] = 4.0f;
    t.countdowns[1] = 4.0f;
    post_process_pack_load_completed();
    EXPECT_EQ(t.pending_pack, r.mark_after) << r.mark;
    EXPECT_EQ(t.pending_owner, r.owner_after) << r.mark;
    EXPECT_EQ(t.countdowns[1], 0.0f) << r.mark;
    EXPECT_EQ(t.countdowns[0], 4.0f) << r.mark;
  }
}

}  // namespace
