// The synchronised compensators of paired moves that travel: before the
// pair's ordinary alignment each frame, momentum sync can slide both actors
// together (from "slide_speed_max" at MOVE_BEGIN down to "slide_speed_min"
// at MOVE_END), carry the anchored side to a point at the wall it hit
// ("stick_to_collision"), turn the pair about an up axis toward the slide
// direction between ROTATE_BEGIN and ROTATE_END (spread over the window, or
// at "turn_rate"), and pull that axis toward the vertical. The S-turn class
// turns about the world vertical unless told otherwise, approaching the
// direction exponentially over the window.
#pragma once

#include <cstdint>

#include "anim/mocomp/sync/sync_move_and_face.h"

namespace als {

class momentum_sync_move_and_face : public sync_move_and_face {
  MASH_CLASS_GLUE(momentum_sync_move_and_face, "als::momentum_sync_move_and_face", sync_move_and_face)

 public:
  momentum_sync_move_and_face()
      : begun(false), wall_hit(false), stick_to_collision(false), no_reorient_to_vertical(false),
        apply_slide(false) {}
  explicit momentum_sync_move_and_face(mash_in_place_t t) : sync_move_and_face(t) {}

  void initialize(animation_logic_system* system, uint32_t layer_id) override;
  void pre_update(float dt) override;
  void update(float dt) override;

  // The parameters and signal times afresh (once between pre_updates); up
  // and the slide direction from the owner's axes.
  virtual void begin(float dt);
  virtual void read_signal_times();
  // A wall hit raised through HAD_WALL_COLLISION: the point to stick to.
  virtual void capture_wall_hit(float dt);
  // Up pulled toward the vertical, the slide direction from the wall hit or
  // DESIRED_FORWARD_VECTOR, made to lie across up.
  virtual void update_direction(float dt);
  // The actor's (null: the owner's) world transform tilted onto up and
  // turned toward the slide direction by this frame's share.
  virtual matrix4x4& compute_turn(matrix4x4& out, float dt, entity_base* actor);
  // This frame's slide.
  virtual vector3d& compute_slide(vector3d& out, float dt);

  bool begun;
  uint8_t pad_begun_[3];
  vector3d up;
  vector3d slide_direction;
  vector3d hit_forward;
  vector3d hit_destination;
  bool wall_hit;
  uint8_t pad_hit_[3];
  float hit_height_min;
  float hit_norm_offset;
  bool stick_to_collision;
  bool no_reorient_to_vertical;
  bool apply_slide;
  uint8_t pad_slide_;
  uint32_t apply_turn;  // bit 0 turns the pair's first actor, bit 1 the second
  bool apply_turn_constant;
  bool preserve_y_facing;
  uint8_t pad_turn_[2];
  float vertical_speed;
  float slide_speed;
  float anim_time;
  float move_begin;
  float move_end;
  float rotate_begin;
  float rotate_end;
  float slide_speed_min;
  float slide_speed_max;
  float stick_speed_min;
  float turn_rate;  // radians a second; negative: no fixed rate

 protected:
  // out = the actor's (null: the owner's) world transform; false (out the
  // identity) without one.
  bool turn_start(matrix4x4& out, entity_base* actor_x);
  // out's y row turned onto up (unless up is about zero).
  void tilt_onto_up(matrix4x4& out);
  // The tilted transform turned toward the slide direction: by at most
  // turn_rate x dt with a fixed rate, else by the angle x share.
  matrix4x4& turn_toward_slide(matrix4x4& out, float dt, float share);
};
static_assert(sizeof(momentum_sync_move_and_face) == 188);

class sturn_sync_move_and_face : public momentum_sync_move_and_face {
  MASH_CLASS_GLUE(sturn_sync_move_and_face, "als::sturn_sync_move_and_face", momentum_sync_move_and_face)

 public:
  sturn_sync_move_and_face() {}
  explicit sturn_sync_move_and_face(mash_in_place_t t) : momentum_sync_move_and_face(t) {}

  matrix4x4& compute_turn(matrix4x4& out, float dt, entity_base* actor) override;
};
static_assert(sizeof(sturn_sync_move_and_face) == 188);

}  // namespace als
