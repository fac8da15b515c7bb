/*
 * Drives the player natives through the call-by-name helper and checks both the words they push
 * and the state they leave in the player interface. The base fixture gives one entity a player
 * interface and a second one none, so a call can be aimed at a full entity, a plain one or a dead
 * handle. The derived fixture hangs arrays of its own on that interface as buttons, commands and
 * axes, so a test reads a record right after the native wrote it. Those arrays are unhooked again
 * before the entities go. A table at the end repeats the calls where no player interface is there
 * to answer.
 */
#include "natives/player/player_natives.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_test_support.h"
#include "interfaces/player/player_interface.h"
#include "hero/cameras/game_axis.h"
#include "hero/player_interface/controls/game_control.h"
#include "natives/native_call_test_support.h"
#include "natives/native_case_table_test_support.h"

namespace {

// A string argument is one stack word holding the address of the text. The tests pass literals,
// which live as long as the program, so the word stays good for the whole call.
uint32_t text_word(const char* t) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(t)); }

// Holds one entity with a player interface and one without. The interface pointer is borrowed: the
// fixture reads and writes through it but never deletes it, and it is of no use once the hero is
// reset.
class PlayerNatives : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    hero = std::make_unique<entity>(string_hash("hero"), 0u);
    bare = std::make_unique<entity>(string_hash("bare"), 0u);
    // The factory passed here makes a player_interface, which is what makes the static_cast from
    // the generic pointer right. Another interface type in the factory would need another cast.
    pi = static_cast<player_interface*>(interface_table_get_or_create(
        hero.get(), interface_type_player, []() -> generic_interface* { return new player_interface(); }));
    // Both start values differ from 0, the answer for an unknown name or a missing interface, so a
    // failed lookup cannot pass for a good read.
    pi->control_config = 3;
    pi->min_target_range = 15.0f;
  }
  void TearDown() override {
    // The entities were made after the base set-up and go before the base tear-down, so they are
    // destroyed while the world they were made in still stands.
    hero.reset();
    bare.reset();
    world_fixture::TearDown();
  }
  // The native's result words above the marker.
  std::vector<uint32_t> call(const char* name, std::initializer_list<uint32_t> args) {
    return call_listed_native(player_natives(), name, args);
  }
  // Reads one tunable by name and expects exactly one result word. The -1 stays when nothing was
  // pushed, which keeps a missing result apart from a pushed 0.
  float get(uint32_t handle, const char* name) {
    const std::vector<uint32_t> w = call("slf__player_entity__get_player_num__str__t", {handle, text_word(name)});
    EXPECT_EQ(w.size(), 1u);
    float f = -1.0f;
    if (!w.empty()) std::memcpy(&f, &w[0], 4);
    return f;
  }
  void set(uint32_t handle, const char* name, float v) {
    uint32_t word;
    // The float travels as its bit pattern, not as a converted integer: 7.25 goes on the stack as
    // the four bytes of the float.
    std::memcpy(&word, &v, 4);
    EXPECT_TRUE(call("slf__player_entity__set_player_num__str__num__t", {handle, text_word(name), word}).empty());
  }

  std::unique_ptr<entity> hero;
  std::unique_ptr<entity> bare;
  player_interface* pi = nullptr;
};

TEST_F(PlayerNatives, TheNumberIsReadAndWrittenOnThePlayerInterface) {
  EXPECT_EQ(get(hero->handle, "PLR_CONTROL_CONFIG"), 3.0f);
  set(hero->handle, "PLR_MIN_TARGET_RANGE", 7.25f);
  // 7.25 has an exact binary form, so plain equality holds both in the field and after the trip
  // back through the getter.
  EXPECT_EQ(pi->min_target_range, 7.25f);
  EXPECT_EQ(get(hero->handle, "PLR_MIN_TARGET_RANGE"), 7.25f);
}

// A name nobody knows, an entity without a player interface and a dead
// handle all read 0; writes to them change nothing and push nothing.
TEST_F(PlayerNatives, WithoutAnAnswerTheNumberIsZero) {
  EXPECT_EQ(get(hero->handle, "PLR_NO_SUCH_NAME"), 0.0f);
  EXPECT_EQ(get(bare->handle, "PLR_CONTROL_CONFIG"), 0.0f);
  EXPECT_EQ(get(0x7777, "PLR_CONTROL_CONFIG"), 0.0f);
  set(bare->handle, "PLR_MIN_TARGET_RANGE", 1.0f);
  set(0x7777, "PLR_MIN_TARGET_RANGE", 1.0f);
  // The hero's 15 from the set-up is still there, so the two writes aimed elsewhere did not land
  // on the one interface that exists.
  EXPECT_EQ(pi->min_target_range, 15.0f);
}

// Short form for the argument lists below: the bits of a float as a stack word.
uint32_t w(float v) { return float_word(v); }

// The player interface with its 25 buttons, 89 commands and four axes (two
// components each) as the run-time set-up leaves them: every record
// cleared, enabled and at rest.
class PlayerControllerNatives : public PlayerNatives {
 protected:
  void SetUp() override {
    PlayerNatives::SetUp();
    for (game_control& c : buttons) c.clear();
    for (game_control& c : commands) c.clear();
    // The interface gets pointers into the fixture's own arrays, so a test sees a native's write
    // directly in the records.
    pi->base_controls = buttons;
    pi->logical_controls = commands;
    for (uint32_t i = 0; i < 4; ++i) {
      axes[i] = std::make_unique<game_axis>();
      components[i][0].clear();
      components[i][1].clear();
      axes[i]->x_control = &components[i][0];
      axes[i]->y_control = &components[i][1];
      // Marks both components as borrowed, since they are members of the fixture and not objects
      // the axis may free.
      axes[i]->x_control_borrowed = axes[i]->y_control_borrowed = 1;
      axes[i]->enabled = 1;
      pi->game_axes[i] = axes[i].get();
    }
  }
  void TearDown() override {
    // The pointers into the fixture are taken back before the base tear-down destroys the hero, so
    // the interface does not end its life holding records it does not own. The axes drop their
    // components for the same reason; they themselves go later, with the fixture.
    pi->base_controls = nullptr;
    pi->logical_controls = nullptr;
    for (uint32_t i = 0; i < 4; ++i) {
      pi->game_axes[i] = nullptr;
      axes[i]->x_control = axes[i]->y_control = nullptr;
    }
    PlayerNatives::TearDown();
  }
  void run(const char* name, std::initializer_list<uint32_t> args) { EXPECT_TRUE(call(name, args).empty()) << name; }
  // Gives -1 when the query did not push exactly one word, a value that neither an enabled nor a
  // disabled button yields.
  float is_enabled(float index) {
    const std::vector<uint32_t> out = call("slf__player_entity__is_button_enabled__num__t", {hero->handle, w(index)});
    return out.size() == 1 ? word_float(out[0]) : -1.0f;
  }

  game_control buttons[25];
  game_control commands[89];
  game_control components[4][2];
  std::unique_ptr<game_axis> axes[4];
};

// The single-button natives reach buttons 1 to 12 only; the query and the
// switch of all buttons cover 1 to 24 and leave record 0 alone.
TEST_F(PlayerControllerNatives, ButtonIndexRanges) {
  const uint16_t off = game_control::flag_disabled;
  // The values sit on the edges of the ranges: 12.9 drops its fraction and still means button 12,
  // while 13 is the first one out of reach. -0.5 would truncate to 0, which is out of reach as
  // well.
  for (float index : {0.0f, 1.0f, 12.0f, 12.9f, 13.0f, 24.0f, 25.0f, -1.0f, -0.5f}) {
    for (game_control& c : buttons) c.flags = 0;
    run("slf__player_entity__set_button_enabled__num__num__t", {hero->handle, w(index), w(0.0f)});
    run("slf__player_entity__set_button__num__num__t", {hero->handle, w(index), w(0.75f)});
    const int32_t i = static_cast<int32_t>(index);
    // Tested on the float and not on the truncated index. For 12.9 the index is 12 and button 12
    // must change; for 13 no button may.
    const bool reached = index >= 1.0f && index < 13.0f;
    SCOPED_TRACE(index);
    // All 25 records are checked for each index, so a write that strays to a neighbour fails too.
    // The value is put back to 0 for the next round, the flags at the top of the loop.
    for (int32_t b = 0; b < 25; ++b) {
      const bool this_one = reached && b == i;
      EXPECT_EQ((buttons[b].flags & off) != 0, this_one) << b;
      EXPECT_EQ(buttons[b].value, this_one ? 0.75f : 0.0f) << b;
      buttons[b].value = 0.0f;
    }
    // Three outcomes: a reached button was just switched off and reads 0; 13 and 24 can be asked
    // about but not switched singly, so they still read 1; 0, 25 and the negative numbers name no
    // button and read 0.
    EXPECT_EQ(is_enabled(index), reached ? 0.0f : (index >= 1.0f && index < 25.0f ? 1.0f : 0.0f));
  }
  run("slf__player_entity__set_buttons_enabled__num__t", {hero->handle, w(0.0f)});
  EXPECT_EQ(buttons[0].flags & off, 0);
  for (int32_t b = 1; b < 25; ++b) EXPECT_NE(buttons[b].flags & off, 0) << b;
  EXPECT_EQ(is_enabled(24.0f), 0.0f);
  // Not-a-number counts as on: the disabled bit is gone from buttons 1 to 24 after this call, just
  // as any value other than zero would be expected to do.
  run("slf__player_entity__set_buttons_enabled__num__t", {hero->handle, w(std::numeric_limits<float>::quiet_NaN())});
  for (int32_t b = 1; b < 25; ++b) EXPECT_EQ(buttons[b].flags & off, 0) << b;
  EXPECT_EQ(is_enabled(13.0f), 1.0f);
}

// Overriding runs the record's update: the pressed bit is there at once.
// Storing only moves the values; the bits wait for the interface's frame.
TEST_F(PlayerControllerNatives, OverrideSetsThePressedBitAtOnceSetDoesNot) {
  run("slf__player_entity__set_button__num__num__t", {hero->handle, w(3.0f), w(1.0f)});
  // Storing fills the analog field along with the value, though no bit changes yet.
  EXPECT_EQ(buttons[3].value, 1.0f);
  EXPECT_EQ(buttons[3].analog, 1.0f);
  EXPECT_EQ(buttons[3].flags & (game_control::flag_down | game_control::flag_pressed), 0);
  run("slf__player_entity__override_button__num__num__num__t", {hero->handle, w(4.0f), w(1.0f), w(1.0f / 30.0f)});
  EXPECT_NE(buttons[4].flags & game_control::flag_down, 0);
  EXPECT_NE(buttons[4].flags & game_control::flag_pressed, 0);
  // Button 13 has a record but lies beyond the single-button range, so overriding it must leave
  // its flags at 0.
  run("slf__player_entity__override_button__num__num__num__t", {hero->handle, w(13.0f), w(1.0f), w(0.1f)});
  EXPECT_EQ(buttons[13].flags, 0);
  // Commands 0 and 88 are in range, 89 and -1 are not.
  for (float index : {0.0f, 88.0f, 89.0f, -1.0f})
    run("slf__player_entity__override_command__num__num__num__t", {hero->handle, w(index), w(1.0f), w(0.1f)});
  EXPECT_NE(commands[0].flags & game_control::flag_pressed, 0);
  EXPECT_NE(commands[88].flags & game_control::flag_pressed, 0);
  // The commands between the two ends stay untouched, which shows that 89 and -1 were dropped and
  // not bent to some valid index.
  for (int32_t c = 1; c < 88; ++c) EXPECT_EQ(commands[c].flags, 0) << c;
  run("slf__player_entity__set_command__num__num__t", {hero->handle, w(88.0f), w(0.25f)});
  EXPECT_EQ(commands[88].value, 0.25f);
  // Storing moves the old value along: the 1 left by the override becomes the previous value as
  // 0.25 comes in.
  EXPECT_EQ(commands[88].previous_value, 1.0f);
  // The reset clears values and hold times from 1 up, keeping record 0's.
  buttons[0].value = 0.5f;
  // Despite its name the call resets commands as well: command 88 goes to 0, while command 0 keeps
  // the 1 from its override.
  run("slf__player_entity__clear_buttons__t", {hero->handle});
  EXPECT_EQ(buttons[0].value, 0.5f);
  EXPECT_EQ(buttons[4].value, 0.0f);
  EXPECT_EQ(commands[88].value, 0.0f);
  EXPECT_EQ(commands[0].value, 1.0f);
  run("slf__player_entity__set_override_mode__num__t", {hero->handle, w(1.0f)});
  EXPECT_EQ(pi->override_mode, 1);
  run("slf__player_entity__set_override_mode__num__t", {hero->handle, w(0.0f)});
  EXPECT_EQ(pi->override_mode, 0);
}

// The axis switches turn a component on only above 0.0001; each switch
// works its own bit of both components.
TEST_F(PlayerControllerNatives, AxisSwitchesAndValues) {
  // Each row gives the bit a switch works and which way round it goes. Enabling the positive side
  // or the direction clears its bit, enabling the negative side sets its bit.
  const struct {
    const char* name;
    uint16_t bit;
    bool set_when_on;
  } rows[] = {
      {"slf__player_entity__set_axis_positive_enabled__num__num__num__t", game_control::flag_negative_only, false},
      {"slf__player_entity__set_axis_negative_enabled__num__num__num__t", game_control::flag_full_range, true},
      {"slf__player_entity__set_axis_direction_enabled__num__num__num__t", game_control::flag_disabled, false},
  };
  for (const auto& row : rows) {
    // One call tests both sides of the threshold: the first component gets 0.0001, which is still
    // off, the second 0.0002, which is on.
    run(row.name, {hero->handle, w(2.0f), w(0.0001f), w(0.0002f)});
    EXPECT_EQ((components[2][0].flags & row.bit) != 0, !row.set_when_on) << row.name << " 0.0001 is off";
    EXPECT_EQ((components[2][1].flags & row.bit) != 0, row.set_when_on) << row.name << " 0.0002 is on";
    components[2][0].flags = components[2][1].flags = 0;
  }
  // Here the second number picks the component and the third is the value, unlike the switches
  // above, which take one value per component. So 3, 1, -0.5 writes -0.5 to the second component
  // of axis 3 and leaves the first at 0.
  run("slf__player_entity__set_axis__num__num__num__t", {hero->handle, w(3.0f), w(1.0f), w(-0.5f)});
  EXPECT_EQ(components[3][1].value, -0.5f);
  EXPECT_EQ(components[3][0].value, 0.0f);
  // Axis 4 is one past the last of the four, for the value here and for the switch below; both
  // calls must push nothing, and the switch must leave the other axes on.
  run("slf__player_entity__set_axis__num__num__num__t", {hero->handle, w(4.0f), w(0.0f), w(1.0f)});
  run("slf__player_entity__set_axis_enabled__num__num__t", {hero->handle, w(1.0f), w(0.0f)});
  EXPECT_EQ(axes[1]->enabled, 0);
  run("slf__player_entity__set_axis_enabled__num__num__t", {hero->handle, w(4.0f), w(0.0f)});
  for (uint32_t i : {0u, 2u, 3u}) EXPECT_EQ(axes[i]->enabled, 1) << i;
}

// The one named vector is the average velocity; any other name is zero,
// and the swing anchor is handed on as given.
TEST_F(PlayerControllerNatives, VectorAndSwingAnchor) {
  // Three different numbers, so swapped or repeated components would show. The name is matched as
  // spelled in the call below.
  pi->average_velocity = vector3d{1.0f, 2.0f, 3.0f};
  EXPECT_EQ(call("slf__player_entity__get_player_vec__str__t", {hero->handle, text_word("PLAYER_AVERGAGE_VELOCITY")}),
            (std::vector<uint32_t>{w(1.0f), w(2.0f), w(3.0f)}));
  EXPECT_EQ(call("slf__player_entity__get_player_vec__str__t", {hero->handle, text_word("PLAYER_VELOCITY")}),
            (std::vector<uint32_t>{0, 0, 0}));
  // The handle belongs to no entity here; what is checked is that the call leaves no result
  // behind.
  run("slf__player_entity__set_swing_override_anchor__entity__t", {hero->handle, 0x7777});
}

// A plain entity, a dead handle: nothing changes, the queries answer 0.
constexpr const char* no_player_rows = R"(
player_entity__get_player_vec__str | actor0 str PLAYER_AVERGAGE_VELOCITY | one_actor | vec 0 0 0 | - | 1
player_entity__set_swing_override_anchor__entity | dead actor0 | one_actor | none | - | 1
player_entity__is_button_enabled__num | actor0 num 1 | one_actor | num 0 | - | 1
player_entity__is_button_enabled__num | dead num 1 | empty | num 0 | - | 1
player_entity__set_button_enabled__num__num | actor0 num 1 num 0 | one_actor | none | - | 1
player_entity__set_buttons_enabled__num | dead num 0 | empty | none | - | 1
player_entity__clear_buttons | actor0 | one_actor | none | - | 1
player_entity__clear_controller | dead | empty | none | - | 1
player_entity__set_override_mode__num | actor0 num 1 | one_actor | none | - | 1
player_entity__override_button__num__num__num | actor0 num 1 num 1 num 0.1 | one_actor | none | - | 1
player_entity__override_command__num__num__num | dead num 0 num 1 num 0.1 | empty | none | - | 1
player_entity__set_button__num__num | actor0 num 12 num 1 | one_actor | none | - | 1
player_entity__set_command__num__num | actor0 num 88 num 1 | one_actor | none | - | 1
player_entity__set_axis__num__num__num | actor0 num 0 num 1 num 1 | one_actor | none | - | 1
player_entity__set_axis_enabled__num__num | actor0 num 3 num 1 | one_actor | none | - | 1
player_entity__set_axis_positive_enabled__num__num__num | actor0 num 0 num 1 num 1 | one_actor | none | - | 1
player_entity__set_axis_negative_enabled__num__num__num | dead num 0 num 1 num 1 | empty | none | - | 1
player_entity__set_axis_direction_enabled__num__num__num | actor0 num 0 num 0 num 0 | one_actor | none | - | 1
)";

// No fixture is needed, since each row names its own world set-up. The rows write the natives'
// names without the slf__ prefix and the __t suffix.
TEST(PlayerControllerNativeRows, WithoutAPlayerInterfaceNothingChanges) {
  native_case_run_table(no_player_rows, player_natives());
}

}  // namespace
