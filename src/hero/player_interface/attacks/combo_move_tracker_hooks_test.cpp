/*
 * Runs the hooks against a real tracker and reads the outcome from its chain head, chain count and
 * flags. The fixture builds a table with tricks 0, 7 and 8 and move 9, and started() attaches that
 * table and the hero by hand after the normal start.
 */
#include "hero/player_interface/attacks/combo_move_tracker_hooks.h"

#include <gtest/gtest.h>

#include <memory>

#include "entity/model/entity_test_support.h"
#include "fixtures/ai_data/combat/combo_moves_writer.h"
#include "hero/progression/combo_move_test_support.h"
#include "hero/progression/combo_move_tracker.h"

namespace {

using W = combo_moves_writer;

// Ends the tracker even when a failed ASSERT leaves the test body early.
struct tracker_scope {
  tracker_scope() { combo_move_tracker_start(); }
  ~tracker_scope() { combo_move_tracker_end(); }
};

class ComboMoveTrackerHooks : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    bind_combo_move_mash_classes();
    world_fixture::SetUp();
    hero = std::make_unique<combo_test::test_hero>();
    W w;
    // Tricks and moves share no id, so a hook that looked in the wrong list would find nothing.
    w.tricks = {W::instant(0, "zero", 1.0f, 0.0f, 0.0f), W::instant(7, "tap", 1.0f, 0.0f, 0.0f),
                W::holdable(8, "spin", 0.0f, 10.0f, 1.0f, 1.0f, 0.0f)};
    w.moves = {W::combat_move(9, "punch", 2.0f, 0.0f)};
    table = std::make_unique<combo_test::loaded_table>(w);
    ASSERT_NE(table->table, nullptr);
  }
  void TearDown() override {
    // The tracker goes first because it still points at the table and the hero's body, which are
    // freed next.
    combo_move_tracker_end();
    table.reset();
    hero.reset();
    world_fixture::TearDown();
  }
  // The world's tracker with the table, serving the hero.
  combo_move_tracker* started() {
    combo_move_tracker_start();
    combo_move_tracker* t = combo_move_tracker_get();
    if (t != nullptr) {
      // Start finds no table under its own name here, so the fixture's is set directly; the
      // fixture keeps ownership.
      t->move_types = table->table;
      t->set_owner(hero->body);
    }
    return t;
  }
  std::unique_ptr<combo_test::test_hero> hero;
  std::unique_ptr<combo_test::loaded_table> table;
};

TEST_F(ComboMoveTrackerHooks, StartMakesOneTrackerAndEndClearsBothPointers) {
  {
    tracker_scope world;
    combo_move_tracker* t = combo_move_tracker_get();
    ASSERT_NE(t, nullptr);
    // No resource context holds "common_combo_moves" here.
    EXPECT_EQ(t->move_types, nullptr);
    EXPECT_EQ(t->chain_head(), nullptr);
  }
  EXPECT_EQ(combo_move_tracker_get(), nullptr);
  // Nothing to free a second time: only the pointers are cleared.
  combo_move_tracker_end();
  EXPECT_EQ(combo_move_tracker_get(), nullptr);
}

TEST_F(ComboMoveTrackerHooks, EachHookReachesItsOwnNote) {
  combo_move_tracker* t = started();
  ASSERT_NE(t, nullptr);
  report_combo_move_b(7, 0.0f);  // an instant trick
  EXPECT_EQ(t->chain_head(), table->table->find_trick(7));
  EXPECT_EQ(t->flags, combo_move_tracker::flag_instant_trick_noted);
  report_combo_move_c(8, 0.0f);  // a holdable trick
  EXPECT_EQ(t->chain_head(), table->table->find_trick(8));
  // Only the one bit is tested, since no frame step has run to clear the instant trick's flag
  // noted above.
  EXPECT_NE(t->flags & combo_move_tracker::flag_holdable_trick_noted, 0u);
  report_combo_move_a(9, 1.0f);  // a move by the table's moves
  EXPECT_EQ(t->chain_head(), table->table->find_move(9));
  // Ids 7, 8 and 9 were each accepted once, which makes 3.
  EXPECT_EQ(t->chain_count, 3u);
  // Each hook reads its own list: the trick ids are no moves.
  report_combo_move_a(7, 1.0f);
  EXPECT_EQ(t->chain_count, 3u);
}

TEST_F(ComboMoveTrackerHooks, ANegativeIdNeverTouchesTheTracker) {
  combo_move_tracker* t = started();
  ASSERT_NE(t, nullptr);
  using hook_fn = void (*)(int32_t, float);
  for (hook_fn hook : {report_combo_move_a, report_combo_move_b, report_combo_move_c}) {
    hook(-1, 1.0f);
    // The lowest value shows that the whole negative range is refused, not just the -1 that states
    // pass.
    hook(INT32_MIN, 1.0f);
  }
  EXPECT_EQ(t->chain_count, 0u);
  // Id 0 is a move.
  report_combo_move_b(0, 0.0f);
  EXPECT_EQ(t->chain_count, 1u);
}

TEST_F(ComboMoveTrackerHooks, WithoutAWorldEveryHookIsANoOp) {
  ASSERT_EQ(combo_move_tracker_get(), nullptr);
  report_combo_move_a(9, 1.0f);
  report_combo_move_b(7, 1.0f);
  report_combo_move_c(8, 1.0f);
  // The frame step doesn't create a tracker on demand, so the pointer is still null at the end.
  combo_move_tracker_hero_frame(hero->body, 0.1f);
  combo_move_tracker_table_released(table->table);
  EXPECT_EQ(combo_move_tracker_get(), nullptr);
}

TEST_F(ComboMoveTrackerHooks, TheHerosFrameGivesTheTrackerItsHeroAndItsStep) {
  combo_move_tracker* t = started();
  ASSERT_NE(t, nullptr);
  // Undoes the owner that started() set, so that the frame call below has to supply it.
  t->set_owner(nullptr);
  // Before the hero's first frame the tracker serves no one.
  report_combo_move_b(7, 0.0f);
  EXPECT_EQ(t->chain_count, 0u);
  combo_move_tracker_hero_frame(hero->body, 0.1f);
  EXPECT_EQ(t->get_owner(), hero->body);
  report_combo_move_b(7, 0.0f);
  EXPECT_EQ(t->flags, combo_move_tracker::flag_instant_trick_noted);
  combo_move_tracker_hero_frame(hero->body, 0.1f);
  // The flag lasts only until the next frame step, which clears it.
  EXPECT_EQ(t->flags, 0u);
  // A table that goes is forgotten with the chain that lies in it.
  combo_move_tracker_table_released(table->table);
  EXPECT_EQ(t->move_types, nullptr);
  EXPECT_EQ(t->chain_head(), nullptr);
  // Forgetting the table drops the chain's head but not its count: the one accepted tap still
  // counts, and the earlier one without an owner never did.
  EXPECT_EQ(t->chain_count, 1u);
}

}  // namespace
