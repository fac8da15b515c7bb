#include <gtest/gtest.h>

#include <string>

#include "hero/interface/hero_globals.h"
#include "hero/interface/hero_records_test_support.h"
#include "hero/player_interface/player_jump_info.h"

namespace {

constexpr int32_t jump_command = 0;

// The hero with a charged jump for standing (IDLE), a hold-to-rise jump for
// the yo-yo (YOYO) and a disabled one for the wall grind (WALL).
class HeroJumpPress : public hero_test::records_fixture<> {
 protected:
  void SetUp() override {
    records_fixture::SetUp();
    reset_hero_globals();
    charged.kind = jump_kind_idle;
    wall.kind = jump_kind_wall;
    wall.enabled = 0;
    rise.kind = jump_kind_yoyo;
    table[0] = &charged;
    table[1] = &wall;
    table[2] = &rise;
    q().jump_infos.data = table;
    q().jump_infos.count = 3;
    q().jump_min_charge_time = 0.1f;
    q().jump_max_charge_time = 0.5f;
    q().loco_request_id = q().loco_request_id_copy = jump_kind_none;
    q().state_id = hero_state_standing;
  }
  void TearDown() override {
    q().jump_infos.data = nullptr;
    q().jump_infos.count = 0;
    reset_hero_globals();
    records_fixture::TearDown();
  }

  // One frame of the jump command as text: "." up, "v" pressed, "-" held,
  // "^" released; the held time grows 0.1 s a frame while down. The
  // answers of frame_input_query, "J" where a jump fired.
  std::string run(const char* frames) {
    std::string fired;
    float held = 0.0f;
    for (const char* f = frames; *f != '\0'; ++f) {
      const bool down = *f == 'v' || *f == '-';
      held = *f == 'v' ? 0.0f : (down ? held + 0.1f : 0.0f);
      set_command(jump_command, down, *f == 'v', *f == '^', held);
      fired += q().frame_input_query(0.1f) ? 'J' : '.';
    }
    return fired;
  }

  player_charged_jump_info charged;
  player_jump_info wall;
  player_rorev_jump_info rise;
  mash_virtual_base* table[3];
};

// A plain or charged jump fires on the release, and only once the command
// has been seen up: a press held from before the hero could jump never
// fires; holding charges the jump, up to its maximum.
TEST_F(HeroJumpPress, AChargedJumpFiresOnTheReleaseOfAnArmedPress) {
  EXPECT_EQ(run("--^"), "...");  // held from the start: charges, not armed
  EXPECT_TRUE(q().is_jump_press_taken());
  q().jump_charge = 0.0f;
  EXPECT_EQ(run("v---"), "....");
  EXPECT_FLOAT_EQ(q().jump_charge, 0.4f);
  EXPECT_EQ(run("--^"), "..J");
  EXPECT_FLOAT_EQ(q().jump_charge, 0.5f);  // capped at the maximum
  // Up with nothing released drops the charge.
  EXPECT_EQ(run("."), ".");
  EXPECT_EQ(q().jump_charge, 0.0f);
}

// A hold-to-rise jump fires once a press has been held past 0.125 s (at full
// charge), or on a release before that; the latch is the press's, so a
// release without a press of its own does nothing.
TEST_F(HeroJumpPress, AHoldToRiseJumpFiresOnThePressHeldPastAnEighth) {
  q().state_id = hero_state_yoyo;
  q().set_jump_press_taken(true);
  EXPECT_EQ(run("v--"), "..J");  // held 0.1 s is not enough, 0.2 s is
  EXPECT_FLOAT_EQ(q().jump_charge, 0.5f);
  EXPECT_FALSE(hero_global_values().hold_to_rise_latch);
  EXPECT_EQ(run("--^"), "...");  // the same press again: no latch
  EXPECT_EQ(run("v^"), ".J");    // a quick tap fires on its release
  // A press already held past 0.125 s in its own frame fires at once.
  set_command(jump_command, true, true, false, 0.2f);
  EXPECT_TRUE(q().frame_input_query(0.1f));
}

// The latch is the program's, set at the start: the first hold-to-rise jump
// needs no press of its own frame.
TEST_F(HeroJumpPress, TheHoldToRiseLatchStartsSet) {
  q().state_id = hero_state_yoyo;
  q().set_jump_press_taken(true);
  set_command(jump_command, true, false, false, 0.3f);
  EXPECT_TRUE(q().frame_input_query(0.1f));
}

// A kind whose description is off drops the charge and never fires; a
// disabled command reads up and its edges do not count.
TEST_F(HeroJumpPress, ADisabledJumpOrCommandNeverFires) {
  q().state_id = hero_state_wall_grind;
  q().set_jump_press_taken(true);
  q().jump_charge = 0.3f;
  EXPECT_EQ(run("v-^"), "...");
  EXPECT_EQ(q().jump_charge, 0.0f);

  q().state_id = hero_state_standing;
  command(jump_command).flags = game_control::flag_disabled;
  EXPECT_EQ(run("v-^"), "...");
}

// Up and idle, the command still takes a waiting request, and a charge
// left from an earlier kind is still dropped (a hold-to-rise kind keeps it).
TEST_F(HeroJumpPress, AnIdleCommandStillTakesARequestAndDropsACharge) {
  q().set_jump_press_taken(true);
  q().loco_request_id = jump_kind_wall;
  EXPECT_EQ(run("."), ".");
  EXPECT_EQ(q().loco_request_id, jump_kind_none) << "the request is taken";
  q().jump_charge = 0.3f;
  EXPECT_EQ(run("."), ".");
  EXPECT_EQ(q().jump_charge, 0.0f);
  q().state_id = hero_state_yoyo;
  hero_global_values().hold_to_rise_latch = false;
  q().jump_charge = 0.3f;
  EXPECT_EQ(run("."), ".");
  EXPECT_FLOAT_EQ(q().jump_charge, 0.3f);
}

// The two latches: the first arms the press, the setter writes both and
// the second alone leaves the first.
TEST_F(HeroJumpPress, TheSecondLatchIsSetAlone) {
  q().set_jump_press_taken(true);
  EXPECT_EQ(q().jump_press_taken_b, 1);
  q().set_jump_press_taken_b(false);
  EXPECT_TRUE(q().is_jump_press_taken());
  EXPECT_EQ(q().jump_press_taken_b, 0);
}

// No span between the charge times, or no hold time for full charge: the
// charge counts as full rather than dividing by zero.
TEST_F(HeroJumpPress, AZeroChargeSpanOrHoldTimeGivesFullCharge) {
  q().jump_min_charge_time = q().jump_max_charge_time = 0.2f;
  q().jump_charge = 0.3f;
  EXPECT_EQ(q().get_jump_charge_fraction(), 1.0f);
  q().jump_charge = 0.2f;
  EXPECT_EQ(q().get_jump_charge_fraction(), 0.0f);

  rise.values[0].height = 2.0f;
  rise.charged[0].height = 6.0f;
  rise.max_charge_time = 0.0f;
  EXPECT_EQ(rise.get_height_at(0.0f), 6.0f);
  EXPECT_EQ(rise.get_height_at(0.3f), 6.0f);
}

}  // namespace
