// The motion compensator of states whose body is a ragdoll: it gives the
// ragdoll its starting impulse, feeds it the animated pose as a target and
// keeps the animation from moving the visible body.
#pragma once

#include "anim/mocomp/motion_compensator.h"
#include "core/time/countdown_timer.h"
#include "entity/events/event_registry.h"

class biped_physics;

namespace als {

class biped_physics_mocomp : public motion_compensator {
  MASH_CLASS_GLUE(biped_physics_mocomp, "als::biped_physics_mocomp", motion_compensator)

 public:
  // saved_transform the identity, the capture holder and countdown cleared,
  // the two switches off; the rest waits for initialize.
  biped_physics_mocomp();
  explicit biped_physics_mocomp(mash_in_place_t t) : motion_compensator(t) {}
  // Leaves saved_bones alone: deactivate frees them.
  ~biped_physics_mocomp() override = default;
  void post_unmash() override;

  // initialize, update and deactivate each hold the physics lock for their
  // whole run, so biped physics is neither started nor stopped for the owner
  // while they drive the ragdoll or touch its bones; pre_update copies
  // without it.
  //
  // Binds the fields, starts counting CAPTURE_FRAME on the owner, reads the
  // capture parameters, gives a running ragdoll its one impulse (unless
  // "include_trajectory") and saves the owner's bones and local transform.
  void initialize(animation_logic_system* system, uint32_t layer_id) override;
  // Detaches the counter, ends the pose target, frees the bone copy.
  void deactivate() override;
  // Before the animation advances: saves the owner's bones and world
  // transform.
  void pre_update(float dt) override;
  // Feeds the pose the animation has just produced to the ragdoll as its
  // target (on CAPTURE_FRAME and every "capture_time" seconds), then puts the
  // saved bones and transform back: the visible body stays as physics left
  // it.
  void update(float dt) override;
  // A new instance every time a state names the class, so each ragdoll
  // start gets its own impulse.
  bool needs_fresh_instance() const override { return true; }

  matrix4x4 saved_transform;      // the owner's transform before the animation advanced
  matrix4x4* saved_bones;         // owned copy of the owner's bone matrices; null for a plain actor
  event_callback_ref capture_frame_ref;  // CAPTURE_FRAME events raised on the owner
  float capture_time;             // "capture_time"; negative: no timed capture
  countdown_timer capture_countdown;  // seconds until the next timed capture
  float pose_blend_weight;        // "pose_blend_weight"
  float time_since_capture;       // -1 before the first capture
  uint8_t include_trajectory;     // "include_trajectory": no impulse at initialize
  uint8_t use_internal_force_params;  // "use_internal_force_params"
  // Matrices in saved_bones, so a copy never runs past the buffer whatever
  // the owner's count does meanwhile.
  uint16_t saved_bone_count;

 private:
  void apply_start_impulse(biped_physics* biped);
  void copy_bones_from_owner();
};
static_assert(offsetof(biped_physics_mocomp, saved_transform) == 16);
static_assert(offsetof(biped_physics_mocomp, capture_frame_ref) == 84);
static_assert(offsetof(biped_physics_mocomp, include_trajectory) == 108);
static_assert(sizeof(biped_physics_mocomp) == 112);

}  // namespace als
