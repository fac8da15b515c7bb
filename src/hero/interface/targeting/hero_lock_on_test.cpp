/*
 * Steps the hero's lock-on one frame at a time against an arena enemy, with the HUD tracker
 * services replaced by lambdas that share one global record. A test sets the answers in that
 * record and the state of the controls, calls an update with a chosen time step, then reads back
 * the interface's fields and the recorded picks. A second fixture adds a scripted animation system
 * and a second body, so the parameters written for a target can be compared with angles worked by
 * hand. The replaced services are released before the hero and the arena they were installed
 * around.
 */
#include "hero/interface/targeting/hero_lock_on.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/als_stand_in_test_support.h"
#include "entity/actor/actor_services.h"
#include "entity/events/event.h"
#include "entity/model/entity_names.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/hero_kit/scenes/hero_arena.h"
#include "fixtures/hero_kit/hero_kit.h"
#include "hero/cameras/game_axis.h"
#include "hero/interface/targeting/hero_hit_list.h"
#include "hero/interface/targeting/hero_target_records.h"
#include "hero/names/hero_names.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player_interface/controls/game_control.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/standing_interface.h"

namespace {

// The trackers the HUD would keep: a tracker is its entity's handle.
struct tracker_world {
  // Searched by find_tracker alone; get_or_create_tracker answers for a handle without adding it
  // here.
  std::vector<entity_handle> tracked;  // handles that have a tracker
  // One answer for all trackers: false makes update_current_target drop a lock even though its
  // tracker was found.
  bool valid = true;
  entity_handle pick = 0;              // what entity_tracker_pick answers
  entity_handle next = 0;              // what the pick by direction answers
  std::vector<bool> picks;             // the long flag of each pick
  // Stamped from now, which the tests advance after the update, so each entry is the start of the
  // frame that switched.
  std::vector<float> switches;         // when each pick by direction came
  float now = 0.0f;
  bool keyboard = false;
  // The other mouse axis is reported as 0, so this one alone decides whether a push is firm
  // enough.
  float axis_7 = 0.0f;
};
tracker_world g_trackers;
int g_threats = 0;

// The handle's own number stands in for the pointer, so the result must not be dereferenced, just
// turned back by handle_of. Handle 0 becomes null, which the lock-on code takes as no tracker.
entity_tracker* as_tracker(entity_handle h) {
  return h != 0 ? reinterpret_cast<entity_tracker*>(static_cast<uintptr_t>(h)) : nullptr;
}
entity_handle handle_of(entity_tracker* t) { return static_cast<entity_handle>(reinterpret_cast<uintptr_t>(t)); }

void count_threat(event*, uint32_t, uint32_t) { ++g_threats; }

// The kit hero (team 2) with the arena's enemy (team 1) 5 ahead, trackers
// that answer from g_trackers, and teams that hate any other team.
class HeroLockOn : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    hero_kit_bind_classes();
    hero_arena_options o;
    o.prop = o.vehicle = false;
    o.ramps = true;  // floors steep and flat below the targets' floor probe
    arena = make_hero_arena(o);
    ASSERT_TRUE(arena->ok());
    test_hero_options h;
    h.team = 2;
    hero = make_test_hero(h);
    ASSERT_NE(hero->player, nullptr);
    ASSERT_NE(pi().logical_controls, nullptr);
    ASSERT_NE(arena->enemy, nullptr);
    // The globals outlive the fixture object, which is made anew for each test, so they are put
    // back to their defaults here.
    g_trackers = tracker_world{};
    g_threats = 0;
    // Starts from a copy of the services in force, so an entry that is not assigned below keeps
    // its present function.
    hero_hud_services t = hero_hud();
    t.find_tracker = [](entity_handle h) -> entity_tracker* {
      for (entity_handle k : g_trackers.tracked)
        if (k == h) return as_tracker(h);
      return nullptr;
    };
    t.get_or_create_tracker = [](entity_handle h, int32_t) { return as_tracker(h); };
    t.set_tracker_targeting = [](entity_tracker*, bool) {};
    t.is_valid_tracker_target = [](entity_tracker*) { return g_trackers.valid; };
    t.tracker_position = [](entity_tracker*, vector3d*) { return false; };
    t.combat_level = [] { return 0; };
    t.pick_tracker = [](entity_tracker*, int32_t, bool long_hold) {
      g_trackers.picks.push_back(long_hold);
      return as_tracker(g_trackers.pick);
    };
    // The current tracker, the camera axes and the stick direction are ignored: the tests look at
    // when a switch is asked for, not at which target a direction would choose.
    t.pick_tracker_by_direction = [](entity_tracker*, const vector3d&, const vector3d&, const vector3d&,
                                     const vector3d&, const vector3d&) {
      g_trackers.switches.push_back(g_trackers.now);
      return as_tracker(g_trackers.next);
    };
    t.tracker_entity = handle_of;
    t.keyboard_mouse_axes = [](float* a7, float* a8) {
      *a7 = g_trackers.axis_7;
      *a8 = 0.0f;
      return g_trackers.keyboard;
    };
    trackers = std::make_unique<scoped_install<hero_hud_services>>(hero_hud, t);
    hero_world_services l = hero_world();
    // Passing the combat test and refusing the puppet question leaves team hatred as the one way
    // for a non-vehicle actor to get past the first half of test_lock_target.
    l.combat_target_test = [](entity_base*, entity_base*) { return true; };
    l.puppet_facing = [](ai_core*) { return false; };
    lock_on = std::make_unique<scoped_install<hero_world_services>>(hero_world, l);
    ai_teams = std::make_unique<scoped_install<actor_ai_services>>(actor_ai, hating_other_teams());
    // The hero's second stick is swapped for the fixture's own. TearDown puts the old pointer back
    // while the hero still exists.
    saved_stick = pi().axis_controls[1];
    pi().axis_controls[1] = &stick;
    stick.magnitude = 0.0f;
    enemy = arena->enemy->handle;
    // With this at 0, update_current_target would skip both the focus command and the second
    // stick.
    pi().zlock_control = 1;
    g_trackers.tracked = {enemy};
  }
  // Also runs when an ASSERT has ended SetUp early, hence the null checks on the hero and his
  // player interface.
  void TearDown() override {
    if (hero != nullptr && hero->player != nullptr) pi().axis_controls[1] = saved_stick;
    ai_teams.reset();
    lock_on.reset();
    trackers.reset();
    hero.reset();
    arena.reset();
    world_fixture::TearDown();
  }
  quellan_dvx_player_interface& pi() { return *hero->player; }
  // The actor hooks in place with every team hating every other.
  static actor_ai_services hating_other_teams() {
    // Copies the hooks in force at the moment of the call and changes just team_hates, so it must
    // be called after any other hooks that are to be kept.
    actor_ai_services teams = actor_ai();
    teams.team_hates = [](uint32_t a, uint32_t b) { return a != b; };
    return teams;
  }
  // Overwrites the whole flag word, so a release clears any other flag too. The value is stored in
  // held_time, from where the branch buffer gets it back through get_value.
  void press(int32_t command, bool down, float value = 0.0f) {
    game_control& c = pi().logical_controls[command];
    c.flags = static_cast<uint16_t>(down ? game_control::flag_down : 0);
    c.held_time = value;
  }
  // One frame of the lock-on target with the focus command down or up.
  void focus_frame(bool down, float dt) {
    press(player_command_focus_target, down);
    pi().update_current_target(dt);
    g_trackers.now += dt;
  }

  std::unique_ptr<hero_arena> arena;
  std::unique_ptr<test_hero> hero;
  std::unique_ptr<scoped_install<hero_hud_services>> trackers;
  std::unique_ptr<scoped_install<hero_world_services>> lock_on;
  std::unique_ptr<scoped_install<actor_ai_services>> ai_teams;
  player_axis_control stick;
  player_axis_control* saved_stick = nullptr;
  entity_handle enemy = 0;
};

// ---- the focus command ----

struct focus_script {
  const char* name;
  bool locked;        // the enemy is the lock-on target at the start
  bool soft;          // the enemy is the soft target (and tracked)
  int held_frames;    // frames of 1/8 s with the command down, then one up
  std::vector<bool> picks;  // the long flags of the picks asked for
  bool locked_after;  // the enemy is the lock-on target at the end
  int threats;        // "THREAT_TARGET_TARGETED" raised
};

TEST_F(HeroLockOn, TheFocusCommandPicksByTapAndHoldAndDropsALock) {
  // The tap limit is strict: one frame gives 0.125 s, below 0.25, and its release picks, while two
  // frames give exactly 0.25 and do not. In the twelve-frame row the eighth frame makes the long
  // pick, and the lock it wins survives frames nine to twelve because focus_button_held is already
  // set, so they don't count as a new press on a locked target.
  const focus_script scripts[] = {
      {"a tap with nothing picks, short", false, false, 1, {false}, true, 0},
      {"a tap takes the soft target without a pick", false, true, 1, {}, true, 1},
      {"a quarter second is no tap", false, false, 2, {}, false, 0},
      {"a one second hold picks, long, once", false, false, 12, {true}, true, 0},
      {"a press while locked drops it and its release picks nothing", true, false, 1, {}, false, 0},
      {"a press while locked held a second picks, long", true, false, 8, {true}, true, 0},
  };
  // Registered once for all rows; the loop zeroes the counter instead.
  hero->entity->add_callback(event_id::THREAT_TARGET_TARGETED, count_threat, 0, false);
  for (const focus_script& s : scripts) {
    SCOPED_TRACE(s.name);
    pi().current_target = s.locked ? enemy : 0;
    pi().combat_target = s.soft ? enemy : 0;
    // Each row starts as if the command had not been pressed. A leftover focus_press_had_target
    // would stop the tap on release from picking.
    pi().focus_button_held = pi().focus_press_had_target = 0;
    pi().focus_hold_time = 0.0f;
    g_trackers.picks.clear();
    g_trackers.pick = enemy;
    g_threats = 0;
    for (int i = 0; i < s.held_frames; ++i) {
      focus_frame(true, 0.125f);
      // The lock is dropped on the press's first frame.
      if (s.locked && i == 0) {
        EXPECT_EQ(pi().current_target, 0u);
      }
    }
    // A tap is decided in this released frame, from the hold time gathered so far, which is zeroed
    // afterwards.
    focus_frame(false, 0.125f);
    EXPECT_EQ(g_trackers.picks, s.picks);
    EXPECT_EQ(pi().current_target, s.locked_after ? enemy : 0u);
    EXPECT_EQ(g_threats, s.threats);
    EXPECT_EQ(pi().focus_hold_time, 0.0f) << "counts only while held";
  }
}

// Also when a frame ends exactly on the second: the next frame, which
// starts there, does not pick again.
TEST_F(HeroLockOn, TheLongPickComesOnceInTheFrameTheHoldPassesOneSecond) {
  g_trackers.pick = enemy;
  for (int i = 0; i < 7; ++i) focus_frame(true, 0.125f);
  EXPECT_TRUE(g_trackers.picks.empty()) << "0.875 s";
  // Eighths of a second add up without rounding, so this frame starts at 0.875 and ends on exactly
  // 1.0, which meets both halves of the crossing test. The next one starts at 1.0, which is no
  // longer below the limit.
  focus_frame(true, 0.125f);
  EXPECT_EQ(g_trackers.picks, std::vector<bool>{true});
  EXPECT_EQ(pi().current_target, enemy);
  focus_frame(true, 0.125f);
  EXPECT_EQ(g_trackers.picks.size(), 1u);
}

// Two separate ways to lose a lock with the focus command up: first the tracker is found but not
// valid, then it is valid but can't be found.
TEST_F(HeroLockOn, ALockWithoutAValidTrackerIsDropped) {
  pi().current_target = enemy;
  g_trackers.valid = false;
  pi().update_current_target(0.1f);
  EXPECT_EQ(pi().current_target, 0u);
  pi().current_target = enemy;
  g_trackers.valid = true;
  g_trackers.tracked.clear();
  pi().update_current_target(0.1f);
  EXPECT_EQ(pi().current_target, 0u);
}

// ---- the second stick ----

TEST_F(HeroLockOn, TheSecondStickSwitchesAtOnceThenAfter0_3ThenEvery0_15) {
  constexpr float dt = 1.0f / 64.0f;
  pi().current_target = enemy;
  // The switch answers the enemy that is already locked, so the lock and its tracker stay good for
  // the whole run.
  g_trackers.next = enemy;
  stick.magnitude = 0.8f;
  auto hold_for = [&](float seconds) {
    // Taking off half a frame rounds the duration to the nearest whole frame: 0.65 s is 41.6
    // frames and runs 42, while 0.35 s is 22.4 and runs 22.
    for (float t = 0.0f; t < seconds - dt / 2; t += dt) {
      pi().update_current_target(dt);
      g_trackers.now += dt;
    }
  };
  hold_for(0.65f);
  // The timer restarts at its full period in the frame that finds it run out, so the real times
  // land on later frames: 0.3 s takes 20 frames and each 0.15 s takes 10, giving 0, 0.3125,
  // 0.46875 and 0.625. The last is 0.025 late, within the 2 * dt allowed.
  const float expected[] = {0.0f, 0.3f, 0.45f, 0.6f};
  ASSERT_EQ(g_trackers.switches.size(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(g_trackers.switches[i], expected[i], 2 * dt) << i;
  // One released frame starts the pattern again.
  stick.magnitude = 0.0f;
  // A single frame below the threshold zeroes both the timer and the repeat flag, so the next push
  // switches at once and then waits the long 0.3 s again.
  hold_for(dt);
  stick.magnitude = 0.8f;
  g_trackers.switches.clear();
  const float restart = g_trackers.now;
  hold_for(0.35f);
  ASSERT_EQ(g_trackers.switches.size(), 2u);
  EXPECT_NEAR(g_trackers.switches[0] - restart, 0.0f, dt);
  EXPECT_NEAR(g_trackers.switches[1] - restart, 0.3f, dt);
  EXPECT_EQ(pi().current_target, enemy);
}

TEST_F(HeroLockOn, AMouseSwitchesOnlyOnAFirmPushAndASwitchToNothingDropsTheLock) {
  pi().current_target = enemy;
  g_trackers.next = 0;
  stick.magnitude = 0.8f;
  g_trackers.keyboard = true;
  // Just under the 0.425 a mouse push needs. The later -0.5 passes because the size of the axis is
  // compared, not its sign.
  g_trackers.axis_7 = 0.4f;
  pi().update_current_target(0.01f);
  EXPECT_TRUE(g_trackers.switches.empty());
  EXPECT_EQ(pi().current_target, enemy);
  // The refused push had already set the timer to 0.3 s, so without this the next frame of 0.01 s
  // would not be due and the axis would not be looked at.
  pi().target_flick_timer = 0.0f;
  g_trackers.axis_7 = -0.5f;
  pi().update_current_target(0.01f);
  EXPECT_EQ(g_trackers.switches.size(), 1u);
  EXPECT_EQ(pi().current_target, 0u);
}

// ---- the grab target ----

TEST_F(HeroLockOn, AGrabTargetIsForgottenAfterFiveSecondsOrOneAtOneHitPoint) {
  damage_interface* d = damage_interface_of(arena->enemy);
  ASSERT_NE(d, nullptr);
  struct row {
    int32_t hit_points;
    float kept_at, gone_at;
  };
  // Below 2 hit points the grab time runs five times as fast: each 0.05 s step counts 0.25, so the
  // limit of 5 is passed after about 1 s. The row with 2 sits on the boundary and runs at normal
  // speed. The checks stand 0.1 s to either side, clear of the rounding in the repeated sums.
  for (const row& r : {row{1, 0.9f, 1.1f}, row{2, 4.9f, 5.1f}, row{100, 4.9f, 5.1f}}) {
    SCOPED_TRACE(r.hit_points);
    d->hit_points.current = r.hit_points;
    // Has to start the grab time afresh, since the row before left it past the limit and the first
    // step would otherwise drop the target.
    pi().set_grab_target(enemy);
    float t = 0.0f;
    for (; t < r.kept_at; t += 0.05f) pi().update_grab_target(0.05f);
    EXPECT_EQ(pi().get_grab_target(), enemy);
    for (; t < r.gone_at; t += 0.05f) pi().update_grab_target(0.05f);
    EXPECT_EQ(pi().get_grab_target(), 0u);
  }
  // A handle without an entity is dropped in the first update, however little time has passed.
  pi().set_grab_target(0xDEAD0001u);
  pi().update_grab_target(0.01f);
  EXPECT_EQ(pi().get_grab_target(), 0u) << "a handle that no longer resolves";
}

// ---- the lock-on test ----

TEST_F(HeroLockOn, TheLockOnTestAsksTeamLifeHitListRangeAndCone) {
  // The enemy stands at (5, 0, 5) from the hero at the origin: 7.07 away,
  // 45 degrees off +z.
  const vector3d ahead{0.0f, 0.0f, 1.0f};
  const float quarter = 3.14159265f / 4.0f;
  EXPECT_TRUE(pi().test_lock_target(enemy, ahead, 0, 8.0f, quarter + 0.01f));
  EXPECT_FALSE(pi().test_lock_target(enemy, ahead, 0, 8.0f, quarter - 0.01f)) << "outside the cone";
  // The cosine of 3.2 is about -0.998, so this cone admits the enemy easily and the distance of
  // 7.07 against 7.0 is what refuses him.
  EXPECT_FALSE(pi().test_lock_target(enemy, ahead, 0, 7.0f, 3.2f)) << "out of range";
  EXPECT_FALSE(pi().test_lock_target(0, ahead, 0, 8.0f, 3.2f));
  // At distance 0 he would lie within any range and cone, so this refusal comes from the team
  // test: 2 does not hate 2.
  EXPECT_FALSE(pi().test_lock_target(hero->entity->handle, ahead, 0, 8.0f, 3.2f)) << "his own team";

  // Struck by the running attack: refused only while the attack is fresh.
  pi().hit_list->add(enemy);
  // The attack counts as fresh at 0.97 but not at 0.96. The enemy stays in the hit list
  // throughout, so the timer alone changes the answer.
  for (float timer : {0.97f, 1.0f}) {
    pi().hit_list_timer = timer;
    EXPECT_FALSE(pi().test_lock_target(enemy, ahead, 0, 8.0f, 3.2f)) << timer;
  }
  pi().hit_list_timer = 0.96f;
  EXPECT_TRUE(pi().test_lock_target(enemy, ahead, 0, 8.0f, 3.2f));

  // An AI actor's life is its core's.
  install_actor_ai_services();
  // Must follow the install above: the copy taken inside then includes the hooks just put in
  // place, with the team answer replaced.
  actor_ai.install(hating_other_teams());
  arena->enemy_ai->alive = 1;
  EXPECT_TRUE(pi().test_lock_target(enemy, ahead, 0, 8.0f, 3.2f));
  arena->enemy_ai->alive = 0;
  EXPECT_FALSE(pi().test_lock_target(enemy, ahead, 0, 8.0f, 3.2f)) << "dead";
  actor_ai.reset();
}

// ---- the timers and the branch buffer ----

TEST_F(HeroLockOn, TheBranchBufferKeepsTheLightestPressForHalfASecond) {
  struct row {
    const char* name;
    float x, y, a, b;  // analogue values; below 0: not down
    int32_t code;
  };
  // Commands are tried in the order X, Y, A, B and an equal value replaces the earlier one, so 0.3
  // against 0.3 goes to B. The limit itself is allowed, which is why Y at 0.5 is buffered and 0.51
  // is not.
  const row rows[] = {
      {"X and B, B not above X: B", 0.3f, -1, -1, 0.3f, 2},
      {"X lighter than B: X", 0.2f, -1, -1, 0.3f, 0},
      {"Y alone", -1, 0.5f, -1, -1, 1},
      {"A alone", -1, -1, 0.1f, -1, 3},
      {"past half way: nothing", 0.6f, -1, -1, 0.51f, -1},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // A buffered code outlives its press by half a second, so without this the last row would
    // still read the 3 left by the A row.
    pi().buffered_branch = -1;
    pi().buffered_branch_timer = 0.0f;
    press(player_command_combat_branch_x, r.x >= 0.0f, r.x);
    press(player_command_combat_branch_y, r.y >= 0.0f, r.y);
    press(player_command_combat_branch_a, r.a >= 0.0f, r.a);
    press(player_command_combat_branch_b, r.b >= 0.0f, r.b);
    pi().update_target_timers(0.1f);
    EXPECT_EQ(pi().get_buffered_branch(), r.code);
  }
  // Released: kept 0.5 s, then gone.
  press(player_command_combat_branch_x, true, 0.1f);
  // B is still down at 0.51 from the last row, but that is past the limit, so X is chosen and the
  // timer starts at 0.5 s.
  pi().update_target_timers(0.1f);
  for (int32_t c : {player_command_combat_branch_x, player_command_combat_branch_y,
                    player_command_combat_branch_a, player_command_combat_branch_b})
    press(c, false);
  // Four frames leave about 0.1 s on the timer and the 0.2 s after them takes it below zero. A
  // fifth frame of 0.1 s would end near zero, where rounding decides.
  for (int i = 0; i < 4; ++i) pi().update_target_timers(0.1f);
  EXPECT_EQ(pi().get_buffered_branch(), 0);
  pi().update_target_timers(0.2f);
  EXPECT_EQ(pi().get_buffered_branch(), -1);
}

TEST_F(HeroLockOn, TheSecondaryTargetAndTheTargetTimerRunDown) {
  pi().set_secondary_target(enemy, 1, 2);
  pi().set_target_timer(true);
  // Read back instead of written out, so the check below holds for any starting time of at least
  // one second.
  const float timer = pi().frame_timer;
  pi().update_target_timers(1.0f);
  EXPECT_EQ(pi().get_secondary_target(), enemy);
  EXPECT_FLOAT_EQ(pi().frame_timer, timer - 1.0f);
  // The secondary target outlasts one second but not two: it is cleared when its timer goes below
  // zero, and the timer is then set to 0.
  pi().update_target_timers(1.0f);
  EXPECT_EQ(pi().get_secondary_target(), 0u);
  EXPECT_EQ(pi().secondary_timer, 0.0f);
  pi().update_target_timers(100.0f);
  EXPECT_EQ(pi().frame_timer, 0.0f) << "not below 0";
  // Entering the wounded state starts the target timer.
  pi().state_id = hero_state_wounded;
  // The timer is started on entry alone, so the previous frame's state has to differ. The zero
  // time step leaves the fresh value whole.
  pi().last_frame_state_id = hero_state_standing;
  pi().update_target_timers(0.0f);
  EXPECT_GT(pi().frame_timer, 0.0f);
}

// ---- the engaged target's animation values and the target distance ----

// A target's frame: its axes and position.
matrix4x4 frame_of(const vector3d& x, const vector3d& y, const vector3d& z, const vector3d& at) {
  matrix4x4 m;
  m.set_identity();
  const vector3d rows[4] = {x, y, z, at};
  for (int i = 0; i < 4; ++i) {
    m.m[i][0] = rows[i].x;
    m.m[i][1] = rows[i].y;
    m.m[i][2] = rows[i].z;
  }
  return m;
}
const vector3d plus_x{1, 0, 0}, plus_y{0, 1, 0}, plus_z{0, 0, 1};
const vector3d minus_x{-1, 0, 0}, minus_y{0, -1, 0}, minus_z{0, 0, -1};

// The lock-on fixture with the hero's animation logic scripted (its writes
// recorded) and a second kit body as the engaged target: no player
// interface, no animation logic of its own.
class HeroTargetAnim : public HeroLockOn {
 protected:
  void SetUp() override {
    HeroLockOn::SetUp();
    ASSERT_NE(hero->als, nullptr);
    // Points the hero's animation node at the fixture's recorder, so what
    // update_target_anim_params writes can be read back.
    hero->als->system = &als.system;
  }
  void TearDown() override {
    // The scripted system belongs to this fixture and not to the hero, so the node lets go of it
    // before the base class destroys him.
    if (hero != nullptr && hero->als != nullptr) hero->als->system = nullptr;
    target.reset();
    HeroLockOn::TearDown();
  }
  // The target made with the interfaces given left out (the player's always).
  void make_target(std::vector<uint32_t> omitted = {}) {
    test_hero_options t;
    t.id = 0x7A71;
    omitted.push_back(11);
    t.omit_interfaces = omitted;
    // Without animation logic, target_state keeps both heights at FLT_MAX, so its near-wall test
    // fails and the state can be just 0 or 1.
    t.inode_kinds = {};
    target = make_test_hero(t);
    ASSERT_NE(target->entity, nullptr);
  }
  // One step with the target as the lock target; the last value written to
  // each animation float.
  std::map<uint32_t, float> step() {
    // Emptied first, so the result holds this step's writes alone. A parameter that was not
    // written is missing from the map, and reading it with [] adds it as 0.
    als.base.float_writes.clear();
    als.base.vector_writes.clear();
    pi().update_target_anim_params();
    std::map<uint32_t, float> m;
    for (const auto& w : als.base.float_writes) m[w.first] = w.second;
    return m;
  }

  als_stand_in::scripted_system als;
  std::unique_ptr<test_hero> target;
};

TEST_F(HeroTargetAnim, AnglesOfTheTargetSeenFromTheHero) {
  // The hero stands at the origin facing +z, y up.
  struct row {
    const char* name;
    matrix4x4 target;
    float angle, facing, up, tilt;  // parameters 18, 19, 20 and 21; NAN: not looked at
  };
  // To his left the direction is (-1, 0, 0): atan2(-1, 0) is -90, folded to 270. Nothing of it
  // lies ahead, so the up angle takes the far branch, 90 + 90 = 180, as for a target behind. At 45
  // degrees up, the angle from vertical is 45 and the near branch gives 90 - 45 = 45. In the last
  // row the target's y axis points along his x, so the tilt is atan2(1, 0), or 90.
  const row rows[] = {
      {"ahead at his height, facing him", frame_of(minus_x, plus_y, minus_z, {0, 0, 5}), 0, 0, 0, 0},
      {"ahead, the hero straight behind it", frame_of(plus_x, plus_y, plus_z, {0, 0, 5}), 0, 180, 0, 0},
      // Upright and straight above, the target has no bearing to him.
      {"straight above", frame_of(plus_x, plus_y, plus_z, {0, 5, 0}), 0, NAN, 90, 0},
      {"ahead and 45 degrees up", frame_of(minus_x, plus_y, minus_z, {0, 5, 5}), 0, 0, 45, 0},
      {"behind at his height", frame_of(plus_x, plus_y, plus_z, {0, 0, -5}), 180, 0, 180, 0},
      {"to his left, facing him", frame_of(minus_z, plus_y, plus_x, {-5, 0, 0}), 270, 0, 180, 0},
      {"lying over toward his right", frame_of(minus_y, plus_x, plus_z, {0, 0, 5}), 0, 180, 0, 90},
  };
  make_target();
  pi().set_lock_target(target->entity->handle);
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    target->entity->set_abs_po(r.target);
    std::map<uint32_t, float> f = step();
    EXPECT_NEAR(f[als_param_id::COMBAT_TARGET_ANGLE], r.angle, 0.01f);
    if (!std::isnan(r.facing)) {
      EXPECT_NEAR(f[als_param_id::COMBAT_TARGET_FACING_ANGLE], r.facing, 0.01f);
    }
    EXPECT_NEAR(f[als_param_id::COMBAT_TARGET_UP_ANGLE], r.up, 0.01f);
    EXPECT_NEAR(f[als_param_id::COMBAT_TARGET_TILT_ANGLE], r.tilt, 0.01f);
    // The offset is written first and its unit form second; the indices below rely on that order.
    ASSERT_EQ(als.base.vector_writes.size(), 2u);
    const vector3d at{r.target.m[3][0], r.target.m[3][1], r.target.m[3][2]};
    EXPECT_FLOAT_EQ(als.base.vector_writes[0].second.z, at.z) << "the offset to the target";
    EXPECT_NEAR(als.base.vector_writes[1].second.length(), 1.0f, 1e-5f) << "and the same made unit";
  }
}

TEST_F(HeroTargetAnim, AirborneByTheFloorBelowOrTheStandingFlag) {
  const std::vector<hero_arena_ramp> ramps = hero_arena_ramps();
  // One unit above the middle of each ramp's surface.
  auto above_ramp = [&](float normal_y) {
    for (const hero_arena_ramp& r : ramps)
      if (r.surface_normal_y == normal_y)
        return vector3d{r.centre.x + r.axis_y.x, r.centre.y + r.axis_y.y + 1.0f, r.centre.z + r.axis_y.z};
    return vector3d{0, 0, 0};
  };
  struct row {
    const char* name;
    std::vector<uint32_t> omitted;
    vector3d at;
    uint32_t standing_flags;
    float airborne;  // parameter 75; 74 follows it
  };
  // The limit of 2 is inclusive, so 1.9 is grounded and 2.0 is airborne. Leaving out interface 1
  // removes the floor probe and hands the question to the standing flag: at height 5 with 0x2 set
  // the target counts as grounded, and at height 0 without it as airborne. With both left out the
  // answer is no.
  const row rows[] = {
      {"a body 1.9 over the floor", {}, {0, 1.9f, 3}, 0, 0},
      {"a body 2 over the floor", {}, {0, 2.0f, 3}, 0, 1},
      {"over a flat ramp", {}, above_ramp(hero_arena_layout::ramp_flat_normal_y), 0, 0},
      {"over a steep ramp: the step below it counts", {}, above_ramp(hero_arena_layout::ramp_steep_normal_y), 0, 1},
      {"a body over no floor at all", {}, {100, 5, 0}, 0, 0},
      {"no body, standing", {1}, {0, 5, 3}, 0x2, 0},
      {"no body, not standing", {1}, {0, 0, 3}, 0, 1},
      {"neither", {1, 2}, {0, 5, 3}, 0, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // Interfaces are chosen when the body is made, so each row needs a new one.
    make_target(r.omitted);
    if (target->standing != nullptr) target->standing->flags = r.standing_flags;
    target->entity->set_abs_position(r.at);
    pi().set_lock_target(target->entity->handle);
    std::map<uint32_t, float> f = step();
    EXPECT_EQ(f[als_param_id::COMBAT_TARGET_AIRBORNE], r.airborne);
    // An upright target has 1 as the vertical part of its y axis, outside the 0.7 either way that
    // a wall needs, so the state repeats the airborne value.
    EXPECT_EQ(f[als_param_id::COMBAT_TARGET_STATE], r.airborne) << "an upright target is never on a wall";
  }
}

TEST_F(HeroTargetAnim, TheEngagedTargetIsTheFirstThatResolvesAndNoneZeroesTheAngles) {
  make_target();
  const entity_handle gone = 0x7777;  // never resolves
  target->entity->set_abs_position({0, 0, -5});  // behind: parameter 18 is 180
  // The search goes lock target, webcast target, near opponent, close opponent. The first two hold
  // a handle that does not resolve, so they are passed over and the third is used.
  pi().webcast_target = gone;
  pi().near_opponent = target->entity->handle;
  pi().set_lock_target(gone);
  // This one field raises both swing parameters checked below.
  pi().swing_hold() = 1;
  std::map<uint32_t, float> f = step();
  EXPECT_NEAR(f[als_param_id::COMBAT_TARGET_ANGLE], 180.0f, 0.01f) << "the first remembered target";
  EXPECT_EQ(f[als_param_id::COMBAT_TARGET_SWINGING], 1.0f);
  EXPECT_EQ(f[als_param_id::COMBAT_TARGET_SWING_ATTACK], 1.0f);
  EXPECT_EQ(f[als_param_id::COMBAT_PRIMARY_TARGET_ALLOW_MOMENTUM], 1.0f);

  // Leaves no handle that resolves, which takes the early path that zeroes six parameters and
  // returns before the vector writes.
  pi().near_opponent = 0;
  f = step();
  const uint32_t zeroed[] = {als_param_id::COMBAT_TARGET_AIRBORNE, als_param_id::COMBAT_TARGET_STATE,
                             als_param_id::COMBAT_TARGET_ANGLE, als_param_id::COMBAT_TARGET_FACING_ANGLE,
                             als_param_id::COMBAT_TARGET_UP_ANGLE, als_param_id::COMBAT_TARGET_TILT_ANGLE};
  // Counted before the loop reads the values, since [] would add any missing parameter and hide
  // that it had not been written.
  EXPECT_EQ(f.size(), std::size(zeroed)) << "the momentum, swing and offset values keep theirs";
  for (uint32_t i : zeroed) EXPECT_EQ(f[i], 0.0f) << i;
  EXPECT_TRUE(als.base.vector_writes.empty());

  // In combat the combat state owns these values.
  pi().near_opponent = target->entity->handle;
  // The step returns before it looks for a target, so nothing is written even though one resolves
  // again.
  pi().state_id = hero_state_combat;
  EXPECT_TRUE(step().empty());
}

TEST_F(HeroTargetAnim, TheTargetDistanceMeasuresToTheNamedMemberOrTheTarget) {
  make_target();
  target->entity->set_abs_position({0, 0, 4});
  const entity_handle t = target->entity->handle;
  // The largest float, so a target that can't be measured compares as farther than one that can.
  EXPECT_EQ(pi().get_target_distance(0), FLT_MAX);
  EXPECT_EQ(pi().get_target_distance(0x7777), FLT_MAX) << "a handle that does not resolve";
  EXPECT_FLOAT_EQ(pi().get_target_distance(t), 4.0f) << "no member named";
  // The member lookup gives a negative index for this name, so the distance falls back to the
  // target's own point, 4 ahead.
  target->damage->name = compute_string_hash("NO SUCH BONE");
  EXPECT_FLOAT_EQ(pi().get_target_distance(t), 4.0f) << "the named member is missing";

  target->damage->name = compute_string_hash("BIP01 NECK");
  const int16_t neck = target->member("BIP01 NECK");
  ASSERT_GE(neck, 0);
  vector3d at;
  ASSERT_TRUE(target->entity->get_member_abs_position(neck, at));
  // Makes sure the neck's distance differs from the fallback's 4.0; otherwise the last check could
  // pass without the member being used.
  ASSERT_GT(at.y, 0.5f) << "the neck is well above the body's position";
  // The hero stands at the origin, so the length of the neck's position is its distance from him.
  EXPECT_FLOAT_EQ(pi().get_target_distance(t), at.length());
}

}  // namespace
