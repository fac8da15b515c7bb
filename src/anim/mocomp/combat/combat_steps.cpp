#include "anim/mocomp/combat/combat_steps.h"

#include "anim/als/machine/als_state_machine.h"
#include "core/math/scalar/fast_math.h"

namespace als::combat {

namespace {

float signal_time(const state_machine* layer, uint32_t signal) {
  return layer ? layer->get_time_to_event(signal, nullptr, false, nullptr) : -1.0f;
}

// m's axes turned about the unit axis by angle, by the right-hand rule.
void turn_axes(matrix4x4& m, const vector3d& axis, float angle) {
  matrix4x4 r;
  r.set_rotation_about_axis(axis, -angle);
  matrix4x4_multiply_rotation(m, m, r);
}

// v without its part along the unit u.
vector3d across(const vector3d& v, const vector3d& u) { return v3_sub(v, v3_scale(u, vector3d_dot(u, v))); }

}  // namespace

float start_signal_time(const state_machine* layer, uint32_t signal) {
  const float t = signal_time(layer, signal);
  return t < 0.0f ? 0.0f : t;
}

float end_signal_time(const state_machine* layer, uint32_t signal) {
  const float t = signal_time(layer, signal);
  if (t >= 0.0f) return t;
  return layer ? layer->get_anim_length() : 0.0f;
}

vector3d up_across(const vector3d& d, const vector3d& first, const vector3d& second, const vector3d& third,
                   const vector3d& last) {
  vector3d side = v3_cross(first, d);
  if (vector3d_length_squared(side) < 0.1f) side = v3_cross(second, d);
  if (vector3d_length_squared(side) < 0.1f) side = v3_cross(third, d);
  if (vector3d_length_squared(side) < 0.0001f) side = v3_cross(last, d);
  side = orientation::unit(side);
  return orientation::unit(v3_cross(d, side));
}

bool tilt_toward(matrix4x4& m, const vector3d& u, float limit) {
  if (!(vector3d_length_squared(u) > 0.0001f)) return false;
  const vector3d y = po_axis(m, 1);
  const float a = half_pi - fast_asin(vector3d_dot(y, u));
  if (a > 0.01f) {
    vector3d axis = orientation::unit(v3_cross(y, u));
    if (vector3d_length_squared(axis) < 0.01f) axis = po_axis(m, 2);
    turn_axes(m, axis, a);
  }
  return a > limit;
}

bool yaw_toward(matrix4x4& m, const vector3d& u, const vector3d& d, float limit, float max_step) {
  // Without an up there is no axis to turn about (a turn about a zero axis
  // would shrink the axes instead).
  if (!(vector3d_length_squared(u) > 0.0001f)) return false;
  vector3d dp = across(d, u);
  if (!(vector3d_length_squared(dp) > 0.0001f)) return false;
  dp = orientation::unit(dp);
  vector3d zp = across(po_axis(m, 2), u);
  if (!(vector3d_length_squared(zp) > 0.0001f)) return false;
  zp = orientation::unit(zp);
  const vector3d xp = orientation::unit(across(v3_scale(po_axis(m, 0), -1.0f), u));
  float b = fast_atan2(vector3d_dot(xp, dp), vector3d_dot(zp, dp));
  const bool over = b > limit;
  if (b > max_step) b = max_step;
  if (b < -max_step) b = -max_step;
  // A positive angle turns the forward toward the -x side, against the
  // right-hand sense about u.
  if (b > 0.01f || b < -0.01f) turn_axes(m, u, -b);
  return over;
}

}  // namespace als::combat
