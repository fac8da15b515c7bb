// Move and face classes that bring one of the owner's hands to a point:
// attach_hand_to_point carries the owner so that its prop hand arrives at
// DESIRED_DESTINATION within the signal windows (and can then pin it there),
// constant_move_hand_to_point carries it there in a straight line at
// DESIRED_SPEED, and combat_pole_swing_attach puts the right hand on the
// middle of a pole with the body across it.
#pragma once

#include <cstdint>

#include "anim/als/frame/als_frame_services.h"
#include "anim/mocomp/movement/move_and_face/move_and_face_variants.h"
#include "core/base/service_table.h"
#include "core/math/vector3d.h"

class actor;

// The pole class reads the hero's pole through als_owner
// (anim/als/frame/als_frame_services.h) and the AI's through als_ai_source
// (anim/als/computed/als_computed_sources.h).

namespace als {

// The world position of the owner's prop hand ("BIP01 PROP R HAND", or the
// left one); false when the owner is no conglomerate or lacks the bone.
bool prop_hand_position(actor* owner, bool right, vector3d& out);

class attach_hand_to_point : public signal_move_and_face {
  MASH_CLASS_GLUE(attach_hand_to_point, "als::attach_hand_to_point", signal_move_and_face)

 public:
  attach_hand_to_point() : hand_reached(0), pad_169{}, anchor_position(0.0f, 0.0f, 0.0f) {}
  explicit attach_hand_to_point(mash_in_place_t t) : signal_move_and_face(t) {}

  void initialize(animation_logic_system* system, uint32_t layer_id) override;
  // The windowed update; then, once the hand has arrived and the state asks
  // for "destination_lock", the owner is pinned so the hand stays on the
  // (possibly moving) target.
  void update(float dt) override;
  // The owner position at which the prop hand ("anchor_hand": 1 right, 0
  // left) lies on DESIRED_DESTINATION; only for an owner with a player
  // interface.
  void read_desired_destination() override;
  // ANIM_DEST_REACHED once per instance, when both windows have run out.
  void check_destination_reached(float dt) override;
  // Every step is taken from the position the owner had at initialize.
  void apply_compensation(float dt) override;

  uint8_t hand_reached;  // ANIM_DEST_REACHED was raised
  uint8_t pad_169[3];
  vector3d anchor_position;  // the owner's world position at initialize
};
static_assert(offsetof(attach_hand_to_point, anchor_position) == 172);
static_assert(sizeof(attach_hand_to_point) == 184);

class constant_move_hand_to_point : public attach_hand_to_point {
  MASH_CLASS_GLUE(constant_move_hand_to_point, "als::constant_move_hand_to_point", attach_hand_to_point)

 public:
  constant_move_hand_to_point() : arrived(0), first_update(0), pad_186{} {}
  explicit constant_move_hand_to_point(mash_in_place_t t) : attach_hand_to_point(t) {}

  void initialize(animation_logic_system* system, uint32_t layer_id) override;
  // A straight step toward the destination at DESIRED_SPEED (1 when unset),
  // with no window fraction, cap or stop.
  vector3d& compensate_position(vector3d& out, float dt, const matrix4x4& current,
                                const matrix4x4& animated) override;
  void check_destination_reached(float dt) override;
  void apply_compensation(float dt) override;

  uint8_t arrived;       // the hand point has been reached or passed
  uint8_t first_update;  // the first update that finds the point away only applies the root motion
  uint8_t pad_186[2];
};
static_assert(sizeof(constant_move_hand_to_point) == 188);

class combat_pole_swing_attach : public signal_move_and_face {
  MASH_CLASS_GLUE(combat_pole_swing_attach, "als::combat_pole_swing_attach", signal_move_and_face)

 public:
  combat_pole_swing_attach()
      : pole_centre(0.0f, 0.0f, 0.0f),
        pole_facing(0.0f, 0.0f, 0.0f),
        pole_side(0.0f, 0.0f, 0.0f),
        steep_pole(0),
        pad_205{} {}
  explicit combat_pole_swing_attach(mash_in_place_t t) : signal_move_and_face(t) {}

  void initialize(animation_logic_system* system, uint32_t layer_id) override;
  // The right prop hand on the pole's centre.
  void read_desired_destination() override;
  // Across the pole, to the side on which DESIRED_DESTINATION lies; along
  // the horizontal direction to it for a steep pole.
  void read_desired_forward() override;
  void read_desired_up() override;

  vector3d pole_centre;
  vector3d pole_facing;
  vector3d pole_side;  // unit horizontal direction across the pole
  uint8_t steep_pole;
  uint8_t pad_205[3];
};
static_assert(sizeof(combat_pole_swing_attach) == 208);

}  // namespace als
