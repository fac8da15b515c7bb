#pragma once
// The momentum attack's motion compensator: it carries the attacker toward
// its target during the attack so that it arrives when the animation's
// MOVE_END is reached, and turns it (optionally tilting its up) toward the
// target between ROTATE_BEGIN and ROTATE_END. The target is a point (the
// sync partner, or DESIRED_DESTINATION) or a direction (the state's
// "target_vector", DESIRED_FORWARD_VECTOR, or the owner's velocity when it
// began). The speed is the one that arrives in time, kept inside
// "target_speed_min".."target_speed_max"; the owner never passes the point
// and, with "stop_on_collision", stops at the first obstacle for the rest of
// the state. The animation's own root motion is not used.
//
// Point targets are taken afresh every frame until the target freezes: the
// owner came within "tracking_dist_min" of its destination, or the turn or
// the tilt it needed went past "tracking_angle_max" or
// "tracking_angle_up_max". With "tracking" 0 a direction target is taken
// once (twice: by begin and by the first frame after it).

#include <cstdint>

#include "anim/mocomp/motion_compensator.h"
#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"

class entity_base;

namespace als {

class momentum_combat_move_and_face : public motion_compensator {
  MASH_CLASS(momentum_combat_move_and_face, "als::momentum_combat_move_and_face", motion_compensator)

 public:
  momentum_combat_move_and_face();

  // Binds as the base does, then begins with 1/30 s.
  void initialize(animation_logic_system* system, uint32_t layer_id) override;
  // Hands the owner its physical velocity back through the driver.
  void deactivate() override;
  // A state entered anywhere in the logic system begins again; otherwise the
  // animation time and the target are read afresh.
  void pre_update(float dt) override;
  // Turn, then move, then report the step; a step of no time does nothing.
  void update(float dt) override;

  // Once per start: signal times, parameters, the speed, the first target,
  // and the owner's velocity zeroed (the attack's momentum is this class's).
  virtual void begin(float dt);
  virtual void read_signal_times();
  virtual void acquire_target(float dt, bool first);
  virtual matrix4x4& compute_orientation(matrix4x4& out, float dt);
  virtual vector3d& compute_position(vector3d& out, float dt);
  // The pair of actors this owner is synchronised with (als::find_sync_pair).
  virtual bool find_sync_pair(entity_base** first, entity_base** second);

  bool begun;
  float initial_speed;
  vector3d initial_velocity;
  bool stop_on_collision;
  bool align_to_target_up;
  bool preserve_y_facing;
  bool force_target_vec;
  bool target_vector_world;
  bool target_set;
  bool tracking;
  bool tracking_locked;
  bool has_target_point;
  vector3d target_point;
  vector3d up;
  vector3d target_direction;  // unit, except as a "target_vector" gives it
  float target_speed;
  float target_speed_min;
  float target_speed_max;
  float tracking_dist_min;
  float tracking_angle_max;     // radians
  float tracking_angle_up_max;  // radians
  bool target_sync_partner;
  bool blend_vel;
  float anim_time;
  float move_begin;
  float move_end;
  float rotate_begin;
  float rotate_end;
};
static_assert(sizeof(momentum_combat_move_and_face) == 132);

}  // namespace als
