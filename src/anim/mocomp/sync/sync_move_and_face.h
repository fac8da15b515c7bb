// The synchronised motion compensators: the states of paired animations (a
// grapple, a takedown, a carried body, a scripted two-actor move) name them
// so that the two actors' sync members stay together. Each frame the owner
// first takes its own root motion (as use_anim_only); then, for the pair the
// owner belongs to (find_sync_pair), the two members converge over a tween
// time, within the states' locks, axis slides, extra rotations, a pull to
// the vertical, the TRANSLATE_END gate and the standing and physics
// allowances.
//
// When both actors run the same synchronised class the master's instance
// finds no pair and only the slave's works on it, so a pair is worked on
// once a frame. That instance writes both actors: the als_mocomp step runs
// every synchronised compensator in one job, in list order, so no pair's
// writes race the partner's own update.
#pragma once

#include <cstdint>

#include "anim/mocomp/motion_compensator.h"
#include "anim/mocomp/sync/sync_alignment.h"
#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"

class entity_base;

namespace als {

class sync_move_and_face : public use_anim_only {
  MASH_CLASS_GLUE(sync_move_and_face, "als::sync_move_and_face", use_anim_only)

 public:
  // The locks clear; initialize sets the rest.
  sync_move_and_face() : lock_position_a(false), lock_position_b(false), lock_orientation_a(false),
                         lock_orientation_b(false) {}
  explicit sync_move_and_face(mash_in_place_t t) : use_anim_only(t) {}

  void initialize(animation_logic_system* system, uint32_t layer_id) override;
  void deactivate() override;
  void update(float dt) override;
  bool always_true() const override { return true; }
  bool is_synchronised() const override { return true; }
  bool needs_fresh_instance() const override { return true; }

  // The pair's member frames through the member-index cache (kept while the
  // pair stays, swapped when it comes the other way round).
  void get_member_frames(entity_base* a, sync_member_frame& frame_a, entity_base* b, sync_member_frame& frame_b);
  // Each side's up axis pulled toward the world up by its state's
  // "reorient_to_vertical_speed" (when present and below 0.9999).
  void reorient_to_vertical(entity_base* a, const state_machine* machine_a, entity_base* b,
                            const state_machine* machine_b);
  // Each side's "sync_rotate_angle" turns the frame it aligns to about that
  // frame's own up axis.
  void apply_rotate_angles(const state_machine* machine_a, matrix4x4& frame_a, const state_machine* machine_b,
                           matrix4x4& frame_b);
  // A side with "sync_allow_axis_slide" keeps its captured offset from the
  // partner (clamped per axis) by moving the point it is pulled to.
  void apply_axis_slides(entity_base* a, const state_machine* machine_a, vector3d& position_a,
                         const matrix4x4& frame_a, entity_base* b, const state_machine* machine_b,
                         vector3d& position_b, const matrix4x4& frame_b);

  float position_blend;
  float orientation_blend;
  entity_base* cached_actor_a;  // compared, never dereferenced
  int16_t member_index_a;
  uint8_t pad_a_[2];
  entity_base* cached_actor_b;
  int16_t member_index_b;
  uint8_t pad_b_[2];
  vector3d slide_offset_b;  // zero: not captured yet
  vector3d slide_offset_a;
  bool lock_position_a;
  bool lock_position_b;
  bool lock_orientation_a;
  bool lock_orientation_b;
};
static_assert(sizeof(sync_move_and_face) == 68);

// ---- what the synchronised classes read and do to either actor of a pair ----

// The entity is synchronised: its controller's sync links hold it.
bool sync_linked(const entity_base* e);
// A partner as the pair's update sees it: the layer machine of its current
// compensator (null without a logic system or a compensator), and whether
// that compensator is synchronised.
struct sync_partner {
  state_machine* machine;
  bool synchronised;
};
sync_partner sync_partner_of(entity_base* e);
// Turns the matrix's axes so that its y row goes onto `target` (by the fast
// arc cosine of their dot product, about y x target, or about the z row when
// the two are parallel); nothing for a turn within 0.01. The position row
// stays.
void tilt_y_onto(matrix4x4& m, const vector3d& target);
// The entity's up axis turned onto normalise(up (1 - s) + world up s); its
// world transform is set again also when nothing turned.
void pull_up_toward_vertical(entity_base* e, float s);

}  // namespace als
