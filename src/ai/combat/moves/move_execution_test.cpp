// A move's execution through the combat state's frame: the timed attack,
// the window between its marks, the miss in every open frame without a hit,
// the move's gravity and the script's playback speed.

#include <gtest/gtest.h>

#include <cmath>

#include "ai/combat/moves/move_test_support.h"
#include "ai/framework/combat/cpu_combat_inode.h"
#include "ai/names/state_exit_code.h"
#include "anim/als/als_variable_names.h"
#include "anim/als/machine/als_state_machine.h"
#include "core/math/matrix4x4.h"
#include "entity/actor/actor.h"
#include "interfaces/combo_interface.h"
#include "interfaces/damage/damage_interface.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/standing_interface.h"

namespace {

using namespace move_test;

constexpr float dt = 1.0f / 30.0f;

vector3d v3(float x, float y, float z) { return vector3d(x, y, z); }

namespace names {
inline constexpr const char* window = "Window_Loop";    // marks 0.2 / 0.6, looping, misser
inline constexpr const char* reused = "Window_Reused";  // marks 0.2 / 0.6, hits its targets, misser
inline constexpr const char* falling = "Gravity_Down";  // gravity_filter_down_only 0.5
inline constexpr const char* speedy = "Speedy";         // speeder
inline constexpr const char* fresh = "Fresh_Combo";     // starts the combo afresh
inline constexpr const char* trick = "Trick_Move";      // counts as a trick
}  // namespace names

hero_als_state window_move(const char* name, const char* object, bool reuse) {
  hero_als_state s = scripted_move(name, object, 1.0f, false);
  s.clip.loops = true;
  s.clip.events = {{"ATTACK_BEGIN", 0.2f}, {"ATTACK_END", 0.6f}};
  if (reuse) {
    s.combo_move->set({5, 20});
    s.combo_move->set({1, 26});
  }
  return s;
}

class MoveExecution : public fixture {
 protected:
  void SetUp() override {
    combat_kit_options o;
    o.states = scripted_states();
    o.states.push_back(window_move(names::window, move_script_kit_misser, false));
    o.states.push_back(window_move(names::reused, move_script_kit_misser, true));
    hero_als_state down = scripted_move(names::falling, nullptr, 1.0f, false);
    down.params.push_back(als_param_desc::of_float("gravity_filter_down_only", 0.5f));
    o.states.push_back(down);
    o.states.push_back(scripted_move(names::speedy, move_script_kit_speeder, 1.0f, false));
    hero_als_state fresh = scripted_move(names::fresh, nullptr, 1.0f, false);
    fresh.combo_move->set({1, 19});
    o.states.push_back(fresh);
    hero_als_state trick = scripted_move(names::trick, nullptr, 1.0f, false);
    trick.combo_move->set({2, 29});
    o.states.push_back(trick);
    o.brains = true;
    o.combo_and_sound = true;
    o.fighters = 3;
    start(o);
    // The others far apart: nobody is a hit candidate unless asked.
    for (uint32_t i = 0; i < 3; ++i) {
      matrix4x4 m;
      m.set_from_facing_up(v3(0, 0, 1), v3(0, 1, 0), v3(40.0f * i, 0, 0));
      fighter(i)->set_abs_po(m);
      fighter(i)->reset_motion();
    }
    // Fighter 0 stands from the start of its state on.
    stand();
    states[0]->deactivate(nullptr);
    states[0] = enter(*machines[0], "combat");
    ASSERT_NE(states[0], nullptr);
  }
  void stand() {
    standing_interface* s = find_standing_interface(fighter(0));
    s->flags |= standing_interface::flag_allow_manage | standing_interface::flag_standing;
  }
  // One frame of fighter 0: its logic, then its combat state, standing.
  uint32_t frame() {
    stand();
    kit->frame(dt);
    return state(0).frame_advance(dt);
  }
  size_t misses() {
    size_t n = 0;
    for (float f : recorded_numbers()) n += f == move_script_kit_mark::missed_sound ? 1 : 0;
    return n;
  }
  float cycle_time() { return als(0)->get_layer_anim_cycle_time(0); }
};

TEST_F(MoveExecution, a_timed_attack_opens_and_closes_its_window_in_one_call) {
  kit->play(0, combat_kit_layout::timed);
  int applied_at = -1;
  float before = 0.0f, at = 0.0f;
  for (int i = 0; i < 20; ++i) {
    const float t0 = cycle_time();
    ASSERT_EQ(frame(), NO_EXIT);
    EXPECT_EQ(state(0).attack_window_open, 0) << "frame " << i;
    if (applied_at < 0 && state(0).attack_applied != 0) {
      applied_at = i;
      before = t0;
      at = cycle_time();
    }
  }
  ASSERT_GE(applied_at, 0);
  EXPECT_EQ(state(0).attack_event_raised, 1);
  EXPECT_LT(before, combat_kit_layout::timed_attack_time);
  EXPECT_GE(at, combat_kit_layout::timed_attack_time);
}

// Every frame of the combat state ends by telling the fighter's brain the
// chain's size, whichever path the frame took.
TEST_F(MoveExecution, each_frame_tells_the_brain_the_chain_size) {
  cpu_combat_inode* brain = cpu_combat_inode_of(fighter(0));
  ASSERT_NE(brain, nullptr);
  kit->play(0, combat_kit_layout::timed);
  for (int32_t kept : {-7, 5}) {
    brain->chain_size = kept;
    frame();
    EXPECT_EQ(brain->chain_size, state(0).chain_size);
    EXPECT_NE(brain->chain_size, kept);
  }
}

// A new move faces the next target: the forward axis turned about the up
// axis by minus the bearing layer 0 was given (90 degrees: from +z to -x).
TEST_F(MoveExecution, a_new_move_starts_facing_the_next_target_s_bearing) {
  als(0)->set_float_param(als_var::COMBAT_NEXT_TARGET_ANGLE, 90.0f, 0);
  kit->play(0, combat_kit_layout::timed);
  frame();
  const vector3d f = state(0).move_start_facing;
  EXPECT_NEAR(f.x, -1.0f, 1e-4f);
  EXPECT_NEAR(f.y, 0.0f, 1e-4f);
  EXPECT_NEAR(f.z, 0.0f, 1e-4f);
  const vector3d p = state(0).move_start_point;
  EXPECT_NEAR(p.x, -1.5f, 1e-4f) << "the start point lies ahead along the turned facing";
}

// A move that starts the combo afresh zeroes the fighter's combo counter as
// it starts; any other move leaves the counter alone.
TEST_F(MoveExecution, a_move_that_starts_the_combo_afresh_zeroes_the_counter) {
  combo_interface* combo = combo_interface_of(fighter(0));
  ASSERT_NE(combo, nullptr);
  struct row {
    const char* move;
    int32_t after;
  };
  for (const row& r : {row{combat_kit_layout::timed, 3}, row{names::fresh, 0}}) {
    SCOPED_TRACE(r.move);
    combo->set_combo_counter(3);
    ASSERT_EQ(combo->hit_count, 3);
    kit->play(0, r.move);
    frame();
    EXPECT_EQ(combo->hit_count, r.after);
  }
}

// A move that counts as a trick sets the player interface's trick flag as it
// starts; any other move leaves the flag as it was.
TEST_F(MoveExecution, a_trick_move_sets_the_player_s_trick_flag) {
  player_interface* pi = player_interface_cast(interface_table_get_or_create(
      fighter(0), interface_type_player, []() -> generic_interface* { return new player_interface(); }));
  ASSERT_NE(pi, nullptr);
  struct row {
    const char* move;
    uint8_t after;
  };
  for (const row& r : {row{combat_kit_layout::timed, 0}, row{names::trick, 1}}) {
    SCOPED_TRACE(r.move);
    pi->trick_flag = 0;
    kit->play(0, r.move);
    frame();
    EXPECT_EQ(pi->trick_flag, r.after);
  }
}

TEST_F(MoveExecution, the_window_runs_from_its_begin_mark_to_one_frame_after_its_end_and_misses_each_frame) {
  kit->play(0, names::window);
  std::vector<float> opened_at;  // cycle times of the frames that opened a window
  float last_open = -1.0f;
  int open_frames = 0;
  bool was_open = false;
  for (int i = 0; i < 45; ++i) {
    ASSERT_EQ(frame(), NO_EXIT);
    const bool open = state(0).attack_window_open != 0;
    if (open) {
      ++open_frames;
      last_open = cycle_time();
      if (!was_open) opened_at.push_back(cycle_time());
    } else if (was_open) {
      // The frame after the one that heard "ATTACK_END" closes it first.
      EXPECT_GE(last_open, 0.6f);
      EXPECT_LT(last_open, 0.6f + 2.0f * dt);
    }
    was_open = open;
  }
  ASSERT_EQ(opened_at.size(), 2u) << "it opens again in the next cycle";
  for (float t : opened_at) {
    EXPECT_GE(t, 0.2f);
    EXPECT_LT(t, 0.2f + dt + 1e-4f);
  }
  // With nobody near, each frame that did the window's work missed.
  EXPECT_EQ(misses(), static_cast<size_t>(open_frames));
}

TEST_F(MoveExecution, a_target_hit_in_the_first_frame_of_the_window_leaves_a_miss_in_each_later_frame) {
  kit->play(0, names::reused);
  ASSERT_EQ(frame(), NO_EXIT);
  state(0).add_target(fighter(1)->handle);
  const int32_t before = damage_interface_of(fighter(1))->hit_points.current;
  int open_frames = 0;
  int hits_seen = 0;
  for (int i = 0; i < 20; ++i) {
    const size_t hit_before = state(0).hit_entities->size();
    ASSERT_EQ(frame(), NO_EXIT);
    if (state(0).attack_window_open != 0) {
      ++open_frames;
      hits_seen += static_cast<int>(state(0).hit_entities->size() - hit_before);
    }
  }
  ASSERT_GT(open_frames, 2);
  EXPECT_EQ(hits_seen, 1);
  EXPECT_EQ(misses(), static_cast<size_t>(open_frames - 1));
  EXPECT_LE(damage_interface_of(fighter(1))->hit_points.current, before);
}

TEST_F(MoveExecution, the_move_s_gravity_filter_applies_only_while_falling) {
  kit->play(0, names::falling);
  physical_interface* ph = find_physical_interface(fighter(0));
  ASSERT_NE(ph, nullptr);
  ASSERT_EQ(frame(), NO_EXIT);
  ASSERT_NE(state(0).move, nullptr);
  const float floor_was = ragdoll_gravity_floor();
  ragdoll_gravity_floor() = 3.75f;
  struct row {
    const char* what;
    float vy;
    bool written;
  } rows[] = {{"falling", -2.0f, true}, {"rising, only the falling filter named", 2.0f, false}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    ph->timed_gravity_multiplier = -1.0f;
    ph->timed_multiplier_timer = 0.0f;
    ph->set_velocity(v3(0, r.vy, 0));
    state(0).execute_move(dt, combat_no_move_request, als(0), nullptr);
    if (r.written) {
      EXPECT_FLOAT_EQ(ph->timed_gravity_multiplier, 1.875f);
      EXPECT_FLOAT_EQ(ph->timed_multiplier_timer, 1.5f * dt);
    } else {
      EXPECT_EQ(ph->timed_gravity_multiplier, -1.0f);
    }
  }
  ragdoll_gravity_floor() = floor_was;
}

TEST_F(MoveExecution, the_script_s_playback_speed_reaches_layer_0) {
  kit->play(0, names::speedy);
  ASSERT_EQ(frame(), NO_EXIT);
  ASSERT_EQ(frame(), NO_EXIT);
  EXPECT_FLOAT_EQ(als(0)->get_layer_machine(0)->get_anim_speed(), 2.0f);
  // A move without the callback plays at its state's speed.
  kit->play(0, moves::plain);
  ASSERT_EQ(frame(), NO_EXIT);
  ASSERT_EQ(frame(), NO_EXIT);
  EXPECT_FLOAT_EQ(als(0)->get_layer_machine(0)->get_anim_speed(), 1.0f);
}

}  // namespace

TEST_F(MoveExecution, targets_evading_this_attacker_leave_the_list_and_others_stay) {
  kit->play(0, names::falling);
  ASSERT_EQ(frame(), NO_EXIT);
  ASSERT_NE(state(0).move, nullptr);
  cpu_combat_inode* one = cpu_combat_inode_of(fighter(1));
  cpu_combat_inode* two = cpu_combat_inode_of(fighter(2));
  ASSERT_NE(one, nullptr);
  ASSERT_NE(two, nullptr);
  state(0).add_target(fighter(1)->handle);
  state(0).add_target(fighter(2)->handle);
  // Fighter 1 dodges fighter 0; fighter 2 blocks somebody else.
  one->defence_flags = cpu_combat_inode::defence_dodging;
  one->evaded_attacker = fighter(0)->handle;
  two->defence_flags = cpu_combat_inode::defence_blocking;
  two->evaded_attacker = fighter(1)->handle;
  state(0).execute_move(dt, combat_no_move_request, als(0), nullptr);
  EXPECT_EQ(state(0).copy_targets(), std::vector<entity_handle>{fighter(2)->handle});
}
