#include "hero/interface/moves/hero_webcast.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/actor_core/info_node.h"
#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/als_stand_in_test_support.h"
#include "core/strings/string_hash.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/events/event.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/services/entity_interface_services.h"
#include "entity/model/entity_names.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/hero_kit/hero_kit.h"
#include "hero/interface/targeting/hero_target_records.h"
#include "hero/names/hero_names.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player_interface/controls/game_control.h"
#include "interfaces/damage/damage_interface.h"

namespace {

constexpr float dt = 1.0f / 30.0f;
constexpr int32_t light = 28, heavy = 29, grapple = 39;
// The event tags the fixture's callbacks record.
constexpr uint32_t ev_countered = 1, ev_aborted = 2, ev_counter_aborted = 3;

struct webcast_log {
  std::vector<uint32_t> events;
  std::vector<std::pair<const entity_base*, uint32_t>> effects;
  std::vector<entity_handle> noted;
};
webcast_log* g_log = nullptr;

void note_event(event*, uint32_t, uint32_t tag) { g_log->events.push_back(tag); }

TEST(WebcastBlend, ThreePointsWithStraightLinesBetween) {
  EXPECT_FLOAT_EQ(webcast_blend3(0.0f, 5, 4, 3), 5.0f);
  EXPECT_FLOAT_EQ(webcast_blend3(0.25f, 12, 15, 25), 13.5f);
  EXPECT_FLOAT_EQ(webcast_blend3(0.5f, 12, 15, 25), 15.0f);
  EXPECT_FLOAT_EQ(webcast_blend3(0.75f, 12, 15, 25), 20.0f);
  EXPECT_FLOAT_EQ(webcast_blend3(1.0f, 8, 6, 3), 3.0f);
}

// The kit hero in combat with an ALS of scripted values, webcasting at a
// second kit body (no player interface; a basic AI module for its blocked
// attack types) that stands straight ahead of him.
class HeroWebcast : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    hero_kit_bind_classes();
    g_log = &log;
    hero = make_test_hero(hero_options());
    ASSERT_NE(hero->player, nullptr);
    std::memset(static_cast<void*>(controls), 0, sizeof(controls));
    saved_controls = q().logical_controls;
    q().logical_controls = controls;
    if (hero->als != nullptr) hero->als->system = &als.system;

    test_hero_options t;
    t.id = 0x7A70;
    t.position = {0.0f, 0.0f, 3.0f};
    t.omit_interfaces = {11};
    t.inode_kinds = {36};
    target = make_test_hero(t);
    ASSERT_NE(target->entity, nullptr);
    ASSERT_NE(target->damage, nullptr);
    ASSERT_NE(target->inode(36), nullptr);
    // The target's own counter chance: its override.
    target->damage->get_webcast_settings()->counter_chance_2 = 0.25f;

    hero_hud_services w = hero_hud();
    w.note_target = [](entity_handle h, int32_t) { g_log->noted.push_back(h); };
    webcast_on = std::make_unique<scoped_install<hero_hud_services>>(hero_hud, w);
    entity_interface_services fx = entity_interfaces();
    fx.ise_request = [](entity_base* e, const ise_effect_request& r) -> uint32_t {
      g_log->effects.push_back({e, r.name.value});
      return 1;
    };
    effects_on = std::make_unique<scoped_install<entity_interface_services>>(entity_interfaces, fx);

    hero->entity->add_callback(event_id::WEBCAST_COUNTER_COUNTERED, note_event, ev_countered, false);
    hero->entity->add_callback(event_id::WEBCAST_ABORTED, note_event, ev_aborted, false);
    hero->entity->add_callback(event_id::WEBCAST_COUNTER_ABORTED, note_event, ev_counter_aborted, false);

    q().state_id = hero_state_combat;
    q().set_webcast_target(target->entity->handle);
  }
  void TearDown() override {
    effects_on.reset();
    webcast_on.reset();
    if (hero != nullptr && hero->player != nullptr) q().logical_controls = saved_controls;
    if (hero != nullptr && hero->als != nullptr) hero->als->system = nullptr;
    target.reset();
    hero.reset();
    g_log = nullptr;
    world_fixture::TearDown();
  }
  virtual test_hero_options hero_options() { return {}; }

  quellan_dvx_player_interface& q() { return *hero->player; }
  void place_target(const vector3d& at) { target->entity->set_abs_position(at); }
  // The target's strength as its damage interface gives it (0 weak, 9
  // strong) and its style.
  void set_target(float level, int32_t style) {
    target->damage->set_webcast_level(level);
    target->damage->set_webcast_style(style);
  }
  void set_blocked(int32_t bits) {
    target->inode(36)->params().set_int(compute_string_hash("blocked_attack_types"), bits);
  }
  // One frame of a command as the base frame leaves it.
  void set_command(int32_t i, bool down, bool pressed) {
    controls[i].flags = static_cast<uint16_t>((down ? game_control::flag_down : 0) |
                                              (pressed ? game_control::flag_pressed : 0));
  }
  // One frame of the webcast move: it keeps attack timer B up, then the
  // attack-timer step runs the approach.
  void frame(bool move = true) {
    if (move) q().attack_timer_b = 0.033f;
    q().update_attack_timers(dt);
  }
  void release_all() {
    for (int32_t c : {light, heavy, grapple}) set_command(c, false, false);
  }
  // The approach started (all presses up) and one frame closing in at d.
  void start_at(float d) {
    place_target({0.0f, 0.0f, d});
    release_all();
    frame();
    ASSERT_EQ(q().webcast_approach, 1);
  }
  // The last value written to each animation float.
  std::map<uint32_t, float> last_floats() const {
    std::map<uint32_t, float> m;
    for (const auto& w : als.base.float_writes) m[w.first] = w.second;
    return m;
  }
  void set_als_int(const char* name, int32_t v) { als.base.ints[compute_string_hash(name)] = v; }

  webcast_log log;
  std::unique_ptr<test_hero> hero, target;
  als_stand_in::scripted_system als;
  game_control controls[player_logical_controls];
  game_control* saved_controls = nullptr;
  std::unique_ptr<scoped_install<hero_hud_services>> webcast_on;
  std::unique_ptr<scoped_install<entity_interface_services>> effects_on;
};

TEST_F(HeroWebcast, StartingTakesTheTargetsStrengthIntoWindowsAndArmsThePresses) {
  const struct {
    float target_level;
    float level, window_a, window_b;
  } rows[] = {
      {0.0f, 0.0f, 8.0f / 30, 3.0f / 30},  // weak
      {1.5f, 0.0f, 8.0f / 30, 3.0f / 30},
      {5.0f, 0.3f, (8.0f - 2.0f * 0.6f) / 30, (3.0f - 0.6f) / 30},
      {9.0f, 1.0f, 3.0f / 30, 1.0f / 30},  // strong
  };
  for (const auto& r : rows) {
    q().webcast_approach = 0;
    q().webcast_result = 2;
    q().webcast_branch = 0;
    set_target(r.target_level, 1);
    set_command(heavy, true, false);  // held from before
    set_command(light, false, false);
    set_command(grapple, false, false);
    frame();
    EXPECT_EQ(q().webcast_approach, 1) << r.target_level;
    EXPECT_EQ(q().webcast_result, 0) << r.target_level;
    EXPECT_EQ(q().webcast_branch, 1) << r.target_level;
    EXPECT_EQ(q().get_webcast_style(), 1) << r.target_level;
    EXPECT_FLOAT_EQ(q().webcast_level, r.level) << r.target_level;
    EXPECT_FLOAT_EQ(q().webcast_window_a, r.window_a) << r.target_level;
    EXPECT_FLOAT_EQ(q().webcast_window_b, r.window_b) << r.target_level;
    EXPECT_EQ(q().webcast_button_phases[0], 1);
    EXPECT_EQ(q().webcast_button_phases[1], 0) << "a held press waits for its release";
    EXPECT_EQ(q().webcast_button_phases[2], 1);
    EXPECT_EQ(q().webcast_range, 0) << "no distance test on the starting frame";
  }
}

// (strength, style, distance, press, blocked types) -> result, approach,
// branch, and whether the hero raised "WEBCAST_COUNTER_COUNTERED".
TEST_F(HeroWebcast, APressDecidesByStyleDistanceAndWhatTheTargetBlocks) {
  const struct {
    const char* name;
    float level;
    int32_t style;
    float d;
    int32_t press;
    int32_t blocked;
    int32_t result, approach, branch;
    bool countered;
  } rows[] = {
      {"ordinary, in contact: critical", 0, 0, 0.8f, light, 0, 3, 3, 0, false},
      {"... critical blocked: the normal hit", 0, 0, 0.8f, heavy, 0x200, 2, 3, 1, false},
      {"... both blocked: blocked", 0, 0, 0.8f, grapple, 0x300, 4, 2, 2, false},
      {"ordinary, normal range", 0, 0, 3.0f, grapple, 0, 2, 3, 2, false},
      {"... normal blocked: blocked", 0, 0, 3.0f, light, 0x100, 4, 2, 0, false},
      {"ordinary, too far out: blocked", 0, 0, 8.0f, light, 0, 4, 2, 0, false},
      {"ordinary, beyond the outer range: nothing", 0, 0, 13.0f, light, 0, 0, 1, 0, false},
      {"strong ordinary: b is 3", 9, 0, 4.0f, light, 0, 4, 2, 0, false},
      {"strong ordinary: c is 25", 9, 0, 20.0f, light, 0, 4, 2, 0, false},
      {"style 1, in contact: the normal hit", 0, 1, 0.8f, light, 0, 2, 3, 0, false},
      {"... normal blocked: on to the critical", 0, 1, 0.8f, light, 0x100, 3, 3, 0, false},
      {"style 1, critical range", 0, 1, 3.0f, heavy, 0, 3, 3, 1, false},
      {"style 1, too far out: countered", 0, 1, 8.0f, light, 0, 5, 2, 0, false},
      {"counter approach inside its window", 0, 2, 5.0f, light, 0, 3, 3, 0, true},
      {"... at its inner edge", 0, 2, 3.5f, grapple, 0, 3, 3, 2, true},
      {"... at its outer edge", 0, 2, 7.0f, light, 0, 3, 3, 0, true},
      {"... too close: countered", 0, 2, 2.0f, light, 0, 5, 2, 0, false},
      {"... too far: nothing", 0, 2, 8.0f, light, 0, 0, 1, 0, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    log.events.clear();
    q().webcast_approach = 0;
    set_target(r.level, r.style);
    set_blocked(r.blocked);
    start_at(r.d);
    set_command(r.press, true, true);
    frame();
    EXPECT_EQ(q().webcast_result, r.result);
    EXPECT_EQ(q().webcast_approach, r.approach);
    if (r.result != 0) {
      EXPECT_EQ(q().webcast_branch, r.branch);
    }
    EXPECT_EQ(!log.events.empty() && log.events[0] == ev_countered, r.countered);
  }
}

TEST_F(HeroWebcast, TheDistanceIsToThePointTheTargetNamesForAttacks) {
  // In contact by the target's position, but its damage settings name the
  // neck as the point to aim at, which lies out of contact: the press
  // makes the normal hit, not the critical one.
  set_target(0.0f, 0);
  target->damage->name = compute_string_hash("BIP01 NECK");
  start_at(0.8f);
  vector3d neck;
  ASSERT_TRUE(target->entity->get_member_abs_position(target->member("BIP01 NECK"), neck));
  ASSERT_GT(neck.length(), 1.0f);
  ASSERT_LT(neck.length(), 5.0f);
  set_command(light, true, true);
  frame();
  EXPECT_EQ(q().webcast_result, 2);
  EXPECT_EQ(q().webcast_approach, 3);
}

TEST_F(HeroWebcast, RangeCodesAndTheFractionInsideTheNormalRange) {
  const struct {
    int32_t style;
    float d;
    int32_t range;
    float fraction;
  } rows[] = {
      {0, 3.0f, 1, 0.5f}, {0, 5.0f, 1, 0.0f}, {0, 1.0f, 2, 0.0f}, {0, 5.5f, 0, 0.0f},
      {1, 1.0f, 1, 0.0f}, {1, 3.0f, 2, 0.0f}, {1, 5.5f, 0, 0.0f},
      {2, 5.0f, 2, 0.0f}, {2, 3.0f, 0, 0.0f}, {2, 7.5f, 0, 0.0f},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << "style " << r.style << " d " << r.d);
    q().webcast_approach = 0;
    set_target(0.0f, r.style);
    start_at(r.d);
    frame();
    EXPECT_EQ(q().webcast_range, r.range);
    // The scripts' range tests read the same code.
    EXPECT_EQ(q().is_in_webcast_approach_early_range(), r.range == 0);
    EXPECT_EQ(q().is_in_webcast_approach_normal_hit_range(), r.range == 1);
    EXPECT_EQ(q().is_in_webcast_approach_critical_hit_range(), r.range == 2);
    EXPECT_FLOAT_EQ(q().get_webcast_fraction(), r.fraction);
    // Nothing produces the counter range the query tests.
    EXPECT_FALSE(q().is_in_webcast_approach_counter_range());
  }
}

TEST_F(HeroWebcast, APressHeldFromBeforeTheApproachNeedsAReleaseFirst) {
  set_target(0.0f, 0);
  place_target({0.0f, 0.0f, 3.0f});
  set_command(light, true, false);
  frame();  // starts, the light press down
  frame();  // still held
  EXPECT_EQ(q().webcast_approach, 1);
  EXPECT_EQ(q().webcast_result, 0);
  set_command(light, false, false);
  frame();  // let go
  EXPECT_EQ(q().webcast_approach, 1);
  set_command(light, true, true);
  frame();
  EXPECT_EQ(q().webcast_result, 2);
  EXPECT_EQ(q().webcast_approach, 3);
  EXPECT_EQ(q().webcast_branch, 0);
}

TEST_F(HeroWebcast, NearWithoutAPressReachesTheJunctionAndItsWindowsRunOut) {
  set_target(0.0f, 0);
  start_at(1.2f);
  frame();
  EXPECT_EQ(q().webcast_approach, 4);
  EXPECT_EQ(q().webcast_result, 1);
  // The critical window (3 frames) closes first: a press after it is a
  // normal hit even in contact.
  for (int i = 0; i < 4; ++i) frame();
  EXPECT_LE(q().webcast_window_b, 0.0f);
  place_target({0.0f, 0.0f, 0.5f});
  set_command(light, true, true);
  frame();
  EXPECT_EQ(q().webcast_result, 2);
  EXPECT_EQ(q().webcast_approach, 3);

  // Without any press the junction's time (8 frames) runs out: blocked,
  // or countered on a counter approach.
  for (int32_t style : {0, 2}) {
    q().webcast_approach = 0;
    set_target(0.0f, style);
    if (style == 2) set_als_int("approach_counter_attack", 1);
    start_at(3.0f);
    set_als_int("force_junction", 1);
    frame();
    set_als_int("force_junction", 0);
    EXPECT_EQ(q().webcast_approach, 4) << style;
    EXPECT_EQ(q().webcast_result, 1) << style;
    place_target({0.0f, 0.0f, 20.0f});
    int frames = 0;
    while (q().webcast_approach == 4 && frames < 20) {
      frame();
      ++frames;
    }
    EXPECT_EQ(q().webcast_approach, 2) << style;
    EXPECT_EQ(q().webcast_result, style == 2 ? 5 : 4) << style;
    // Eight frames' time: the eighth or ninth frame finds it spent.
    if (style == 2) {
      EXPECT_EQ(frames, 1);
    } else {
      EXPECT_TRUE(frames == 8 || frames == 9) << frames;
    }
    set_als_int("approach_counter_attack", 0);
  }
}

TEST_F(HeroWebcast, ACounterApproachMarksTheTargetAndCountersAHeroThatComesTooClose) {
  set_target(0.0f, 0);
  set_als_int("approach_counter_attack", 1);
  start_at(5.0f);
  EXPECT_EQ(q().get_webcast_style(), 2);
  EXPECT_TRUE(q().is_in_approach_counter());
  EXPECT_FLOAT_EQ(q().webcast_window_a, 0.0f);
  EXPECT_EQ(log.noted, (std::vector<entity_handle>{target->entity->handle}));
  const uint32_t marked = string_hash("ise_webcast_approach_counter").value;
  const uint32_t reversal = string_hash("ise_webcast_counter_reversal").value;
  ASSERT_EQ(log.effects.size(), 1u);
  EXPECT_EQ(log.effects[0].first, target->entity);
  EXPECT_EQ(log.effects[0].second, marked);
  EXPECT_TRUE(interface_table_has_ise(target->entity));

  // Entering the window starts the reversal effect once.
  frame();
  frame();
  ASSERT_EQ(log.effects.size(), 2u);
  EXPECT_EQ(log.effects[1].second, reversal);
  EXPECT_EQ(q().webcast_range, 2);

  // No press: the target strikes once the hero is within 1.5.
  place_target({0.0f, 0.0f, 1.4f});
  frame();
  EXPECT_EQ(q().webcast_approach, 2);
  EXPECT_EQ(q().webcast_result, 5);
  EXPECT_TRUE(log.events.empty());
}

TEST_F(HeroWebcast, AnApproachEndsWhenTheMoveDoesAndItsResultStays) {
  set_target(0.0f, 0);
  start_at(3.0f);
  set_command(heavy, true, true);
  frame();
  ASSERT_EQ(q().webcast_approach, 3);
  // Timer B ran out at the end of that frame's step; the move does not
  // renew it.
  q().webcast_sync_enabled = 0;
  q().lock_target = 0;
  q().set_webcast_target(0);  // nothing engaged, so the sync flag is the end's
  frame(false);
  EXPECT_EQ(q().webcast_approach, 0);
  EXPECT_EQ(q().webcast_result, 2);
  EXPECT_EQ(q().webcast_sync_enabled, 1);
  for (int32_t phase : q().webcast_button_phases) EXPECT_EQ(phase, 4);
}

TEST_F(HeroWebcast, LeavingCombatOrBailingOutEndsTheApproachInThatFrame) {
  set_target(0.0f, 0);
  start_at(1.2f);  // at the junction
  q().state_id = hero_state_standing;
  frame();
  EXPECT_EQ(q().webcast_approach, 0);
  EXPECT_EQ(q().webcast_result, 1);
  for (int32_t phase : q().webcast_button_phases) EXPECT_EQ(phase, 4);
  EXPECT_TRUE(log.events.empty());

  // A bail-out in a counter approach aborts both ways.
  q().state_id = hero_state_combat;
  set_als_int("approach_counter_attack", 1);
  start_at(5.0f);
  set_als_int("webcast_bailout", 1);
  frame();
  EXPECT_EQ(q().webcast_approach, 0);
  EXPECT_EQ(log.events, (std::vector<uint32_t>{ev_aborted, ev_counter_aborted}));
  // With no approach running only the plain abort is raised.
  log.events.clear();
  frame(false);
  EXPECT_EQ(log.events, (std::vector<uint32_t>{ev_aborted}));
}

TEST_F(HeroWebcast, APressWithoutADistanceWaitsForAFrameThatHasOne) {
  set_target(0.0f, 0);
  start_at(0.8f);
  const entity_handle t = target->entity->handle;
  q().set_webcast_target(0);  // the target no longer resolves
  set_command(light, true, true);
  frame();
  EXPECT_EQ(q().webcast_approach, 1);
  EXPECT_EQ(q().webcast_result, 0);
  EXPECT_EQ(q().webcast_button_phases[0], 1) << "the press was not taken";
  EXPECT_EQ(q().webcast_range, 0);
  // Back in reach, the same press decides.
  q().set_webcast_target(t);
  frame();
  EXPECT_EQ(q().webcast_result, 3);
  EXPECT_EQ(q().webcast_approach, 3);
}

TEST_F(HeroWebcast, TheAnimationHearsTheOutcomeTheBranchAndTheEngagedTarget) {
  set_target(0.0f, 0);
  start_at(3.0f);
  set_command(grapple, true, true);
  als.base.float_writes.clear();
  frame();
  ASSERT_EQ(q().webcast_result, 2);
  std::map<uint32_t, float> f = last_floats();
  const uint32_t first = als_param_id::WEBCAST_APPROACH_UNRESOLVED;
  for (uint32_t i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(f[first + i], i == 2 ? 1.0f : 0.0f) << i;
  EXPECT_FLOAT_EQ(f[als_param_id::WEBCAST_APPROACH_INPUT_BRANCH], 2.0f);

  // Once the move is over: unresolved is lit, and the engaged target's
  // chance, sync and direction are taken afresh.
  const struct {
    vector3d at;
    int32_t direction;
  } rows[] = {{{0, 0, 3}, 0}, {{0, 0, -3}, 0}, {{0, 3, 1}, 3}, {{0, -3, 1}, 4}, {{3, 0, 1}, 2}, {{-3, 0, 1}, 1}};
  q().attack_timer_b = 0.0f;
  for (const auto& r : rows) {
    place_target(r.at);
    als.base.float_writes.clear();
    frame(false);
    f = last_floats();
    EXPECT_EQ(q().webcast_direction, r.direction) << r.at.x << " " << r.at.y << " " << r.at.z;
    EXPECT_FLOAT_EQ(f[als_param_id::WEBCAST_APPROACH_DIR], static_cast<float>(r.direction));
    EXPECT_FLOAT_EQ(f[first], 1.0f);
    EXPECT_FLOAT_EQ(f[first + 2], 0.0f);
    EXPECT_FLOAT_EQ(f[als_param_id::WEBCAST_APPROACH_COUNTER_PCT], 0.25f);
    const bool sync = target->damage->is_webcast_sync_enabled();
    EXPECT_EQ(q().webcast_sync_enabled, sync ? 1 : 0);
    EXPECT_FLOAT_EQ(f[als_param_id::WEBCAST_APPROACH_DISABLE_SYNC], sync ? 0.0f : 1.0f);
  }
  // The lock target wins over the webcast target; without either the
  // direction is 0 and the chance is kept.
  q().lock_target = q().owner->handle;  // on top of the hero: no direction
  damage_interface_of(q().owner)->get_webcast_settings()->counter_chance_2 = 0.75f;
  place_target({3, 0, 1});
  frame(false);
  EXPECT_EQ(q().webcast_direction, 0);
  EXPECT_FLOAT_EQ(q().webcast_counter_chance, 0.75f) << "the engaged target's own chance";
  q().lock_target = 0;
  q().set_webcast_target(0);
  q().webcast_direction = 2;
  frame(false);
  EXPECT_EQ(q().webcast_direction, 0);
  EXPECT_FLOAT_EQ(q().webcast_counter_chance, 0.75f);
}

TEST_F(HeroWebcast, StepCountsFadeOnlyWhenNoApproachOrAttackHoldsThem) {
  const struct {
    const char* name;
    int32_t approach;
    float timer_b;
    float hit_list_timer;
    int32_t left_after_one, left_after_two;
  } rows[] = {
      {"no approach: fades, then clears", 0, 0.0f, 0.0f, 2, 0},
      {"a missed approach clears at once", 2, 1.0f, 0.0f, 0, 0},
      {"closing in keeps them", 1, 0.0f, 0.0f, 2, 2},
      {"an attack's hit list keeps them", 0, 0.0f, 5.0f, 2, 2},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // Timer B keeps a missed approach from ending before the steps are
    // looked at; without it a closing approach has nothing to range.
    q().webcast_approach = r.approach;
    q().attack_timer_b = r.timer_b;
    q().webcast_window_a = 1.0f;
    q().hit_list_timer = r.hit_list_timer;
    q().combat_counters[0] = 2;
    q().combat_counters[1] = 0;
    q().step_weights[0] = 0.05f;
    q().step_weights[1] = 0.0f;
    q().update_webcast(dt);
    EXPECT_EQ(q().combat_counters[0], r.left_after_one);
    q().update_webcast(dt);
    EXPECT_EQ(q().combat_counters[0], r.left_after_two);
    if (r.left_after_two == 0) {
      EXPECT_FLOAT_EQ(q().step_weights[0], 0.0f);
    }
  }
}

// A hero whose AI has no animation logic: the approach runs, but nothing
// ends it on leaving combat, nothing aborts it and nothing is written.
class HeroWebcastWithoutAls : public HeroWebcast {
 protected:
  test_hero_options hero_options() override {
    test_hero_options o;
    o.inode_kinds = {0, 15};
    return o;
  }
};

TEST_F(HeroWebcastWithoutAls, SkipsTheAnimationStepEntirely) {
  ASSERT_EQ(hero->als, nullptr);
  set_target(0.0f, 0);
  start_at(3.0f);
  q().state_id = hero_state_standing;
  q().webcast_direction = 3;
  frame();
  EXPECT_EQ(q().webcast_approach, 1) << "no reset on leaving combat";
  EXPECT_EQ(q().webcast_direction, 3);
  set_command(light, true, true);
  frame();
  EXPECT_EQ(q().webcast_result, 2);
  EXPECT_TRUE(log.events.empty());
  EXPECT_TRUE(als.base.float_writes.empty());
}

}  // namespace
