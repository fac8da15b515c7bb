/*
 * Loads player interfaces from images built in memory and checks how their controls are created,
 * configured, bound and torn down. The fixture installs the real set-up services with one change:
 * the hero's table stands in the configuration entry, so preparing a base-class interface also
 * binds the hero's commands. Input tests set levels on input slots, sample the buttons and then
 * the commands, and read the result from the commands. Stick tests go on to update the game axes
 * and then the axis controls that borrow from them.
 */
#include "hero/player_interface/player_interface_setup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/base/service_table.h"
#include "entity/entity_image.h"
#include "entity/model/entity.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/entities/player_interface_image_writer.h"
#include "hero/cameras/game_axis.h"
#include "hero/player_interface/controls/game_control.h"
#include "hero/player_interface/controls/game_control_test_support.h"
#include "hero/player_interface/tricks/trick_moves.h"
#include "interfaces/effects/ise_interface.h"
#include "interfaces/player/player_interface.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/mash/mash_object.h"

namespace {

// The press delay test counts frames of this length, so changing it changes how many samples that
// test needs.
constexpr float dt = 1.0f / 60.0f;

// Commands by number.
enum : int32_t {
  // The numbers are written out again because the set-up keeps its own list in an unnamed
  // namespace. The two lists must agree. TRICK_A is not named by the binding table, which makes it
  // free for bindings made by hand.
  JUMP = 0,
  DOUBLE_JUMP = 1,
  SPRINT = 6,
  SWING_BOOST = 7,
  WALL_SPRINT_ATTACH = 9,
  EVADE = 13,
  AIR_EVADE = 14,
  BLOCK = 15,
  PARKOUR = 17,
  COMBAT_BRANCH_X = 24,
  COMBAT_BRANCH_A = 26,
  COMBAT_LIGHT_MELEE = 28,
  COMBAT_HEAVY_MELEE = 29,
  COMBAT_COUNTER_ATTACK = 33,
  COMBAT_CAR_FINISHER = 43,
  COMBAT_BOOST_SPEED_ATTACK = 45,
  COMBAT_BOOST_AIR_ATTACK = 46,
  TRICK_A = 66,
  INTERACT = 71,
  RECOVER = 76,
  REFLEXES = 77,
  PAUSE_GAME = 88,
};

// The set-up as installed, with the hero's binding table as the
// configuration entry (the hero's class applies it through its own
// set_control_config).
player_interface_setup_services hero_bound_setup() {
  player_interface_setup_services s = player_interface_setup_answers();
  // Only this entry is replaced; creation, release and the rest are those that run outside the
  // tests.
  s.set_control_config = hero_apply_control_bindings;
  return s;
}

// The input slots the pad's buttons are read from; the pad's up reads the
// negative half of slot 29.
constexpr uint32_t d_pad_vertical_slot = 29;

class PlayerInterfaceSetup : public ::testing::Test {
 protected:
  // Runs once for the whole suite, as the class registration is shared by the tests. The classes
  // are bound before they are registered, and both must be done before the first image is loaded.
  static void SetUpTestSuite() {
    bind_entity_mash_classes();
    bind_interface_mash_classes();
    bind_game_axis_mash_classes();
    bind_trick_move_mash_classes();
    register_mash_classes();
  }
  // These interfaces are of the base class: the hero's binding table
  // stands in their configuration entry.
  scoped_install<player_interface_setup_services> setup{player_interface_setup, hero_bound_setup()};
};

// A player interface loaded in place from its image, torn down at the end.
struct loaded_interface {
  // Declared ahead of the pointer because the interface lies inside this buffer. The buffer is
  // therefore filled before the load and destroyed only after the destructor's body has run.
  fixture_buffer bytes;
  player_interface* pi;
  explicit loaded_interface(const player_interface_image& img = player_interface_image())
      : bytes(player_interface_schema(img).image()) {
    pi = mash_fixup_resource<player_interface>(&bytes[0], bytes.size());
  }
  ~loaded_interface() {
    // Only the members are released. The object itself is part of the buffer, so deleting it would
    // free memory that was never allocated on its own.
    if (pi != nullptr) pi->release_members();
  }
  bool in_image(const void* p) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    // The end is exclusive: an address just past the last byte does not count as part of the
    // image.
    return b >= bytes.data() && b < bytes.data() + bytes.size();
  }
};

// The frame's order: the buttons are sampled once, then every command reads
// them.
void sample(player_interface& pi) {
  // Starts at 1 because base control 0 has no source and is disabled. Sampling commands first
  // would show them the buttons of the frame before.
  for (int32_t n = 1; n < 25; ++n) pi.get_base_control(n)->update(dt, false, false);
  for (int32_t n = 0; n < 89; ++n) pi.get_logical_control(n)->update(dt, false, false);
}

bool down(player_interface& pi, int32_t command) { return pi.get_logical_control(command)->is_down(false); }

bool enabled(player_interface& pi, int32_t command) {
  // The flag marks the disabled state, so a clear bit means enabled.
  return (pi.get_logical_control(command)->flags & game_control::flag_disabled) == 0;
}

TEST_F(PlayerInterfaceSetup, LoadingMakesFourBoundAxesThreeIdleAxisControlsAndBindsEachButtonToItsSource) {
  loaded_interface li;
  player_interface& pi = *li.pi;
  // Loading creates the controls but applies no configuration, hence the unset number.
  EXPECT_EQ(pi.control_config, -1);
  for (uint32_t i = 0; i < 4; ++i) {
    game_axis* axis = pi.game_axes[i];
    ASSERT_NE(axis, nullptr) << i;
    EXPECT_EQ(axis->heap_made, 1);
    EXPECT_EQ(axis->enabled, 1);
    ASSERT_NE(axis->y_control, nullptr);
    // The y control takes the lower slot of each pair: axis 3 has y on 31 and x on 32.
    EXPECT_EQ(axis->y_control->source, 25 + 2 * i);
    EXPECT_EQ(axis->x_control->source, 26 + 2 * i);
    // A game axis owns its controls; only the axis controls borrow theirs.
    EXPECT_EQ(axis->x_control_borrowed, 0);
  }
  for (player_axis_control* control : pi.axis_controls) {
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->enabled, 0);
    // Nothing is borrowed before a configuration binds the axis controls, so there is no x control
    // to read yet.
    EXPECT_EQ(control->x_control, nullptr);
    EXPECT_TRUE(control->is_a(player_axis_control::mash_class_hash));
    EXPECT_FALSE(control->is_a(quellan_axis_control::mash_class_hash)) << "only the hero's are the hero's kind";
  }
  // Control 0 is the only base control expected to be off; the loop below covers the other 24.
  EXPECT_NE(pi.get_base_control(0)->flags & game_control::flag_disabled, 0);
  for (int32_t n = 1; n < 25; ++n) EXPECT_EQ(pi.get_base_control(n)->flags & game_control::flag_disabled, 0) << n;
  EXPECT_EQ(pi.get_base_control(1)->source, 1u);
  // Sources 13-24 are the stick halves: 13 is the upper half of slot 25.
  EXPECT_EQ(pi.get_base_control(13)->source, 25u);
  // The inverted flag tells the two halves of a stick apart, as both read the same slot. Two ids
  // per slot put id 21 at 25 + (21 - 13) / 2 = 29.
  EXPECT_NE(pi.get_base_control(13)->flags & game_control::flag_inverted, 0);
  EXPECT_EQ(pi.get_base_control(21)->source, d_pad_vertical_slot);
  for (int32_t n = 0; n < 89; ++n) EXPECT_FALSE(enabled(pi, n)) << n;
}

TEST_F(PlayerInterfaceSetup, TheRuntimeSetUpReplacesLoadedAxesAndDeletesItsOwnOnASecondRun) {
  player_interface_image img;
  for (bool& present : img.game_axes) present = true;
  for (bool& present : img.axis_controls) present = true;
  // The image's control records say something else: the set-up decides.
  img.base_controls[5].source = 99;
  // Both values are wrong on purpose. Creating the controls must put button 5 back on source 5 and
  // enable it.
  img.base_controls[5].flags = game_control::flag_disabled;
  loaded_interface li(img);
  player_interface& pi = *li.pi;
  for (game_axis* axis : pi.game_axes) {
    ASSERT_NE(axis, nullptr);
    // An axis outside the image shows that the loaded one was replaced by one made on the heap.
    EXPECT_FALSE(li.in_image(axis));
  }
  for (player_axis_control* control : pi.axis_controls) EXPECT_FALSE(li.in_image(control));
  EXPECT_EQ(pi.get_base_control(5)->source, 5u);
  EXPECT_EQ(pi.get_base_control(5)->flags & game_control::flag_disabled, 0);

  // A second run deletes what the first made (a leak check sees the rest)
  // and makes new ones; bound commands are disabled again.
  player_interface_bind_command(pi, JUMP, button_x, 0.0f);
  // Releases the run-time objects and creates them anew, as happens when an interface is set up a
  // second time.
  pi.init_runtime(true);
  for (game_axis* axis : pi.game_axes) ASSERT_NE(axis, nullptr);
  EXPECT_EQ(pi.game_axes[0]->y_control->source, 25u);
  EXPECT_FALSE(enabled(pi, JUMP));
  // Neither a single bind nor the repeated set-up applies a configuration, so the number is still
  // unset.
  EXPECT_EQ(pi.control_config, -1);
}

TEST_F(PlayerInterfaceSetup, LoadedAxesLeftInTheImageAreReleasedNotFreedByTheTearDown) {
  // Without the set-up's control steps the loaded axes stay in the
  // interface; the tear-down must give them back to pack memory as they are.
  player_interface_image img;
  img.game_axes[2] = true;
  img.axis_controls[1] = true;
  player_interface_setup_services keep_loaded = player_interface_setup_answers();
  // With both steps empty, nothing replaces the loaded axes and nothing lets them go during the
  // load.
  keep_loaded.create_controls = [](player_interface&) {};
  keep_loaded.release_runtime_objects = [](player_interface&) {};
  fixture_buffer bytes(player_interface_schema(img).image());
  player_interface* pi = nullptr;
  {
    // The replacement lasts only for this block. The tear-down further down runs with the
    // fixture's own steps again, and those are the ones under test.
    scoped_install<player_interface_setup_services> loading(player_interface_setup, keep_loaded);
    pi = mash_fixup_resource<player_interface>(&bytes[0], bytes.size());
  }
  ASSERT_NE(pi, nullptr);
  ASSERT_NE(pi->game_axes[2], nullptr);
  ASSERT_NE(pi->axis_controls[1], nullptr);
  // This zero sends the release down the path that gives back members without deleting the object.
  EXPECT_EQ(pi->game_axes[2]->heap_made, 0);
  EXPECT_EQ(pi->game_axes[2]->device, 11);  // its post-load step ran
  EXPECT_EQ(pi->axis_controls[1]->ground_direction.z, 1.0f);
  // A freed image object would crash here (or be reported by the checker).
  pi->release_members();
  // The slot is emptied even though the axis was not freed, because its bytes still belong to the
  // buffer.
  EXPECT_EQ(pi->game_axes[2], nullptr);
  EXPECT_EQ(pi->axis_controls[1], nullptr);
}

TEST_F(PlayerInterfaceSetup, TheConfigurationIsAppliedOnlyWhenNewOrForced) {
  loaded_interface li;
  player_interface& pi = *li.pi;
  ASSERT_TRUE(hero_apply_control_bindings(pi, 2, false));
  EXPECT_EQ(pi.control_config, 2);
  // A binding made by hand after the table survives a repeat without force.
  player_interface_bind_command(pi, TRICK_A, button_select, 0.0f);
  // The number equals the present one and force is clear, so the hero's entry and the base entry
  // both refuse and change nothing.
  EXPECT_FALSE(hero_apply_control_bindings(pi, 2, false));
  EXPECT_FALSE(player_interface_set_control_config(pi, 2, false));
  EXPECT_TRUE(enabled(pi, TRICK_A));
  EXPECT_TRUE(enabled(pi, JUMP));
  // Forced, everything is rebuilt: the hand-made binding is gone.
  EXPECT_TRUE(hero_apply_control_bindings(pi, 2, true));
  // TRICK_A was disabled with the other commands, and no table row enabled it again. JUMP was
  // disabled as well, but the table brought it back.
  EXPECT_FALSE(enabled(pi, TRICK_A));
  EXPECT_TRUE(enabled(pi, JUMP));
  // The base body disables every command and axis control and sets the
  // dead zones; the roster of tricks is the base one (none).
  EXPECT_TRUE(player_interface_set_control_config(pi, 3, false));
  EXPECT_EQ(pi.control_config, 3);
  for (int32_t n = 0; n < 89; ++n) EXPECT_FALSE(enabled(pi, n)) << n;
  for (game_axis* axis : pi.game_axes) {
    EXPECT_FLOAT_EQ(axis->dead_zone, 0.2f);
    // Setting the dead zone on an axis must reach its x control too, without switching to separate
    // dead zones for each control.
    EXPECT_FLOAT_EQ(axis->x_control->dead_zone, 0.2f);
    EXPECT_EQ(axis->per_control_dead_zone, 0);
  }
  for (player_axis_control* control : pi.axis_controls) {
    EXPECT_EQ(control->enabled, 0);
    EXPECT_FLOAT_EQ(control->dead_zone, 0.2f);
  }
  for (plr_trick_move* trick : pi.tricks) EXPECT_EQ(trick, nullptr);
}

TEST_F(PlayerInterfaceSetup, TheHeroTableEnablesExactlyTheCommandsItNamesAndBindsTheAxisControls) {
  loaded_interface li;
  player_interface& pi = *li.pi;
  ASSERT_TRUE(hero_apply_control_bindings(pi, 0, true));
  // The 54 commands named by the 57 rows, written out independently of the table. A row added
  // there for a new command needs its number here.
  const std::set<int32_t> named = {74, 71, 75, 81, 82, 83, 84, 85, 28, 29, 39, 40, 43, 42, 31, 32, 37, 41, 36,
                                   65, 53, 44, 45, 47, 46, 0,  1,  5,  10, 70, 76, 4,  3,  7,  6,  77, 78, 9,
                                   13, 14, 15, 20, 23, 88, 57, 58, 18, 80, 33, 24, 25, 26, 27, 17};
  // Compares in both directions: a named command that is off fails, and so does an unnamed one
  // that is on.
  for (int32_t n = 0; n < 89; ++n) EXPECT_EQ(enabled(pi, n), named.count(n) == 1) << n;
  for (uint32_t i = 0; i < 3; ++i) {
    player_axis_control* control = pi.axis_controls[i];
    EXPECT_EQ(control->enabled, 1) << i;
    // The same object is expected, not an equal one: an axis control reads the samples of the game
    // axis directly.
    EXPECT_EQ(control->x_control, pi.game_axes[i]->x_control) << i;
    EXPECT_EQ(control->y_control_borrowed, 1) << i;
  }
  // The hero's four trick moves, on TRICK_A..TRICK_D.
  for (uint32_t i = 0; i < 4; ++i) {
    ASSERT_NE(pi.tricks[i], nullptr);
    // The moves point at commands 66 to 69. The table does not name these, so having a trick move
    // does not enable its command.
    EXPECT_EQ(pi.tricks[i]->control, pi.get_logical_control(TRICK_A + static_cast<int32_t>(i)));
  }
}

TEST_F(PlayerInterfaceSetup, ButtonsPressedThroughTheInputGiveTheHerosCommands) {
  // The lists of commands expected up or down are picked cases, not the full state. A row covers a
  // binding and, where there is one, the button that must block it.
  struct row {
    const char* held;
    std::vector<std::pair<uint32_t, float>> slots;
    std::vector<int32_t> down;
    std::vector<int32_t> up;
  } rows[] = {
      {"X", {{1, 1.0f}}, {JUMP, DOUBLE_JUMP, SWING_BOOST, COMBAT_BRANCH_A}, {COMBAT_BOOST_AIR_ATTACK, EVADE}},
      // JUMP's later plain-X binding wins: it reads down with L1 as well.
      {"L1+X", {{8, 1.0f}, {1, 1.0f}}, {JUMP, COMBAT_BOOST_AIR_ATTACK, PARKOUR}, {DOUBLE_JUMP, EVADE}},
      {"R1+X", {{5, 1.0f}, {1, 1.0f}}, {EVADE, AIR_EVADE, JUMP, RECOVER, BLOCK, SPRINT}, {COMBAT_BOOST_AIR_ATTACK}},
      {"R1", {{5, 1.0f}}, {RECOVER, BLOCK, SPRINT}, {EVADE, JUMP}},
      {"SQUARE", {{2, 1.0f}}, {COMBAT_LIGHT_MELEE, COMBAT_CAR_FINISHER, COMBAT_BRANCH_X}, {COMBAT_BOOST_SPEED_ATTACK}},
      {"L1+SQUARE", {{8, 1.0f}, {2, 1.0f}}, {COMBAT_BOOST_SPEED_ATTACK}, {COMBAT_LIGHT_MELEE}},
      {"TRIANGLE", {{4, 1.0f}}, {COMBAT_CAR_FINISHER, COMBAT_HEAVY_MELEE}, {COMBAT_LIGHT_MELEE}},
      {"CIRCLE", {{3, 1.0f}}, {COMBAT_CAR_FINISHER}, {COMBAT_HEAVY_MELEE}},
      {"nothing", {}, {}, {JUMP, COMBAT_CAR_FINISHER, RECOVER, PAUSE_GAME}},
      {"L1", {{8, 1.0f}}, {WALL_SPRINT_ATTACH, PARKOUR}, {JUMP}},
      {"L1+R2", {{8, 1.0f}, {6, 1.0f}}, {PARKOUR}, {WALL_SPRINT_ATTACH}},
      {"pad up", {{d_pad_vertical_slot, -1.0f}}, {INTERACT}, {REFLEXES}},
      {"pad up+L3", {{d_pad_vertical_slot, -1.0f}, {10, 1.0f}}, {INTERACT, REFLEXES}, {}},
      {"START", {{11, 1.0f}}, {PAUSE_GAME}, {JUMP}},
  };
  // A new interface for each row keeps hold times, taps and pressed buttons from reaching the next
  // case.
  for (const row& r : rows) {
    loaded_interface li;
    player_interface& pi = *li.pi;
    // The loaded interface has configuration -1, so this applies configuration 0 and with it the
    // hero's table.
    player_interface_prepare_controls(pi);
    scripted_input input;
    for (const auto& [slot, level] : r.slots) input.set(slot, level);
    // One sample is enough because the table binds its commands without a press delay.
    sample(pi);
    for (int32_t c : r.down) EXPECT_TRUE(down(pi, c)) << r.held << ": command " << c;
    for (int32_t c : r.up) EXPECT_FALSE(down(pi, c)) << r.held << ": command " << c;
  }
}

TEST_F(PlayerInterfaceSetup, ADisabledButtonReadsUpInEveryCommandSharingIt) {
  loaded_interface li;
  player_interface& pi = *li.pi;
  player_interface_prepare_controls(pi);
  scripted_input input;
  input.set(2, 1.0f);  // SQUARE
  // The input still reports the button as held; only the control is switched off. The commands
  // hold pointers to that one control, so no command has to be changed.
  pi.set_base_control_enabled(button_square, false);
  sample(pi);
  // The four reach the button in different ways: as the first of a pair, through two nested
  // copies, and as the only child for the last two.
  for (int32_t c : {COMBAT_LIGHT_MELEE, COMBAT_CAR_FINISHER, COMBAT_COUNTER_ATTACK, COMBAT_BRANCH_X})
    EXPECT_FALSE(down(pi, c)) << c;
  // No rebinding is needed, since the commands kept their pointer to the button while it was
  // disabled.
  pi.set_base_control_enabled(button_square, true);
  sample(pi);
  for (int32_t c : {COMBAT_LIGHT_MELEE, COMBAT_CAR_FINISHER, COMBAT_COUNTER_ATTACK, COMBAT_BRANCH_X})
    EXPECT_TRUE(down(pi, c)) << c;
}

TEST_F(PlayerInterfaceSetup, AddedBindingsNestAndRecoverKeepsItsDisabledFirstChild) {
  loaded_interface li;
  player_interface& pi = *li.pi;
  ASSERT_TRUE(hero_apply_control_bindings(pi, 0, true));
  // ((SQUARE or TRIANGLE) or CIRCLE)
  const game_control* finisher = pi.get_logical_control(COMBAT_CAR_FINISHER);
  // Mode 1 is combine_either, set by the last added binding on the outer level.
  EXPECT_EQ(finisher->combine_mode, 1u);
  EXPECT_EQ(finisher->child_b, pi.get_base_control(button_circle));
  // The first child is the command's own copy, so it is freed with the command. The base control
  // in the second place is shared and is not.
  EXPECT_EQ(finisher->flags & game_control::flag_shared_a, 0);
  const game_control* inner = finisher->child_a;
  ASSERT_NE(inner, nullptr);
  // The copy was taken after triangle had been added and before circle, so it carries the mode of
  // that first addition.
  EXPECT_EQ(inner->combine_mode, 1u);
  EXPECT_EQ(inner->child_b, pi.get_base_control(button_triangle));
  const game_control* innermost = inner->child_a;
  ASSERT_NE(innermost, nullptr);
  EXPECT_EQ(innermost->child_a, pi.get_base_control(button_square));
  // The innermost copy is the plain bind to square, which has no second child.
  EXPECT_EQ(innermost->child_b, nullptr);

  const game_control* recover = pi.get_logical_control(RECOVER);
  ASSERT_NE(recover->child_a, nullptr);
  // The copy was taken while the configuration had the command switched off, and enabling happens
  // afterwards on the outer command alone. The disabled child reads up, so in "either" mode R1
  // decides.
  EXPECT_NE(recover->child_a->flags & game_control::flag_disabled, 0);
  EXPECT_EQ(recover->child_b, pi.get_base_control(button_r1));
  EXPECT_TRUE(enabled(pi, RECOVER));
}

TEST_F(PlayerInterfaceSetup, PrepareControlsPutsEverythingOnAnyDeviceClearsSamplesAndAppliesTheKeptConfiguration) {
  loaded_interface li;
  player_interface& pi = *li.pi;
  // Gives the controls old samples and a foreign device, so that the checks below cannot pass on
  // values left over from loading.
  for (int32_t n = 0; n < 25; ++n) {
    make_busy(*pi.get_base_control(n));
    pi.get_base_control(n)->device = 3;
    pi.get_base_control(n)->analog = 0.7f;
  }
  pi.game_axes[1]->set_device(2);
  pi.axis_controls[0]->device = 2;
  // A number already set must be kept, and its bindings must be made although the number does not
  // change.
  pi.control_config = 4;
  // Any number from 0 up counts as already found, so the lookup is skipped and 12 is still there
  // afterwards.
  pi.switch_flick_script_function = 12;
  player_interface_prepare_controls(pi);
  EXPECT_EQ(pi.control_config, 4);
  EXPECT_EQ(pi.switch_flick_script_function, 12);
  EXPECT_TRUE(enabled(pi, JUMP));
  EXPECT_EQ(pi.game_axes[1]->device, 11);
  // The device must reach the axis's own controls as well, since they are what reads the input.
  EXPECT_EQ(pi.game_axes[1]->x_control->device, 11);
  EXPECT_EQ(pi.axis_controls[0]->device, 11);
  const game_control* x = pi.get_base_control(button_x);
  EXPECT_EQ(x->device, 11);
  EXPECT_EQ(x->value, 0.0f);
  EXPECT_EQ(x->analog, 0.0f);
  EXPECT_EQ(x->previous_analog, 0.0f);
  EXPECT_EQ(x->held_time, 0.0f);
  EXPECT_EQ(x->tap_count, 0);
  EXPECT_FLOAT_EQ(x->tap_window, 0.4f);
  // The countdown is back at its full delay, as if the button had never been pressed.
  EXPECT_FLOAT_EQ(x->press_delay_timer, x->press_delay);
  EXPECT_EQ(x->flags & game_control::direction_bits, 0);

  // Before any configuration the first one is applied; no script class is
  // known yet, so the flick test stays unset.
  loaded_interface fresh;
  player_interface_prepare_controls(*fresh.pi);
  EXPECT_EQ(fresh.pi->control_config, 0);
  // The lookup ran without a script object and found nothing. The value stays negative, so a later
  // preparation tries again.
  EXPECT_EQ(fresh.pi->switch_flick_script_function, -1);
  EXPECT_TRUE(enabled(*fresh.pi, JUMP));
}

TEST_F(PlayerInterfaceSetup, BindingOperationsRefuseCommandsAndButtonsOutsideTheArrays) {
  loaded_interface li;
  player_interface& pi = *li.pi;
  // Commands run from 0 to 88 and buttons from 0 to 24, so 89 and 25 are the first numbers past
  // the end. The negative cases below test the other side.
  EXPECT_EQ(player_interface_bind_command(pi, 89, button_x, 0.0f), nullptr);
  EXPECT_EQ(player_interface_bind_command(pi, JUMP, 25, 0.0f), nullptr);
  EXPECT_EQ(player_interface_bind_command_pair(pi, -1, button_x, button_l1, 0, 0.0f), nullptr);
  EXPECT_EQ(player_interface_add_command_binding(pi, JUMP, -3, 1, 0.0f), nullptr);
  // Two of the refused calls named JUMP with a button out of range. It is still off, so the checks
  // come before any change.
  EXPECT_FALSE(enabled(pi, JUMP));
  // There are three axis controls and four game axes, which makes 3 and 4 the first invalid
  // indices. The second call names axis control 0, which must stay off.
  player_interface_bind_axis_control(pi, 3, 0);
  player_interface_bind_axis_control(pi, 0, 4);
  EXPECT_EQ(pi.axis_controls[0]->enabled, 0);
  // A press delay holds the command back for its time.
  scripted_input input;
  player_interface_bind_command(pi, JUMP, button_x, 0.1f);
  input.set(1, 1.0f);
  sample(pi);
  EXPECT_FALSE(down(pi, JUMP));
  // With the sample above this makes seven, or 7/60 of a second, about 0.117, which is past the
  // delay of 0.1.
  for (int i = 0; i < 6; ++i) sample(pi);
  EXPECT_TRUE(down(pi, JUMP));
}

TEST_F(PlayerInterfaceSetup, TheMovementAxisControlReadsTheLeftStickThroughItsGameAxis) {
  loaded_interface li;
  player_interface& pi = *li.pi;
  player_interface_prepare_controls(pi);
  scripted_input input;
  matrix4x4 level;
  level.set_identity();
  // Runs one frame in the order the data flows: buttons and commands, then the game axes, then the
  // axis controls that borrow from them. Another order would show a stick one frame late.
  auto frame = [&] {
    sample(pi);
    for (game_axis* axis : pi.game_axes) axis->update(dt, false);
    for (player_axis_control* control : pi.axis_controls) control->update_with_view(dt, level, level, false);
  };
  // Slot 26 is the x control of game axis 0, which the configuration bound to axis control 0.
  input.set(26, 0.6f);  // the left stick, right
  frame();
  // The radial dead zone of 0.2: 0.6 reads 0.5.
  EXPECT_NEAR(pi.get_movement_speed_input(), 0.5f, 1e-5f);
  // With an identity view the stick's right is the world's x direction. The direction has length 1
  // however far the stick is pushed.
  EXPECT_NEAR(pi.axis_controls[0]->ground_direction.x, 1.0f, 1e-5f);
  EXPECT_EQ(pi.axis_controls[1]->magnitude, 0.0f);  // the right stick stays centred
  input.set(26, 1.0f);
  input.set(5, 1.0f);  // R1: SPRINT
  frame();
  // A full stick alone gives (1 - 0.2) / (1 - 0.2) = 1. The value of 2 is expected with SPRINT
  // held as well, so this input is not limited to 1.
  EXPECT_EQ(pi.get_movement_speed_input(), 2.0f);
}

}  // namespace
