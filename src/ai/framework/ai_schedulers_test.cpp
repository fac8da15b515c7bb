#include "ai/framework/ai_schedulers.h"

#include <gtest/gtest.h>

#include "ai/framework/ai_frame.h"
#include "ai/framework/ai_frame_test_support.h"

namespace {

using ai_frame_test::get_flag;
using ai_frame_test::set_flag;
using ai_frame_test::give_basic;

class AiSchedulers : public ai_frame_test::frame_fixture {
 protected:
  // Cores with a basic module's flags, all at the same distance from the
  // camera (at the origin) and all drawn this frame.
  crowd_kit& queued(uint32_t n) {
    crowd_kit_options o;
    o.count = n;
    o.origin = vector3d(0.0f, 0.0f, 30.0f);
    o.per_row = 1;
    o.spacing = 0.0f;
    crowd_kit& c = make(o);
    for (uint32_t i = 0; i < n; ++i) {
      give_basic(c.cores[i]);
      c.actors[i]->set_culled(false);
      set_flag(c.cores[i], "needs_tactics", true);
    }
    ai_list_upkeep();
    return c;
  }
  std::vector<bool> granted(const crowd_kit& c, const char* flag) {
    std::vector<bool> out;
    for (ai_core* core : c.cores) out.push_back(get_flag(core, flag));
    return out;
  }
};

TEST_F(AiSchedulers, ScoreFallsWithDistanceBetweenItsBoundsAndFavoursTheDrawnAndEngaged) {
  struct score_case {
    float d2;
    bool on_screen, engaged;
    float score;
  };
  const score_case cases[] = {
      {0.0f, true, false, 20.0f},     {400.0f, true, false, 20.0f},  {5200.0f, true, false, 10.0f},
      {10000.0f, true, false, 0.0f},  {1e6f, true, false, 0.0f},     {1e6f, true, true, 5.0f},
      {400.0f, false, false, 4.0f},   {5200.0f, false, true, 7.0f},
  };
  for (const score_case& k : cases) {
    SCOPED_TRACE(k.d2);
    EXPECT_FLOAT_EQ(ai_schedule_score(k.d2, k.on_screen, k.engaged), k.score);
  }
}

TEST_F(AiSchedulers, TwoGrantsPerFrameByScorePlusAgeSoTheWaitingGetTheirTurn) {
  crowd_kit& c = queued(3);
  ai_tactics_pass();
  ASSERT_EQ(ai_tactics_queue().entries.size(), 3u);
  for (ai_core* core : c.cores) EXPECT_TRUE(get_flag(core, "considering_tactics"));
  // Equal scores and ages: the stable sort keeps the queue's order.
  EXPECT_EQ(granted(c, "allowed_to_tactics"), (std::vector<bool>{true, true, false}));
  // The third waited longest: it goes first now, then the first of the rest.
  ai_tactics_pass();
  EXPECT_EQ(granted(c, "allowed_to_tactics"), (std::vector<bool>{true, false, true}));
  ai_tactics_pass();
  EXPECT_EQ(granted(c, "allowed_to_tactics"), (std::vector<bool>{false, true, true}));

  // Nearness outweighs a frame of waiting; engagement adds its bonus.
  c.actors[0]->set_abs_position(vector3d(0.0f, 0.0f, 200.0f));  // score 0
  set_flag(c.cores[0], "engage_flag", true);                     // 5
  ai_tactics_pass();
  const auto& q = ai_tactics_queue().entries;
  ASSERT_EQ(q.size(), 3u);
  EXPECT_EQ(q.back().core, c.cores[0]);
  EXPECT_FLOAT_EQ(q.back().score, 5.0f);

  // No longer needing tactics, or dead: out of the queue, flag cleared.
  set_flag(c.cores[1], "needs_tactics", false);
  c.cores[2]->alive = 0;
  ai_tactics_pass();
  EXPECT_EQ(ai_tactics_queue().entries.size(), 1u);
  EXPECT_FALSE(get_flag(c.cores[1], "considering_tactics"));
  EXPECT_FALSE(get_flag(c.cores[2], "considering_tactics"));
  EXPECT_TRUE(get_flag(c.cores[0], "allowed_to_tactics"));
}

TEST_F(AiSchedulers, TheStrategyQueueIsNeverFilledAndItsFlagIsCleared) {
  crowd_kit& c = queued(3);
  for (ai_core* core : c.cores) set_flag(core, "considering_strategy", true);
  for (int frame = 0; frame < 3; ++frame) ai_frame_advance(0.1f);
  EXPECT_TRUE(ai_strategy_queue().entries.empty());
  for (ai_core* core : c.cores) {
    EXPECT_FALSE(get_flag(core, "considering_strategy"));
    EXPECT_FALSE(get_flag(core, "allowed_to_strategy"));
  }
  // Entries put there by hand are scored and granted like the tactics ones.
  for (ai_core* core : c.cores) ai_strategy_queue().entries.push_back({core, 0.0f, 0.0f});
  ai_strategy_pass();
  EXPECT_EQ(granted(c, "allowed_to_strategy"), (std::vector<bool>{true, true, false}));
}

TEST_F(AiSchedulers, ASuspendedOrDestroyedCoreLeavesTheQueues) {
  crowd_kit_options o;
  o.count = 2;
  o.home = &home;
  crowd_kit& c = make(o);
  for (ai_core* core : c.cores) {
    give_basic(core);
    set_flag(core, "needs_tactics", true);
  }
  ai_frame_advance(0.1f);
  ASSERT_EQ(ai_tactics_queue().entries.size(), 2u);
  // Suspension takes it out. (The tactics pass walks the active list
  // without skipping suspended cores, so one that still needs tactics is
  // queued again there: this looks at the upkeep alone.)
  c.actors[0]->remove_region(&home);
  ai_list_upkeep();
  EXPECT_TRUE(c.cores[0]->is_suspended());
  ASSERT_EQ(ai_tactics_queue().entries.size(), 1u);
  EXPECT_FALSE(get_flag(c.cores[0], "considering_tactics"));
  // Destroyed while queued: nothing keeps pointing at it.
  delete c.cores[1];
  c.actors[1]->ai_holder->core = nullptr;
  c.cores[1] = new ai_core();
  EXPECT_TRUE(ai_tactics_queue().entries.empty());
  ai_frame_advance(0.1f);
}

}  // namespace
