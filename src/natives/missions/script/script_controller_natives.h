#pragma once
// The script controller's side in the native library: its binding on the
// first update, its frame (the buttons and sticks sampled, a pressed and a
// released event raised on the controller for each button), the gate that
// decides whether it updates this frame, and the eight natives of
// slc_script_controller_t that poll it.

#include <cstdint>
#include <span>

#include "natives/natives_game.h"
#include "script/library/script_core_natives.h"

class script_controller;
struct game_control;
class game_axis;

// The process-wide X-and-circle-swapped flag; nothing sets it yet.
extern bool g_script_controller_x_and_circle_swapped;

// The controller's button and axis as the input objects they hold; null
// outside 0 to 24 and 0 to 3, and an axis is null while the controller's
// axes are bytes that no game_axis was made in.
game_control* script_controller_button(script_controller* controller, int32_t index);
game_axis* script_controller_axis_of(script_controller* controller, int32_t index);

// Device 11 for every control; buttons 0 to 24 on their sources (13 to 20
// with a dead zone of 0.4); axes 0 to 2 on their stick slots with the
// per-control dead zone 0.2; then the initialised flag.
void script_controller_init(script_controller* controller);
// One frame: the binding on the first call, button 0 back to idle, buttons
// 1 to 24 and the axes sampled, then each button's events raised on the
// controller, in index order.
void script_controller_update(script_controller* controller, float dt);
// The game frame's step for the one controller: nothing while the zoom map
// covers the world, or while the game is paused other than by a time
// dilation.
void update_script_controller(float dt);

std::span<const script_core_native> script_controller_natives();
