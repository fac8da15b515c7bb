#pragma once
// The player interface's frame: once a world frame, while the interface is
// active, it reads the controller through the controls, lets the roster
// pick the current attack, finds nearby opponents and a switch to flick,
// runs the trick detectors, keeps the hero's movement record (average and
// frame velocity, last position, last position inside the allowed world
// volume), pushes the hero back in when it leaves that volume, feeds the
// hero's animation logic with the stick, fades the speed blur, keeps the
// trick level, the carry hand and the grab targets, and advances the hero's
// meters.
//
// Three values are the program's, not an interface's: the out-of-bounds
// counter with its push direction, and the speed blur level with its decay.
//
// frame_advance, clear_controls and update_speed_blur are the base
// interface's bodies; the hero's interface wraps frame_advance in its own
// frame (run_base_frame).

#include <cstdint>

#include "hero/interface/hero_world.h"
#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"

class entity_base;
class player_interface;
struct region;
class script_instance;

// What the frame reaches above the hero's controller is hero_world's
// (hero/interface/hero_world.h).

// The whole frame, dt being the hero's scaled frame time. Nothing without an
// owner or without its world transform.
void player_interface_frame_advance(player_interface& pi, float dt);

// Every base and logical control loses its sample state; with clear_states
// the down, edge, order-latch and suppressed bits of base controls 1-24 and
// of every logical control go as well (without, a control that was down
// stays down). The game axes and axis controls are reset.
void player_interface_clear_controls(player_interface& pi, bool clear_states);

// The speed blur from the average speed against the owner's physical blur
// band: a new peak (at most 0.5) fades out over 30 calls; the level is
// handed to the game each call.
void player_interface_update_speed_blur(player_interface& pi, float dt);

// The program-wide values, for their readers and for tests.
float player_interface_speed_blur_level();
float player_interface_speed_blur_decay();
uint32_t player_interface_out_of_bounds_count();
vector3d player_interface_out_of_bounds_push();
// Back to the start of a run: level and counter 0, decay 1/300, no push.
void player_interface_frame_statics_reset();

// The grab searches' boxes for a state (the civilian search of the frame):
// false in states that search nothing.
struct player_grab_box {
  float max_distance;
  float min_height;
  float max_height;
  float cone_cosine;
};
bool player_interface_civilian_grab_box(int32_t state, player_grab_box* out);
// The object search's reach by state: 15 in states 1-3, 10 in 4-7 and 32,
// 0 (no search) in any other.
float player_interface_object_grab_reach(int32_t state);
