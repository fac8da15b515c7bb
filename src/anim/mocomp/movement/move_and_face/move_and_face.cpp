/*
 * Carries position and facing through separate windows counted in animation seconds. initialize
 * measures the windows from the signal lists and takes defaults from the owner's transform. update
 * then reads the desired variables, counts down the delays, corrects the owner and only afterwards
 * takes the step off the time left. apply_compensation saves the transform, applies root motion,
 * and asks the two get_frame_ functions for a mode; the compensate_ functions turn the step into a
 * fraction of the window, and step_position and step_orientation do the geometry. A window that
 * closes in a clamped step lands on exactly zero, which check_destination_reached looks for.
 */
#include "anim/mocomp/movement/move_and_face/move_and_face.h"

#include <cmath>

#include "anim/als/definition/als_class_names.h"
#include "anim/als/frame/als_frame_services.h"
#include "anim/als/machine/als_state_machine.h"
#include "anim/als/animation_logic_system.h"
#include "anim/als/als_variable_names.h"
#include "anim/ik/crawl/crawl_ik.h"
#include "core/math/scalar/fast_math.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_math.h"
#include "entity/model/entity_names.h"

namespace als {

namespace {

// The steps work in double and store float: the 0.0001 and 0.01 thresholds
// they compare against sit close to float rounding of the products.
struct dvec {
  double x, y, z;
};
dvec dv(const vector3d& v) { return {v.x, v.y, v.z}; }
dvec row(const matrix4x4& m, int r) { return {m.m[r][0], m.m[r][1], m.m[r][2]}; }
vector3d fv(const dvec& v) { return vector3d(static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)); }
dvec operator+(const dvec& a, const dvec& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
dvec operator-(const dvec& a, const dvec& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
dvec operator*(const dvec& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double dot(const dvec& a, const dvec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
dvec cross(const dvec& a, const dvec& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double length_squared(const dvec& v) { return dot(v, v); }
// A zero vector stays zero.
dvec normalized(const dvec& v) {
  const double l = std::sqrt(length_squared(v));
  return l > 0.0 ? v * (1.0 / l) : v;
}
// Float pi/2 and, on the next line, float 2 pi, both widened to double; they lie about 4e-8 and
// 1.7e-7 above the true values.
constexpr double half_pi = 1.5707963705062866;
constexpr double two_pi = 6.283185482025146;

// R := R x (the rotation that turns vectors by `angle` about the unit axis
// by the right-hand rule).
void turn_right_handed(matrix4x4& r, const dvec& axis, double angle) {
  matrix4x4 rotation;
  rotation.set_identity();
  // The sign is flipped here, so callers can think in the right-hand rule throughout.
  rotation.set_rotation_about_axis(fv(axis), static_cast<float>(-angle));
  // The axes are the rows of r, so multiplying on the right turns them about an axis given in
  // world space. Row 3 goes through the same product, which does no harm because
  // apply_compensation writes the position after the orientation.
  matrix4x4_multiply(r, r, rotation);
}

bool same_point(const vector3d& a, const vector3d& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// The layer holds the number variable with a value above `threshold`.
bool number_above(const state_machine* layer, uint32_t variable, float threshold) {
  return layer && layer->is_variable_set(variable) && layer->number_variable(variable) > threshold;
}


// The phase's mode: before the window, open, closed.
int32_t phase_mode(float start_delay, float time_left, int32_t before, int32_t during, int32_t after) {
  int32_t mode = before;
  // The order of the two tests matters: a closed window also has a start delay of zero, so the
  // time left is tested last and wins. Delay 0 with 0.3 left gives during; delay 0 with 0 left
  // gives after.
  if (start_delay <= 0.0f) mode = during;
  if (time_left <= 0.0f) mode = after;
  return mode;
}

// The share of the remaining window that a scaled step covers; 1 once the
// window has closed.
float window_fraction(double step, float time_left, float window_length) {
  if (time_left <= 0.0f) return 1.0f;
  // The time left is capped at the window's length, and a length of zero makes the fraction 1
  // instead of dividing by zero.
  const double d = time_left > window_length ? window_length : time_left;
  if (!(d > 0.0)) return 1.0f;
  // This equals step / d: a step of 0.25 with 1 second left gives 0.25, and with 0.75 left gives
  // 1/3, so equal steps over a shrinking remainder add up to the whole way. The clamps below keep
  // a step longer than the window from overshooting.
  double f = 1.0 - (d - step) / d;
  if (f < 0.0) f = 0.0;
  if (f > 1.0) f = 1.0;
  return static_cast<float>(f);
}

// Stretches the last piece of an open window to the size of the step. With 0.05 left and a step of
// 0.1 the time left becomes 0.1, so an unscaled step yields the fraction 1 and consume_window then
// lands on exactly 0. The window length is raised along with it, since window_fraction would
// otherwise cut the time left back down.
void clamp_window(float d, float start_delay, float& time_left, float& window_length) {
  if (start_delay < 0.0001 && time_left > 0.0f && d > time_left) time_left = d;
  if (window_length > 0.0f && time_left > window_length) window_length = time_left;
}

// Resets the value and its set mark together, for a variable in the stored vector range; a lower
// id would wrap the unsigned slot.
void clear_vector(variable_block& block, uint32_t variable) {
  const uint32_t slot = variable - als_first_stored_vector;
  block.vectors[slot] = vector3d(0.0f, 0.0f, 0.0f);
  block.vector_hash_set[slot] = 0;
}

}  // namespace

// ---- the signal scans ----

bool move_and_face::earliest_signal_time(const signal_list& list, float* out) const {
  bool found = false;
  float best = 0.0f;
  if (layer) {
    for (uint32_t i = 0; i < list.count; ++i) {
      const float t = layer->get_time_to_event(list.names[i]->value, nullptr, false, nullptr);
      if (t >= 0.0f && (!found || t < best)) {
        best = t;
        found = true;
      }
    }
  }
  // On failure the output still gets a usable value, the time to the end of the cycle. The end
  // functions keep it, so a window without an end signal closes with the cycle; the start
  // functions ignore it and use 0, so a window without a start signal is open at once.
  if (found) {
    *out = best;
    return true;
  }
  *out = layer ? layer->get_anim_length() - layer->get_anim_time() : 0.0f;
  return false;
}

bool move_and_face::any_signal_ahead(const signal_list& list) const {
  if (!layer) return false;
  for (uint32_t i = 0; i < list.count; ++i)
    if (layer->get_time_to_event(list.names[i]->value, nullptr, false, nullptr) >= 0.0f) return true;
  return false;
}

// ---- windows ----

void move_and_face::compute_window_starts() {
  compute_face_start();
  compute_move_start();
}

void move_and_face::compute_window_ends() {
  compute_face_end();
  compute_move_end();
}

void move_and_face::compute_move_start() {
  float t = 0.0f;
  move_start_delay = (move_start_signals.count != 0 && earliest_signal_time(move_start_signals, &t)) ? t : 0.0f;
}

void move_and_face::compute_face_start() {
  float t = 0.0f;
  face_start_delay = (face_start_signals.count != 0 && earliest_signal_time(face_start_signals, &t)) ? t : 0.0f;
}

// The result counts from now, not from the opening; initialize and rearm_windows subtract the
// start delay afterwards. The floor is there because phase_mode reads zero or less as a closed
// window.
void move_and_face::compute_move_end() {
  earliest_signal_time(move_end_signals, &move_time_left);
  if (move_time_left < 0.0001f) move_time_left = 0.0001f;
}

void move_and_face::compute_face_end() {
  earliest_signal_time(face_end_signals, &face_time_left);
  if (face_time_left < 0.0001f) face_time_left = 0.0001f;
}

// With empty lists both windows close at the end of the cycle. An override supplies names here,
// and since a signal_list holds only a pointer, the array must outlive the mocomp.
void move_and_face::set_end_signals() {
  face_end_signals = {nullptr, 0};
  move_end_signals = {nullptr, 0};
}

// Empty start lists open both windows at once and also keep rearm_windows from ever opening them
// again.
void move_and_face::set_start_signals() {
  face_start_signals = {nullptr, 0};
  move_start_signals = {nullptr, 0};
}

float move_and_face::consume_start_delay(float dt, float& delay) {
  if (delay > 0.0f) {
    delay -= dt;
    if (delay < 0.0f) {
      const float overshoot = -delay;
      delay = 0.0f;
      return overshoot;
    }
  }
  return 0.0f;
}

void move_and_face::clamp_windows(float dt) {
  clamp_window(dt, face_start_delay, face_time_left, face_window_length);
  clamp_window(dt, move_start_delay, move_time_left, move_window_length);
}

// Opens a closed window again when one of its start signals lies ahead. The test is for a strictly
// negative time left, so a window that has just closed at zero waits for a later update. Both
// times are measured from now, so the delay is subtracted: a start 0.2 ahead and an end 0.6 ahead
// leave a window of 0.4.
void move_and_face::rearm_windows() {
  if (face_time_left < 0.0f && any_signal_ahead(face_start_signals)) {
    compute_face_start();
    compute_face_end();
    face_time_left -= face_start_delay;
    if (face_time_left < 0.0001f) face_time_left = 0.0001f;
    face_window_length = face_time_left;
  }
  if (move_time_left < 0.0f && any_signal_ahead(move_start_signals)) {
    compute_move_start();
    compute_move_end();
    move_time_left -= move_start_delay;
    if (move_time_left < 0.0001f) move_time_left = 0.0001f;
    move_window_length = move_time_left;
  }
}

void move_and_face::check_destination_reached(float dt) {
  (void)dt;
  // Zero is seen on the closing update; afterwards the time left goes negative. Windows that close
  // on different updates therefore raise no event, because the earlier one is already below zero
  // when the later one arrives.
  if (std::fabs(face_time_left) < 0.0001f && std::fabs(move_time_left) < 0.0001f && owner)
    owner->raise_event(event_id::ANIM_DEST_REACHED);
}

// ---- the desired variables ----

void move_and_face::read_desired_destination() {
  // An unset variable leaves the last destination and its flag as they were, so clearing the
  // variable during the state does not stop the movement toward the old point.
  if (!layer || !layer->is_variable_set(als_var::DESIRED_DESTINATION)) return;
  destination = layer->vector_variable(als_var::DESIRED_DESTINATION);
  has_destination = 1;
}

void move_and_face::read_desired_forward() {
  if (!layer || !layer->is_variable_set(als_var::DESIRED_FORWARD_VECTOR)) return;
  desired_forward = layer->vector_variable(als_var::DESIRED_FORWARD_VECTOR);
  has_desired_forward = 1;
}

void move_and_face::read_desired_up() {
  // There is no flag for the up vector: until the variable is set, the owner's own up from
  // initialize stands.
  if (!layer || !layer->is_variable_set(als_var::DESIRED_UP_VECTOR)) return;
  desired_up = layer->vector_variable(als_var::DESIRED_UP_VECTOR);
}

// initialize calls the read_ functions directly while updates come through these, so an override
// of a refresh_ function changes the updates and not the first read.
void move_and_face::refresh_destination() { read_desired_destination(); }
void move_and_face::refresh_forward() { read_desired_forward(); }
void move_and_face::refresh_up() { read_desired_up(); }

void move_and_face::refresh_desired(float dt) {
  (void)dt;
  refresh_windows();
  refresh_destination();
  refresh_forward();
  refresh_up();
}

// ---- lifetime ----

void move_and_face::initialize(animation_logic_system* system, uint32_t layer_id) {
  // Comes before everything that reads layer or owner, since neither is assigned in this function.
  motion_compensator::initialize(system, layer_id);
  max_move_speed = 0.0f;
  max_turn_rate = 0.0f;
  move_speed = -1.0f;
  turn_speed = -1.0f;
  move_mode_before = face_mode_before = mocomp_animation;
  move_mode_during = face_mode_during = mocomp_compensate;
  move_mode_after = face_mode_after = mocomp_animation;
  face_start_delay = move_start_delay = 0.0f;
  face_time_left = move_time_left = 0.0f;
  last_anim_time = layer ? layer->get_anim_time() : 0.0f;

  matrix4x4 po;
  po.set_identity();
  // Without an owner transform the identity stands in, which puts the start at the origin with z
  // forward and y up.
  if (owner && owner->world_po) po = *owner->world_po;
  start_position = po_position(po);

  // The lists have to be in place before the windows are measured, and the starts before the
  // subtraction that turns each end into a length counted from the opening.
  set_start_signals();
  set_end_signals();
  compute_window_starts();
  compute_window_ends();
  face_time_left -= face_start_delay;
  if (face_time_left < 0.0001f) face_time_left = 0.0001f;
  move_time_left -= move_start_delay;
  if (move_time_left < 0.0001f) move_time_left = 0.0001f;
  face_window_length = face_time_left;
  move_window_length = move_time_left;

  // Defaults go in first and the flags are cleared, because the read_ functions write only what
  // the layer holds. The flags matter later: without them get_frame_position and
  // get_frame_orientation fall back to the animation.
  destination = start_position;
  desired_forward = vector3d(po.m[2][0], po.m[2][1], po.m[2][2]);
  desired_up = vector3d(po.m[1][0], po.m[1][1], po.m[1][2]);
  has_destination = 0;
  has_desired_forward = 0;
  read_desired_destination();
  read_desired_forward();
  read_desired_up();

  use_ik_crawl = int_param(layer, als_param::use_ik_crawl) != 0 ? 1 : 0;
  if (use_ik_crawl) crawl_ik_begin(owner, system, layer_id);
}

void move_and_face::deactivate() {
  // A state entered on request inherits the desired vectors its requester
  // set; one reached by the rules starts without them.
  if (layer && !layer->was_entered_by_request()) {
    // Clears every block of the layer, so that no block still holds an old target for the next
    // state.
    for (variable_block& block : layer->blocks) {
      clear_vector(block, als_var::DESIRED_FORWARD_VECTOR);
      clear_vector(block, als_var::DESIRED_UP_VECTOR);
      clear_vector(block, als_var::DESIRED_DESTINATION);
    }
  }
  if (use_ik_crawl) crawl_ik_end(owner);
}

// The family runs on animation time: the step is how far the layer's
// animation advanced (whole cycles counted), not the frame's dt.
void move_and_face::update(float dt) {
  (void)dt;
  if (!layer) return;
  const float t = layer->get_anim_length() * layer->get_anim_phase();
  const float d = t - last_anim_time;
  // A paused or restarted animation, or a second update in one frame, stalls
  // the mocomp until the animation has passed where it last counted.
  if (static_cast<double>(d) <= 0.0001) return;
  refresh_desired(d);
  // The delays are consumed before the clamp because clamp_window acts only on a window that is
  // already open.
  face_time_left -= consume_start_delay(d, face_start_delay);
  move_time_left -= consume_start_delay(d, move_start_delay);
  clamp_windows(d);
  apply_compensation(d);
  // The step comes off after the compensation, which needs the time left from before it. A step of
  // 0.25 into a 1-second window must cover 1/4; consuming first would make it 0.25 / 0.75, a
  // third, and would turn the closing update into the after phase.
  if (face_start_delay < 0.0001f) consume_window(d, face_time_left);
  if (move_start_delay < 0.0001f) consume_window(d, move_time_left);
  check_destination_reached(d);
  rearm_windows();
  last_anim_time = t;
}

// ---- the steps ----

vector3d& move_and_face::step_position(vector3d& out, float dt, float fraction, const matrix4x4& po) {
  const vector3d cur_f = po_position(po);
  const dvec cur = dv(cur_f);
  const dvec dest = dv(destination);
  const double f = fraction;
  const double step_time = dt;
  if (int_param(layer, als_param::use_alt_linear) != 0) {
    // Along the straight line through the destination: the point the window
    // has not yet used of the whole way, back along the current approach.
    if (same_point(cur_f, destination)) {
      out = cur_f;
      return out;
    }
    // The distance is measured from where the mocomp began but laid off along the line from the
    // current position, so with a fraction of 1 the point is the destination from wherever the
    // owner stands.
    const double total = std::sqrt(length_squared(dest - dv(start_position)));
    const dvec n = normalized(dest - cur);
    dvec p = dest - n * ((1.0 - f) * total);
    const dvec move = p - cur;
    const double moved = std::sqrt(length_squared(move));
    if (max_move_speed > 0.0001f && moved / step_time > max_move_speed)
      p = cur + normalized(move) * (static_cast<double>(max_move_speed) * step_time);
    out = fv(p);
    return out;
  }
  if (same_point(cur_f, destination)) {
    out = cur_f;
    return out;
  }
  const dvec v = dest - cur;
  const double len = std::sqrt(length_squared(v));
  // An offset of 0.0001 or less is kept as it is rather than divided by its tiny length, and the
  // resulting move is smaller still.
  const dvec dir = len > 0.0001 ? v * (1.0 / len) : v;
  double step = len * f;
  const double constant_step = static_cast<double>(move_speed) * step_time;
  // The constant speed replaces the fraction only while it stops short of the destination. At
  // speed 5 and a step of 0.1 it moves 0.5 with 10 to go; with 0.2 to go the fraction decides. The
  // cap below applies to either choice.
  if (move_speed > -1.0f && len > constant_step) step = constant_step;
  if (max_move_speed > 0.0001f && step / step_time > max_move_speed)
    step = static_cast<double>(max_move_speed) * step_time;
  out = fv(cur + dir * step);
  return out;
}

matrix4x4& move_and_face::step_orientation(matrix4x4& out, float dt, float fraction, const matrix4x4& po) {
  matrix4x4 r = po;
  const double f = fraction;
  const double step_time = dt;
  // A zero desired up stays zero through normalized, which is how has_up recognizes it.
  const dvec u = normalized(dv(desired_up));
  const dvec forward = normalized(dv(desired_forward));
  const bool has_up = length_squared(u) > 0.0001;
  if (has_up) {
    // Tilt the up axis toward U.
    const dvec up = row(r, 1);
    // This is the arc cosine of the dot product, from 0 when the axes agree to pi when they are
    // opposite.
    const double angle = half_pi - fast_asin(static_cast<float>(dot(up, u)));
    if (angle > 0.01 || angle < -0.01) {
      double step = angle * f;
      const double constant_step = static_cast<double>(turn_speed) * step_time;
      if (turn_speed > -1.0f && angle > constant_step) step = constant_step;
      if (max_turn_rate > 0.0001f && std::fabs(step / step_time) > max_turn_rate)
        step = std::copysign(static_cast<double>(max_turn_rate) * step_time, step);
      dvec axis = normalized(cross(up, u));
      // A normalized vector has length one or zero, so this catches the zero cross product of
      // opposite axes, where any perpendicular axis will do; the owner's own z serves.
      if (length_squared(axis) < 0.01) axis = row(r, 2);
      turn_right_handed(r, axis, step);
    }
  }
  // The heading about U. Without an up there is no axis to turn about.
  out = r;
  if (!has_up) return out;
  // Only the part of the desired forward across U defines a heading. If nothing is left of it, or
  // of the owner's own forward below, the function returns with just the tilt applied.
  const dvec p = forward - u * dot(forward, u);
  if (length_squared(p) <= 0.0001) return out;
  const dvec pn = normalized(p);
  const dvec z = row(r, 2);
  const dvec q = z - u * dot(z, u);
  if (length_squared(q) <= 0.0001) return out;
  const dvec qn = normalized(q);
  dvec left = row(r, 0) * -1.0;
  left = normalized(left - u * dot(left, u));
  // The angle is positive toward the owner's left. An owner facing +z that wants +x gets a dot
  // with left of -1 and so -pi/2.
  double a = fast_atan2(static_cast<float>(dot(left, pn)), static_cast<float>(dot(qn, pn)));
  // This test has to precede the forced direction: with -1, a leftover error of -0.005 would
  // otherwise become a turn of 6.278 radians.
  if (a >= -0.01 && a <= 0.01) return out;
  // -1 always turns toward the left side, 1 toward the right, even the long way.
  const int32_t direction = int_param(layer, als_param::turn_direction);
  if (direction == -1 && a < 0.0) a += two_pi;
  if (direction == 1 && a > 0.0) a -= two_pi;
  double step = a * f;
  // The cap compares magnitudes and copysign keeps the direction; turn_speed plays no part in the
  // heading.
  if (max_turn_rate > 0.0001f && std::fabs(step / step_time) > max_turn_rate)
    step = std::copysign(static_cast<double>(max_turn_rate) * step_time, step);
  // A positive angle turns the forward toward the left (-x) side, against
  // the right-hand sense about U.
  turn_right_handed(r, u, -step);
  out = r;
  return out;
}

namespace {

// The state's time scale at the animation's point times the playback speed.
// The time within the cycle is worked out here as get_anim_time does, from
// one read of the length and the phase (each read takes the controller's
// lock).
double scaled_step(const state_machine* layer, float dt) {
  if (!layer) return dt;
  double scale = 1.0;
  if (const state* s = layer->get_current_state()) {
    const float length = layer->get_anim_length();
    const float phase = layer->get_anim_phase();
    // The phase may count whole cycles: phase 2.25 of a 2-second animation is 0.5 seconds into its
    // cycle.
    scale = s->get_time_scale((phase - std::floor(phase)) * length, length);
  }
  return scale * static_cast<double>(layer->get_playback_speed()) * dt;
}

}  // namespace

vector3d& move_and_face::compensate_position(vector3d& out, float dt, const matrix4x4& current,
                                             const matrix4x4& animated) {
  (void)animated;
  const double a = scaled_step(layer, dt);
  const float f = window_fraction(a, move_time_left, move_window_length);
  return step_position(out, static_cast<float>(a), f, current);
}

vector3d& move_and_face::compensate_position_animated(vector3d& out, float dt, const matrix4x4& current,
                                                      const matrix4x4& animated) {
  (void)current;
  // Giving the animated transform for both arguments puts the correction on top of the root
  // motion, and an override of compensate_position takes effect in this mode too.
  return compensate_position(out, dt, animated, animated);
}

matrix4x4& move_and_face::compensate_orientation(matrix4x4& out, float dt, const matrix4x4& current,
                                                 const matrix4x4& animated) {
  (void)animated;
  const double a = scaled_step(layer, dt);
  const float f = window_fraction(a, face_time_left, face_window_length);
  return step_orientation(out, static_cast<float>(a), f, current);
}

matrix4x4& move_and_face::compensate_orientation_animated(matrix4x4& out, float dt, const matrix4x4& current,
                                                          const matrix4x4& animated) {
  (void)current;
  return compensate_orientation(out, dt, animated, animated);
}

namespace {

// A held or compensated channel owns the owner's movement: its physical
// velocity is zeroed.
void cancel_owner_velocity(actor* owner) {
  if (owner && als_owner().has_physical_interface(owner)) als_owner().cancel_velocity(owner, vector3d(0, 0, 0), true);
}

}  // namespace

vector3d& move_and_face::get_frame_position(vector3d& out, float dt, const matrix4x4& current,
                                            const matrix4x4& animated) {
  int32_t mode = phase_mode(move_start_delay, move_time_left, move_mode_before, move_mode_during, move_mode_after);
  // Hold needs no destination and survives the first test, but the disabling variable in the
  // second turns even hold into plain animation.
  if (mode != mocomp_hold && !has_destination)
    mode = mocomp_animation;
  else if (mode != mocomp_animation && number_above(layer, als_var::DISABLE_MOCOMP_MOVEMENT, 0.0001f))
    mode = mocomp_animation;
  switch (mode) {
    case mocomp_hold:
      out = po_position(current);
      cancel_owner_velocity(owner);
      break;
    case mocomp_compensate:
      compensate_position(out, dt, current, animated);
      cancel_owner_velocity(owner);
      break;
    case mocomp_compensate_from_animated:
      compensate_position_animated(out, dt, current, animated);
      cancel_owner_velocity(owner);
      break;
    default:
      out = po_position(animated);
      break;
  }
  return out;
}

matrix4x4& move_and_face::get_frame_orientation(matrix4x4& out, float dt, const matrix4x4& current,
                                                const matrix4x4& animated) {
  int32_t mode = phase_mode(face_start_delay, face_time_left, face_mode_before, face_mode_during, face_mode_after);
  if (mode != mocomp_hold && !has_desired_forward)
    mode = mocomp_animation;
  else if (mode != mocomp_animation && number_above(layer, als_var::DISABLE_MOCOMP_FACING, 0.0001f))
    mode = mocomp_animation;
  out.set_identity();
  switch (mode) {
    case mocomp_hold:
      out = current;
      break;
    case mocomp_compensate:
      compensate_orientation(out, dt, current, animated);
      break;
    case mocomp_compensate_from_animated:
      compensate_orientation_animated(out, dt, current, animated);
      break;
    default:
      out = animated;
      break;
  }
  return out;
}

matrix4x4& move_and_face::apply_root_motion(matrix4x4& out) {
  matrix4x4 m;
  m.set_identity();
  // This moves the owner itself, so the caller must have copied the old transform first and must
  // have checked owner and world_po.
  get_animation_delta(m);
  apply_delta_to_entity(owner, m);
  out = *owner->world_po;
  return out;
}

void move_and_face::apply_compensation(float dt) {
  if (!owner || !owner->world_po) return;
  const bool ik = use_ik_crawl && crawl_ik_prepare_frame(owner, layer);
  // A copy, not a reference: apply_root_motion changes *owner->world_po on the next lines, and
  // hold, compensate and the displacement at the end need the earlier value.
  const matrix4x4 current = *owner->world_po;
  matrix4x4 animated;
  apply_root_motion(animated);
  matrix4x4 r;
  get_frame_orientation(r, dt, current, animated);

  // A first hit on a target almost along the owner's up axis turns the owner
  // to face the target's direction across that axis, upright.
  if (number_above(layer, als_var::COMBAT_FIRST_TARGET_HIT_THIS_FRAME, 0.5f) &&
      layer->is_variable_set(als_var::COMBAT_PRIMARY_TARGET_DELTA_NORM)) {
    dvec v = dv(layer->vector_variable(als_var::COMBAT_PRIMARY_TARGET_DELTA_NORM));
    const dvec up = row(r, 1);
    const double c = dot(v, up);
    // For a unit direction 0.9 means within about 26 degrees of the up axis. Removing the up part
    // leaves the sideways direction, which replaces whatever facing was computed above.
    if (c > 0.9) {
      v = normalized(v - up * c);
      matrix4x4_look_at(r, fv(row(r, 3) + v));
    }
  }

  vector3d p;
  get_frame_position(p, dt, current, animated);
  r.m[3][0] = p.x;
  r.m[3][1] = p.y;
  r.m[3][2] = p.z;
  r.m[3][3] = 1.0f;

  const vector3d start = po_position(current);
  if (use_ik_crawl && ik) {
    // The crawl IK places the owner: it gets the whole change of this update.
    matrix4x4 inverse;
    // r times the inverse of current expresses the new transform relative to the old one, root
    // motion included.
    matrix4x4_orthonormal_inverse(inverse, current);
    matrix4x4 delta;
    matrix4x4_multiply(delta, r, inverse);
    crawl_ik_move(owner, dt, start, delta, r);
    return;
  }
  owner->set_abs_po(r);
  // The end position is read back from the owner after it was placed, and the displacement is
  // passed on with the animation step as its duration.
  const vector3d end = po_position(*owner->world_po);
  owner->apply_relative_translation(vector3d(end.x - start.x, end.y - start.y, end.z - start.z), dt);
}

}  // namespace als
