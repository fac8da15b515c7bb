#pragma once
// The motion compensator of combat moves that circle the primary target:
// over the animation's MOVE_BEGIN..MOVE_END window it carries the owner
// along an arc around the target, DESIRED_DISTANCE long (at most
// "max_rotation_angle" degrees of it), while turning it to face the target.
// The arc is built once per start, from where the owner stands when the
// target's offset (COMBAT_PRIMARY_TARGET_DELTA) is first known, as a
// Catmull-Rom spline through the owner, the arc's middle and its end; an
// owner nearer than "closest_distance_allowed" spirals out to that distance.
// Progress along it is the share of the window that has passed and never
// goes back. The animation's own root motion is not used.

#include <cstdint>

#include "anim/mocomp/motion_compensator.h"
#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"

struct spline;

namespace als {

class combat_radial_move_and_face : public motion_compensator {
  MASH_CLASS(combat_radial_move_and_face, "als::combat_radial_move_and_face", motion_compensator)

 public:
  combat_radial_move_and_face() : begun(false), arc_spline(nullptr), arc_built(false) {}

  // Binds as the base does, then begins with 1/30 s.
  void initialize(animation_logic_system* system, uint32_t layer_id) override;
  // Frees the arc (it runs before every in-place destruction).
  void deactivate() override;
  // A state entered anywhere in the logic system begins again; otherwise the
  // animation time is read and the arc built once the target is known.
  void pre_update(float dt) override;
  // Turn, then move along the arc, then report the step; a step of no time
  // does nothing.
  void update(float dt) override;

  // Once per start: signal times, parameters, the distance to travel, the
  // old arc dropped and a new one built when the target is known.
  virtual void begin(float dt);
  virtual void read_signal_times();
  // The arc, once per start, when the layer holds the target's offset and
  // the target is not where the owner stands.
  virtual void build_arc(float dt, bool first);
  virtual matrix4x4& compute_orientation(matrix4x4& out, float dt);
  virtual vector3d& compute_position(vector3d& out, float dt);

  bool begun;
  float anim_time;
  float move_begin;
  float move_end;
  spline* arc_spline;  // owned; null until built
  float closest_distance_allowed;
  float max_rotation_angle;  // degrees
  bool arc_built;
  float desired_distance;
  float arc_progress;  // the largest spline parameter used so far

 private:
  void release_arc();
};
static_assert(sizeof(combat_radial_move_and_face) == 56);

}  // namespace als
