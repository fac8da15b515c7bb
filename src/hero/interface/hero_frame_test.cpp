/*
 * Drives the hero's frame and late frame on test heroes and checks what each step leaves behind.
 * Two fixtures use a spy hero that writes the name of a step into a shared list before running it,
 * so order and count can be compared as plain strings. The third builds a full test hero per test
 * and replaces the world's teleport and meter answers with ones that read and write a record. Both
 * the list and the record are reached through file-level pointers, which hold only between a
 * fixture's SetUp and TearDown. Most later tests set fields directly, run one step or a whole
 * frame, and compare the numbers.
 */
#include "hero/interface/hero_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_framework_nodes.h"
#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/als_stand_in_test_support.h"
#include "core/base/service_table.h"
#include "core/options/program_options.h"
#include "core/strings/string_hash.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/hero_kit/hero_kit.h"
#include "hero/interface/hero_globals.h"
#include "hero/names/hero_names.h"
#include "hero/player/hero_player_test_support.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player/swing_param_block.h"
#include "hero/player_interface/controls/game_control.h"
#include "hero/player_interface/player_interface_setup.h"
#include "hero/player_interface/webs/web_dangle.h"
#include "hero/player_interface/webs/web_line.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/standing_interface.h"

namespace {

// ---- the order of the frame's steps ----

std::vector<std::string>* g_calls = nullptr;
// Records nothing while no list is set, so a spy hero can be built and torn down without leaving
// entries.
void note(const char* name) {
  if (g_calls != nullptr) g_calls->push_back(name);
}

// Every step of the frame (and every operation the late frame hands on)
// records itself, then does its work.
class spy_hero : public quellan_dvx_player_interface {
 public:
  using base = quellan_dvx_player_interface;
// The recorded text is the method's own name through the # operator, and it is noted before the
// base runs. A step called from inside another therefore appears after its caller, as
// choose_swing_anchor does after shoot_web.
#define SPY_DT(name)               \
  void name(float dt) override {   \
    note(#name);                   \
    base::name(dt);                \
  }
#define SPY(name)         \
  void name() override {  \
    note(#name);          \
    base::name();         \
  }
  SPY_DT(recover_below_world)
  SPY(reload_upgrade_settings)
  SPY_DT(update_suit_mode_lock)
  SPY_DT(tick_suit_change)
  SPY(take_suit_press)
  SPY(update_mode_anim_values)
  SPY(write_frame_globals)
  SPY_DT(sample_swing_pose)
  SPY(update_horizontal_speed)
  SPY_DT(update_swing_level)
  SPY(update_airborne_hint)
  SPY_DT(run_jump_assist)
  SPY_DT(update_air_targets)
  SPY_DT(update_gravity)
  SPY_DT(update_web_lines)
  SPY_DT(update_released_webs)
  SPY_DT(run_countdowns)
  SPY_DT(update_no_anchor_time)
  SPY_DT(update_pole_timer)
  SPY_DT(run_timed_enables)
  SPY(roll_frame_requests)
  SPY_DT(update_collision_capsule)
  SPY_DT(run_frame_script)
  SPY_DT(run_master_script)
  SPY(update_focus_mode)
  SPY_DT(run_base_frame)
  SPY_DT(update_travel_heading)
  SPY_DT(update_run_speed)
  SPY_DT(update_look_and_turn)
  SPY_DT(update_collision_restore)
  SPY(update_camera_hints)
  SPY(keep_block_timers)
  SPY_DT(update_health)
  SPY_DT(restore_capacity)
  SPY(shoot_web)
#undef SPY
#undef SPY_DT
  void set_frame_flag(bool on) override {
    note("set_frame_flag");
    base::set_frame_flag(on);
  }
  const vector3d* store_position_snapshot() override {
    note("store_position_snapshot");
    return base::store_position_snapshot();
  }
  // Only records: the base is not called, so no upgrade is really reloaded here. The argument goes
  // into the text to tell a forced reload from the ordinary call.
  void update_web_upgrades(bool reload) override { note(reload ? "update_web_upgrades(true)" : "update_web_upgrades"); }
  // The anchor choice answers as the test says and sees the hand asked for.
  bool choose_swing_anchor() override {
    // The index is copied while the choice runs because the late frame has put it back to -1 by
    // the time a test can look.
    note("choose_swing_anchor");
    anchor_index_seen = current_anchor_index;
    return anchor_found;
  }
  void avoid_ground_while_swinging(float boost) override {
    note("avoid_ground_while_swinging");
    boost_seen = boost;
  }

  bool anchor_found = false;
  // -2 is neither a hand nor the -1 that the late frame leaves, so it shows that the choice has
  // not run.
  int32_t anchor_index_seen = -2;
  float boost_seen = 0.0f;
};

class HeroFrameOrder : public hero_test::hero_fixture<spy_hero> {
 protected:
  void SetUp() override {
    // The base fixture builds the hero first; the list is attached afterwards, so the calls begin
    // with the test's own frame.
    hero_fixture::SetUp();
    g_calls = &calls;
  }
  void TearDown() override {
    g_calls = nullptr;
    // The option and the hero globals belong to the whole process, so they are put back here or
    // the next test would start with them changed.
    option_reload_current_upgrade_settings.value = false;
    reset_hero_globals();
    hero_fixture::TearDown();
  }
  std::vector<std::string> calls;
};

TEST_F(HeroFrameOrder, TheFrameRunsItsStepsInTheirOrderAndTheUpgradeSwitchOnce) {
  option_reload_current_upgrade_settings.value = true;
  hero->frame_advance(0.016f);
  // The whole list is compared, so an extra, absent or swapped step fails as well. A step added to
  // the spy and to the frame needs its place here too.
  const std::vector<std::string> expected = {
      "recover_below_world",     "reload_upgrade_settings", "update_web_upgrades(true)",
      "update_suit_mode_lock",   "tick_suit_change",        "take_suit_press",
      "update_mode_anim_values", "write_frame_globals",     "sample_swing_pose",
      "update_horizontal_speed", "update_swing_level",      "update_airborne_hint",
      "run_jump_assist",         "update_air_targets",      "update_gravity",
      "update_web_lines",        "update_released_webs",    "run_countdowns",
      "update_no_anchor_time",   "update_pole_timer",       "run_timed_enables",
      "roll_frame_requests",     "update_collision_capsule", "run_frame_script",
      "set_frame_flag",          "run_master_script",       "update_focus_mode",
      "run_base_frame",          "update_travel_heading",   "update_run_speed",
      "update_look_and_turn",    "update_collision_restore", "update_camera_hints",
      "keep_block_timers",       "update_health",           "restore_capacity",
      "store_position_snapshot",
  };
  EXPECT_EQ(calls, expected);
  // The switch is read and cleared: the next frame reloads nothing.
  EXPECT_FALSE(option_reload_current_upgrade_settings.value);
  calls.clear();
  hero->frame_advance(0.016f);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "update_web_upgrades(true)"), 0);
  EXPECT_EQ(hero->get_frame_flag(), true);
}

// ---- the late frame's web shot ----

class HeroLateFrame : public hero_test::hero_fixture<spy_hero> {
 protected:
  void SetUp() override {
    hero_fixture::SetUp();
    g_calls = &calls;
    // The trailing parentheses value-initialise the controls. The array belongs to the fixture;
    // the hero only borrows the pointer.
    controls = new game_control[player_logical_controls]();
    hero->logical_controls = controls;
  }
  void TearDown() override {
    // The hero lets go of the array before it is deleted, and both happen before the base fixture
    // tears the hero down, so the hero never holds a pointer to freed controls.
    hero->logical_controls = nullptr;
    delete[] controls;
    g_calls = nullptr;
    hero_fixture::TearDown();
  }
  bool swing_suppressed() const { return (controls[3].flags & game_control::flag_suppressed) != 0; }

  std::vector<std::string> calls;
  game_control* controls = nullptr;
};

TEST_F(HeroLateFrame, TheWebShotRequestReachesTheAnchorChoiceForTheSwingHand) {
  // Each row is one late frame. Request bit 0x1 asks for the shot. The first two rows differ only
  // in the mask, 3 against 2, so bit 0 is what decides whether control 3 is suppressed after a
  // shot that found an anchor.
  struct row {
    const char* name;
    uint32_t requests;
    bool found;
    uint32_t suppress_mask;
    bool both_hands_busy;
    bool asked;            // the anchor choice ran
    uint32_t web_state;    // hand 1's line afterwards
    bool suppressed;
  };
  // Where the choice runs, hand 1's line goes from attached to primed when an anchor is found and
  // to idle when none is. Where it does not run, the line stays attached, whether nothing was
  // asked or both hands were blocked.
  const row rows[] = {
      {"found", 0x1, true, 3, false, true, web_line::primed, true},
      {"found, no suppression asked", 0x1, true, 2, false, true, web_line::primed, false},
      {"none found", 0x1, false, 3, false, true, web_line::idle, false},
      {"not asked", 0x0, true, 3, false, false, web_line::attached, false},
      {"both hands busy", 0x1, true, 3, true, false, web_line::attached, false},
  };
  for (const row& r : rows) {
    calls.clear();
    spy_hero& q = *hero;
    q.swing_hand = 1;
    // A line out keeps its state through the late update of the hands.
    q.webs[1]->anchor.active = 1;
    q.webs[1]->state = web_line::attached;
    // Everything a row can change is set again here, since the same hero serves all rows and a
    // suppression left by the first would pass for a result of the next.
    controls[3].flags = 0;
    q.ability_mask = r.suppress_mask;
    q.swing_params->hand_blocked_0 = q.swing_params->hand_blocked_1 = r.both_hands_busy ? 1 : 0;
    // Cleared before the row's bits are set, so that the row asking for 0x0 does not inherit the
    // 0x1 of the row before.
    q.frame_action_bits = 0;
    q.set_frame_action_bits(r.requests, true);
    q.anchor_found = r.found;
    q.anchor_index_seen = -2;
    q.late_frame_advance(0.02f);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "choose_swing_anchor"), r.asked ? 1 : 0) << r.name;
    if (r.asked) {
      // The choice learns the hand through current_anchor_index: it reads 1, the swing hand,
      // during the call, and -1 afterwards whether or not an anchor was found.
      EXPECT_EQ(q.anchor_index_seen, 1) << r.name;
      EXPECT_EQ(q.current_anchor_index, -1) << r.name;
    }
    EXPECT_EQ(q.webs[1]->state, r.web_state) << r.name;
    EXPECT_EQ(swing_suppressed(), r.suppressed) << r.name;
  }
  // The web attaching lifts the suppression.
  controls[3].flags = game_control::flag_suppressed | game_control::flag_down;
  hero->on_web_attached();
  EXPECT_FALSE(swing_suppressed());
  // Only the suppression goes; the down flag set beside it has to survive, so a held command is
  // still held.
  EXPECT_NE(controls[3].flags & game_control::flag_down, 0);
}

// Bits 0x3 ask for the shot and the ground avoidance together, and the shot comes first. With 0x2
// alone the shot step is not even entered. The boost argument is the frame time, 0.025 here.
TEST_F(HeroLateFrame, TheGroundAvoidanceRunsWhileAskedWithTheFrameTimeAfterTheShot) {
  hero->swing_hand = 0;
  hero->anchor_found = true;
  hero->set_frame_action_bits(0x3, true);
  hero->late_frame_advance(0.025f);
  const std::vector<std::string> expected = {"shoot_web", "choose_swing_anchor", "avoid_ground_while_swinging"};
  EXPECT_EQ(calls, expected);
  EXPECT_FLOAT_EQ(hero->boost_seen, 0.025f);
  calls.clear();
  hero->frame_action_bits = 0;
  hero->set_frame_action_bits(0x2, true);
  hero->late_frame_advance(0.025f);
  EXPECT_EQ(calls, std::vector<std::string>{"avoid_ground_while_swinging"});
}

// ---- the frame on the test hero ----

struct recorded_frame {
  std::vector<vector3d> teleports;
  std::vector<std::pair<bool, bool>> teleport_flags;  // move_camera, keep_regions
  bool meter_full = false;
  bool meter_empty = false;
};
// The service functions below capture nothing, so this pointer is how they reach the record of the
// running test.
recorded_frame* g_frame = nullptr;

// Starts from a copy of the current services and replaces three of them, so the others answer as
// before. For a meter of another type both answers are false: it is neither full nor empty.
hero_world_services recording_frame_services() {
  hero_world_services s = hero_world();
  s.teleport_hero = [](const vector3d& at, bool move_camera, bool keep_regions) {
    g_frame->teleports.push_back(at);
    g_frame->teleport_flags.push_back({move_camera, keep_regions});
  };
  s.is_meter_full = [](int32_t type) { return type == hero_focus_meter_type && g_frame->meter_full; };
  s.is_meter_empty = [](int32_t type) { return type == hero_focus_meter_type && g_frame->meter_empty; };
  return s;
}

class HeroFrame : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    hero_kit_bind_classes();
    reset_hero_globals();
    g_frame = &recorded;
  }
  void TearDown() override {
    // The hero is destroyed while the record and the replaced services are still in place, and
    // before the world it lives in is torn down.
    hero.reset();
    g_frame = nullptr;
    reset_hero_globals();
    world_fixture::TearDown();
  }
  // The test hero, at a place.
  quellan_dvx_player_interface& make(test_hero_options o = {}) {
    // A second call replaces the hero and destroys the one before, so a reference or pointer taken
    // from the earlier hero must not be used after it.
    hero = make_test_hero(o);
    EXPECT_NE(hero->player, nullptr);
    return *hero->player;
  }
  game_control& command(int32_t i) { return *hero->player->get_logical_control(i); }

  recorded_frame recorded;
  std::unique_ptr<test_hero> hero;
  scoped_install<player_interface_setup_services> setup{player_interface_setup, player_interface_setup_answers()};
  // Installed when the fixture object is built, which is before SetUp, and held until the fixture
  // is destroyed, so every hero made by a test sees these answers.
  scoped_install<hero_world_services> frame_services{hero_world, recording_frame_services()};
};

// The limit is two seconds: 0.95 + 0.95 = 1.9 does nothing, and 0.2 more makes 2.1. The hero is
// then sent to the same x and z at height 1.5, without moving the camera and keeping the regions,
// his hit points go to 0 and the timer starts over.
TEST_F(HeroFrame, OffTheGroundBelowTheWorldForMoreThanTwoSecondsTheHeroDiesAndComesBack) {
  test_hero_options o;
  o.position = {5.0f, -10.0f, 7.0f};
  quellan_dvx_player_interface& pi = make(o);
  pi.frame_advance(0.95f);
  pi.frame_advance(0.95f);
  EXPECT_NEAR(pi.below_world_timer, 1.9f, 1e-5f);
  EXPECT_TRUE(recorded.teleports.empty());
  EXPECT_GT(hero->damage->hit_points.current, 0) << "alive (at the health step the frame gave him)";
  pi.frame_advance(0.2f);  // 2.1 s
  ASSERT_EQ(recorded.teleports.size(), 1u);
  EXPECT_FLOAT_EQ(recorded.teleports[0].x, 5.0f);
  EXPECT_FLOAT_EQ(recorded.teleports[0].y, 1.5f);
  EXPECT_FLOAT_EQ(recorded.teleports[0].z, 7.0f);
  EXPECT_EQ(recorded.teleport_flags[0], std::make_pair(false, true));
  EXPECT_EQ(hero->damage->hit_points.current, 0);
  EXPECT_EQ(pi.below_world_timer, 0.0f);
}

// Standing freezes the timer and does not clear it: after 1.5 s in the air another 1.5 s standing
// leaves 1.5, not 3.0. A height of exactly -8 already counts as back in the world, so the timer
// goes to 0 there.
TEST_F(HeroFrame, StandingDownThereKeepsTheTimeAndAnyHeightAboveMinusEightClearsIt) {
  test_hero_options o;
  o.position = {0.0f, -9.0f, 0.0f};
  quellan_dvx_player_interface& pi = make(o);
  pi.frame_advance(1.5f);
  hero->standing->flags |= standing_interface::flag_standing;
  pi.frame_advance(1.5f);
  EXPECT_FLOAT_EQ(pi.below_world_timer, 1.5f);
  EXPECT_TRUE(recorded.teleports.empty());
  hero->standing->flags &= ~standing_interface::flag_standing;
  // Writes the height straight into the translation row of the world matrix.
  hero->entity->world_po->m[3][1] = -8.0f;
  pi.frame_advance(1.5f);
  EXPECT_EQ(pi.below_world_timer, 0.0f);
  EXPECT_TRUE(recorded.teleports.empty());
}

// A step that counts, clamps or clears without regard to dt would show up here. The values are
// therefore compared exactly, with no tolerance, and include a cooldown that is already below
// zero.
TEST_F(HeroFrame, AFrameOfNoTimeKeepsEveryTimerAndTheSuitBlend) {
  quellan_dvx_player_interface& pi = make();
  pi.state_id = pi.last_frame_state_id = hero_state_swing;
  pi.cooldowns = hero_cooldown_bank{0.1f, 0.2f, -0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f};
  pi.jump_timer = 0.75f;
  pi.combat_pulse = 0.033f;
  pi.timed_flags.timer_a = 0.25f;
  pi.timed_flags.timer_b = 0.5f;
  pi.suit_change_time_left = 0.2f;
  pi.pole_timer = 1.25f;
  pi.web_state_time = 0.6f;
  pi.no_anchor_this_frame = 1;
  pi.no_anchor_time = 0.3f;
  pi.collision_restore_timer = 0.4f;
  pi.noone_attack_me_time = 0.9f;
  const hero_cooldown_bank bank = pi.cooldowns;
  pi.frame_advance(0.0f);
  // Compares the whole bank byte for byte, so a cooldown added to it later is covered without a
  // line of its own.
  EXPECT_EQ(std::memcmp(&pi.cooldowns, &bank, sizeof(bank)), 0);
  EXPECT_EQ(pi.jump_timer, 0.75f);
  EXPECT_EQ(pi.combat_pulse, 0.033f);
  EXPECT_EQ(pi.timed_flags.timer_a, 0.25f);
  EXPECT_EQ(pi.timed_flags.timer_b, 0.5f);
  EXPECT_EQ(pi.suit_change_time_left, 0.2f);
  EXPECT_EQ(pi.pole_timer, 1.25f);
  EXPECT_EQ(pi.web_state_time, 0.6f);
  EXPECT_EQ(pi.no_anchor_time, 0.3f);
  EXPECT_EQ(pi.collision_restore_timer, 0.4f);
  EXPECT_EQ(pi.noone_attack_me_time, 0.9f);
}

TEST_F(HeroFrame, ATimedEnableSwitchesOnBelowZeroButNotLandingExactlyOnIt) {
  struct row {
    float timer, dt;
    bool on;
  };
  // The three rows land on 0, just below 0 (0.1 - 0.101) and well above it (0.25). The first works
  // as an exact case because the timer and dt are the same float, so their difference is exactly
  // 0.
  for (const row& r : {row{0.1f, 0.1f, false}, row{0.1f, 0.101f, true}, row{0.5f, 0.25f, false}}) {
    quellan_dvx_player_interface& pi = make();
    pi.set_timed_flag_a(false, r.timer);
    pi.set_timed_flag_b(false, r.timer);
    pi.frame_advance(r.dt);
    EXPECT_EQ(pi.is_timed_flag_a(), r.on) << r.timer << " - " << r.dt;
    EXPECT_EQ(pi.is_timed_flag_b(), r.on) << r.timer << " - " << r.dt;
    if (r.timer == r.dt) {
      // Landed on 0 the timer has stopped: no later frame switches it on.
      EXPECT_EQ(pi.timed_flags.timer_a, 0.0f);
      pi.frame_advance(0.1f);
      EXPECT_FALSE(pi.is_timed_flag_a());
    }
  }
}

// Cooldowns are not held at zero: 0.05 - 0.1 gives -0.05, and the untouched cooldown_1 goes from 0
// to -0.1. The jump timer does stop at 0, and the landing recovery's total stays at 0.3 while the
// recovery itself falls to 0.2.
TEST_F(HeroFrame, TheBankRunsOnBelowZeroAndTheRequestsAndTheVerdictRollOver) {
  quellan_dvx_player_interface& pi = make();
  pi.cooldowns.cooldown_2 = 0.05f;
  pi.cooldowns.landing_recovery = 0.3f;
  pi.cooldowns.landing_recovery_total = 0.3f;
  pi.jump_timer = 0.05f;
  // The first frame leaves 7 in the request and 42 in its copy; the second brings 42 back into the
  // request. The pending exit code 69 is replaced by 106.
  pi.loco_request_id_copy = 7;
  pi.loco_request_id = 42;
  pi.pending_exit_code = 69;
  pi.frame_advance(0.1f);
  EXPECT_FLOAT_EQ(pi.cooldowns.cooldown_2, -0.05f);
  EXPECT_FLOAT_EQ(pi.cooldowns.cooldown_1, -0.1f);
  EXPECT_FLOAT_EQ(pi.cooldowns.landing_recovery, 0.2f);
  EXPECT_FLOAT_EQ(pi.cooldowns.landing_recovery_total, 0.3f);
  EXPECT_EQ(pi.jump_timer, 0.0f);
  // Last frame's request is honoured one more frame, then none.
  EXPECT_EQ(pi.loco_request_id, 7);
  EXPECT_EQ(pi.loco_request_id_copy, 42);
  EXPECT_EQ(pi.pending_exit_code, 106);
  pi.frame_advance(0.1f);
  EXPECT_EQ(pi.loco_request_id, 42);
  // The frame's globals.
  EXPECT_EQ(ragdoll_gravity_floor(), 3.25f);
  // SetUp reset this to 0.0035 and the gravity floor to 3.75, so 0.002 and 3.25 can only come from
  // the frame.
  EXPECT_EQ(hero_global_values().default_drag_coefficient, 0.002f);
}

TEST_F(HeroFrame, GravityFollowsTheStateAndTheJumpCommand) {
  quellan_dvx_player_interface& pi = make();
  // Without this call the gravity floor would still be the 3.75 of the reset, and the expected
  // values below are built on 3.25.
  pi.write_frame_globals();
  struct row {
    int32_t state;
    float swing_time, vy;
    bool jump_held;
    float preset;      // the multiplier before
    float expected;    // after
    float air_time;    // after (it started at 0.5)
  };
  // The multiplier eases towards 1 near the top of a jump. The rows fit a factor of sqrt(|vy| / 2)
  // held to 1: speed 1 gives 2.25 * 0.7071 + 1 = 2.591, speed 0 gives 1, and falling at 5 gives
  // the full 3.25. State 14 starts from three quarters of the floor, so 1.4375 * 0.7071 + 1 =
  // 2.016.
  const float apex = (3.25f - 1.0f) * std::sqrt(0.5f) + 1.0f;
  const float trick_apex = (3.25f * 0.75f - 1.0f) * std::sqrt(0.5f) + 1.0f;
  // In the first row the swing clock is advanced before it is used: 0 + 0.1 s gives k = 0.2, hence
  // 2.6 + 0.4 = 3.0. The air time grows by dt to 0.6 in states 4, 5 and 14 and is cleared in the
  // others.
  const row rows[] = {
      {3, 0.0f, 1.0f, true, 1.0f, 0.8f * 3.25f + 0.2f * 2.0f, 0.0f},  // k = 0.2 after the frame
      {3, 1.0f, 1.0f, false, 1.0f, 3.5f, 0.0f},
      {3, 1.0f, -1.0f, true, 1.0f, 5.0f, 0.0f},
      {3, 1.0f, -1.0f, false, 1.0f, 4.5f, 0.0f},
      {3, 1.0f, 0.0f, true, 1.0f, 3.25f, 0.0f},
      {5, 0.0f, 1.0f, false, 1.0f, apex, 0.6f},
      {4, 0.0f, -1.0f, false, 1.0f, apex, 0.6f},
      {14, 0.0f, -1.0f, false, 1.0f, trick_apex, 0.6f},
      {5, 0.0f, 0.0f, false, 1.0f, 1.0f, 0.6f},
      {4, 0.0f, -5.0f, false, 1.0f, 3.25f, 0.6f},
      {11, 0.0f, 1.0f, false, 1.0f, 5.0f, 0.0f},
      {29, 0.0f, 1.0f, false, 7.0f, 7.0f, 0.0f},
      {1, 0.0f, 1.0f, false, 1.0f, 3.25f, 0.0f},
  };
  for (const row& r : rows) {
    pi.state_id = r.state;
    pi.web_state_time = r.swing_time;
    pi.web_value_b = 0.5f;
    pi.average_velocity = vector3d{0.0f, r.vy, 0.0f};
    command(0).flags = r.jump_held ? game_control::flag_down : 0;
    // State 29 leaves the multiplier alone, which its preset of 7 makes visible. The other rows
    // start at 1, and all but the one expecting 1 must move away from it.
    hero->physical->gravity_multiplier = r.preset;
    pi.update_gravity(0.1f);
    EXPECT_NEAR(hero->physical->gravity_multiplier, r.expected, 1e-5f) << r.state << " " << r.vy;
    EXPECT_NEAR(pi.web_value_b, r.air_time, 1e-6f) << r.state;
  }
  // The swing's clock runs only in the swing.
  pi.state_id = 3;
  pi.web_state_time = 0.25f;
  pi.update_gravity(0.1f);
  EXPECT_FLOAT_EQ(pi.web_state_time, 0.35f);
}

TEST_F(HeroFrame, TheAnimationsGravityFiltersScaleTheEffectiveGravityByDirection) {
  quellan_dvx_player_interface& pi = make();
  pi.write_frame_globals();
  als_stand_in::scripted_system als;
  hero->als->system = &als.system;
  const uint32_t down = compute_string_hash("gravity_filter_down_only");
  const uint32_t up = compute_string_hash("gravity_filter_up_only");
  const uint32_t always = compute_string_hash("gravity_filter");
  struct row {
    std::vector<std::pair<uint32_t, float>> floats;
    float vy;
    float expected;
  };
  // The directional filters need a real movement: at a vertical speed of 0 the up filter of 2.0
  // has no effect and 3.25 stays. The plain filter works whatever the direction, so 0.2 gives 0.65
  // both at rest and while rising.
  const row rows[] = {
      {{}, -1.0f, 3.25f},
      {{{down, 0.5f}}, -1.0f, 0.5f * 3.25f},
      {{{down, 0.5f}}, 1.0f, 3.25f},
      {{{down, 0.5f}, {up, 2.0f}}, 1.0f, 2.0f * 3.25f},
      {{{up, 2.0f}}, 0.0f, 3.25f},
      {{{up, 2.0f}, {always, 0.2f}}, 0.0f, 0.2f * 3.25f},
      {{{down, 0.5f}, {always, 0.2f}}, 1.0f, 0.2f * 3.25f},
  };
  for (const row& r : rows) {
    als.base.floats.clear();
    for (const auto& [name, value] : r.floats) als.base.floats[name] = value;
    pi.state_id = hero_state_standing;
    pi.average_velocity = vector3d{0.0f, r.vy, 0.0f};
    pi.update_gravity(0.016f);
    EXPECT_NEAR(hero->physical->gravity_multiplier, r.expected, 1e-5f) << r.floats.size() << " " << r.vy;
  }
  // The scripted system is local to this test while the hero lives on until TearDown, so the
  // pointer is dropped before the system goes out of scope.
  hero->als->system = nullptr;
}

TEST_F(HeroFrame, TheModeValuesTellTheSuitTheSuitToComeTheCombatTimerAndTheTarget) {
  quellan_dvx_player_interface& pi = make();
  als_stand_in::scripted_system als;
  hero->als->system = &als.system;
  pi.black_suit = 1;
  // A kept press waits: the hero is heading for red.
  pi.suit_change_state.mode_lock_buffers = 1;
  pi.suit_change_state.buffer_timer = 0.3f;
  pi.frame_timer = 1.0f;
  pi.update_mode_anim_values();
  // The black suit is on, so the first value is 1, but the waiting press would take it off, so the
  // desired value is already 0. The list is compared as a whole, which fixes the order of the
  // writes and allows no fifth one.
  std::vector<std::pair<uint32_t, float>> expected = {
      {als_param_id::PLAYER_IN_RARURORED_MODE, 1.0f},
      {als_param_id::PLAYER_DESIRES_RARURORED_MODE, 0.0f},
      {als_param_id::PLAYER_IN_COMBAT_MODE, 1.0f},
      {als_param_id::PLAYER_IN_FOCUS_MODE, 0.0f},
  };
  EXPECT_EQ(als.base.float_writes, expected);
  hero->als->system = nullptr;
}

TEST_F(HeroFrame, FocusModeTurnsOnWithAFullMeterOffAtTheNextPressAndEndsForOneFrame) {
  quellan_dvx_player_interface& pi = make();
  // Sets the press for one frame. The next frame without a new call must leave the mode on, so a
  // press may not count twice.
  auto press = [&] { command(79).flags = game_control::flag_pressed | game_control::flag_down; };
  pi.frame_advance(0.016f);
  EXPECT_EQ(pi.mode_bits, 0u);
  press();  // an empty meter: nothing
  pi.frame_advance(0.016f);
  EXPECT_EQ(pi.mode_bits, 0u);
  recorded.meter_full = true;
  press();
  pi.frame_advance(0.016f);
  EXPECT_TRUE(pi.is_focus_bit());
  pi.frame_advance(0.016f);
  EXPECT_TRUE(pi.is_focus_bit());
  press();
  pi.frame_advance(0.016f);
  EXPECT_FALSE(pi.is_focus_bit());
  EXPECT_TRUE(pi.is_meter_bit());
  // Leaving focus mode leaves the meter bit, value 2, for a single frame; this frame clears it.
  pi.frame_advance(0.016f);
  EXPECT_EQ(pi.mode_bits, 0u);
  // An emptied meter or a downed hero ends it too.
  press();
  pi.frame_advance(0.016f);
  ASSERT_TRUE(pi.is_focus_bit());
  // The meter still reports full as well, so this also shows that an empty answer ends the mode
  // regardless of the full one.
  recorded.meter_empty = true;
  pi.frame_advance(0.016f);
  EXPECT_EQ(pi.mode_bits, 2u);
  recorded.meter_empty = false;
  // Lets the one-frame ending bit pass before the mode is switched on again.
  pi.frame_advance(0.016f);
  press();
  pi.frame_advance(0.016f);
  ASSERT_TRUE(pi.is_focus_bit());
  // The focus step runs ahead of the health step in the frame, so it sees this zero as written.
  hero->damage->hit_points.current = 0;
  pi.frame_advance(0.016f);
  EXPECT_EQ(pi.mode_bits, 2u);
}

// Of 0.15 s the first frame leaves 0.05, and neither capacity may be written yet. The second frame
// passes zero and writes 10 to both. The found flag separates a parameter that is absent from one
// holding the default of -1.
TEST_F(HeroFrame, TheCapacitiesComeBackWhenTheirTimerRunsOut) {
  quellan_dvx_player_interface& pi = make();
  combat_target_inode* module = ai_combat_target_of(hero->ai);
  ASSERT_NE(module, nullptr);
  const uint32_t threat = compute_string_hash("threat_capacity");
  const uint32_t engagement = compute_string_hash("engagement_capacity");
  pi.set_noone_attack_me_time(0.15f);
  pi.frame_advance(0.1f);
  bool found = false;
  module->params().get_int(threat, -1, &found);
  EXPECT_FALSE(found);
  pi.frame_advance(0.1f);
  EXPECT_EQ(module->params().get_int(threat, -1, &found), 10);
  EXPECT_EQ(module->params().get_int(engagement, -1, &found), 10);
}

// The heading is the weighted sum scaled to length 1: (4, 20) / 43 becomes about (0.196, 0.981).
// The travel velocity is that heading times the speed of 1, so its x is the same 0.196. Time off
// the ground adds up by dt and drops to 0 on standing.
TEST_F(HeroFrame, TheTravelHeadingLeansToTheFacingAndTheHeroIsOffTheGroundUnlessStanding) {
  quellan_dvx_player_interface& pi = make();
  pi.state_id = hero_state_jump;
  pi.average_velocity = vector3d{4.0f, 0.0f, 0.0f};
  pi.update_travel_heading(0.1f);
  // 20/43 of the facing (z) and 1/43 of the motion (x).
  const float x = 4.0f / 43.0f, z = 20.0f / 43.0f, n = std::sqrt(x * x + z * z);
  EXPECT_NEAR(pi.travel_heading.x, x / n, 1e-5f);
  EXPECT_NEAR(pi.travel_heading.z, z / n, 1e-5f);
  EXPECT_FLOAT_EQ(pi.travel_speed, 1.0f);
  EXPECT_NEAR(pi.travel_velocity.x, x / n, 1e-5f);
  EXPECT_TRUE(pi.get_off_ground());
  EXPECT_FLOAT_EQ(pi.off_ground_time, 0.1f);
  pi.state_id = hero_state_standing;
  pi.update_travel_heading(0.1f);
  EXPECT_FALSE(pi.get_off_ground());
  EXPECT_EQ(pi.off_ground_time, 0.0f);
}

// Reaching the end without touching a null object is the main check. Each set of absent objects
// goes through four states, with the shot and the ground avoidance requested before both halves of
// the frame, and then a release of both hands, including a hand that has no web.
TEST_F(HeroFrame, EveryFrameStepSkipsTheObjectsAHeroWasWrittenWithout) {
  struct row {
    const char* name;
    bool swing, web0, web1, dangles;
  };
  const row rows[] = {
      {"no swing block", false, true, true, true},
      {"no web of hand 0", true, false, true, true},
      {"no web of hand 1", true, true, false, true},
      {"no strands", true, true, true, false},
      {"nothing", false, false, false, false},
  };
  for (const row& r : rows) {
    test_hero_options o;
    o.image.swing_params = r.swing;
    o.image.webs[0] = r.web0;
    o.image.webs[1] = r.web1;
    for (bool& d : o.image.dangles) d = r.dangles;
    quellan_dvx_player_interface& pi = make(o);
    for (int32_t state : {hero_state_swing, hero_state_jump, hero_state_combat, hero_state_standing}) {
      pi.state_id = state;
      pi.set_frame_action_bits(0x3, true);
      pi.frame_advance(0.016f);
      pi.set_frame_action_bits(0x3, true);
      pi.late_frame_advance(0.016f);
      pi.release_web(0, 0, true);
      pi.release_web(1, 0, true);
    }
    EXPECT_EQ(pi.pending_exit_code, 106) << r.name;
    EXPECT_EQ(pi.swing_params != nullptr, r.swing) << r.name;
  }
}

}  // namespace
