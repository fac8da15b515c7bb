#pragma once
// The player interface's control layer: its 25 base controls (one per input
// source: 1-12 the buttons, 13-24 the stick halves), its 89 commands (each
// reading base controls as shared children, so one press is sampled once and
// seen by every command bound to it), four game axes and three axis
// controls; the operations that bind commands to buttons; and the hero's
// binding table.
//
// The interface's own life cycle (post_unmash, init_runtime,
// release_runtime, release_members) reaches the control steps here through
// player_interface_setup (interfaces/player/player_interface.h), which
// install_player_interface_setup_services() fills at start-up.
//
// Applying a configuration: whoever applies one (the world start-up's
// prepare_controls, the "PLR_CONTROL_CONFIG" tunable) calls the interface's
// set_control_config. The base class's reaches the base body here through
// player_interface_setup; the hero's class applies the base body with its
// own trick moves and then its binding table (hero_apply_control_bindings).

#include <cstdint>

struct game_control;
class player_interface;
struct player_interface_setup_services;

// Combine modes of a command's two children (game_control::update).
enum command_combine_mode : uint32_t {
  combine_both = 0,       // a and b down
  combine_either = 1,     // a or b down
  combine_a_without_b = 5,
};

// Base control ids (input sources) by name.
enum player_button : int32_t {
  button_x = 1,
  button_square = 2,
  button_circle = 3,
  button_triangle = 4,
  button_r1 = 5,
  button_r2 = 6,
  button_r3 = 7,
  button_l1 = 8,
  button_l2 = 9,
  button_l3 = 10,
  button_start = 11,
  button_select = 12,
  button_d_axis_up = 21,
};

// The run-time set-up's control steps (see player_interface_setup_services).
void player_interface_create_controls(player_interface& pi);
void player_interface_reset_loaded_controls(player_interface& pi);
void player_interface_release_runtime_objects(player_interface& pi);
void player_interface_destroy_controls(player_interface& pi);

// Once at world start-up, after the hero's interface is fetched: the
// script function "switch_can_be_flicked(entity,num,num)" looked up when not
// yet known, every axis and control on device 11 and cleared of its sample
// state, then the configuration max(control_config, 0) applied with force.
void player_interface_prepare_controls(player_interface& pi);

// The base body: false (nothing changes) when config is the present one and
// force is clear; else the number kept, every axis and axis control with
// the dead zone 0.2, every command and axis control disabled, the attack
// roster and trick moves rebuilt; true.
bool player_interface_set_control_config(player_interface& pi, int32_t config, bool force);
// The base body with the rosters a class builds (its create_attacks and
// create_tricks).
bool player_interface_apply_config(player_interface& pi, int32_t config, bool force,
                                   void (*create_attacks)(player_interface&),
                                   void (*create_tricks)(player_interface&));
// The base body (with the hero's trick moves), then hero_bind_controls.
bool hero_apply_control_bindings(player_interface& pi, int32_t config, bool force);
// Axis controls 0-2 bound to game axes 0-2, then the hero's 57 bindings.
void hero_bind_controls(player_interface& pi);

// Command <- one shared base control; enabled. Null for an index out of
// range (or without control arrays).
game_control* player_interface_bind_command(player_interface& pi, int32_t command, int32_t button, float press_delay);
// Command <- (button a, button b) combined by the mode; enabled.
game_control* player_interface_bind_command_pair(player_interface& pi, int32_t command, int32_t button_a,
                                                 int32_t button_b, uint32_t mode, float press_delay);
// Command <- (a copy of its present binding, the button) combined by the
// mode; enabled. Repeated calls nest.
game_control* player_interface_add_command_binding(player_interface& pi, int32_t command, int32_t button,
                                                   uint32_t mode, float press_delay);
// Axis control i reads game axis j and is enabled; nothing when either is
// missing.
void player_interface_bind_axis_control(player_interface& pi, int32_t axis_control, int32_t game_axis_index);

// What install_player_interface_setup_services installs (tests install it
// scoped).
player_interface_setup_services player_interface_setup_answers();
// Installs and removes player_interface_setup (start-up and shut-down).
void install_player_interface_setup_services();
void remove_player_interface_setup_services();
