#pragma once
// The motion compensator of attacks made while hanging on a swing line. It
// never moves the owner (its movement is its physical velocity) and does not
// use the animation's root motion. Each frame it tilts the owner's up toward
// the anchor of the line the hero swings on, turns the facing toward the
// attack's target (DESIRED_DESTINATION, else DESIRED_FORWARD_VECTOR) at most
// "turn_rate" degrees a second, and between ROTATE_BEGIN (inclusive) and
// ROTATE_END (exclusive) aims the velocity along the facing, keeping its
// speed and sliding along an obstacle within 2.5 ahead. A destination nearer
// than "tracking_dist_min", or one outside the "tracking_angle_max" cone
// around the facing, freezes the target instead.

#include <cstdint>

#include "anim/mocomp/motion_compensator.h"
#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"

namespace als {

class swing_attack_move_and_face : public motion_compensator {
  MASH_CLASS(swing_attack_move_and_face, "als::swing_attack_move_and_face", motion_compensator)

 public:
  swing_attack_move_and_face() : begun(false) {}

  // Binds as the base does, then begins with 1/30 s.
  void initialize(animation_logic_system* system, uint32_t layer_id) override;
  // A state entered anywhere in the logic system begins again; otherwise the
  // animation time and the target are read afresh.
  void pre_update(float dt) override;
  // The target read again, the velocity steered, the facing turned; the
  // position stays and no step is reported.
  void update(float dt) override;

  virtual void read_signal_times();
  // Once per start: signal times, parameters, the owner's own up and forward
  // as the first target.
  virtual void begin(float dt);
  virtual void update_target(float dt);
  virtual void steer_velocity(float dt);
  virtual matrix4x4& compute_orientation(matrix4x4& out, float dt);

  vector3d up;
  vector3d forward_target;  // unit, across up
  float anim_time;
  bool tracking_locked;
  float tracking_dist_min;
  float tracking_angle_max;     // radians
  float tracking_angle_up_max;  // radians
  bool begun;
  bool turn_vel_with_facing;
  float turn_rate;  // radians a second
  float rotate_begin;
  float rotate_end;
};
static_assert(sizeof(swing_attack_move_and_face) == 76);

}  // namespace als
