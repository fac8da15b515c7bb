// A move's own camera shot (engaged from 0.5, only with the hero in the
// fight, stopped when the script lets go), the hit-dilation levels and
// scopes, and the attacker hints an AI fighter's move gives the hero.

#include "ai/combat/moves/move_camera.h"

#include "ai/combat/moves/move_camera_test_support.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "ai/combat/moves/move_script.h"
#include "ai/combat/moves/move_test_support.h"
#include "entity/events/event.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_names.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/time_interface.h"

namespace {

using namespace move_test;
namespace mark = move_script_kit_mark;

constexpr const char* shot = "Camera_Shot";        // cameraman: engaged at 0.5
constexpr const char* shy = "Camera_Shy";          // camera_shy: 0.4999
constexpr const char* only_camera = "Camera_Only";  // camera_only: no engaged callback
constexpr const char* tracked = "Camera_Tracked";  // cameraman, word 3 bit 1: the game camera steps under the shot
constexpr const char* hints = "Camera_Hints";      // cameraman, keeps its targets, hints 1 and 7

constexpr float dt = 1.0f / 30.0f;

class plain_player : public player_interface {};

class MoveCamera : public fixture {
 protected:
  void SetUp() override {
    combat_kit_options o;
    o.states = scripted_states();
    o.states.push_back(scripted_move(shot, move_script_kit_cameraman, 1.0f, false));
    o.states.push_back(scripted_move(shy, move_script_kit_camera_shy, 1.0f, false));
    o.states.push_back(scripted_move(only_camera, move_script_kit_camera_only, 1.0f, false));
    // Keeps its targets (word 1 bit 2) and carries hints 1 and 7.
    hero_als_state hinting = scripted_move(hints, move_script_kit_cameraman, 1.0f, false);
    hinting.combo_move->set({1, 2}).set({5, 26}).set({6, 1});
    o.states.push_back(hinting);
    hero_als_state t = scripted_move(tracked, move_script_kit_cameraman, 1.0f, false);
    t.combo_move->set({3, 1});
    o.states.push_back(t);
    o.brains = true;
    o.fighters = 3;
    start(o);
    services.emplace(record);
    record.camera = fighter(2);  // stands in for the game's current camera
  }
  void TearDown() override {
    services.reset();
    fixture::TearDown();
  }
  // Fighter i plays the move with its script bound, as the move start does.
  void bind(uint32_t i, const char* move) {
    play(i, move);
    state(i).bind_move_script(dt);
    forget_calls();
  }
  void make_hero(uint32_t i) {
    fighter(i)->flags2 |= entity_base::flags2_hero;
    record.hero = fighter(i);
  }
  // One end-of-frame camera step of fighter i, its events as the move's
  // animation left them.
  void camera_step(uint32_t i, uint32_t events = 0) {
    state(i).anim_events = events;
    state(i).update_custom_camera(dt, state(i).current_move_data(), nullptr, nullptr);
    state(i).anim_events = 0;
  }
  bool last_freeze(uint32_t i) {
    for (auto it = record.freezes.rbegin(); it != record.freezes.rend(); ++it)
      if (it->first == &state(i)) return it->second;
    ADD_FAILURE() << "fighter " << i << " asked nothing of the camera's freeze";
    return false;
  }
  size_t marks(float m) {
    size_t n = 0;
    for (float f : recorded_numbers()) n += f == m ? 1 : 0;
    return n;
  }

  game_record record;
  std::optional<recording_camera_services> services;
};

// ---- the move's own camera ----------------------------------------------------------------------------

TEST_F(MoveCamera, an_engaged_answer_of_exactly_half_starts_the_shot_and_the_script_drives_the_frozen_camera) {
  make_hero(1);
  state(0).add_target(fighter(1)->handle);
  bind(0, shot);

  camera_step(0);
  ASSERT_EQ(record.animated.size(), 1u);
  const game_record::animated_call& on = record.animated[0];
  EXPECT_TRUE(on.on);
  EXPECT_EQ(on.blend, 0.25f) << "the move names no blend time";
  EXPECT_EQ(on.member, h("GAME_CAMERA"));
  EXPECT_EQ(on.focus, on.source);
  EXPECT_EQ(state(0).custom_camera_active, 1);
  EXPECT_TRUE(last_freeze(0));
  EXPECT_TRUE(record.advances.empty());
  // The engaged question, then the camera callback with the current camera.
  const std::vector<float> numbers = recorded_numbers();
  ASSERT_EQ(numbers.size(), 3u);
  EXPECT_EQ(numbers[0], mark::camera_engaged);
  EXPECT_EQ(numbers[1], mark::custom_camera);
  EXPECT_EQ(recorded_words()[2], fighter(2)->handle);

  // Still engaged: the shot goes on without a second start.
  forget_calls();
  camera_step(0);
  EXPECT_EQ(record.animated.size(), 1u);
  EXPECT_EQ(marks(mark::custom_camera), 1u);
  EXPECT_TRUE(last_freeze(0));

  // The animated camera found off (something else switched it): the shot is
  // over for the state and the camera is let go.
  record.animated_on = false;
  forget_calls();
  camera_step(0);
  EXPECT_EQ(state(0).custom_camera_active, 0);
  EXPECT_FALSE(last_freeze(0));
  EXPECT_EQ(marks(mark::custom_camera), 0u);
}

TEST_F(MoveCamera, the_hero_s_own_move_takes_the_camera_too) {
  make_hero(0);
  bind(0, shot);
  camera_step(0);
  ASSERT_EQ(record.animated.size(), 1u);
  EXPECT_EQ(state(0).custom_camera_active, 1);
}

// Two AI fighters never take the camera, whatever the script answers or the
// animation raises; the camera stays free.
TEST_F(MoveCamera, a_fight_between_two_ai_fighters_never_starts_a_move_camera) {
  state(0).add_target(fighter(1)->handle);
  bind(0, shot);
  for (uint32_t events : {0u, combat_anim_event::GAME_CAMERA_ON, 0u}) camera_step(0, events);
  EXPECT_TRUE(record.animated.empty());
  EXPECT_EQ(state(0).custom_camera_active, 0);
  EXPECT_FALSE(last_freeze(0));
  EXPECT_EQ(marks(mark::custom_camera), 0u);
  EXPECT_EQ(marks(mark::camera_engaged), 2u) << "asked on the frames without a camera event";
}

TEST_F(MoveCamera, an_answer_below_half_stops_a_running_shot) {
  make_hero(0);
  bind(0, shy);
  camera_step(0);
  EXPECT_TRUE(record.animated.empty()) << "0.4999 is not engaged";

  state(0).custom_camera_active = 1;
  record.animated_on = true;
  camera_step(0);
  ASSERT_EQ(record.animated.size(), 1u);
  const game_record::animated_call& off = record.animated[0];
  EXPECT_FALSE(off.on);
  EXPECT_EQ(off.blend, 0.3f);
  EXPECT_EQ(off.source, 0u);
  EXPECT_EQ(off.member, 0u);
  EXPECT_EQ(state(0).custom_camera_active, 0);
  EXPECT_FALSE(last_freeze(0));
}

// A script with only the camera callback ends its shot itself: the "off"
// event does not stop it; without any camera callback it does.
TEST_F(MoveCamera, the_off_event_stops_the_shot_unless_only_the_camera_callback_is_bound) {
  make_hero(0);
  bind(0, only_camera);
  state(0).custom_camera_active = 1;
  record.animated_on = true;
  camera_step(0, combat_anim_event::GAME_CAMERA_OFF);
  EXPECT_TRUE(record.animated.empty());
  EXPECT_EQ(state(0).custom_camera_active, 1);
  EXPECT_EQ(marks(mark::custom_camera), 1u);

  bind(0, moves::plain);
  state(0).custom_camera_active = 1;
  camera_step(0, combat_anim_event::GAME_CAMERA_OFF);
  ASSERT_EQ(record.animated.size(), 1u);
  EXPECT_FALSE(record.animated[0].on);
  EXPECT_EQ(state(0).custom_camera_active, 0);
}

TEST_F(MoveCamera, a_tracked_shot_steps_the_game_camera_once_before_the_script_drives_it) {
  make_hero(0);
  bind(0, tracked);
  camera_step(0);
  ASSERT_EQ(record.advances.size(), 1u);
  EXPECT_EQ(record.advances[0], dt);
  // Started frozen, let go for the step, frozen again for the script.
  ASSERT_GE(record.freezes.size(), 3u);
  const size_t n = record.freezes.size();
  EXPECT_FALSE(record.freezes[n - 2].second);
  EXPECT_TRUE(record.freezes[n - 1].second);
  EXPECT_EQ(marks(mark::custom_camera), 1u);
}

// The script gone: the engaged question counts as yes, the shot starts, but
// no script runs and the camera is let go so the normal camera resumes.
TEST_F(MoveCamera, a_gone_script_starts_no_thread_and_lets_the_camera_go) {
  make_hero(0);
  bind(0, shot);
  state(0).move_script_instance = 0;
  camera_step(0);
  ASSERT_EQ(record.animated.size(), 1u);
  EXPECT_TRUE(record.animated[0].on);
  EXPECT_FALSE(last_freeze(0));
  EXPECT_TRUE(recorded_numbers().empty());
}

TEST_F(MoveCamera, stopping_without_a_shot_does_nothing) {
  state(0).stop_custom_camera();
  EXPECT_TRUE(record.animated.empty());
  EXPECT_TRUE(record.freezes.empty());
}

// The combat frame's end steps: an AI fighter's move at the hero takes the
// shot and hints the hero on every frame of it.
TEST_F(MoveCamera, the_frame_of_an_ai_move_at_the_hero_runs_the_shot_and_the_hints) {
  make_hero(1);
  state(0).add_target(fighter(1)->handle);
  play(0, hints);
  record.animated_on = false;
  for (int frame = 0; frame < 3; ++frame) {
    state(0).frame_advance(dt);
    kit->frame(dt);
  }
  ASSERT_EQ(state(0).first_target(), fighter(1)->handle);
  ASSERT_EQ(record.hints.size(), 3u);
  for (const auto& h : record.hints)
    EXPECT_EQ(h, (std::array<bool, 7>{true, false, false, false, false, false, true}));
  ASSERT_FALSE(record.animated.empty());
  EXPECT_TRUE(record.animated[0].on);
  EXPECT_EQ(state(0).custom_camera_active, 1);
  EXPECT_TRUE(last_freeze(0));
}

// ---- hit dilation ---------------------------------------------------------------------------------------

TEST_F(MoveCamera, each_hit_dilation_level_slows_the_fighter_by_its_record_and_others_end_a_running_one) {
  struct row {
    int32_t level;
    float scale;  // 1: none runs afterwards
    float hold;
  };
  const row rows[] = {{1, 0.15f, 0.125f}, {2, 0.15f, 0.2f}, {3, 0.15f, 0.25f}, {4, 0.7f, 0.7f},
                      {5, 0.5f, 0.5f},    {6, 1.0f, 0.0f},  {0, 1.0f, 0.0f},   {7, 1.0f, 0.0f}};
  time_interface* t = create_time_interface_on_demand(fighter(0));
  ASSERT_NE(t, nullptr);
  for (const row& r : rows) {
    t->start_effect(0.3f, 5.0f, 0.0f, 0.0f, 0.0f);  // a dilation already running
    state(0).apply_hit_dilation(r.level, hit_dilation_scope::fighter);
    if (r.scale == 1.0f) {
      EXPECT_EQ(t->effect_phase, time_interface::phase_none) << "level " << r.level;
      EXPECT_FLOAT_EQ(t->get_frame_delta() / t->dilation, 1.0f) << "level " << r.level;
    } else {
      EXPECT_EQ(t->effect_phase, time_interface::phase_hold) << "level " << r.level;
      EXPECT_FLOAT_EQ(t->effect_target, r.scale) << "level " << r.level;
      EXPECT_FLOAT_EQ(t->hold_timer, r.hold) << "level " << r.level;
    }
  }
}

TEST_F(MoveCamera, hit_dilation_reaches_the_world_the_fighter_or_every_target) {
  time_interface world;
  record.world_time = &world;
  state(0).add_target(fighter(1)->handle);

  state(0).apply_hit_dilation(2, hit_dilation_scope::world);
  EXPECT_FLOAT_EQ(world.effect_target, 0.15f);
  EXPECT_EQ(entity_get_interface(fighter(0), interface_type_time), nullptr) << "the fighter is left alone";

  state(0).apply_hit_dilation(4, hit_dilation_scope::targets);
  time_interface* target = static_cast<time_interface*>(entity_get_interface(fighter(1), interface_type_time));
  ASSERT_NE(target, nullptr) << "made on demand";
  EXPECT_FLOAT_EQ(target->effect_target, 0.7f);
  EXPECT_EQ(entity_get_interface(fighter(2), interface_type_time), nullptr);

  state(0).apply_hit_dilation(5, hit_dilation_scope::fighter);
  time_interface* own = static_cast<time_interface*>(entity_get_interface(fighter(0), interface_type_time));
  ASSERT_NE(own, nullptr);
  EXPECT_FLOAT_EQ(own->effect_target, 0.5f);

  record.world_time = nullptr;
  state(0).apply_hit_dilation(1, hit_dilation_scope::world);  // no world: nothing
}

// The events: the level is the argument record's word (1 without one); with
// single_hit_dilation only the first event after each allowing hit applies.
TEST_F(MoveCamera, hit_dilation_events_apply_while_allowed_and_once_per_hit_when_single) {
  time_interface world;
  record.world_time = &world;
  const uint32_t self = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&state(0)));
  anim_event with_level(string_hash(event_id::HIT_DILATION_WORLD), 0, 1, 0.0f);
  ASSERT_EQ(with_level.record_count, 1u);
  with_level.records[0].value = 4;
  anim_event plain(string_hash(event_id::HIT_DILATION_WORLD), 0, 0, 0.0f);

  state(0).hit_dilation_allowed = 0;
  combat_state::on_hit_dilation(&with_level, 0, self);
  EXPECT_EQ(world.effect_phase, time_interface::phase_none) << "not allowed";

  state(0).hit_dilation_allowed = 1;
  state(0).single_hit_dilation = 0;
  combat_state::on_hit_dilation(&with_level, 0, self);
  EXPECT_FLOAT_EQ(world.effect_target, 0.7f);
  combat_state::on_hit_dilation(&plain, 0, self);
  EXPECT_FLOAT_EQ(world.effect_target, 0.15f) << "level 1";
  EXPECT_FLOAT_EQ(world.hold_timer, 0.125f);
  EXPECT_EQ(state(0).hit_dilation_allowed, 1);

  state(0).single_hit_dilation = 1;
  combat_state::on_hit_dilation(&with_level, 0, self);
  EXPECT_FLOAT_EQ(world.effect_target, 0.7f) << "the first after the hit applies";
  EXPECT_EQ(state(0).hit_dilation_allowed, 0);
  combat_state::on_hit_dilation(&plain, 0, self);
  EXPECT_FLOAT_EQ(world.effect_target, 0.7f) << "later ones wait for the next hit";

  // The fighter's own and the targets' events.
  state(0).add_target(fighter(1)->handle);
  state(0).single_hit_dilation = 0;
  state(0).hit_dilation_allowed = 1;
  anim_event own(string_hash(event_id::HIT_DILATION), 0, 0, 0.0f);
  anim_event targets(string_hash(event_id::HIT_DILATION_TARGET), 0, 0, 0.0f);
  combat_state::on_hit_dilation(&own, 0, self);
  combat_state::on_hit_dilation(&targets, 0, self);
  EXPECT_NE(entity_get_interface(fighter(0), interface_type_time), nullptr);
  EXPECT_NE(entity_get_interface(fighter(1), interface_type_time), nullptr);
  EXPECT_EQ(entity_get_interface(fighter(2), interface_type_time), nullptr);
}

// ---- attacker hints -------------------------------------------------------------------------------------

TEST_F(MoveCamera, an_ai_move_aimed_at_the_hero_gives_him_its_seven_hint_bits_in_order) {
  make_hero(1);
  combo_move_data m;
  for (uint32_t& w : m.flags) w = 0;
  // Hints 1, 3, 5 and 7 on: word 5 bits 26, 24 and 10, word 6 bit 1; the
  // bits beside them stay off.
  m.flags[4] = (1u << 26) | (1u << 24) | (1u << 10) | (1u << 22) | (1u << 27);
  m.flags[5] = 1u << 1;
  state(0).publish_attacker_move_flags(dt, &m, nullptr, nullptr);
  EXPECT_TRUE(record.hints.empty()) << "no target";

  state(0).add_target(fighter(1)->handle);
  state(0).publish_attacker_move_flags(dt, &m, nullptr, nullptr);
  state(0).publish_attacker_move_flags(dt, &m, nullptr, nullptr);
  ASSERT_EQ(record.hints.size(), 2u) << "every frame of the move";
  EXPECT_EQ(record.hints[0], (std::array<bool, 7>{true, false, true, false, true, false, true}));

  m.flags[4] = (1u << 25) | (1u << 23);
  m.flags[5] = 1u << 0;
  state(0).publish_attacker_move_flags(dt, &m, nullptr, nullptr);
  EXPECT_EQ(record.hints.back(), (std::array<bool, 7>{false, true, false, true, false, true, false}));

  record.hints.clear();
  state(0).publish_attacker_move_flags(dt, nullptr, nullptr, nullptr);
  state(2).add_target(fighter(0)->handle);  // aimed at someone else first
  state(2).add_target(fighter(1)->handle);
  state(2).publish_attacker_move_flags(dt, &m, nullptr, nullptr);
  EXPECT_TRUE(record.hints.empty());

  // A fighter with a player interface is the hero's side: its moves give no
  // hints, whoever it aims at.
  ASSERT_NE(interface_table_get_or_create(fighter(0), interface_type_player,
                                          []() -> generic_interface* { return new plain_player(); }),
            nullptr);
  state(0).publish_attacker_move_flags(dt, &m, nullptr, nullptr);
  EXPECT_TRUE(record.hints.empty());
}

}  // namespace
