/*
 * Runs the hooks against a real tracker and reads its report records to see which operation each
 * call reached. Tests that need a world open it through a scope object, so the tracker is gone
 * again before the next test. The hook table drives the same checks over the three report
 * functions.
 */
#include "hero/player_interface/combo_move_tracker_hooks.h"

#include <gtest/gtest.h>

#include "core/strings/string_hash.h"
#include "hero/states/combo_move_tracker.h"

namespace {

// Ends the world in the destructor, so a failed ASSERT that returns early still leaves no tracker
// behind.
struct tracker_scope {
  tracker_scope() { combo_move_tracker_start(); }
  ~tracker_scope() { combo_move_tracker_end(); }
};

using hook_fn = void (*)(int32_t, float);

struct hook_case {
  hook_fn hook;
  // Index into the tracker's reports array of the record this hook's own operation writes.
  int slot;
};

const hook_case hooks[] = {{report_combo_move_a, 0}, {report_combo_move_b, 1}, {report_combo_move_c, 2}};

TEST(combo_move_tracker_hooks, start_loads_the_common_table_and_end_clears) {
  {
    tracker_scope world;
    combo_move_tracker* t = combo_move_tracker_get();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->table_name_hash, compute_string_hash("common_combo_moves"));
  }
  EXPECT_EQ(combo_move_tracker_get(), nullptr);
  // Nothing to free a second time: only the pointers are cleared.
  combo_move_tracker_end();
  EXPECT_EQ(combo_move_tracker_get(), nullptr);
}

TEST(combo_move_tracker_hooks, each_hook_reaches_its_own_operation) {
  tracker_scope world;
  combo_move_tracker* t = combo_move_tracker_get();
  ASSERT_NE(t, nullptr);
  for (const hook_case& c : hooks) {
    c.hook(7, 0.5f + c.slot);
    // The hooks run in table order on one tracker, so counts build up: after the second call slots
    // 0 and 1 hold 1 and slot 2 still holds 0.
    for (int s = 0; s < 3; ++s) EXPECT_EQ(t->reports[s].count, s <= c.slot ? 1u : 0u) << c.slot;
    EXPECT_EQ(t->reports[c.slot].last_index, 7);
    EXPECT_FLOAT_EQ(t->reports[c.slot].last_value, 0.5f + c.slot);
  }
}

TEST(combo_move_tracker_hooks, a_negative_index_never_touches_the_tracker) {
  tracker_scope world;
  combo_move_tracker* t = combo_move_tracker_get();
  ASSERT_NE(t, nullptr);
  for (const hook_case& c : hooks) {
    c.hook(-1, 1.0f);
    c.hook(INT32_MIN, 1.0f);
    EXPECT_EQ(t->reports[c.slot].count, 0u);
    EXPECT_EQ(t->reports[c.slot].last_index, -1);
  }
  // Index 0 is a move.
  report_combo_move_b(0, 2.0f);
  EXPECT_EQ(t->reports[1].count, 1u);
}

TEST(combo_move_tracker_hooks, without_a_world_every_hook_is_a_no_op) {
  ASSERT_EQ(combo_move_tracker_get(), nullptr);
  for (const hook_case& c : hooks) c.hook(3, 1.0f);
  EXPECT_EQ(combo_move_tracker_get(), nullptr);
}

}  // namespace
