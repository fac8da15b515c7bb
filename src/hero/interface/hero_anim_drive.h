#pragma once
// The hero's animation drive: the values the interface hands the hero's
// animation logic every frame (run speed, turn and look blend amounts,
// camera hints) and the collision capsule it shapes from his bones. The
// interface's own operations (update_run_speed, update_look_and_turn,
// update_camera_hints, update_collision_capsule) gather what they read and
// run the rules below.

#include <cstdint>

#include "hero/interface/hero_world.h"
#include "core/math/smoothing/float_spring.h"
#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"

class ai_core;

// The animation's run speed overrides (each -1 when the state has none).
struct hero_run_speed_overrides {
  float forced = -1.0f;
  float min = -1.0f;
  float max = -1.0f;
};
// The stick's deflection as the run speed fraction: the forced value while
// the stick is out of the centre, then the minimum and maximum.
float hero_run_speed(float stick, const hero_run_speed_overrides& o);
// "DESIRED_SPEED" between the state's velocities (0 at rest).
float hero_desired_speed(float run_speed_pct, float min_velocity, float max_velocity);

// The turn blend amount, 0.5 straight ahead: the stick's direction against
// the hero's facing (rows 0 and 2 of his transform), reshaped in the
// standing state so that small turns read larger.
float hero_turn_amount(float stick, const vector3d& input_direction, const matrix4x4& hero, bool standing);
// The look blend amount toward a target direction, 0.5 straight ahead.
float hero_look_amount(const vector3d& to_target, const matrix4x4& hero);

// The turn spring's and the look spring's step. With loop the look spring
// goes the short way round the ends of [0, 1] and wraps.
float hero_turn_spring_step(float_spring& s, float dt, float amount);
float hero_look_spring_step(float_spring& s, float dt, float amount, bool loop);

// Look-at modes handed to the AI core: 0 none, 1 look at, 3 look up at.
inline constexpr int32_t hero_look_mode_none = 0;
inline constexpr int32_t hero_look_mode_at = 1;
inline constexpr int32_t hero_look_mode_up = 3;

// One end of the hero's capsule by state: up to four bones and weights.
struct hero_capsule_bone {
  const char* bone;
  float weight;
};
struct hero_capsule_layout {
  hero_capsule_bone end_a[2];
  uint32_t end_a_count;
  hero_capsule_bone end_b[3];
  uint32_t end_b_count;
  float end_weight;  // the weight written with the list's end mark
  float radius;
};
const hero_capsule_layout& hero_capsule_layout_for(int32_t state_id);
