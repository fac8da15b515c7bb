#include "hero/player_interface/player_interface_queries.h"

#include <gtest/gtest.h>

#include "hero/player_interface/game_control_test_support.h"

#include <cmath>

#include "entity/model/entity.h"
#include "hero/player_interface/game_control.h"
#include "interfaces/switches/switch_obj_interface.h"
#include "hero/player_interface/player_interface_steps.h"
#include "interfaces/player/player_interface.h"

namespace {

TEST(PlayerInterfaceIdleFrame, TheWorldsIdleStepClearsEveryControlsSamples) {
  game_control base[player_base_controls];
  game_control logical[player_logical_controls];
  for (auto& c : base) make_busy(c);
  for (auto& c : logical) make_busy(c);
  player_interface pi;
  pi.base_controls = base;
  pi.logical_controls = logical;
  // The step the world frame runs for an interface it does not drive.
  player_interface_idle_frame_update(&pi, 0.016f);
  for (const game_control* c : {&base[0], &base[24], &logical[0], &logical[6], &logical[88]}) {
    EXPECT_EQ(c->value, 0.0f);
    EXPECT_EQ(c->previous_value, 0.0f);
    EXPECT_EQ(c->held_time, 0.0f);
    EXPECT_EQ(c->last_held_time, 0.0f);
    EXPECT_EQ(c->tap_count, 0);
    EXPECT_EQ(c->tap_timer, 0.0f);
    EXPECT_FLOAT_EQ(c->tap_window, 0.4f);
    EXPECT_EQ(c->press_delay_timer, 0.25f);
    // Down, edge, enable and the other bits stay; only the direction bits go.
    EXPECT_EQ(c->flags, 0xF9FF);
    EXPECT_EQ(c->analog, 1.0f);
  }
  pi.base_controls = pi.logical_controls = nullptr;
  // Without control arrays and without an owner nothing is touched.
  player_interface_idle_frame(pi);
  for (auto& c : base) c.release_children();
  for (auto& c : logical) c.release_children();
}

TEST(AngleWithSinCos, KeepsTheCosineAndSine) {
  for (float a : {0.0f, 1.0f, -2.5f, 3.1415927f}) {
    angle_with_sin_cos r{};
    r.set(a);
    EXPECT_EQ(r.angle, a);
    EXPECT_EQ(r.cosine, static_cast<float>(std::cos(static_cast<double>(a))));
    EXPECT_EQ(r.sine, static_cast<float>(std::sin(static_cast<double>(a))));
  }
}

TEST(SwitchReachFilter, PassesSwitchesThatReachTheTestedDistance) {
  entity with_switch;
  create_switch_obj_interface_on_demand(&with_switch)->radius_mod = 2.5f;
  struct row {
    float threshold;
    bool passes;
  };
  for (const row& r : {row{2.0f, true}, row{2.5f, true}, row{2.6f, false}})
    EXPECT_EQ(switch_reach_filter(nullptr, &with_switch, 0, 0, r.threshold), r.passes) << r.threshold;
  entity without;
  EXPECT_FALSE(switch_reach_filter(nullptr, &without, 0, 0, 0.0f));
  EXPECT_FALSE(switch_reach_filter(nullptr, nullptr, 0, 0, 0.0f));
}

}  // namespace
