/*
 * Pulls two paired actors into alignment a little further each frame. update finds the pair and
 * both sides' state machines, advances a position and an orientation blend, decides which sides
 * are locked, and builds a frame for each side that the angle and slide parameters then adjust
 * before sync_move_pair moves the actors. Its early returns leave the pair where it is. Blends,
 * member indices and slide offsets last from frame to frame and start afresh in initialize;
 * deactivate gives back the flags and collisions that initialize changed.
 */
#include "anim/mocomp/sync/sync_move_and_face.h"

#include "anim/als/definition/als_class_names.h"
#include "anim/als/frame/als_frame_services.h"
#include "anim/als/machine/als_state_machine.h"
#include "anim/als/animation_logic_system.h"
#include "anim/mocomp/mocomp_interfaces.h"
#include "anim/mocomp/mocomp_math.h"
#include "anim/mocomp/sync/sync_alignment.h"
#include "anim/mocomp/sync/sync_pair.h"
#include "core/math/scalar/angles.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_math.h"
#include "entity/model/entity_names.h"

namespace als {

namespace {

constexpr float built_in_tween_time = 0.5f;

// The tween's progress after this frame: the tween time read from A's and
// then B's machine for each name in turn (each read defaulting to the time
// so far, so B's value wins); under 0.0001 it snaps, under 0.1 it counts as
// 0.1.
float tween(float blend, float dt, const state_machine* a, const state_machine* b, uint32_t first, uint32_t second) {
  if (blend >= 1.0f) return blend;
  float t = built_in_tween_time;
  // The second name is read after the first on both machines, so a specific time on A beats a
  // general one on B: B's general 0.2 and A's specific 0.4 give 0.4.
  for (uint32_t name : {first, second}) {
    t = float_param(a, name, t);
    t = float_param(b, name, t);
  }
  if (t < 0.0001f) return 1.0f;
  if (t < 0.1f) t = 0.1f;
  // With the built-in 0.5 and dt 0.05 the blend grows by 0.1 a frame and is full after ten.
  const float next = blend + dt / t;
  return next < 1.0f ? next : 1.0f;
}

float clamp_to(float v, float low, float high) { return v < low ? low : (v > high ? high : v); }

// The offset of `from`'s origin from `to`'s in the axes of `frame`,
// captured once, clamped per axis into the side's bounds and added to the
// point the side is pulled to.
void slide(entity_base* from, entity_base* to, const state_machine* machine, vector3d& offset,
           vector3d& pulled_to, const matrix4x4& frame) {
  const vector3d x = po_axis(frame, 0), y = po_axis(frame, 1), z = po_axis(frame, 2);
  // An offset of exactly zero means not captured yet. Once taken it is kept until initialize, so
  // the side holds its starting displacement instead of following later movement.
  if (offset.x == 0.0f && offset.y == 0.0f && offset.z == 0.0f) {
    const vector3d d = v3_sub(sync_origin(from), sync_origin(to));
    offset = vector3d(vector3d_dot(d, x), vector3d_dot(d, y), vector3d_dot(d, z));
  }
  const vector3d zero(0.0f, 0.0f, 0.0f);
  vector3d high, low;
  machine->get_vector_param_or_default(&high, als_param::sync_rel_slide_max, zero, nullptr);
  machine->get_vector_param_or_default(&low, als_param::sync_rel_slide_min, zero, nullptr);
  // An offset of 1.5 with bounds -1 and 1 shifts the point by 1. Bounds default to zero, so an
  // axis without them allows no slide.
  pulled_to = v3_add(pulled_to, v3_scale(x, clamp_to(offset.x, low.x, high.x)));
  pulled_to = v3_add(pulled_to, v3_scale(y, clamp_to(offset.y, low.y, high.y)));
  pulled_to = v3_add(pulled_to, v3_scale(z, clamp_to(offset.z, low.z, high.z)));
}

void turn_about_own_up(matrix4x4& frame, int32_t degrees) {
  matrix4x4 r;
  matrix4x4_from_axis_angle(r, po_axis(frame, 1), static_cast<float>(degrees) * radians_per_degree);
  matrix4x4_multiply(frame, frame, r);
}

// What a synchronised side may keep running while synchronised.
struct allowance {
  bool standing;
  bool physics;
  bool obey_signals;
};

allowance allowance_of(entity_base* e, const state_machine* machine) {
  if (!e || !sync_linked(e) || !machine) return {false, false, false};
  allowance a;
  a.standing = int_param(machine, als_param::sync_allow_standing, 1) != 0;
  // Physics is on when its parameter is positive and otherwise follows standing: standing 0 with
  // physics 1 keeps physics alone, while an absent parameter or 0 copies standing.
  a.physics = int_param(machine, als_param::sync_allow_physics, -1) > 0 ? true : a.standing;
  a.obey_signals = int_param(machine, als_param::obey_move_and_face_signals, 0) != 0;
  return a;
}

void apply_allowance(entity_base* e, const allowance& a) {
  if (!e) return;
  als_owner().set_standing_flags(e, standing_flag_while_synchronised, a.standing);
  als_owner().set_physical_flags(e, physical_flag_while_synchronised, a.physics);
}

// The side obeys the move and face signals and its TRANSLATE_END has been
// reached.
bool past_translate_end(const allowance& a, const state_machine* machine) {
  if (!a.obey_signals || !machine) return false;
  bool found = false;
  const float t = machine->get_time_to_event(event_id::TRANSLATE_END, &found, false, nullptr);
  // found must be checked too: a missing signal can give a negative time, which would otherwise
  // count as reached.
  return found && t <= 0.0f;
}

}  // namespace

bool sync_linked(const entity_base* e) { return e && (e->flags2 & entity_base::flags2_animation_driven) != 0; }

sync_partner sync_partner_of(entity_base* e) {
  animation_logic_system* system = e && e->is_actor() ? static_cast<actor*>(e)->get_als() : nullptr;
  motion_compensator* m = system ? system->get_motion_compensator() : nullptr;
  if (!m) return {nullptr, false};
  // The machine is the one of the layer the compensator runs on, so the sync parameters come from
  // the state that started it.
  return {system->get_layer_machine(m->get_layer_id()), m->is_synchronised()};
}

void tilt_y_onto(matrix4x4& m, const vector3d& target) {
  const vector3d y = po_axis(m, 1);
  const float angle = fast_acos(vector3d_dot(y, target));
  if (!(angle > 0.01f || angle < -0.01f)) return;
  vector3d axis = v3_cross(y, target);
  axis.normalize();
  // Opposed vectors have no usable cross product; the z row lies across y and serves as the axis
  // for the half turn.
  if (axis.length_squared() < 0.01f) axis = po_axis(m, 2);
  matrix4x4 r;
  r.set_rotation_about_axis(axis, -angle);
  // The multiplication also swings the translation about the world origin, so the position is put
  // back afterwards.
  const vector3d position = po_position(m);
  matrix4x4_multiply(m, m, r);
  po_set_position(m, position);
}

// Blends the entity's up with the vertical by s and tilts the entity onto the result. An up 60
// degrees off with s 0.5 ends 30 degrees off. The caller must make sure world_po is set. Should
// the two cancel out, there is no direction to tilt to and the transform is written back
// unchanged.
void pull_up_toward_vertical(entity_base* e, float s) {
  matrix4x4 w = *e->world_po;
  const vector3d up = po_axis(w, 1);
  vector3d v = v3_add(v3_scale(up, 1.0f - s), vector3d(0.0f, s, 0.0f));
  v.normalize();
  if (v.length_squared() > 0.0001f) tilt_y_onto(w, v);
  e->set_abs_po(w);
}

void sync_move_and_face::initialize(animation_logic_system* system, uint32_t layer_id) {
  use_anim_only::initialize(system, layer_id);
  position_blend = orientation_blend = 0.0f;
  cached_actor_a = cached_actor_b = nullptr;
  // Unknown indices force a member lookup in the first update, even if the same two actors pair up
  // again.
  member_index_a = member_index_b = sync_member_unknown;
  lock_position_a = lock_position_b = lock_orientation_a = lock_orientation_b = false;
  if (owner) {
    als_owner().set_standing_flags(owner, standing_flag_while_synchronised, true);
    als_owner().set_physical_flags(owner, physical_flag_while_synchronised, true);
    owner->enable_collisions(int_param(layer, als_param::sync_disable_collision, 0) == 0 ? 1u : 0u, 1u);
  }
  slide_offset_b = slide_offset_a = vector3d(0.0f, 0.0f, 0.0f);
}

void sync_move_and_face::deactivate() {
  if (!owner) return;
  als_owner().set_standing_flags(owner, standing_flag_while_synchronised, false);
  als_owner().set_physical_flags(owner, physical_flag_while_synchronised, false);
  // Collisions come back on whatever sync_disable_collision said.
  owner->enable_collisions(1u, 1u);
}

void sync_move_and_face::get_member_frames(entity_base* a, sync_member_frame& frame_a, entity_base* b,
                                           sync_member_frame& frame_b) {
  const bool known = member_index_a != sync_member_unknown && member_index_b != sync_member_unknown;
  if (known && cached_actor_a == a && cached_actor_b == b) {
    // the cached pair
  } else if (known && cached_actor_a == b && cached_actor_b == a) {
    // The same two actors with their roles exchanged: swapping the indices keeps each member with
    // its actor and saves a new lookup.
    const int16_t t = member_index_a;
    member_index_a = member_index_b;
    member_index_b = t;
    cached_actor_a = a;
    cached_actor_b = b;
  } else {
    cached_actor_a = a;
    cached_actor_b = b;
    als_sync_find_member_pair(a, b, &member_index_a, &member_index_b);
  }
  frame_a = sync_frame_of(a, member_index_a);
  frame_b = sync_frame_of(b, member_index_b);
}

void sync_move_and_face::reorient_to_vertical(entity_base* a, const state_machine* machine_a, entity_base* b,
                                              const state_machine* machine_b) {
  const entity_base* sides[] = {a, b};
  const state_machine* machines[] = {machine_a, machine_b};
  for (int k = 0; k < 2; ++k) {
    entity_base* e = const_cast<entity_base*>(sides[k]);
    const state_machine* m = machines[k];
    if (!e || !m || !e->world_po) continue;
    bool found = false;
    const float s = m->get_float_param_or_default(als_param::reorient_to_vertical_speed, 1.0f, &found);
    // Only a speed that is present and below 0.9999 pulls; the default of 1 leaves the entity's
    // tilt alone.
    if (!found || s >= 0.9999f) continue;
    pull_up_toward_vertical(e, s);
  }
}

// The angles work crosswise: B's parameter turns A's frame, the one B is pulled to, and A's turns
// B's. An angle of 90 on B thus makes B line up a quarter turn away.
void sync_move_and_face::apply_rotate_angles(const state_machine* machine_a, matrix4x4& frame_a,
                                             const state_machine* machine_b, matrix4x4& frame_b) {
  if (machine_b) {
    const int32_t degrees = int_param(machine_b, als_param::sync_rotate_angle, 0);
    if (degrees != 0) turn_about_own_up(frame_a, degrees);
  }
  if (machine_a) {
    const int32_t degrees = int_param(machine_a, als_param::sync_rotate_angle, 0);
    if (degrees != 0) turn_about_own_up(frame_b, degrees);
  }
}

void sync_move_and_face::apply_axis_slides(entity_base* a, const state_machine* machine_a, vector3d& position_a,
                                           const matrix4x4& frame_a, entity_base* b,
                                           const state_machine* machine_b, vector3d& position_b,
                                           const matrix4x4& frame_b) {
  // Crosswise again: B's permission and bounds shift A's frame, measured along A's axes.
  if (machine_b && int_param(machine_b, als_param::sync_allow_axis_slide, 0) != 0)
    slide(b, a, machine_b, slide_offset_b, position_a, frame_a);
  if (machine_a && int_param(machine_a, als_param::sync_allow_axis_slide, 0) != 0)
    slide(a, b, machine_a, slide_offset_a, position_b, frame_b);
}

void sync_move_and_face::update(float dt) {
  use_anim_only::update(dt);
  if (!owner) return;
  if (!sync_linked(owner) && !als_owner().peek_pending_target_actor(owner)) return;
  entity_base* a = nullptr;
  entity_base* b = nullptr;
  if (!find_sync_pair(*this, &a, &b)) return;

  const sync_partner pa = sync_partner_of(a);
  const sync_partner pb = sync_partner_of(b);
  if (!pa.machine && !pb.machine) return;
  // Either side can veto the alignment, and does so before the blends advance.
  if (pa.machine && int_param(pa.machine, als_param::allow_sync, 1) != 1) return;
  if (pb.machine && int_param(pb.machine, als_param::allow_sync, 1) != 1) return;

  position_blend = tween(position_blend, dt, pa.machine, pb.machine, als_param::sync_tween_time,
                         als_param::sync_tween_time_pos);
  orientation_blend = tween(orientation_blend, dt, pa.machine, pb.machine, als_param::sync_tween_time,
                            als_param::sync_tween_time_orient);

  // An actor whose own compensator is not synchronised is never moved by
  // its partner's.
  const bool lock_a = !pa.synchronised || !pa.machine || int_param(pa.machine, als_param::sync_lock, 0) != 0;
  const bool lock_b = !pb.synchronised || !pb.machine || int_param(pb.machine, als_param::sync_lock, 0) != 0;
  // A null machine has already made lock_a true, so the position and orientation parameters are
  // read only from a machine that exists. With sync_lock_pos alone A keeps its place but still
  // turns.
  lock_position_a = lock_a || int_param(pa.machine, als_param::sync_lock_pos, 0) != 0;
  lock_position_b = lock_b || int_param(pb.machine, als_param::sync_lock_pos, 0) != 0;
  lock_orientation_a = lock_a || int_param(pa.machine, als_param::sync_lock_orient, 0) != 0;
  lock_orientation_b = lock_b || int_param(pb.machine, als_param::sync_lock_orient, 0) != 0;

  const allowance allow_a = allowance_of(a, pa.machine);
  apply_allowance(a, allow_a);
  const allowance allow_b = allowance_of(b, pb.machine);
  apply_allowance(b, allow_b);
  // One side reaching its TRANSLATE_END stops the alignment for both. The test follows the
  // allowances, so the standing and physics flags are still kept up to date.
  if (past_translate_end(allow_a, pa.machine) || past_translate_end(allow_b, pb.machine)) return;

  reorient_to_vertical(a, pa.machine, b, pb.machine);

  sync_side side_a{a, {}, lock_position_a, lock_orientation_a};
  sync_side side_b{b, {}, lock_position_b, lock_orientation_b};
  // The order matters: the frames are taken after the upright pull has changed the transforms, and
  // the slides are measured along axes the rotate angles have already turned.
  get_member_frames(a, side_a.frame, b, side_b.frame);
  apply_rotate_angles(pa.machine, side_a.frame.rotation, pb.machine, side_b.frame.rotation);
  apply_axis_slides(a, pa.machine, side_a.frame.position, side_a.frame.rotation, b, pb.machine,
                    side_b.frame.position, side_b.frame.rotation);
  sync_move_pair(dt, side_a, side_b, position_blend, orientation_blend);
}

}  // namespace als
