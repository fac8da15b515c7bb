/*
 * Moves and turns a synchronised pair together before the base class aligns it. begin reads the
 * parameters and signal times into fields, at initialize and when a state is entered, and update
 * works from those fields. A frame settles the wall hit first, then up and slide_direction, then
 * applies the turn, and after it either the pull to the wall or the slide. The base update runs
 * last, so the alignment starts from the moved places, while the lock flags used here are the ones
 * it left the frame before.
 */
#include "anim/mocomp/sync/sync_momentum.h"

#include "anim/als/definition/als_class_names.h"
#include "anim/als/machine/als_state_machine.h"
#include "anim/als/animation_logic_system.h"
#include "anim/als/als_variable_names.h"
#include "anim/jobs/animation_runtime_services.h"
#include "anim/mocomp/sync/sync_pair.h"
#include "core/math/scalar/angles.h"
#include "core/math/scalar/fast_math.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_math.h"
#include "entity/model/entity_names.h"

namespace als {

namespace {

// Multiplies the dt / window share. With small steps, and a facing carried on from frame to frame,
// about e^-3.14 of the angle, some 4 percent, is left when the window ends.
constexpr float sturn_rate = 3.14159012f;
const vector3d world_up(0.0f, 1.0f, 0.0f);

// Seconds to the signal's next occurrence, unscaled; `missing` when the
// animation has none.
float signal_time_or(const state_machine* layer, uint32_t signal, float missing) {
  const float t = layer ? layer->get_time_to_event(signal, nullptr, false, nullptr) : -1.0f;
  return t < 0.0f ? missing : t;
}

// v without its part along up (up as it is, not normalised).
vector3d across(const vector3d& v, const vector3d& up) { return v3_sub(v, v3_scale(up, vector3d_dot(v, up))); }

bool held(const state_machine* layer, uint32_t id, vector3d* out) { return held_vector(layer, id, out); }

void report(entity_base* e, const vector3d& d, float dt) {
  if (e->is_actor()) static_cast<actor*>(e)->apply_relative_translation(d, dt);
}

// The entity moved by d, keeping its rotation.
void shift(entity_base* e, const vector3d& d, float dt) {
  if (!e || !e->world_po) return;
  e->set_abs_position(v3_add(sync_origin(e), d));
  report(e, d, dt);
}

// The rotation of `turned` on the entity, at its own position.
void take_orientation(entity_base* e, const matrix4x4& turned) {
  if (!e || !e->world_po) return;
  matrix4x4 w = turned;
  // Only the axes are taken over; without the entity's own origin the second actor would land on
  // the first, whose transform `turned` comes from.
  po_set_position(w, sync_origin(e));
  e->set_abs_po(w);
}

}  // namespace

void momentum_sync_move_and_face::initialize(animation_logic_system* system, uint32_t layer_id) {
  sync_move_and_face::initialize(system, layer_id);
  begin(0.03333334f);
}

void momentum_sync_move_and_face::pre_update(float dt) {
  // begun lets begin run once between two pre_updates: a state entry seen right after initialize
  // finds it set, and nothing is read twice. Clearing it afterwards lets the next entry read
  // again.
  if (als && als->any_machine_entered_state()) begin(dt);
  begun = false;
}

void momentum_sync_move_and_face::read_signal_times() {
  // Without signals both windows cover the whole animation. The times are later compared with the
  // animation's own clock, so they are taken at a state's start, not refreshed each frame.
  const float length = layer ? layer->get_anim_length() : 0.0f;
  move_begin = signal_time_or(layer, event_id::MOVE_BEGIN, 0.0f);
  move_end = signal_time_or(layer, event_id::MOVE_END, length);
  rotate_begin = signal_time_or(layer, event_id::ROTATE_BEGIN, 0.0f);
  rotate_end = signal_time_or(layer, event_id::ROTATE_END, length);
}

void momentum_sync_move_and_face::begin(float dt) {
  (void)dt;
  if (begun) return;
  begun = true;
  read_signal_times();
  if (owner && owner->world_po) {
    up = po_axis(*owner->world_po, 1);
    slide_direction = po_axis(*owner->world_po, 2);
  } else {
    up = world_up;
    slide_direction = vector3d(0.0f, 0.0f, 1.0f);
  }
  stick_speed_min = float_param(layer, als_param::stick_speed_min, 20.0f);
  slide_speed_min = float_param(layer, als_param::slide_speed_min, 0.0f);
  slide_speed_max = float_param(layer, als_param::slide_speed_max, 0.0f);
  turn_rate = float_param(layer, als_param::turn_rate, -1.0f);
  if (turn_rate >= 0.0f) turn_rate *= radians_per_degree;
  apply_slide = int_param(layer, als_param::apply_slide, 0) != 0;
  apply_turn = static_cast<uint32_t>(int_param(layer, als_param::apply_turn, 0));
  apply_turn_constant = int_param(layer, als_param::apply_turn_constant, 0) != 0;
  preserve_y_facing = int_param(layer, als_param::preserve_y_facing, 0) != 0;
  no_reorient_to_vertical = int_param(layer, als_param::no_reorient_to_vertical, 0) != 0;
  vertical_speed = float_param(layer, als_param::reorient_to_vertical_speed, 1.0f);
  stick_to_collision = int_param(layer, als_param::stick_to_collision, 0) != 0;
  hit_height_min = float_param(layer, als_param::hit_height_min, 2.0f);
  hit_norm_offset = float_param(layer, als_param::hit_norm_offset, 0.25f);
  slide_speed = slide_speed_max;
}

void momentum_sync_move_and_face::capture_wall_hit(float dt) {
  (void)dt;
  float hit = 0.0f;
  if (!held_number(layer, als_var::HAD_WALL_COLLISION, &hit) || !(hit > 0.0001f)) return;
  wall_hit = true;
  hit_forward = vector3d(0.0f, 0.0f, 0.0f);
  held(layer, als_var::DESIRED_FORWARD_VECTOR, &hit_forward);
  vector3d destination(0.0f, 0.0f, 0.0f);
  held(layer, als_var::DESIRED_DESTINATION, &destination);
  hit_destination = v3_add(destination, v3_scale(hit_forward, hit_norm_offset));
  const float height = als ? als_computed_float_value(als->get_cache(), als, layer, als_var::HEIGHT_ABOVE_FLOOR) : 0.0f;
  // The point rises by the whole minimum, not by the difference: at height 1 with a minimum of 2
  // it goes up by 2.
  if (hit_height_min > height) hit_destination = v3_add(hit_destination, v3_scale(world_up, hit_height_min));
}

void momentum_sync_move_and_face::update_direction(float dt) {
  (void)dt;
  // At the default speed of 1 up becomes the vertical at once; at 0.5 an up tilted by 60 degrees
  // goes from y 0.5 to y 0.75.
  if (!preserve_y_facing && !no_reorient_to_vertical)
    up = vertical_speed > 0.9999f ? world_up : v3_add(v3_scale(up, 1.0f - vertical_speed), v3_scale(world_up, vertical_speed));
  vector3d forward;
  // A wall hit outranks DESIRED_FORWARD_VECTOR and faces the pair back along hit_forward. With
  // neither, the previous direction stays and is only flattened against the new up.
  if (stick_to_collision && wall_hit)
    slide_direction = v3_scale(hit_forward, -1.0f);
  else if (held(layer, als_var::DESIRED_FORWARD_VECTOR, &forward))
    slide_direction = forward;
  slide_direction = across(slide_direction, up);
}

vector3d& momentum_sync_move_and_face::compute_slide(vector3d& out, float dt) {
  const float span = move_end - move_begin;
  float f;
  if (span < 0.0001f) {
    f = anim_time > move_begin ? 1.0f : 0.0f;
  } else {
    // For a window from 0.2 to 0.6 and speeds 10 down to 2, time 0.4 gives f = 0.5 and a speed of
    // 2 + 8 * 0.5 = 6, so a dt of 0.1 slides 0.6 units.
    f = (move_end - anim_time) / span;
    f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
  }
  slide_speed = slide_speed_min + (slide_speed_max - slide_speed_min) * f;
  out = (anim_time < move_begin || anim_time > move_end) ? vector3d(0.0f, 0.0f, 0.0f)
                                                          : v3_scale(slide_direction, slide_speed * dt);
  return out;
}

// Measures the signed angle from out's forward to the slide direction, both flattened against up,
// and turns out about up by part of it. If either nearly vanishes when flattened there is no
// heading to compare, and out stays as it is.
matrix4x4& momentum_sync_move_and_face::turn_toward_slide(matrix4x4& out, float dt, float share) {
  vector3d d = across(slide_direction, up);
  if (d.length_squared() <= 0.0001f) return out;
  d.normalize();
  vector3d f = across(po_axis(out, 2), up);
  if (f.length_squared() <= 0.0001f) return out;
  f.normalize();
  vector3d l = across(v3_scale(po_axis(out, 0), -1.0f), up);
  l.normalize();
  float a = fast_atan2(vector3d_dot(l, d), vector3d_dot(f, d));
  // The rate caps the angle and share is ignored: 90 degrees a second at dt 0.1 allows 9 degrees,
  // and a smaller rest is turned whole. A rate of zero goes by share, like a negative one.
  if (turn_rate > 0.0f) {
    const float m = turn_rate * dt;
    if (a < -0.01f && -m > a) a = -m;
    if (a > 0.01f && a > m) a = m;
  } else {
    a *= share;
  }
  if (!(a > 0.01f || a < -0.01f)) return out;
  matrix4x4 r;
  r.set_rotation_about_axis(up, a);
  matrix4x4_multiply(out, out, r);
  return out;
}

bool momentum_sync_move_and_face::turn_start(matrix4x4& out, entity_base* actor_x) {
  entity_base* x = actor_x ? actor_x : owner;
  if (!x || !x->world_po) {
    out.set_identity();
    return false;
  }
  out = *x->world_po;
  return true;
}

void momentum_sync_move_and_face::tilt_onto_up(matrix4x4& out) {
  if (up.length_squared() > 0.0001f) tilt_y_onto(out, up);
}

matrix4x4& momentum_sync_move_and_face::compute_turn(matrix4x4& out, float dt, entity_base* actor_x) {
  if (!turn_start(out, actor_x)) return out;
  if (preserve_y_facing) up = po_axis(out, 1);
  tilt_onto_up(out);
  if (anim_time < rotate_begin) return out;
  float p;
  if (anim_time <= rotate_end) {
    p = 1.0f;
    if (apply_turn != 0 && !apply_turn_constant) {
      // With the window ending at 0.6 and dt 0.1, time 0.1 leaves 0.5, so a fifth is turned: 18 of
      // 90 degrees. At 0.5 fewer than two steps are left and the whole rest is turned.
      const float rem = rotate_end - anim_time;
      // A window that closes now (or has no length) turns the whole rest.
      p = (2.0f * dt > rem || rem < 0.0001f) ? 1.0f : dt / rem;
    }
  } else {
    p = rotate_end > anim_time - dt ? 1.0f : 0.0f;  // the frame that crosses ROTATE_END
  }
  return turn_toward_slide(out, dt, p);
}

matrix4x4& sturn_sync_move_and_face::compute_turn(matrix4x4& out, float dt, entity_base* actor_x) {
  if (!turn_start(out, actor_x)) return out;
  if (preserve_y_facing)
    up = po_axis(out, 1);
  else if (!no_reorient_to_vertical)
    up = world_up;
  tilt_onto_up(out);
  if (anim_time < rotate_begin) return out;
  float p = 1.0f;
  const float span = rotate_end - rotate_begin;
  // A window without length turns the whole rest at once.
  if (apply_turn != 0 && !apply_turn_constant && span >= 0.0001f) {
    if (anim_time <= rotate_end) {
      // Divides by the whole window, not by the time left, so full frames take an equal fraction
      // of what remains: dt 0.05 in a window of 1 gives about 0.157, or 14 of 90 degrees.
      p = dt / span;
      // The entering frame counts only its part inside the window: begin 0.2, time 0.25 and dt 0.1
      // give half. At dt 0 the test fails, as the time is already at or past rotate_begin, so
      // nothing is divided by zero.
      if (rotate_begin > 0.0001f && rotate_begin > anim_time - dt) p *= (anim_time - rotate_begin) / dt;
      p *= sturn_rate;
    } else if (rotate_end > anim_time - dt) {
      p = (1.0f - (anim_time - rotate_end) / dt) * dt / span * sturn_rate;
    }
  }
  return turn_toward_slide(out, dt, p);
}

void momentum_sync_move_and_face::update(float dt) {
  capture_wall_hit(dt);
  update_direction(dt);
  entity_base* first = nullptr;
  entity_base* second = nullptr;
  if (find_sync_pair(*this, &first, &second)) {
    anim_time = layer ? layer->get_anim_time() : 0.0f;
    if (apply_turn != 0) {
      matrix4x4 turned;
      // One transform, built from the first actor, serves both sides: with apply_turn 2 the second
      // takes it while the first keeps its facing.
      compute_turn(turned, dt, first);
      if (apply_turn & 1u) take_orientation(first, turned);
      if (apply_turn & 2u) take_orientation(second, turned);
    }
    // The lock flags are false until the base update has set them, so in the first frame after
    // initialize no side is carried. This branch replaces the slide even then.
    if (stick_to_collision && wall_hit) {
      // The anchored side (the one the alignment does not move) goes to the
      // wall; the free side follows it through the alignment.
      const float reach = stick_speed_min * dt;
      entity_base* sides[] = {first, second};
      const bool anchored[] = {lock_position_a, lock_position_b};
      for (int k = 0; k < 2; ++k) {
        if (!anchored[k] || !sides[k] || !sides[k]->world_po) continue;
        vector3d d = v3_sub(hit_destination, sync_origin(sides[k]));
        if (d.length() > reach) vector3d_set_length(d, reach);
        shift(sides[k], d, dt);
      }
    } else if (apply_slide) {
      // The slide follows the owner's forward as it stands after the turn above, not the direction
      // update_direction chose.
      if (owner && owner->world_po) {
        up = po_axis(*owner->world_po, 1);
        slide_direction = po_axis(*owner->world_po, 2);
      }
      vector3d d;
      compute_slide(d, dt);
      shift(first, d, dt);
      shift(second, d, dt);
    }
  }
  sync_move_and_face::update(dt);
}

}  // namespace als
