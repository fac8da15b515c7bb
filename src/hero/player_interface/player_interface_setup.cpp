/*
 * Gives a player interface its game axes, axis controls and commands, and ties the commands to
 * buttons. The controls are created first, with commands and axis controls disabled. Applying a
 * configuration then disables them again, sets the dead zones and has the attack and trick rosters
 * made. Only after that may bindings run, because each successful bind enables its command. The
 * hero's bindings come from a constant table whose rows are applied from top to bottom. The steps
 * are handed to the interface as entries of one service table, which has to be installed before an
 * interface is loaded.
 */
#include "hero/player_interface/player_interface_setup.h"

#include <algorithm>
#include <cstddef>

#include "core/strings/string_hash.h"
#include "hero/cameras/camera.h"
#include "hero/cameras/game_axis.h"
#include "hero/player/hero_queries_link.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player_interface/attacks/attack_roster.h"
#include "hero/player_interface/attacks/plr_combat_attack.h"
#include "hero/player_interface/controls/game_control.h"
#include "hero/player_interface/player_tunable_hooks.h"
#include "hero/player_interface/searches/interaction_searches.h"
#include "hero/player_interface/searches/target_list_search.h"
#include "hero/player_interface/tricks/trick_moves.h"
#include "hwospc/input/input_mgr.h"
#include "interfaces/player/master_script_watch.h"
#include "interfaces/player/player_interface.h"
#include "script/calls/script_calls.h"
#include "script/vm/instances/script_instance.h"

// The interface reads these bytes without seeing the axis classes: keep the
// two readings one.
static_assert(offsetof(game_axis, magnitude) == player_axis_magnitude_offset);
static_assert(offsetof(player_axis_control, ground_direction) == player_axis_control_direction_offset);
// A change to the size of either class needs its constant changed in the same step, or the build
// stops here.
static_assert(sizeof(game_axis) == player_game_axis_bytes);
static_assert(sizeof(player_axis_control) == player_axis_control_bytes);

namespace {

// Written to the axes and axis controls whenever a configuration is applied, so a dead zone set by
// hand lasts only until the next one. A stick at 0.6 then reads (0.6 - 0.2) / (1 - 0.2) = 0.5.
constexpr float config_dead_zone = 0.2f;
constexpr uint32_t first_axis_slot = 25;  // axis n samples slots 25 + 2n, 26 + 2n

// The hero's binding table, applied in order. A later row wins where two
// bind one command: JUMP is bound to plain X again after an earlier row bound
// it to X without L1.
enum binding_op : uint8_t { op_bind, op_pair, op_add };
// One row stands for one call of a bind operation. A plain bind reads only button_a, a pair reads
// both buttons and the mode, and an added binding reads button_a and the mode. Fields that an
// operation does not read are left at 0.
struct binding_row {
  binding_op op;
  int32_t command;
  int32_t button_a;
  int32_t button_b;  // op_pair only
  uint32_t mode;     // op_pair and op_add
};

// Player commands the table names.
enum player_command : int32_t {
  // The numbers are indices into the interface's 89 commands, so 0 is a real command and cannot
  // serve as "none". They must stay within 0 to 88, since the bind operations refuse anything
  // else.
  cmd_jump = 0,
  cmd_double_jump = 1,
  cmd_swing = 3,
  cmd_zip = 4,
  cmd_crawl_attach = 5,
  cmd_sprint = 6,
  cmd_swing_boost = 7,
  cmd_wall_sprint_attach = 9,
  cmd_pole_swing_attach = 10,
  cmd_evade = 13,
  cmd_air_evade = 14,
  cmd_block = 15,
  cmd_parkour = 17,
  cmd_prop_throw = 18,
  cmd_recenter_camera = 20,
  cmd_focus_target = 23,
  cmd_combat_branch_x = 24,
  cmd_combat_branch_y = 25,
  cmd_combat_branch_a = 26,
  cmd_combat_branch_b = 27,
  cmd_combat_light_melee = 28,
  cmd_combat_heavy_melee = 29,
  cmd_combat_jump_attack = 31,
  cmd_combat_bounce_attack = 32,
  cmd_combat_counter_attack = 33,
  cmd_combat_brenk_save_civ = 36,
  cmd_combat_light_ranged = 37,
  cmd_combat_grapple = 39,
  cmd_combat_throw_manip = 40,
  cmd_combat_grab_civ = 41,
  cmd_combat_boss_finisher = 42,
  cmd_combat_car_finisher = 43,
  cmd_combat_boost_power_attack = 44,
  cmd_combat_boost_speed_attack = 45,
  cmd_combat_boost_air_attack = 46,
  cmd_combat_boost_web_attack = 47,
  cmd_combat_stealth_kill = 53,
  cmd_combat_light_wall_attack = 57,
  cmd_combat_heavy_wall_attack = 58,
  cmd_combat_grab_obj = 65,
  cmd_web_shot = 70,
  cmd_interact = 71,
  cmd_redsuit = 74,
  cmd_ranged_interact = 75,
  cmd_recover = 76,
  cmd_reflexes = 77,
  cmd_senses = 78,
  cmd_reel_web = 80,
  cmd_strength_test_interact = 81,
  cmd_strength_test_left = 82,
  cmd_strength_test_right = 83,
  cmd_strength_test_main = 84,
  cmd_strength_test_quit = 85,
  cmd_pause_game = 88,
};

// Rows that add to a command depend on the rows above them: the car finisher is first bound to
// square, then widened by triangle, then by circle. Moving its plain bind below the added rows
// would throw both additions away, because a plain bind replaces the two children.
constexpr binding_row hero_bindings[] = {
    {op_bind, cmd_redsuit, button_l3, 0, 0},
    {op_bind, cmd_interact, button_d_axis_up, 0, 0},
    {op_bind, cmd_ranged_interact, button_circle, 0, 0},
    {op_bind, cmd_strength_test_interact, button_d_axis_up, 0, 0},
    {op_bind, cmd_strength_test_left, button_square, 0, 0},
    {op_bind, cmd_strength_test_right, button_circle, 0, 0},
    {op_bind, cmd_strength_test_main, button_x, 0, 0},
    {op_bind, cmd_strength_test_quit, button_triangle, 0, 0},
    {op_pair, cmd_combat_light_melee, button_square, button_l1, combine_a_without_b},
    {op_pair, cmd_combat_heavy_melee, button_triangle, button_l1, combine_a_without_b},
    {op_pair, cmd_combat_grapple, button_circle, button_l1, combine_a_without_b},
    {op_pair, cmd_combat_throw_manip, button_circle, button_l1, combine_a_without_b},
    {op_bind, cmd_combat_car_finisher, button_square, 0, 0},
    {op_add, cmd_combat_car_finisher, button_triangle, 0, combine_either},
    {op_add, cmd_combat_car_finisher, button_circle, 0, combine_either},
    {op_bind, cmd_combat_boss_finisher, button_triangle, 0, 0},
    {op_bind, cmd_combat_jump_attack, button_x, 0, 0},
    {op_bind, cmd_combat_bounce_attack, button_x, 0, 0},
    {op_pair, cmd_combat_light_ranged, button_circle, button_l1, combine_a_without_b},
    {op_bind, cmd_combat_grab_civ, button_circle, 0, 0},
    {op_bind, cmd_combat_brenk_save_civ, button_circle, 0, 0},
    {op_bind, cmd_combat_grab_obj, button_d_axis_up, 0, 0},
    {op_bind, cmd_combat_stealth_kill, button_circle, 0, 0},
    {op_pair, cmd_combat_boost_power_attack, button_triangle, button_l1, combine_both},
    {op_pair, cmd_combat_boost_speed_attack, button_square, button_l1, combine_both},
    {op_pair, cmd_combat_boost_web_attack, button_circle, button_l1, combine_both},
    {op_pair, cmd_combat_boost_air_attack, button_x, button_l1, combine_both},
    {op_pair, cmd_jump, button_x, button_l1, combine_a_without_b},
    {op_pair, cmd_double_jump, button_x, button_l1, combine_a_without_b},
    {op_bind, cmd_crawl_attach, button_r1, 0, 0},
    {op_bind, cmd_pole_swing_attach, button_l1, 0, 0},
    {op_bind, cmd_web_shot, button_circle, 0, 0},
    // RECOVER had no binding yet: the copy of its set-up state that becomes
    // its first child is disabled, so it follows R1 alone.
    {op_add, cmd_recover, button_r1, 0, combine_either},
    {op_bind, cmd_zip, button_r2, 0, 0},
    {op_bind, cmd_swing, button_r2, 0, 0},
    {op_bind, cmd_swing_boost, button_x, 0, 0},
    {op_bind, cmd_sprint, button_r1, 0, 0},
    {op_pair, cmd_reflexes, button_d_axis_up, button_l3, combine_both},
    {op_bind, cmd_senses, button_l2, 0, 0},
    {op_pair, cmd_wall_sprint_attach, button_l1, button_r2, combine_a_without_b},
    {op_pair, cmd_evade, button_r1, button_x, combine_both},
    {op_pair, cmd_air_evade, button_r1, button_x, combine_both},
    {op_bind, cmd_block, button_r1, 0, 0},
    {op_bind, cmd_jump, button_x, 0, 0},
    {op_bind, cmd_recenter_camera, button_r3, 0, 0},
    {op_bind, cmd_focus_target, button_l2, 0, 0},
    {op_bind, cmd_pause_game, button_start, 0, 0},
    {op_bind, cmd_combat_light_wall_attack, button_square, 0, 0},
    {op_bind, cmd_combat_heavy_wall_attack, button_triangle, 0, 0},
    {op_bind, cmd_prop_throw, button_circle, 0, 0},
    {op_bind, cmd_reel_web, button_l1, 0, 0},
    {op_bind, cmd_combat_counter_attack, button_square, 0, 0},
    {op_bind, cmd_combat_branch_x, button_square, 0, 0},
    {op_bind, cmd_combat_branch_y, button_triangle, 0, 0},
    {op_bind, cmd_combat_branch_a, button_x, 0, 0},
    {op_bind, cmd_combat_branch_b, button_circle, 0, 0},
    {op_bind, cmd_parkour, button_l1, 0, 0},
};
// The 57 rows name 54 commands: the car finisher takes three rows and JUMP takes two. Adding or
// removing a row means changing this count.
static_assert(std::size(hero_bindings) == 57);

game_axis* axis_of(const player_interface& pi, uint32_t i) { return pi.game_axes[i]; }
// The axis controls are player_axis_controls; the interface's area sees them
// by their base name only.
player_axis_control* axis_control_of(const player_interface& pi, uint32_t i) { return pi.axis_controls[i]; }

// Heap-made objects are deleted; a loaded one lies in pack memory and only
// gives back what it took since loading.
void let_go(game_axis*& axis) {
  // The pointer comes in by reference and is null afterwards, so a later pass over the same slot
  // ends at this check.
  if (axis == nullptr) return;
  // The mark is set where the controls are created. An axis that came with the loaded image has 0
  // here and must not reach delete, because its memory belongs to the image.
  if (axis->heap_made != 0)
    delete axis;
  else
    axis->release_members();
  axis = nullptr;
}

void clear_samples(game_control& c) {
  // Both analog levels are zeroed, the previous one too, so that the next sample is not compared
  // with a level from before the reset.
  c.previous_analog = c.analog = 0.0f;
  c.clear_sample_state();
}

// Last step of the three bind operations. The running timer is set along with the stored delay, so
// a new binding waits its whole delay from the first press. It has to come after any clearing of
// samples, which puts the timer back to the delay of the former binding.
void finish_binding(player_interface& pi, game_control* c, int32_t command, float press_delay) {
  c->press_delay = press_delay;
  c->press_delay_timer = press_delay;
  pi.set_logical_control_enabled(static_cast<uint32_t>(command), true);
}

// The base body with the attack and trick rosters the caller's class builds.
bool apply_config(player_interface& pi, int32_t config, bool force, void (*create_attacks)(player_interface&),
                  void (*create_tricks)(player_interface&)) {
  // A freshly loaded interface holds -1, so configuration 0 counts as new and goes through without
  // force. On this early return the bindings and rosters stay exactly as they were.
  if (config == pi.control_config && !force) return false;
  pi.control_config = config;
  for (uint32_t i = 0; i < player_game_axes; ++i)
    if (game_axis* axis = axis_of(pi, i)) axis->set_dead_zone(config_dead_zone);
  // Disabling does not take the children away: a command keeps its old binding but stays off until
  // a bind operation enables it again. That is how commands bound by hand drop out when a
  // configuration is forced.
  for (uint32_t i = 0; i < player_logical_controls; ++i) pi.set_logical_control_enabled(i, false);
  for (uint32_t i = 0; i < player_axis_controls; ++i)
    if (player_axis_control* control = axis_control_of(pi, i)) {
      // Binding an axis control to its game axis sets this back to 1. A class that applies only
      // this body ends up with its axis controls off.
      control->enabled = 0;
      control->set_dead_zone(config_dead_zone);
    }
  // The caller chooses both builders, which is how the hero gets his own trick moves while sharing
  // the rest of this body. They run before any binding is made.
  create_attacks(pi);
  create_tricks(pi);
  return true;
}

// The hero's script class: his master script object's, once his binding
// has made it; until then the flick test stays unset (-1) and is looked up
// again at the next preparation.
script_object* hero_script_class(const player_interface& pi) {
  // The watch pointer is cast without a check, so the interface must hold a master_script_watch or
  // nothing in that field.
  const script_instance* instance =
      master_script_watch_instance(static_cast<const master_script_watch*>(pi.script_watch));
  return instance != nullptr ? instance->object : nullptr;
}


}  // namespace

void player_interface_release_runtime_objects(player_interface& pi) {
  // The axis controls borrow the game axes' controls: they go first.
  for (auto& control : pi.axis_controls) {
    // let_go takes a reference to a game_axis pointer, which a player_axis_control pointer cannot
    // bind to. It therefore clears only this local copy, and the real slot is set to null by hand
    // below.
    game_axis* axis = control;
    let_go(axis);
    control = nullptr;
  }
  for (auto& axis : pi.game_axes) let_go(axis);
  player_interface_delete_attacks(pi);
  for (auto& trick : pi.tricks) {
    // Deleting a null trick does nothing, so empty slots need no check. Setting the slot to null
    // keeps a second release from deleting the same trick again.
    delete trick;
    trick = nullptr;
  }
}

// The axis slots are overwritten without a look at what they hold. When the set-up runs again, the
// former objects must have been released first, or they would be lost.
void player_interface_create_controls(player_interface& pi) {
  for (uint32_t i = 0; i < player_game_axes; ++i) {
    game_axis* axis = new game_axis();
    // Without this mark let_go would only release the members of the axis and never free the
    // object itself.
    axis->heap_made = 1;
    // The first slot goes to the axis's y control and the second to its x control. Axis 0 reads 25
    // for y and 26 for x, and axis 2 reads 29 and 30.
    axis->bind_controls(first_axis_slot + 2 * i, first_axis_slot + 2 * i + 1);
    axis->enabled = 1;
    pi.game_axes[i] = axis;
  }
  // An interface may lack its control arrays. It still gets its axes and axis controls, but has no
  // buttons or commands to set up.
  if (pi.base_controls != nullptr && pi.logical_controls != nullptr) {
    for (uint32_t n = 0; n < player_base_controls; ++n) {
      // The id is not always the slot that is read: ids 1 to 12 are the buttons, while a stick
      // half is turned into its stick's slot and a direction. Id 13 ends up on slot 25, inverted.
      pi.get_base_control(static_cast<int32_t>(n))->set_source(n);
      // Control 0 has no input source behind it, so it is the one base control that stays
      // disabled.
      pi.set_base_control_enabled(n, n != 0);
    }
    for (uint32_t n = 0; n < player_logical_controls; ++n) pi.set_logical_control_enabled(n, false);
  }
  // The hero's interface gets the hero's axis controls.
  const bool hero = quellan_dvx_cast(static_cast<generic_interface*>(&pi)) != nullptr;
  // The new axis controls are disabled and borrow nothing yet. They start to work when a
  // configuration binds them to a game axis.
  for (uint32_t i = 0; i < player_axis_controls; ++i) {
    player_axis_control* control = hero ? new quellan_axis_control() : new player_axis_control();
    control->heap_made = 1;
    control->enabled = 0;
    pi.axis_controls[i] = control;
  }
}

// Works on the control records already in place and leaves the axes alone. If either array is
// missing, neither is touched.
void player_interface_reset_loaded_controls(player_interface& pi) {
  if (pi.base_controls == nullptr || pi.logical_controls == nullptr) return;
  for (uint32_t n = 0; n < player_base_controls; ++n) pi.get_base_control(static_cast<int32_t>(n))->clear();
  for (uint32_t n = 0; n < player_logical_controls; ++n) pi.get_logical_control(static_cast<int32_t>(n))->clear();
}

// The destructors are called directly because the controls are elements of arrays whose memory is
// not given back here. Commands go before base controls, since they and their copies hold pointers
// to them.
void player_interface_destroy_controls(player_interface& pi) {
  if (pi.base_controls == nullptr || pi.logical_controls == nullptr) return;
  // The commands' owned children (copies made by added bindings) are freed;
  // the base controls they share are not theirs.
  for (uint32_t n = 0; n < player_logical_controls; ++n)
    pi.get_logical_control(static_cast<int32_t>(n))->~game_control();
  for (uint32_t n = 0; n < player_base_controls; ++n) pi.get_base_control(static_cast<int32_t>(n))->~game_control();
}

void player_interface_prepare_controls(player_interface& pi) {
  // A negative number means the function is not known yet, so a failed lookup is repeated at the
  // next preparation. A number already found, such as 12, is kept without asking the script again.
  if (pi.switch_flick_script_function < 0)
    pi.switch_flick_script_function = script_object_find_function(
        compute_string_hash("switch_can_be_flicked(entity,num,num)"), hero_script_class(pi));
  for (uint32_t i = 0; i < player_game_axes; ++i)
    if (game_axis* axis = axis_of(pi, i)) axis->set_device(game_control::any_device);
  for (uint32_t i = 0; i < player_axis_controls; ++i)
    if (player_axis_control* control = axis_control_of(pi, i)) control->set_device(game_control::any_device);
  // The axes and axis controls above were moved to the device without this condition, as they do
  // not depend on the control arrays.
  if (pi.base_controls != nullptr && pi.logical_controls != nullptr) {
    for (uint32_t n = 0; n < player_base_controls; ++n) {
      game_control* c = pi.get_base_control(static_cast<int32_t>(n));
      c->set_device(game_control::any_device);
      clear_samples(*c);
    }
    for (uint32_t n = 0; n < player_logical_controls; ++n) {
      game_control* c = pi.get_logical_control(static_cast<int32_t>(n));
      c->set_device(game_control::any_device);
      clear_samples(*c);
    }
  }
  // The lower bound turns the unset -1 into configuration 0, while a kept number such as 4 stays
  // 4. Force is needed because 4 would otherwise equal the present configuration and the bindings
  // would not be made. The call goes through the interface's own method, so the hero's class can
  // add his table.
  pi.set_control_config(std::max(pi.control_config, 0), true);
}

bool player_interface_set_control_config(player_interface& pi, int32_t config, bool force) {
  return apply_config(pi, config, force, player_interface_create_attacks, player_interface_create_tricks);
}

// Lets a class with its own rosters reuse the base body. As with the base entry, the commands are
// left disabled, so the caller must bind them afterwards and only when this returns true.
bool player_interface_apply_config(player_interface& pi, int32_t config, bool force,
                                   void (*create_attacks)(player_interface&),
                                   void (*create_tricks)(player_interface&)) {
  return apply_config(pi, config, force, create_attacks, create_tricks);
}

// On false the table is not run, so bindings made by hand since the last application survive. The
// table must follow the base body, which would disable everything the table had just enabled.
bool hero_apply_control_bindings(player_interface& pi, int32_t config, bool force) {
  if (!apply_config(pi, config, force, player_interface_create_attacks, player_interface_create_hero_tricks))
    return false;
  hero_bind_controls(pi);
  return true;
}

void hero_bind_controls(player_interface& pi) {
  // Axis control n reads game axis n. There are four axes but three axis controls, so axis 3 gets
  // none.
  for (int32_t i = 0; i < static_cast<int32_t>(player_axis_controls); ++i) player_interface_bind_axis_control(pi, i, i);
  // A row that is refused returns null and the loop goes on with the next one. On an interface
  // without control arrays the table thus has no effect.
  for (const binding_row& r : hero_bindings) {
    switch (r.op) {
      case op_bind:
        // The table's commands have no press delay and react to the first sample in which their
        // buttons match.
        player_interface_bind_command(pi, r.command, r.button_a, 0.0f);
        break;
      case op_pair:
        player_interface_bind_command_pair(pi, r.command, r.button_a, r.button_b, r.mode, 0.0f);
        break;
      case op_add:
        player_interface_add_command_binding(pi, r.command, r.button_a, r.mode, 0.0f);
        break;
    }
  }
}

game_control* player_interface_bind_command(player_interface& pi, int32_t command, int32_t button, float press_delay) {
  game_control* c = pi.get_logical_control(command);
  game_control* b = pi.get_base_control(button);
  // Both lookups are checked before anything is written, so a refused call leaves the former
  // binding as it was.
  if (c == nullptr || b == nullptr) return nullptr;
  // Sharing the base control, rather than copying it, lets one sample serve each command on that
  // button, and disabling the button reaches them all.
  c->share_child_a(b);
  // Drops the second child of a former pair. JUMP is first bound as X without L1; once L1 is gone
  // as a child, holding it no longer blocks the jump. The combine mode itself is left as it was.
  c->share_child_b(nullptr);
  finish_binding(pi, c, command, press_delay);
  return c;
}

game_control* player_interface_bind_command_pair(player_interface& pi, int32_t command, int32_t button_a,
                                                 int32_t button_b, uint32_t mode, float press_delay) {
  game_control* c = pi.get_logical_control(command);
  game_control* a = pi.get_base_control(button_a);
  game_control* b = pi.get_base_control(button_b);
  if (c == nullptr || a == nullptr || b == nullptr) return nullptr;
  c->share_child_a(a);
  c->share_child_b(b);
  // The mode depends on the order of the children: in combine_a_without_b the second button is the
  // one that blocks. With L1 as a and R2 as b, L1 alone reads down and L1 with R2 reads up.
  c->combine_mode = mode;
  // Hold times and taps counted under the former buttons must not carry over to the new pair.
  clear_samples(*c);
  finish_binding(pi, c, command, press_delay);
  return c;
}

game_control* player_interface_add_command_binding(player_interface& pi, int32_t command, int32_t button,
                                                   uint32_t mode, float press_delay) {
  game_control* c = pi.get_logical_control(command);
  game_control* b = pi.get_base_control(button);
  if (c == nullptr || b == nullptr) return nullptr;
  // The present binding (the control itself, its children and its disabled
  // bit as they are) becomes the first child.
  c->copy_child_a(*c);
  c->share_child_b(b);
  // Applies to the outer level only; the copy made above keeps the mode it had. Adding triangle
  // and then circle to square gives ((square or triangle) or circle).
  c->combine_mode = mode;
  clear_samples(*c);
  finish_binding(pi, c, command, press_delay);
  return c;
}

void player_interface_bind_axis_control(player_interface& pi, int32_t axis_control, int32_t game_axis_index) {
  // The ranges are tested while the numbers are still signed. After the cast to unsigned a
  // negative index would turn into a very large one.
  if (axis_control < 0 || axis_control >= static_cast<int32_t>(player_axis_controls)) return;
  if (game_axis_index < 0 || game_axis_index >= static_cast<int32_t>(player_game_axes)) return;
  player_axis_control* control = axis_control_of(pi, static_cast<uint32_t>(axis_control));
  game_axis* axis = axis_of(pi, static_cast<uint32_t>(game_axis_index));
  if (control == nullptr || axis == nullptr) return;
  // The axis control borrows the x and y controls of the game axis instead of making its own, so
  // the game axis has to outlive it.
  control->bind_to_axis(axis);
  control->enabled = 1;
}

// Builds the table by value and installs nothing, so a caller can replace single entries first.
// The configuration entry is the base one, which makes no hero bindings.
player_interface_setup_services player_interface_setup_answers() {
  player_interface_setup_services s{};
  s.create_controls = player_interface_create_controls;
  s.reset_loaded_controls = player_interface_reset_loaded_controls;
  s.release_runtime_objects = player_interface_release_runtime_objects;
  s.destroy_controls = player_interface_destroy_controls;
  s.set_control_config = player_interface_set_control_config;
  s.update_nearby_targets = player_interface_update_nearby_targets;
  s.has_target = player_has_target;
  // These helpers take the table being built and fill in further entries of their own.
  player_tunable_answers(s);
  hero_query_answers(s);
  target_list_search_answers(s);
  // The effect interface's shakes go to the process-wide effect records
  // through the current camera; the suit is the player interface's; the
  // rumble requests are the input manager's.
  s.add_camera_shake = camera_shake_add;
  s.is_camera_shake_active = camera_shake_is_active;
  s.remove_camera_shake = camera_shake_remove;
  s.in_black_suit = [](entity_base* owner) {
    // A missing owner and an owner without a player interface both answer false.
    const player_interface* pi = owner != nullptr ? player_interface_of(owner) : nullptr;
    return pi != nullptr && pi->is_in_black_mode();
  };
  // The manager is looked up on each call, so the table can be installed before it exists; until
  // then the answer is null.
  s.rumble_table = []() -> rumble_request_table* { return g_input_mgr != nullptr ? g_input_mgr->rumble : nullptr; };
  return s;
}

// Has to run before an interface is loaded, because loading already reaches the control steps
// through this table.
void install_player_interface_setup_services() {
  player_interface_setup.install(player_interface_setup_answers());
}

void remove_player_interface_setup_services() {
  player_interface_setup.reset();
}
