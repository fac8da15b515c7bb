/*
 * Moves several values off their start, resets, and checks that they are back and that a hook
 * added twice runs once.
 */
#include "hero/interface/hero_globals.h"

#include <gtest/gtest.h>

#include "interfaces/physical/physical_interface.h"

namespace {
int hook_runs = 0;
void count_hook() { ++hook_runs; }
}  // namespace

TEST(HeroGlobals, ResetRestoresEveryStartValueAndRunsEachHookOnce) {
  hero_globals& g = hero_global_values();
  ragdoll_gravity_floor() = 3.25f;
  g.default_drag_coefficient = 0.002f;
  g.hold_to_rise_latch = false;
  add_hero_globals_reset_hook(count_hook);
  add_hero_globals_reset_hook(count_hook);
  // Zeroed just before the reset, so only runs made by that reset are counted.
  hook_runs = 0;
  reset_hero_globals();
  EXPECT_EQ(ragdoll_gravity_floor(), 3.75f);
  EXPECT_EQ(g.default_drag_coefficient, 0.0035f);
  EXPECT_TRUE(g.hold_to_rise_latch);
  EXPECT_EQ(g.default_jump_info, nullptr);
  EXPECT_EQ(hook_runs, 1);
}
