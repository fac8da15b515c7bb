#include "hero/player_interface/quell_senses_state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/base/stub_log.h"
#include "core/strings/string_hash.h"
#include "hero/interface/hero_hud.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity.h"
#include "entity/model/entity_base.h"
#include "entity/model/entity_names.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/scripts/script_machine.h"
#include "hero/cameras/camera_sense_mode.h"
#include "hero/player/hero_player_test_support.h"
#include "hero/interface/hero_world.h"
#include "hero/player_interface/controls/game_control.h"
#include "hwospc/input/input_frame.h"
#include "interfaces/player/player_interface_blocking.h"
#include "script/script_manager.h"

namespace {

class test_hero : public entity {
 public:
  test_hero() : entity(string_hash("test_hero"), 0u) {}
  uint32_t add_ise_effect_on(string_hash name, string_hash) override {
    effects.push_back(name.value);
    return 1;
  }
  bool is_alive() const override { return alive; }
  std::vector<uint32_t> effects;
  bool alive = true;
};

// A hero's player interface as the steps ask it: the answers are the
// test's, and its logical controls are a zeroed array the test presses.
struct test_interface : player_interface {
  bool allows_reflexes() const override { return reflexes_allowed; }
  bool allows_senses() const override { return senses_allowed; }
  bool reflexes_meter_has_floor() const override { return has_floor; }
  bool grants_free_reflexes() const override { return free_reflexes; }
  bool abilities_blocked() const override { return blocked; }
  bool allows_hidden_sense() const override { return hidden_allowed; }
  void on_sense_started(bool on) override { told.push_back(on); }
  bool reflexes_allowed = true, senses_allowed = true, has_floor = false, free_reflexes = false, blocked = false,
       hidden_allowed = false;
  std::vector<bool> told;
};

// A player interface that answers the floor query as told.
struct floor_interface : player_interface {
  bool reflexes_meter_has_floor() const override { return has_floor; }
  bool has_floor = false;
};

std::vector<float> g_scales;
std::vector<std::string> g_ui;
entity_base* g_ui_hero = nullptr;  // whom the front end was told of last
uint32_t g_events[5];
enum { reflexes_entered, reflexes_exited, hidden_entered };
void count_event(event*, uint32_t, uint32_t which) { ++g_events[which]; }

class quell_fixture : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    g_scales.clear();
    g_ui.clear();
    std::memset(g_events, 0, sizeof(g_events));
    camera_sense_mode_value = 0.0f;
    hero = std::make_unique<test_hero>();
    hero->add_callback(event_id::REFLEXES_ENTERED, count_event, reflexes_entered, false);
    hero->add_callback(event_id::REFLEXES_EXITED, count_event, reflexes_exited, false);
    hero->add_callback(event_id::HIDDEN_SENSES_ENTERED, count_event, hidden_entered, false);
    pi = static_cast<test_interface*>(interface_table_get_or_create(
        hero.get(), interface_type_player, []() -> generic_interface* { return new test_interface(); }));
    controls.assign(player_logical_controls * player_control_record_bytes, 0);
    pi->logical_controls = reinterpret_cast<game_control*>(controls.data());
    hero_hud_services s = hero_hud();
    s.hud_senses_start = [](entity_base*, bool sound) { g_ui.push_back(sound ? "enter 1" : "enter 0"); };
    s.hud_senses_end = [](entity_base*, bool sound) { g_ui.push_back(sound ? "exit 1" : "exit 0"); };
    senses_hooks = std::make_unique<scoped_install<hero_hud_services>>(hero_hud, s);
    reflexes_hooks = std::make_unique<scoped_install<hero_world_services>>(
        hero_world, [] {
          hero_world_services w = hero_world();
          w.set_game_time_scale = [](float scale) { g_scales.push_back(scale); };
          return w;
        }());
  }
  void TearDown() override {
    pi->logical_controls = nullptr;
    hero.reset();
    senses_hooks.reset();
    reflexes_hooks.reset();
    quell_reflexes_statistic_end();
    world_fixture::TearDown();
  }
  void hold(int32_t command, bool down) {
    game_control* c = pi->get_logical_control(command);
    c->flags = down ? game_control::flag_down : 0;
  }
  quell_reflexes& reflexes() { return player_reflexes(*pi); }
  quell_senses_state& sense() { return player_senses(*pi); }
  // A tuned, idle reflexes record (the button let go once).
  void tune(float meter, float min_engage, float depletion, float recharge = 0.5f, float max_recharge = 1.0f) {
    quell_reflexes& r = reflexes();
    r.world_time_dilation = 0.25f;
    r.quellan_time_dilation = 0.5f;
    r.depletion_rate = depletion;
    r.recharge_rate = recharge;
    r.max_recharge_percent = max_recharge;
    r.min_engage_percent = min_engage;
    r.meter = meter;
  }

  std::unique_ptr<test_hero> hero;
  test_interface* pi = nullptr;
  std::vector<uint8_t> controls;
  std::unique_ptr<scoped_install<hero_hud_services>> senses_hooks;
  std::unique_ptr<scoped_install<hero_world_services>> reflexes_hooks;
};

// ---- the sense ----

using QuellSense = quell_fixture;

TEST_F(QuellSense, StartingTellsEveryoneAndOnlyTheSoundedStartShowsTheShockwave) {
  sense().duration = 0.7f;
  sense().active_time = 3.0f;
  sense().start(true);
  EXPECT_EQ(sense().active, 1);
  EXPECT_FLOAT_EQ(sense().time_left, 0.7f);
  EXPECT_EQ(sense().active_time, 0.0f);
  EXPECT_EQ(hero->effects, std::vector<uint32_t>{string_hash("quelly_sense_shockwave").value});
  EXPECT_EQ(pi->told, std::vector<bool>{true});
  EXPECT_EQ(g_ui, std::vector<std::string>{"enter 1"});
  EXPECT_EQ(camera_sense_mode_value, 2.0f);
  sense().start(false);  // no shockwave without the sound
  EXPECT_EQ(hero->effects.size(), 1u);
  EXPECT_EQ(g_ui.back(), "enter 0");

  sense().start_hidden();
  EXPECT_EQ(sense().hidden_active, 1);
  EXPECT_EQ(hero->effects.back(), string_hash("quelly_sense_shockwave_hidden").value);
  EXPECT_EQ(g_events[hidden_entered], 1u);

  sense().hold_time = 0.8f;
  sense().end(false);
  EXPECT_EQ(sense().active, 0);
  EXPECT_EQ(sense().hidden_active, 0);
  EXPECT_EQ(sense().hold_time, 0.0f);
  EXPECT_EQ(g_ui.back(), "exit 0");
  sense().end(true);  // not active: nothing
  EXPECT_EQ(g_ui.back(), "exit 0");
}

TEST_F(QuellSense, LockedOffStartsNothing) {
  for (uint32_t lock : {senses_lock_off, senses_lock_on}) {
    sense().active = sense().hidden_active = 0;
    hero->effects.clear();
    pi->told.clear();
    g_events[hidden_entered] = 0;
    sense().lock = lock;
    sense().start(true);
    sense().start_hidden();
    const bool open = lock != senses_lock_off;
    EXPECT_EQ(sense().active, open ? 1 : 0) << lock;
    EXPECT_EQ(sense().hidden_active, open ? 1 : 0) << lock;
    EXPECT_EQ(hero->effects.size(), open ? 2u : 0u) << lock;
    EXPECT_EQ(pi->told.size(), open ? 1u : 0u) << lock;
    EXPECT_EQ(g_events[hidden_entered], open ? 1u : 0u) << lock;
  }
}

// Held at 30 frames a second: nothing before 0.3 s, one start past it, one
// hidden stage past 1.0 s (only when the hero allows it); letting go does
// not end the sense; the strength ramps to 100 at 1 s and 200 from 2 s; the
// sense ends by itself after a minute.
TEST_F(QuellSense, AHeldButtonStartsTheStagesOnceAndTheSenseRunsAMinute) {
  for (bool hidden_allowed : {false, true}) {
    sense() = quell_senses_state{};
    sense().owner = pi;
    pi->hidden_allowed = hidden_allowed;
    pi->told.clear();
    g_events[hidden_entered] = 0;
    const float dt = 0.05f;
    hold(player_command_senses, true);
    for (int i = 0; i < 5; ++i) sense().update(dt);  // 0.25 s
    EXPECT_EQ(sense().active, 0) << hidden_allowed;
    for (int i = 0; i < 2; ++i) sense().update(dt);  // past 0.3 s
    EXPECT_EQ(sense().active, 1);
    for (int i = 0; i < 40; ++i) sense().update(dt);  // past 1.0 s, to 2.35 s
    EXPECT_EQ(pi->told.size(), 1u);
    EXPECT_EQ(sense().hidden_active, hidden_allowed ? 1 : 0);
    EXPECT_EQ(g_events[hidden_entered], hidden_allowed ? 1u : 0u);
    hold(player_command_senses, false);
    sense().update(dt);
    EXPECT_EQ(sense().active, 1);
    EXPECT_EQ(sense().hold_time, 0.0f);
  }
  sense() = quell_senses_state{};
  sense().owner = pi;
  sense().start(true);
  sense().update(1.0f);
  EXPECT_FLOAT_EQ(sense().strength, 100.0f);
  sense().update(1.0f);
  EXPECT_FLOAT_EQ(sense().strength, 200.0f);  // 2 s is not above 2: still the ramp's
  sense().update(0.5f);
  EXPECT_FLOAT_EQ(sense().strength, 200.0f);
  sense().active_time = 59.9f;
  sense().update(0.05f);
  EXPECT_EQ(sense().active, 1);
  sense().update(0.1f);
  EXPECT_EQ(sense().active, 0);
  EXPECT_EQ(g_ui.back(), "exit 1");
}

// Every blocked frame ends the sense unless a script holds it on; a lock
// off ends it and zeroes the strength, a lock on starts it at full strength
// without the button.
TEST_F(QuellSense, BlockedFramesAndLocks) {
  struct row {
    const char* what;
    void (*block)(test_interface&, test_hero&, input_frame_record&);
    uint32_t lock;
    uint8_t active_after;
    float strength_after;
  } rows[] = {
      {"scene anim", [](test_interface&, test_hero&, input_frame_record& f) { f.scene_anim_active = true; }, senses_lock_free,
       0, 50.0f},
      {"scene anim, locked on", [](test_interface&, test_hero&, input_frame_record& f) { f.scene_anim_active = true; },
       senses_lock_on, 1, 50.0f},
      {"dead", [](test_interface&, test_hero& h, input_frame_record&) { h.alive = false; }, senses_lock_free, 0, 50.0f},
      {"blocking flag", [](test_interface& pi, test_hero&, input_frame_record&) { pi.blocked = true; }, senses_lock_free, 0,
       50.0f},
      {"senses not allowed", [](test_interface& pi, test_hero&, input_frame_record&) { pi.senses_allowed = false; },
       senses_lock_free, 0, 50.0f},
      {"locked off", [](test_interface&, test_hero&, input_frame_record&) {}, senses_lock_off, 0, 0.0f},
      {"locked on", [](test_interface&, test_hero&, input_frame_record&) {}, senses_lock_on, 1, 200.0f},
  };
  for (const row& r : rows) {
    scoped_input_frame frame{input_frame_record{}};
    pi->blocked = false;
    pi->senses_allowed = true;
    hero->alive = true;
    sense() = quell_senses_state{};
    sense().owner = pi;
    sense().start(true);
    sense().strength = 50.0f;
    sense().lock = r.lock;
    r.block(*pi, *hero, g_input_frame);
    sense().update(0.1f);
    EXPECT_EQ(sense().active, r.active_after) << r.what;
    EXPECT_FLOAT_EQ(sense().strength, r.strength_after) << r.what;
    // A lock on starts a stopped sense by itself.
    if (std::string(r.what) == "locked on") {
      sense().end(true);
      sense().update(0.1f);
      EXPECT_EQ(sense().active, 1);
    }
  }
}

// The stops of cut scenes, missions, challenges and the interface's release.
TEST_F(QuellSense, StopsHonourTheLockOnlyWhenTheyAreNotForced) {
  struct row {
    uint32_t lock;
    void (*stop)(quell_senses_state&, player_interface&);
    uint8_t active_after;
    uint32_t lock_after;
    const char* ui_after;
  } rows[] = {
      {senses_lock_on, [](quell_senses_state& s, player_interface&) { s.stop(false); }, 1, senses_lock_on, "enter 1"},
      {senses_lock_on, [](quell_senses_state& s, player_interface&) { s.stop(true); }, 0, senses_lock_on, "exit 1"},
      {senses_lock_free, [](quell_senses_state& s, player_interface&) { s.stop(false); }, 0, senses_lock_free,
       "exit 1"},
      {senses_lock_on, [](quell_senses_state&, player_interface& p) { quellsense_hold_off(p); }, 1, senses_lock_off,
       "enter 1"},
      {senses_lock_free, [](quell_senses_state&, player_interface& p) { quellsense_hold_off(p); }, 0, senses_lock_off,
       "exit 1"},
      {senses_lock_off, [](quell_senses_state&, player_interface& p) { quellsense_release(p); }, 0, senses_lock_free,
       "exit 1"},
      {senses_lock_on, [](quell_senses_state&, player_interface& p) { quell_abilities_release(p); }, 0,
       senses_lock_on, "exit 0"},
  };
  for (const row& r : rows) {
    sense() = quell_senses_state{};
    sense().owner = pi;
    sense().start(true);
    sense().lock = r.lock;
    r.stop(sense(), *pi);
    EXPECT_EQ(sense().active, r.active_after) << &r - rows;
    EXPECT_EQ(sense().lock, r.lock_after) << &r - rows;
    EXPECT_EQ(g_ui.back(), r.ui_after) << &r - rows;
    EXPECT_EQ(quell_sense_is_locked(sense()), r.lock_after != senses_lock_free);
  }
}

// ---- the reflexes ----

using QuellReflexes = quell_fixture;

TEST(quell_reflexes, AddsWithinTheRangeAndTheFloor) {
  struct row {
    float start, floor, amount;
    bool has_floor;
    float expect;
  } rows[] = {
      {0.5f, 0.0f, 0.8f, false, 1.0f},      // 1.3 stored as 1
      {0.1f, 0.0f, -0.3f, false, 0.0f},     // -0.2 stored as 0
      {0.1f, 0.25f, -0.3f, true, 0.2501f},  // the floor applies
      {0.1f, 0.25f, -0.3f, false, 0.0f},    // the owner says no floor
      {0.3f, 0.25f, 0.1f, true, 0.4f},      // above the floor: as added
      {0.0f, 1.0f, 0.0f, true, 1.0f},       // a floor at the top still clamps
  };
  for (const row& r : rows) {
    floor_interface owner;
    owner.has_floor = r.has_floor;
    quell_reflexes& m = player_reflexes(owner);
    m.owner = &owner;
    m.min_engage_percent = r.floor;
    m.meter = r.start;
    m.add(r.amount);
    EXPECT_NEAR(m.meter, r.expect, 1e-6f) << r.start << " " << r.amount;
  }
  // Without an owner nothing asks for the floor.
  floor_interface pi;
  quell_reflexes& m = player_reflexes(pi);
  m.min_engage_percent = 0.5f;
  m.meter = 0.2f;
  m.add(0.0f);
  EXPECT_EQ(m.meter, 0.2f);
}

TEST_F(QuellReflexes, TheInterfaceKeepsItsOwnerInBothBlocks) {
  EXPECT_EQ(reflexes().owner, pi);
  EXPECT_EQ(sense().owner, pi);
  // A fresh interface starts idle, with every parameter and the meter at 0.
  EXPECT_EQ(reflexes().active, 0);
  EXPECT_EQ(reflexes().ready, 0);
  EXPECT_EQ(reflexes().meter, 0.0f);
  EXPECT_EQ(reflexes().depletion_rate, 0.0f);
  EXPECT_EQ(reflexes().world_time_dilation, 0.0f);
}

// The world's scale and the hero's own; a world scale not above 0 would
// pause the game, so it is taken as 0.01.
TEST_F(QuellReflexes, EnteringSlowsTheWorldAndNeverToAStandstill) {
  struct row {
    float world;
    float expect_scale;
  } rows[] = {{0.25f, 0.25f}, {0.0f, 0.01f}, {-1.0f, 0.01f}};
  for (const row& r : rows) {
    g_scales.clear();
    reflexes().active = 0;
    reflexes().lock = reflexes_lock_free;
    reflexes().world_time_dilation = r.world;
    reflexes().quellan_time_dilation = 0.5f;
    quell_reflexes_begin(reflexes());
    EXPECT_EQ(reflexes().active, 1);
    ASSERT_EQ(g_scales.size(), 1u);
    EXPECT_FLOAT_EQ(g_scales[0], r.expect_scale) << r.world;
    quell_reflexes_end(reflexes(), false);
    EXPECT_EQ(g_scales.back(), 1.0f);
  }
  EXPECT_EQ(g_events[reflexes_entered], 3u);
  EXPECT_EQ(g_events[reflexes_exited], 3u);
}

// The button's frame step, frame by frame at dt 0.1.
TEST_F(QuellReflexes, TheButtonStartsThemOnlyWithEnoughMeter) {
  struct row {
    const char* what;
    float meter, min_engage, depletion, max_recharge;
    bool free_reflexes;
    uint8_t active_after;
    float meter_after;
  } rows[] = {
      {"below the engage level: recharges while held", 0.25f, 0.3f, 1.0f, 1.0f, false, 0, 0.3f},
      {"enough meter", 0.5f, 0.3f, 1.0f, 1.0f, false, 1, 0.5f},
      {"empty meter", 0.0f, 0.0f, 1.0f, 0.0f, false, 0, 0.0f},
      {"empty meter, no depletion", 0.0f, 0.0f, 0.0f, 0.0f, false, 1, 0.0f},
      {"empty meter, free reflexes", 0.0f, 0.0f, 1.0f, 0.0f, true, 1, 0.0f},
      {"recharge capped at the maximum", 0.25f, 0.3f, 1.0f, 0.2f, false, 0, 0.25f},
  };
  for (const row& r : rows) {
    reflexes().active = 0;
    reflexes().ready = 1;
    tune(r.meter, r.min_engage, r.depletion, 0.5f, r.max_recharge);
    pi->free_reflexes = r.free_reflexes;
    hold(player_command_reflexes, true);
    reflexes().update(0.1f);
    EXPECT_EQ(reflexes().active, r.active_after) << r.what;
    EXPECT_NEAR(reflexes().meter, r.meter_after, 1e-6f) << r.what;
    quell_reflexes_end(reflexes(), true);
  }
}

TEST_F(QuellReflexes, DrainingToEmptyEndsThemUntilTheButtonIsPressedAgain) {
  tune(0.25f, 0.0f, 1.0f, 1.0f);
  hold(player_command_reflexes, false);
  reflexes().update(0.0f);  // let go: ready
  hold(player_command_reflexes, true);
  reflexes().update(0.1f);
  ASSERT_EQ(reflexes().active, 1);
  reflexes().update(0.1f);
  EXPECT_NEAR(reflexes().meter, 0.15f, 1e-6f);
  reflexes().update(0.1f);
  reflexes().update(0.1f);
  EXPECT_EQ(reflexes().active, 0);
  EXPECT_EQ(reflexes().meter, 0.0f);
  EXPECT_EQ(reflexes().ready, 0);
  // Still held: the meter comes back but the mode does not.
  for (int i = 0; i < 5; ++i) reflexes().update(0.1f);
  EXPECT_EQ(reflexes().active, 0);
  EXPECT_NEAR(reflexes().meter, 0.5f, 1e-5f);
  hold(player_command_reflexes, false);
  reflexes().update(0.1f);
  hold(player_command_reflexes, true);
  reflexes().update(0.1f);
  EXPECT_EQ(reflexes().active, 1);
  // Letting go ends them (and drains that last frame).
  hold(player_command_reflexes, false);
  const float before = reflexes().meter;
  reflexes().update(0.1f);
  EXPECT_EQ(reflexes().active, 0);
  EXPECT_NEAR(reflexes().meter, before - 0.1f, 1e-6f);
}

// A script's lock on keeps them running with the button up and the meter
// untouched; a blocked frame does not end them then, but does once free.
TEST_F(QuellReflexes, ALockOnHoldsThemWithoutDrainAndThroughBlockedFrames) {
  tune(0.6f, 0.0f, 1.0f, 1.0f);
  hold(player_command_reflexes, false);
  quell_reflexes_begin(reflexes());
  reflexes().lock = reflexes_lock_on;
  for (int i = 0; i < 10; ++i) reflexes().update(0.1f);
  EXPECT_EQ(reflexes().active, 1);
  EXPECT_EQ(reflexes().meter, 0.6f);
  pi->blocked = true;
  reflexes().update(0.1f);
  EXPECT_EQ(reflexes().active, 1);
  reflexes().lock = reflexes_lock_free;
  reflexes().update(0.1f);
  EXPECT_EQ(reflexes().active, 0);
  // Blocked, a lock on does not start them either; freed it does.
  reflexes().lock = reflexes_lock_on;
  reflexes().update(0.1f);
  EXPECT_EQ(reflexes().active, 0);
  pi->blocked = false;
  reflexes().update(0.1f);
  EXPECT_EQ(reflexes().active, 1);
  // Locked off ends them and the button cannot start them.
  reflexes().lock = reflexes_lock_off;
  hold(player_command_reflexes, true);
  reflexes().update(0.1f);
  reflexes().update(0.1f);
  EXPECT_EQ(reflexes().active, 0);
  // Freed, the button was never let go since: it must be, before it starts
  // them. The interface's release ends them whatever the lock.
  reflexes().lock = reflexes_lock_free;
  reflexes().update(0.1f);
  EXPECT_EQ(reflexes().active, 0);
  hold(player_command_reflexes, false);
  reflexes().update(0.1f);
  hold(player_command_reflexes, true);
  reflexes().update(0.1f);
  ASSERT_EQ(reflexes().active, 1);
  reflexes().lock = reflexes_lock_on;
  quell_abilities_release(*pi);
  EXPECT_EQ(reflexes().active, 0);
}

// A scene animation holds the sense back, not the reflexes.
TEST_F(QuellReflexes, ASceneAnimationEndsTheSenseButNotTheReflexes) {
  input_frame_record scene;
  scene.scene_anim_active = true;
  scoped_input_frame frame{scene};
  tune(0.6f, 0.0f, 1.0f, 1.0f);
  quell_reflexes_begin(reflexes());
  hold(player_command_reflexes, true);
  sense().start(true);
  reflexes().update(0.1f);
  sense().update(0.1f);
  EXPECT_EQ(reflexes().active, 1);
  EXPECT_EQ(sense().active, 0);
}

// The statistic grows only while the reflexes run; it is looked for until
// it exists; a new session's files may place it elsewhere, and the session's
// end makes the next frames find it there.
TEST_F(QuellReflexes, TheTimeStatisticFollowsTheVariableFiles) {
  tune(0.9f, 0.0f, 0.0f);
  hold(player_command_reflexes, true);
  reflexes().ready = 1;
  reflexes().update(0.5f);  // starts: nothing counted yet
  ASSERT_EQ(reflexes().active, 1);
  reflexes().update(0.5f);  // no variable files: nothing to count into
  auto stat = [] {
    return reinterpret_cast<float*>(g_script_manager->find_var("gv_total_time_spent_in_quell_reflexes"));
  };
  {
    script_machine machine;
    machine.game_vars.num("gv_total_time_spent_in_quell_reflexes", 10.0f);
    machine.load_master_vars();
    reflexes().update(0.25f);
    reflexes().update(0.25f);
    EXPECT_FLOAT_EQ(*stat(), 10.5f);
    quell_reflexes_end(reflexes(), true);
    reflexes().ready = 0;
    reflexes().update(0.25f);
    EXPECT_FLOAT_EQ(*stat(), 10.5f);
  }
  quell_reflexes_statistic_end();
  {
    script_machine machine;
    machine.game_vars.num("gv_first", 1.0f);
    machine.shared_vars.num("gv_total_time_spent_in_quell_reflexes", 2.0f);
    machine.load_master_vars();
    quell_reflexes_begin(reflexes());
    reflexes().update(0.5f);
    EXPECT_FLOAT_EQ(*stat(), 2.5f);
    EXPECT_FLOAT_EQ(*reinterpret_cast<float*>(g_script_manager->find_var("gv_first")), 1.0f);
  }
}

// ---- the hero's own interface ----

// The real hero after his reset, pressed through his logical controls: his
// answers to the steps' questions come from his bytes, not from a test's.
class HeroQuellAbilities : public hero_test::hero_fixture<> {
 protected:
  void SetUp() override {
    hero_fixture::SetUp();
    hero->hero_reset();
    g_ui.clear();
    g_ui_hero = nullptr;
    std::memset(g_events, 0, sizeof(g_events));
    owner->add_callback(event_id::HIDDEN_SENSES_ENTERED, count_event, hidden_entered, false);
    controls.assign(player_logical_controls * player_control_record_bytes, 0);
    hero->logical_controls = reinterpret_cast<game_control*>(controls.data());
    player_reflexes(*hero).owner = &*hero;
    player_senses(*hero).owner = &*hero;
  }
  void TearDown() override {
    hero->logical_controls = nullptr;
    hero_fixture::TearDown();
  }
  void hold(int32_t command, bool down) {
    hero->get_logical_control(command)->flags = down ? game_control::flag_down : 0;
  }
  // Both steps, as the interface's frame runs them.
  void frame(float dt) {
    player_reflexes(*hero).update(dt);
    player_senses(*hero).update(dt);
  }
  std::vector<uint8_t> controls;
  scoped_install<hero_hud_services> senses_hooks{hero_hud, [] {
    hero_hud_services s = hero_hud();
    s.hud_senses_start = [](entity_base* e, bool sound) {
      g_ui_hero = e;
      g_ui.push_back(sound ? "enter 1" : "enter 0");
    };
    s.hud_senses_end = [](entity_base* e, bool sound) {
      g_ui_hero = e;
      g_ui.push_back(sound ? "exit 1" : "exit 0");
    };
    return s;
  }()};
  scoped_install<hero_world_services> reflexes_hooks{
      hero_world, [] {
        hero_world_services w = hero_world();
        w.set_game_time_scale = [](float scale) { g_scales.push_back(scale); };
        return w;
      }()};
};

TEST_F(HeroQuellAbilities, HoldingTheSensePastASecondStartsTheHiddenStageOnce) {
  hold(player_command_senses, true);
  const quell_senses_state& sense = player_senses(*hero);
  for (int i = 0; i < 9; ++i) frame(0.125f);  // 1.125 s held
  EXPECT_EQ(sense.active, 1);
  EXPECT_EQ(sense.hidden_active, 1);
  EXPECT_EQ(g_events[hidden_entered], 1u);
  EXPECT_EQ(g_ui, std::vector<std::string>{"enter 1"});
  EXPECT_EQ(g_ui_hero, owner);
  for (int i = 0; i < 8; ++i) frame(0.125f);
  EXPECT_EQ(g_events[hidden_entered], 1u);
}

// The blocking state's flag holds both modes back: the running sense ends
// with its sound, the reflexes cannot start, and letting the block go gives
// the button back.
TEST_F(HeroQuellAbilities, TheBlockingStatesFlagHoldsBothModesBack) {
  quell_reflexes& r = player_reflexes(*hero);
  r.world_time_dilation = 0.5f;
  r.quellan_time_dilation = 1.0f;
  r.depletion_rate = 0.1f;
  r.meter = 1.0f;
  r.max_recharge_percent = 1.0f;
  hold(player_command_senses, true);
  for (int i = 0; i < 3; ++i) frame(0.125f);
  ASSERT_EQ(player_senses(*hero).active, 1);

  hero->set_block_flag_a(1);  // as plr_blocking_state does on activation
  EXPECT_TRUE(player_interface_is_blocking(&*hero));
  hold(player_command_reflexes, true);
  frame(0.125f);
  EXPECT_EQ(player_senses(*hero).active, 0);
  EXPECT_EQ(g_ui.back(), "exit 1");
  EXPECT_EQ(r.active, 0);

  hero->set_block_flag_a(0);
  hold(player_command_reflexes, false);
  frame(0.125f);  // the release makes the reflexes ready again
  hold(player_command_reflexes, true);
  frame(0.125f);
  EXPECT_EQ(r.active, 1);
  quell_reflexes_end(r, true);
}

}  // namespace
