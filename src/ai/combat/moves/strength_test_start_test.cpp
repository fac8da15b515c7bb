// A move's strength test at its start: who takes part, the settings read
// from the move and changed by the script and the brain, and the challenge
// made, started and freed.

#include "ai/combat/moves/strength_test_start.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>

#include "ai/combat/moves/move_test_support.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/combat/combat_state_internal.h"
#include "ai/framework/combat/cpu_combat_inode_test_support.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_names.h"
#include "interfaces/script_data_interface.h"

namespace {

using namespace move_test;

namespace names {
// SetUp ties each of these move names to a script, and bind() later picks one by its name.
inline constexpr const char* seven = "Strength_Seven";
inline constexpr const char* fraction = "Strength_Fraction";
inline constexpr const char* shortener = "Strength_Shortener";
}  // namespace names

// A strength-test move made at run time (flag 2.4 set).
struct move_record {
  combo_move_data move;
  // Flag words count from 1 and bits from 0, so flag 2.4 is bit 4 of flags[1].
  move_record() { move.flags[1] |= 1u << 4; }
  // The setters return the record so that a test can chain them. They hash the parameter name just
  // as the reading code does.
  move_record& number(const char* name, float v) {
    move.params().set_float(h(name), v);
    return *this;
  }
  move_record& integer(const char* name, int32_t v) {
    move.params().set_int(h(name), v);
    return *this;
  }
  // The value is stored as a hash too, since kinds and buttons are looked up by hash.
  move_record& name(const char* param, const char* value) {
    move.params().set_hash(h(param), h(value));
    return *this;
  }
};

// What the challenge hooks were asked.
struct challenge_calls {
  int created = 0;
  int destroyed = 0;
  int started = 0;
  // Empty until the hook is called, which lets a test tell "never set up" from "set up with
  // zeros". The optionals below work the same way.
  std::optional<strength_test_setup_args> setup;
  std::optional<std::array<float, 2>> finisher_range;  // maximum, minimum
  int32_t finisher_button = -1;
  std::optional<float> random_button_interval;
  float amplitude = 0.0f, rate = 0.0f;
  std::optional<float> value;
  // Counts only the calls that switch the test on.
  int active_on = 0;
  // Only its address matters. Assigning a fresh challenge_calls to the fixture's member resets the
  // records but not this address, so a challenge the state still holds keeps matching it in the
  // destroy hook.
  int token = 0;  // the challenge object handed out
  // The running challenge's answers, and the steps it was given.
  float progress = 0.0f;
  // Set by hand in a test and handed back unchanged by the fake hooks; the fake works out no
  // outcome of its own.
  bool succeeded = false, failed = false, has_range = false, in_range = false;
  std::vector<float> advanced;
};
// The hooks capture nothing, so they reach the running test's record through this pointer. It is
// valid from SetUp to TearDown.
challenge_calls* calls = nullptr;

// Shared by all tests for the same reason, so SetUp has to zero it, and empty the list below.
int begun = 0;
void count_begun(event*, uint32_t, uint32_t) { ++begun; }
std::vector<uint32_t> raised;
// The id is the extra value given at registration, where SetUp passes the event's own id. One
// callback can thus log both window events in order.
void count_raised(event*, uint32_t, uint32_t id) { raised.push_back(id); }

class StrengthTestStart : public fixture {
 protected:
  void SetUp() override {
    combat_kit_options o;
    o.states = scripted_states();
    o.states.push_back(scripted_move(names::seven, move_script_kit_st_seven, 1.0f, false));
    o.states.push_back(scripted_move(names::fraction, move_script_kit_st_fraction, 1.0f, false));
    o.states.push_back(scripted_move(names::shortener, move_script_kit_st_shortener, 1.0f, false));
    o.fighters = 3;
    start(o);
    // Set before the fake services are installed, so no hook runs while it is null.
    calls = &seen;
    begun = 0;
    raised.clear();
    // Starts from the services in place, so the entries not replaced below keep their behaviour.
    combat_hero_services t = combat_hero();
    // The tables know two names each, enough to tell a found name from one
    // that is not.
    t.kind_index = [](uint32_t name) { return name == h("wiggle_stick") ? 6 : name == h("push_away") ? 3 : 7; };
    // 25 is the answer for a name not found. GAMEPAD_X and GAMEPAD_CIRCLE get it, so moves that
    // use them end up with the slot defaults 1 and 3.
    t.button_index = [](uint32_t name) {
      return name == h("GAMEPAD_R_AXIS_R") ? 20 : name == h("GAMEPAD_SQUARE") ? 2 : 25;
    };
    t.create = []() -> void* {
      ++calls->created;
      return &calls->token;
    };
    t.setup = [](void* test, player_interface*, const strength_test_setup_args* a) {
      EXPECT_EQ(test, &calls->token);
      calls->setup = *a;
    };
    // Takes the maximum first, the same order in which the record stores the pair.
    t.set_finisher_range = [](void*, float maximum, float minimum, int32_t button) {
      calls->finisher_range = std::array<float, 2>{maximum, minimum};
      calls->finisher_button = button;
    };
    t.set_random_button = [](void*, bool on, float interval) {
      EXPECT_TRUE(on);
      calls->random_button_interval = interval;
    };
    t.start = [](void*) { ++calls->started; };
    t.set_oscillator = [](void*, float amplitude, float rate) {
      calls->amplitude = amplitude;
      calls->rate = rate;
    };
    // Keeps only the latest value. A test that wants to know whether a step wrote one resets it
    // beforehand.
    t.set_value = [](void*, float value, bool) { calls->value = value; };
    t.destroy = [](void* test) {
      EXPECT_EQ(test, &calls->token);
      ++calls->destroyed;
    };
    t.advance = [](void*, float dt) { calls->advanced.push_back(dt); };
    t.progress = [](void*) { return calls->progress; };
    t.succeeded = [](void*) { return calls->succeeded; };
    t.failed = [](void*) { return calls->failed; };
    t.has_finisher_range = [](void*) { return calls->has_range; };
    t.in_finisher_range = [](void*) { return calls->in_range; };
    t.set_strength_test_active = [](bool on) { calls->active_on += on ? 1 : 0; };
    challenge.emplace(combat_hero, t);
    // Only fighter 0 is watched, because the state raises these events on its own actor.
    fighter(0)->add_callback(event_id::STRENGTH_TEST_BEGIN, count_begun, 0, false);
    for (uint32_t e : {event_id::STRENGTH_TEST_FINISHER_IN_RANGE, event_id::STRENGTH_TEST_FINISHER_OUT_OF_RANGE})
      fighter(0)->add_callback(e, count_raised, e, false);
  }
  void TearDown() override {
    // Goes first, while the fake services and the record are still in place: a challenge freed
    // during the fixture's teardown then still reaches the fake destroy hook.
    fixture::TearDown();
    challenge.reset();
    calls = nullptr;
  }
  // Fighter 0 attacks fighters 1 (a civilian) and 2, in that order.
  void aim_at_both() {
    // A run may have cut the list to the hero, so it is emptied before both are added again.
    state(0).clear_targets();
    state(0).add_target(fighter(1)->handle);
    state(0).add_target(fighter(2)->handle);
  }
  std::vector<entity_handle> targets() { return state(0).copy_targets(); }
  void run(const move_record& r, info_node* cpu = nullptr) {
    state(0).update_strength_test(&r.move, als(0), cpu, 1.0f / 30.0f);
  }
  // Plays the move and then binds its script; with no script instance update_strength_test would
  // skip the settings callback.
  void bind(const char* move) {
    play(0, move);
    state(0).bind_move_script(1.0f / 30.0f);
  }

  challenge_calls seen;
  std::optional<scoped_install<combat_hero_services>> challenge;
};

// The hero flag is moved from fighter to fighter, and the counts add up across the four runs.
TEST_F(StrengthTestStart, the_hero_alone_faces_the_attacker_and_without_him_nothing_starts) {
  move_record r;
  // No hero anywhere.
  aim_at_both();
  run(r);
  EXPECT_EQ(seen.created, 0);
  EXPECT_EQ(targets().size(), 2u);
  EXPECT_EQ(begun, 0);

  // [civilian, hero] -> [hero].
  fighter(2)->set_hero(true);
  // Both targets are still there, since a run that finds no hero returns before touching them.
  run(r);
  EXPECT_EQ(targets(), std::vector<entity_handle>{fighter(2)->handle});
  EXPECT_EQ(seen.created, 1);
  EXPECT_EQ(seen.started, 1);
  EXPECT_EQ(state(0).strength_test, &seen.token);
  EXPECT_EQ(begun, 1);
  EXPECT_EQ(seen.active_on, 1);
  fighter(2)->set_hero(false);

  // The hero attacking keeps all his targets.
  fighter(0)->set_hero(true);
  // Restores the pair that the previous run reduced to the hero.
  aim_at_both();
  run(r);
  EXPECT_EQ(targets().size(), 2u);
  EXPECT_EQ(seen.created, 2);
  EXPECT_EQ(seen.destroyed, 1) << "the first challenge was freed for the second";
  fighter(0)->set_hero(false);

  // A move without the flag starts none.
  move_record plain;
  // The constructor sets the flag, so it is taken off here. A hero is among the targets, which
  // leaves the flag as the one thing that can stop the test.
  plain.move.flags[1] = 0;
  fighter(2)->set_hero(true);
  run(plain);
  EXPECT_EQ(seen.created, 2);
  fighter(2)->set_hero(false);
}

TEST_F(StrengthTestStart, a_move_without_settings_starts_the_default_challenge) {
  // Makes the attacker the participant, so the test needs no targets.
  fighter(0)->set_hero(true);
  move_record r;
  run(r);
  ASSERT_TRUE(seen.setup);
  const strength_test_setup_args& a = *seen.setup;
  EXPECT_EQ(a.kind, 4) << "button_masher is no name of the table: its default kind";
  EXPECT_EQ(a.left_button, 1);
  // The default name GAMEPAD_CIRCLE is unknown to the fake table, so the right slot's own default
  // is used.
  EXPECT_EQ(a.right_button, 3);
  EXPECT_FLOAT_EQ(a.max_amount, 1.0f);
  EXPECT_FLOAT_EQ(a.no_press_time_out, 0.2f);
  EXPECT_FLOAT_EQ(a.decrease_modifier, 0.01f);
  EXPECT_FLOAT_EQ(a.increase_delta, 0.05f);
  EXPECT_FLOAT_EQ(a.decrease_delta, 0.5f);
  EXPECT_EQ(a.use_left_stick, 1);
  EXPECT_EQ(a.left_stick_clockwise, 0);
  EXPECT_EQ(a.right_stick_clockwise, 1);
  EXPECT_EQ(a.precision, 1);
  EXPECT_TRUE(a.allow_succeed);
  EXPECT_TRUE(a.allow_failure);
  // Both bounds default to -1, which is no window.
  EXPECT_FALSE(seen.finisher_range);
  // The kind is the button masher, but the random mode defaults to 0.
  EXPECT_FALSE(seen.random_button_interval);
  EXPECT_FLOAT_EQ(seen.amplitude, 0.075f);
  // 0.225 in all.
  EXPECT_FLOAT_EQ(seen.rate, 0.075f * 4.0f * 0.75f);
  EXPECT_FLOAT_EQ(state(0).strength_test_timer.remaining, 2.0f);
  ASSERT_TRUE(seen.value);
  // With no start value among the parameters, the move's accessor answers 0.1.
  EXPECT_FLOAT_EQ(*seen.value, 0.1f);
}

TEST_F(StrengthTestStart, the_move_s_names_and_numbers_reach_the_challenge) {
  fighter(0)->set_hero(true);
  struct row {
    const char* what;
    const char* type;
    const char* left;
    const char* finisher;
    float min, max;
    // Random buttons need both a mode other than 0 and the button masher, kind 4. The first row
    // has mode 1 but kind 6, so it sets none.
    int32_t random_mode;
    int32_t kind, left_button, finisher_button;
    // A window is set for 0 <= min < max <= 1. The second row's 0 to 1 uses both limits and
    // passes; the last three rows each break one condition.
    bool finisher_set, random_set;
  } rows[] = {
      {"a known kind and button", "wiggle_stick", "GAMEPAD_R_AXIS_R", "GAMEPAD_SQUARE", 0.7f, 0.9f, 1, 6, 20, 2, true,
       false},
      {"control_null is never found", "no_such_kind", "control_null", "control_null", 0.0f, 1.0f, 1, 4, 1, 2, true,
       true},
      {"a window past 1", "push_away", "GAMEPAD_X", "GAMEPAD_SQUARE", 0.7f, 1.2f, 0, 3, 1, 2, false, false},
      {"a window without its minimum", "push_away", "GAMEPAD_X", "GAMEPAD_SQUARE", -1.0f, 0.9f, 0, 3, 1, 2, false,
       false},
      {"an empty window", "push_away", "GAMEPAD_X", "GAMEPAD_SQUARE", 0.5f, 0.5f, 0, 3, 1, 2, false, false},
  };
  for (const row& w : rows) {
    SCOPED_TRACE(w.what);
    // Clears the records of the row before, so that an optional filled there cannot satisfy this
    // row's checks.
    seen = challenge_calls{};
    move_record r;
    r.name("strength_test_type", w.type)
        .name("strength_test_left_button_type", w.left)
        .name("strength_test_finisher_button_type", w.finisher)
        .number("strength_test_finisher_min", w.min)
        .number("strength_test_finisher_max", w.max)
        .integer("strength_test_random_button_mode", w.random_mode)
        .number("strength_test_random_button_time", 0.4f)
        .number("strength_test_delay", 3.0f)
        .number("strength_test_max_amount", 2.5f)
        .integer("strength_test_allow_succeed", 0)
        .number("strength_test_anim_oscillator_delta", -0.1f)
        .number("strength_test_anim_oscillator_hertz", 2.0f)
        .number("strength_test_start_value", 0.3f);
    run(r);
    ASSERT_TRUE(seen.setup);
    EXPECT_EQ(seen.setup->kind, w.kind);
    EXPECT_EQ(seen.setup->left_button, w.left_button);
    EXPECT_FLOAT_EQ(seen.setup->max_amount, 2.5f);
    EXPECT_FALSE(seen.setup->allow_succeed);
    EXPECT_EQ(seen.finisher_range.has_value(), w.finisher_set);
    if (w.finisher_set) {
      EXPECT_FLOAT_EQ((*seen.finisher_range)[0], w.max);
      EXPECT_FLOAT_EQ((*seen.finisher_range)[1], w.min);
      EXPECT_EQ(seen.finisher_button, w.finisher_button);
    }
    EXPECT_EQ(seen.random_button_interval.has_value(), w.random_set) << "only a button masher cycles";
    if (w.random_set) {
      EXPECT_FLOAT_EQ(*seen.random_button_interval, 0.4f);
    }
    EXPECT_FLOAT_EQ(seen.amplitude, -0.1f);
    // The amplitude keeps its minus sign while the rate comes from its size: 0.1 * 4 * 2 = 0.8.
    EXPECT_FLOAT_EQ(seen.rate, 0.1f * 4.0f * 2.0f);
    EXPECT_FLOAT_EQ(state(0).strength_test_timer.remaining, 3.0f);
    EXPECT_FLOAT_EQ(*seen.value, 0.3f);
  }
}

TEST_F(StrengthTestStart, the_script_changes_only_what_it_may_and_a_shortened_array_keeps_the_rest) {
  fighter(0)->set_hero(true);
  struct row {
    const char* move;
    // The left button is 1 in every row because the moves name none, and the default GAMEPAD_X is
    // not in the fake table.
    int32_t kind, left, right;
    bool finisher_set;
  } rows[] = {
      // 7 is no kind and 0 no button: the move's wiggle stick and X stay.
      {names::seven, 6, 1, 3, false},
      // 1.9 is the swirling stick; 24 a button; the window 0.7 to 0.9.
      {names::fraction, 1, 1, 24, true},
      // Only the kind is left in the array: every other setting is the move's.
      {names::shortener, 6, 1, 3, false},
  };
  for (const row& w : rows) {
    SCOPED_TRACE(w.move);
    seen = challenge_calls{};
    // Must come before the run, which calls the script bound at that moment.
    bind(w.move);
    move_record r;
    // The starting kind is chosen so that the result shows its source. The shortener's move starts
    // at 3, so a 6 can only come from the script; the first row starts at 6, so a 6 means the
    // script's 7 was refused.
    r.name("strength_test_type", w.move == names::shortener ? "push_away" : "wiggle_stick")
        .number("strength_test_delay", 3.5f)
        .number("strength_test_max_amount", 2.0f)
        .number("strength_test_increase_delta", 0.25f);
    run(r);
    ASSERT_TRUE(seen.setup);
    EXPECT_EQ(seen.setup->kind, w.kind);
    EXPECT_EQ(seen.setup->left_button, w.left);
    EXPECT_EQ(seen.setup->right_button, w.right);
    EXPECT_EQ(seen.finisher_range.has_value(), w.finisher_set);
    if (w.finisher_set) {
      EXPECT_FLOAT_EQ((*seen.finisher_range)[0], 0.9f);
      EXPECT_FLOAT_EQ((*seen.finisher_range)[1], 0.7f);
    }
    // Set on the move and expected back unchanged from all three scripts, including the one that
    // cuts the array short.
    EXPECT_FLOAT_EQ(seen.setup->max_amount, 2.0f);
    EXPECT_FLOAT_EQ(seen.setup->increase_delta, 0.25f);
    // Not set on the move, so this is the default of the parameter.
    EXPECT_FLOAT_EQ(seen.setup->decrease_delta, 0.5f);
    EXPECT_TRUE(seen.setup->allow_succeed);
    EXPECT_FLOAT_EQ(state(0).strength_test_timer.remaining, 3.5f);
  }
}

// Each row lets the fake brain change one setting. Kind -1 and button 30 are out of range and
// leave 4 and 3; 12.5 is cut to 12; the maximum amount has no range check and arrives as 4.
TEST_F(StrengthTestStart, the_brain_sees_the_targets_and_may_change_a_setting_within_its_range) {
  fighter(2)->set_hero(true);
  auto* brain = new ai_test::fake_cpu_combat_inode();
  kit->fighters[0].body->ai->add_inode(brain);
  struct row {
    int32_t setting;
    float value;
    int32_t kind, right;
    float max_amount;
  } rows[] = {
      {strength_test_setting::kind, 5.0f, 5, 3, 1.0f},
      {strength_test_setting::kind, -1.0f, 4, 3, 1.0f},
      {strength_test_setting::right_button, 30.0f, 4, 3, 1.0f},
      {strength_test_setting::right_button, 12.5f, 4, 12, 1.0f},
      {strength_test_setting::max_amount, 4.0f, 4, 3, 4.0f},
  };
  for (const row& w : rows) {
    seen = challenge_calls{};
    // Emptied so that last() below can find only a call made in this row.
    brain->calls.clear();
    brain->adjust_setting = w.setting;
    brain->adjusted_value = w.value;
    // Needed for each row, because the run leaves the hero as the only target.
    aim_at_both();
    run(move_record(), brain);
    ASSERT_TRUE(seen.setup) << w.setting;
    const auto* call = brain->last("adjust_strength_test");
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->values[0], 1.0f) << "the targets as the hero alone";
    EXPECT_EQ(seen.setup->kind, w.kind) << w.setting << " " << w.value;
    EXPECT_EQ(seen.setup->right_button, w.right) << w.setting << " " << w.value;
    EXPECT_FLOAT_EQ(seen.setup->max_amount, w.max_amount);
  }
  fighter(2)->set_hero(false);
}

TEST_F(StrengthTestStart, the_challenge_is_freed_when_cleared_and_when_the_state_ends) {
  fighter(0)->set_hero(true);
  run(move_record());
  state(0).clear_strength_test();
  EXPECT_EQ(seen.destroyed, 1);
  EXPECT_EQ(state(0).strength_test, nullptr);
  EXPECT_EQ(state(0).strength_test_timer.remaining, 0.0f);
  // Clearing twice is harmless: with no challenge held, destroy is not called again and the count
  // stays at 1.
  state(0).clear_strength_test();
  EXPECT_EQ(seen.destroyed, 1);
  run(move_record());
  // Ends the state with a challenge still running, which must be freed without an explicit clear.
  state(0).deactivate(nullptr);
  EXPECT_EQ(seen.destroyed, 2);
  state(0).activate(machines[0].get(), state(0).get_node(), nullptr, 0);
  fighter(0)->set_hero(false);
}

// Each frame of the move: the challenge steps, holds at its start value
// through the delay, and reports won (1), lost (0, also when the actor's
// script data forces a failure) or running (-1) to the animation and the
// brain, with the finisher window's event every frame it has one.
TEST_F(StrengthTestStart, each_frame_the_running_challenge_steps_and_reports_its_status) {
  // Also shows that a null move and a null brain are accepted here, as the call returns before
  // using either.
  EXPECT_EQ(state(0).advance_strength_test(nullptr, nullptr, 0.1f), -2.0f) << "no test, no step";
  fighter(0)->set_hero(true);
  auto* brain = new ai_test::fake_cpu_combat_inode();
  kit->fighters[0].body->ai->add_inode(brain);
  move_record r;
  // The delay of 0.25 outlasts the first step of 0.1 and ends within the second, of 0.2.
  r.number("strength_test_delay", 0.25f).number("strength_test_start_value", 0.3f);
  run(r);
  // The start itself wrote the value, so it is forgotten here; what the check below finds must
  // come from the step.
  seen.value.reset();

  seen.progress = 0.4f;
  EXPECT_EQ(state(0).advance_strength_test(&r.move, brain, 0.1f), -1.0f);
  EXPECT_EQ(seen.advanced, std::vector<float>{0.1f});
  EXPECT_FLOAT_EQ(state(0).strength_test_timer.remaining, 0.15f);
  ASSERT_TRUE(seen.value) << "held at its start through the delay";
  EXPECT_FLOAT_EQ(*seen.value, 0.3f);
  ASSERT_NE(brain->last("set_strength_test_progress"), nullptr);
  EXPECT_FLOAT_EQ(brain->last("set_strength_test_progress")->values[0], 0.4f);
  EXPECT_FLOAT_EQ(brain->last("set_strength_test_result")->values[0], -1.0f);
  EXPECT_TRUE(raised.empty()) << "no window, no window event";

  // Past the delay the value is the player's; the window is reported.
  state(0).advance_strength_test(&r.move, brain, 0.2f);
  // Drops the value that the first step wrote. The delay ran out in the step above, 0.15 - 0.2
  // being held at 0, so from here on no step may write one.
  seen.value.reset();
  seen.has_range = true;
  seen.in_range = true;
  EXPECT_EQ(state(0).advance_strength_test(&r.move, brain, 0.1f), -1.0f);
  EXPECT_FALSE(seen.value);
  EXPECT_EQ(state(0).strength_test_timer.remaining, 0.0f) << "not below 0";
  seen.in_range = false;
  state(0).advance_strength_test(&r.move, brain, 0.1f);
  // Two steps had a window and each raised one event. The earlier steps had none and added
  // nothing.
  EXPECT_EQ(raised, (std::vector<uint32_t>{event_id::STRENGTH_TEST_FINISHER_IN_RANGE,
                                           event_id::STRENGTH_TEST_FINISHER_OUT_OF_RANGE}));

  struct row {
    const char* what;
    bool succeeded, failed;
    // The number written to the actor's script data; a failure is forced only above 0.0001.
    float forced;
    float status;
  } rows[] = {
      {"won", true, false, 0.0f, 1.0f},
      {"lost", false, true, 0.0f, 0.0f},
      {"won outweighs a forced failure", true, false, 1.0f, 1.0f},
      {"forced to fail", false, false, 1.0f, 0.0f},
      {"a force of 0.0001 is none", false, false, 0.0001f, -1.0f},
  };
  for (const row& w : rows) {
    SCOPED_TRACE(w.what);
    // Starts a new challenge with its full delay of 0.25. Without that the timer would already be
    // 0, and the check that a finished test ends its delay would prove nothing.
    run(r);
    seen.succeeded = w.succeeded;
    seen.failed = w.failed;
    script_data_interface* data = create_script_data_interface_on_demand(fighter(0));
    ASSERT_NE(data, nullptr);
    // Written in every row, zeros included, because the value stays on the actor and would carry
    // over into the next row.
    ASSERT_TRUE(data->set_num(string_hash("script_data_strength_test_force_failure"), w.forced, 0));
    EXPECT_EQ(state(0).advance_strength_test(&r.move, brain, 0.05f), w.status);
    EXPECT_FLOAT_EQ(brain->last("set_strength_test_result")->values[0], w.status);
    // A forced failure is left out: it reports 0 but does not end the delay, which would still
    // stand at 0.2 after this step.
    if (w.succeeded || w.failed) {
      EXPECT_EQ(state(0).strength_test_timer.remaining, 0.0f) << "a finished test ends its delay";
    }
  }
  fighter(0)->set_hero(false);
}

}  // namespace
