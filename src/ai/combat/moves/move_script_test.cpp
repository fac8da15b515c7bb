// A combat move's script: bound per fighter and object, kept across moves
// that continue it, rebuilt by moves that do not, let go by a move without
// one; its callbacks started with their arguments and results; the numbers
// every callback receives; the combat layer and the move sounds.

#include "ai/combat/moves/move_script.h"

#include <cfloat>
#include <cstdio>

#include "ai/combat/moves/move_test_support.h"
#include "ai/modules/ai_basic_inode.h"
#include "anim/als/machine/als_state_machine.h"
#include "script/calls/script_calls.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/instances/script_ref_table.h"

namespace {

using namespace move_test;
namespace mark = move_script_kit_mark;

class MoveScript : public fixture {
 protected:
  script_instance* bound(uint32_t i) { return move_script_instance_of(&state(i)); }
  // Plays the move and binds its script as the frame does.
  void bind(uint32_t i, const char* move) {
    play(i, move);
    state(i).bind_move_script(1.0f / 30.0f);
  }
  uint32_t defined_callbacks(uint32_t i) {
    uint32_t n = 0;
    for (int32_t cb : state(i).callbacks) n += cb >= 0 ? 1 : 0;
    return n;
  }
};

TEST_F(MoveScript, a_bind_names_the_instance_after_the_fighter_runs_its_constructor_and_looks_up_the_callbacks) {
  bind(0, moves::a);
  script_instance* instance = bound(0);
  ASSERT_NE(instance, nullptr);
  char name[64];
  std::snprintf(name, sizeof name, "0x%08x_brawler", fighter(0)->id);
  EXPECT_EQ(instance->name_hash, h(name));
  EXPECT_EQ(state(0).move_script_key.name, h(move_script_kit_executable));
  EXPECT_EQ(references(), 1);
  // The constructor was handed the fighter.
  ASSERT_EQ(recorded_numbers().size(), 2u);
  EXPECT_EQ(recorded_numbers()[0], mark::constructed);
  EXPECT_EQ(recorded_words()[1], fighter(0)->handle);
  // The object defines eight of the 32 callbacks; the rest stay absent.
  EXPECT_EQ(defined_callbacks(0), 8u);
  EXPECT_GE(state(0).callbacks[combat_callback::get_damage], 0);
  EXPECT_EQ(state(0).callbacks[combat_callback::init_move], -1);

  // A second fighter with the same object gets an instance of its own.
  bind(1, moves::a);
  ASSERT_NE(bound(1), nullptr);
  EXPECT_NE(bound(1), instance);
  std::snprintf(name, sizeof name, "0x%08x_brawler", fighter(1)->id);
  EXPECT_EQ(bound(1)->name_hash, h(name));
}

TEST_F(MoveScript, a_move_that_continues_the_script_only_hears_of_the_transition) {
  bind(0, moves::a);
  script_instance* instance = bound(0);
  // The move's values ask the script for the damage; that call is not the
  // one looked at here.
  state(0).callbacks[combat_callback::get_damage] = -1;
  forget_calls();
  bind(0, moves::a_continued);
  EXPECT_EQ(bound(0), instance);
  // No destructor, constructor or kill: the transition with the new move's id.
  EXPECT_EQ(recorded_numbers(), (std::vector<float>{mark::transition, 9.0f}));
  EXPECT_EQ(references(), 1);
}

TEST_F(MoveScript, a_continuing_move_without_a_transition_callback_changes_nothing) {
  bind(0, moves::a);
  state(0).callbacks[combat_callback::move_transition] = -1;
  forget_calls();
  bind(0, moves::a_continued);
  EXPECT_TRUE(recorded_numbers().empty());
  EXPECT_NE(bound(0), nullptr);
}

TEST_F(MoveScript, the_same_script_without_the_flag_kills_and_rebuilds_the_instance_in_place) {
  bind(0, moves::a);
  script_instance* instance = bound(0);
  state(0).callbacks[combat_callback::get_damage] = -1;
  forget_calls();
  bind(0, moves::a_again);
  // kill_move, the destructor, then the constructor with the fighter.
  const std::vector<float> calls = recorded_numbers();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0], mark::killed);
  EXPECT_EQ(calls[1], mark::destroyed);
  EXPECT_EQ(calls[2], mark::constructed);
  EXPECT_EQ(recorded_words()[3], fighter(0)->handle);
  EXPECT_EQ(bound(0), instance) << "the instance found by its name is rebuilt, not made again";
  EXPECT_GE(state(0).callbacks[combat_callback::get_damage], 0) << "the callbacks are looked up again";
  EXPECT_EQ(references(), 1) << "the executable is neither released nor acquired again";
}

TEST_F(MoveScript, a_move_without_a_script_kills_the_bound_one_and_releases_the_executable) {
  bind(0, moves::a);
  forget_calls();
  bind(0, moves::plain);
  // kill_move, then the destructor as the executable goes with its instance.
  ASSERT_FALSE(recorded_numbers().empty());
  EXPECT_EQ(recorded_numbers()[0], mark::killed);
  EXPECT_EQ(state(0).move_script_instance, 0u);
  EXPECT_EQ(state(0).move_script_key.name, 0u);
  EXPECT_EQ(defined_callbacks(0), 0u);
  EXPECT_EQ(references(), 0);
}

TEST_F(MoveScript, an_instance_the_script_machine_ended_still_gives_its_executable_back) {
  bind(0, moves::a);
  ASSERT_EQ(references(), 1);
  script_thread_kill(bound(0), false);
  ASSERT_EQ(bound(0), nullptr);
  bind(0, moves::plain);
  EXPECT_EQ(references(), 0);
  EXPECT_EQ(state(0).move_script_key.name, 0u);
  // Bound again afterwards, the executable is held once.
  bind(0, moves::a);
  EXPECT_EQ(references(), 1);
}

TEST_F(MoveScript, an_object_the_executable_lacks_binds_nothing_and_gives_the_executable_back) {
  bind(0, moves::no_object);
  EXPECT_EQ(bound(0), nullptr);
  EXPECT_EQ(defined_callbacks(0), 0u);
  EXPECT_EQ(references(), 0);
  EXPECT_EQ(state(0).move_script_key.name, 0u);
}

TEST_F(MoveScript, another_object_of_the_same_executable_keeps_the_executable) {
  bind(0, moves::a);
  bind(0, moves::idler);
  ASSERT_NE(bound(0), nullptr);
  EXPECT_EQ(defined_callbacks(0), 0u);
  EXPECT_EQ(references(), 1);
  // Deactivation gives the executable back.
  state(0).deactivate(nullptr);
  EXPECT_EQ(references(), 0);
  states[0].reset();
}

TEST_F(MoveScript, callbacks_answer_numbers_and_vectors_and_a_waiting_one_leaves_the_preset) {
  bind(0, moves::a);
  float damage = 10.0f;
  EXPECT_TRUE(move_script_call(&state(0), combat_callback::get_damage)
                  .number(10.0f)
                  .entity(fighter(1))
                  .targets()
                  .values()
                  .run_for_number(&damage));
  EXPECT_EQ(damage, move_script_kit_damage);

  vector3d facing(1.0f, 0.0f, 0.0f);
  move_script_call(&state(0), combat_callback::get_als_facing)
      .vector(facing)
      .number(7.0f)
      .targets()
      .values()
      .run_for_vector(&facing);
  EXPECT_EQ(facing.z, -1.0f);

  vector3d position(1.0f, 2.0f, 3.0f);
  move_script_call(&state(0), combat_callback::get_auto_calc_target_pos)
      .vector(position)
      .number(7.0f)
      .targets()
      .values()
      .run_for_vector(&position);
  EXPECT_EQ(position.x, 1.0f) << "a callback that waits is not read";

  // An absent callback starts nothing and the engine's value stands.
  float blast = 3.0f;
  move_script_call absent(&state(0), combat_callback::get_damage_type);
  EXPECT_FALSE(absent);
  EXPECT_FALSE(absent.number(1.0f).run_for_number(&blast));
  EXPECT_EQ(blast, 3.0f);
}

TEST_F(MoveScript, the_scripts_receive_the_state_s_own_arrays) {
  bind(0, moves::a);
  forget_calls();
  float next = -1.0f;
  move_script_call(&state(0), combat_callback::combat_move).number(-1.0f).targets().values().run_for_number(&next);
  EXPECT_EQ(next, move_script_kit_next_move);
  ASSERT_EQ(recorded_words().size(), 2u);
  EXPECT_EQ(recorded_words()[1], static_cast<uint32_t>(reinterpret_cast<uintptr_t>(state(0).move_values->array)));
}

// ---- move values ----------------------------------------------------------------------------------

TEST_F(MoveScript, the_move_values_report_marks_times_and_the_move) {
  play(0, combat_kit_layout::jab);
  combat_state& s = state(0);
  s.anim_events = combat_anim_event::ATTACK_BEGIN | combat_anim_event::MOVE_END;
  s.update_move_values(s.current_move_data(), als(0), 0.0f);
  ASSERT_EQ(s.move_value_count(), combat_move_value_count);
  EXPECT_EQ(s.move_value(6), 1.0f);   // ATTACK_BEGIN arrived
  EXPECT_EQ(s.move_value(21), 1.0f);  // MOVE_END arrived
  EXPECT_EQ(s.move_value(0), 0.0f);
  // The marks' times to come: the jab's begin lies ahead, its clip has no
  // action mark.
  EXPECT_GT(s.move_value(7), 0.0f);
  EXPECT_LE(s.move_value(7), combat_kit_layout::jab_attack_begin);
  EXPECT_EQ(s.move_value(8), s.move_value(7)) << "at rate 1 seconds are animation time";
  EXPECT_EQ(s.move_value(1), 0.0f);
  EXPECT_EQ(s.move_value(37), combat_kit_layout::jab_length);
  EXPECT_EQ(s.move_value(48), 1.0f);  // the jab's script_move_id
  EXPECT_EQ(s.move_value(39), static_cast<float>(s.get_damage(s.current_move_data(), nullptr)));
  for (uint32_t i = 41; i <= 46; ++i) EXPECT_EQ(s.move_value(i), 0.0f) << i;
  EXPECT_EQ(s.move_value(47), -1.0f);
  EXPECT_EQ(s.move_value(49), -1.0f);
  // Without move data the move id is -1.
  s.update_move_values(nullptr, als(0), 0.0f);
  EXPECT_EQ(s.move_value(48), -1.0f);
}

TEST_F(MoveScript, a_timed_move_supplies_the_attack_time_counted_from_now) {
  combo_move_data timed;
  timed.flags[0] |= 1u << 3;
  timed.params().set_float(h("attack_time"), 0.3f);
  struct row {
    float cycle_time;  // where the clip is played to
    float rate;        // the layer's rate from then on
    float attack;
    float attack_seconds;
  };
  const row rows[] = {
      {0.1f, 1.0f, 0.2f, 0.2f},
      {0.1f, 0.5f, 0.2f, 0.4f},
      {0.4f, 1.0f, -1.0f, -1.0f},
      // A layer that does not advance never reaches the time.
      {0.1f, 0.0f, 0.2f, FLT_MAX},
  };
  for (const row& r : rows) {
    // The ready pose: a 1 s looping clip without an "ATTACK" mark, entered
    // afresh and played to the cycle time.
    play(0, combat_kit_layout::jab);
    play(0, combat_kit_layout::ready);
    als::state_machine* layer = als(0)->get_layer_machine(0);
    ASSERT_NE(layer, nullptr);
    layer->set_anim_speed(1.0f);
    const float start = als(0)->get_layer_anim_progress(0) * combat_kit_layout::ready_length;
    kit->frame(r.cycle_time - start);
    layer->set_anim_speed(r.rate);
    const float position = als(0)->get_layer_anim_progress(0);
    const float cycle = (position - static_cast<int32_t>(position)) * als(0)->get_layer_anim_duration(0);
    ASSERT_NEAR(cycle, r.cycle_time, 0.05f);  // the clip moves in frames
    state(0).update_move_values(&timed, als(0), 0.0f);
    const float expected = r.attack < 0.0f ? -1.0f : 0.3f - cycle;
    EXPECT_NEAR(state(0).move_value(4), expected, 1e-5f) << r.cycle_time << " " << r.rate;
    if (r.attack_seconds == FLT_MAX)
      EXPECT_EQ(state(0).move_value(5), FLT_MAX);
    else
      EXPECT_NEAR(state(0).move_value(5), r.attack < 0.0f ? -1.0f : expected / r.rate, 1e-5f)
          << r.cycle_time << " " << r.rate;
  }
  // A mark of time 0 (none in the clip) stays 0 on a layer that does not
  // advance.
  EXPECT_EQ(state(0).move_value(2), 0.0f);
}

// ---- the combat layer and sounds ----------------------------------------------------------------

TEST_F(MoveScript, the_combat_layer_is_the_basic_module_s_when_the_logic_has_it) {
  // The kit's fighters carry no basic module: layer 0.
  EXPECT_EQ(state(0).get_combat_layer(), 0);
}

TEST_F(MoveScript, a_move_sound_goes_to_its_callback_when_the_script_has_one) {
  bind(0, moves::a);
  forget_calls();
  const vector3d at(1.0f, 2.0f, 3.0f);
  state(0).play_move_sound(state(0).current_move_data(), fighter(1), string_hash("attack"), &at,
                           state(0).callbacks[combat_callback::spawn_attack_sound], 0);
  ASSERT_EQ(recorded_numbers().size(), 2u);
  EXPECT_EQ(recorded_numbers()[0], mark::attack_sound);
  EXPECT_EQ(recorded_words()[1], fighter(1)->handle);
  // The move's attack sound goes the same way, once a move, on the actor.
  forget_calls();
  state(0).first_frame = 0;
  state(0).play_attack_sound_once(0.0f, state(0).current_move_data(), als(0), nullptr);
  state(0).play_attack_sound_once(0.0f, state(0).current_move_data(), als(0), nullptr);
  ASSERT_EQ(recorded_numbers().size(), 2u);
  EXPECT_EQ(recorded_numbers()[0], mark::attack_sound);
  EXPECT_EQ(recorded_words()[1], fighter(0)->handle);
  // Without a callback, and a subject without a sound interface: nothing.
  forget_calls();
  state(0).play_move_sound(nullptr, fighter(1), string_hash("attack"), &at, -1, 0);
  EXPECT_TRUE(recorded_numbers().empty());
}

}  // namespace
