/*
 * Works out where the owner must stand for a hand to meet a target, then steps it there, each
 * class with its own target or way of stepping. The read methods leave their results in
 * destination, desired_forward and desired_up. The apply_compensation overrides build an
 * orientation and a position, join them into one transform for the owner and report the
 * displacement of that update. Arrival is a latch: hand_reached is set together with
 * ANIM_DEST_REACHED and stays set until initialize runs again.
 */
#include "anim/mocomp/movement/move_and_face/hand_to_point.h"

#include <cmath>

#include "anim/als/computed/als_computed_sources.h"
#include "anim/als/machine/als_state_machine.h"
#include "anim/als/als_variable_names.h"
#include "entity/actor/actor.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_math.h"
#include "entity/model/entity_names.h"


namespace als {

namespace {

const vector3d world_up(0.0f, 1.0f, 0.0f);

vector3d normalized(vector3d v) {
  v.normalize();
  return v;
}

vector3d owner_position(const actor* owner) { return po_position(*owner->world_po); }

// A true result also proves that layer is not null, so callers read the variable straight after
// it.
bool held(const move_and_face& m, uint32_t index) { return m.layer && m.layer->is_variable_set(index); }

bool has_player_interface(const actor* owner) { return interface_table_has_player(owner); }

}  // namespace

bool prop_hand_position(actor* owner, bool right, vector3d& out) {
  conglomerate* body = as_conglomerate(owner);
  if (!body) return false;
  const int16_t index = body->find_member_index(right ? mash_name_hash("BIP01 PROP R HAND")
                                                      : mash_name_hash("BIP01 PROP L HAND"));
  // A negative index means the bone was not found, and the short circuit keeps it away from the
  // position lookup.
  return index >= 0 && body->get_member_abs_position(index, out);
}

// ---- attach_hand_to_point ----

void attach_hand_to_point::initialize(animation_logic_system* system, uint32_t layer_id) {
  signal_move_and_face::initialize(system, layer_id);
  // Written after the base's initialize, so this value stands whatever that call left in the
  // field.
  max_move_speed = float_param(layer, mash_name_hash("movement_speed"), 500.0f);
  anchor_position = owner_position(owner);
  hand_reached = 0;
}

void attach_hand_to_point::read_desired_destination() {
  if (!held(*this, als_var::DESIRED_DESTINATION)) return;
  const vector3d target = layer->vector_variable(als_var::DESIRED_DESTINATION);
  const bool right = int_param(layer, mash_name_hash("anchor_hand"), 1) != 0;
  const vector3d here = owner_position(owner);
  destination = here;
  if (!has_player_interface(owner)) return;
  // An owner whose skeleton lacks the hand keeps its own position.
  vector3d hand;
  if (!prop_hand_position(owner, right, hand)) return;
  // Keeps the present offset between owner and hand: an owner at the origin with its hand at (0.5,
  // 1, 0.2) and a target of (2, 1, 3) gets (1.5, 0, 2.8). The offset belongs to the current pose,
  // so a turn or a new pose needs a fresh read.
  destination = v3_add(v3_sub(here, hand), target);
  has_destination = 1;
}

void attach_hand_to_point::update(float dt) {
  move_and_face::update(dt);
  if (hand_reached && int_param(layer, mash_name_hash("destination_lock"), 0) != 0) {
    // Read again after the step, because both the hand's offset and the target may have changed
    // since. If DESIRED_DESTINATION is unset, the read changes nothing and the owner returns to
    // the last destination.
    read_desired_destination();
    owner->set_abs_position(destination);
  }
}

void attach_hand_to_point::check_destination_reached(float) {
  if (face_time_left <= 0.0001f && move_time_left <= 0.0001f && !hand_reached) {
    owner->raise_event(event_id::ANIM_DEST_REACHED);
    hand_reached = 1;
  }
}

void attach_hand_to_point::apply_compensation(float d) {
  // Taken ahead of apply_root_motion, so the displacement reported at the end covers the whole
  // update.
  const vector3d before = owner_position(owner);
  matrix4x4 current = *owner->world_po;
  // Only this copy goes back to the anchor; its rotation is still the owner's present one.
  po_set_position(current, anchor_position);
  matrix4x4 animated;
  apply_root_motion(animated);
  matrix4x4 r;
  get_frame_orientation(r, d, current, animated);
  // A first hit on a target straight overhead turns the owner toward the
  // target's horizontal direction (the world's vertical, not the owner's).
  if (held(*this, als_var::COMBAT_FIRST_TARGET_HIT_THIS_FRAME) &&
      layer->number_variable(als_var::COMBAT_FIRST_TARGET_HIT_THIS_FRAME) > 0.5f &&
      held(*this, als_var::COMBAT_PRIMARY_TARGET_DELTA_NORM)) {
    vector3d v = layer->vector_variable(als_var::COMBAT_PRIMARY_TARGET_DELTA_NORM);
    // A delta of (0.3, 0.95, 0) passes the test, flattens and normalises to (1, 0, 0), and the
    // owner looks along +x. With y at 0.5 the orientation from get_frame_orientation stays.
    if (v.y > 0.9f) {
      v.y = 0.0f;
      v.normalize();
      matrix4x4_look_at(r, v3_add(po_position(r), v));
    }
  }
  vector3d p;
  get_frame_position(p, d, current, animated);
  // Set last, so it replaces whatever position the orientation steps left in r.
  po_set_position(r, p);
  owner->set_abs_po(r);
  // The displacement of this update, as every mocomp reports it (the
  // distance from the anchor would grow without bound and count earlier
  // updates' movement again).
  owner->apply_relative_translation(v3_sub(owner_position(owner), before), d);
}

// ---- constant_move_hand_to_point ----

void constant_move_hand_to_point::initialize(animation_logic_system* system, uint32_t layer_id) {
  attach_hand_to_point::initialize(system, layer_id);
  // The in-place constructor sets neither flag, so both get their starting values here.
  arrived = 0;
  first_update = 1;
}

vector3d& constant_move_hand_to_point::compensate_position(vector3d& out, float dt, const matrix4x4& current,
                                                           const matrix4x4&) {
  const vector3d cur = po_position(current);
  // At the exact point there is no direction to normalise, so the position is returned unchanged.
  if (cur.x == destination.x && cur.y == destination.y && cur.z == destination.z) {
    out = cur;
    return out;
  }
  const float speed = held(*this, als_var::DESIRED_SPEED) ? layer->number_variable(als_var::DESIRED_SPEED) : 1.0f;
  // The step is not shortened near the goal: at speed 4 and dt 0.1 it is 0.4 even with 0.1 left.
  // apply_compensation detects the overshoot.
  out = v3_add(cur, v3_scale(normalized(v3_sub(destination, cur)), speed * dt));
  return out;
}

void constant_move_hand_to_point::apply_compensation(float d) {
  const matrix4x4 current = *owner->world_po;
  const vector3d start = po_position(current);
  const vector3d e0 = v3_sub(destination, start);
  matrix4x4 animated;
  apply_root_motion(animated);
  matrix4x4 r;
  get_frame_orientation(r, d, current, animated);
  // The first update that finds the point away keeps the root motion only.
  if (first_update && (e0.x != 0.0f || e0.y != 0.0f || e0.z != 0.0f)) {
    first_update = 0;
    // Leaving here also drops the orientation just computed, and arrived cannot be set on this
    // update.
    return;
  }
  vector3d p;
  get_frame_position(p, d, current, animated);
  po_set_position(r, p);
  owner->set_abs_po(r);
  owner->apply_relative_translation(v3_sub(owner_position(owner), start), d);
  if (!hand_reached) {
    const vector3d e = v3_sub(destination, p);
    // A negative dot product means the step crossed the point: with 0.2 left and a step of 0.4, e0
    // is 0.2, e is -0.2 and the product is -0.04.
    if (vector3d_dot(e, e0) < 0.0f || e.length() < 0.0001f) arrived = 1;
  }
  first_update = 0;
}

void constant_move_hand_to_point::check_destination_reached(float) {
  if (arrived && !hand_reached) {
    owner->raise_event(event_id::ANIM_DEST_REACHED);
    hand_reached = 1;
  }
}

// ---- combat_pole_swing_attach ----

void combat_pole_swing_attach::initialize(animation_logic_system* system, uint32_t layer_id) {
  // The reads inside see the cleared pole fields; the first update's
  // refresh replaces what they give before anything is applied.
  signal_move_and_face::initialize(system, layer_id);
  // The owner's own position and forward row serve as defaults when no pole is found below.
  const matrix4x4& po = *owner->world_po;
  pole_centre = po_position(po);
  pole_facing = vector3d(po.m[2][0], po.m[2][1], po.m[2][2]);
  max_move_speed = float_param(layer, mash_name_hash("movement_speed"), 500.0f);
  if (has_player_interface(owner)) {
    vector3d a, b;
    bool steep = false;
    // An interface that holds no pole leaves the owner's own position.
    if (als_owner().player_pole(owner, &a, &b, &steep)) {
      steep_pole = steep ? 1 : 0;
      pole_centre = v3_scale(v3_add(a, b), 0.5f);
      // Ends at (-1, 1.5, 1) and (1, 1.5, 1) give the direction (1, 0, 0), whose cross product
      // with up is (0, 0, 1). read_desired_forward uses this side only for a pole that is not
      // steep.
      pole_side = normalized(v3_cross(normalized(v3_sub(b, a)), world_up));
    }
  } else if (owner->has_ai()) {
    if (entity_base* pole = entity_base_from_handle(als_ai_source().ai_pole_handle(owner))) {
      // An AI's pole counts as steep, so its facing follows the destination and pole_side is not
      // needed. A handle that resolves to nothing keeps the defaults.
      steep_pole = 1;
      pole_centre = po_position(*pole->world_po);
    }
  }
}

void combat_pole_swing_attach::read_desired_destination() {
  const vector3d here = owner_position(owner);
  destination = here;
  if (!has_player_interface(owner)) return;
  vector3d hand;
  if (!prop_hand_position(owner, true, hand)) return;
  destination = v3_add(here, v3_sub(pole_centre, hand));
  has_destination = 1;
}

void combat_pole_swing_attach::read_desired_forward() {
  if (held(*this, als_var::DESIRED_DESTINATION)) {
    vector3d to = v3_sub(layer->vector_variable(als_var::DESIRED_DESTINATION), pole_centre);
    to.y = 0.0f;
    pole_facing = normalized(to);
  }
  if (!steep_pole) {
    // Both signs of pole_side lie across the pole, and the one on the destination's side is
    // chosen. With a side of (0, 0, 1) and a destination behind, the product is -1 and the side
    // becomes (0, 0, -1). A product of zero keeps the present sign.
    if (vector3d_dot(pole_side, pole_facing) < 0.0f) pole_side = v3_scale(pole_side, -1.0f);
    pole_facing = pole_side;
  }
  desired_forward = pole_facing;
  has_desired_forward = 1;
}

void combat_pole_swing_attach::read_desired_up() { desired_up = world_up; }

}  // namespace als
