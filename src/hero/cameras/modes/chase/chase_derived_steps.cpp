/*
 * Turns a focus point and the hero into camera aim points, facings, pitches and turn rates for the
 * chase-derived modes. In camera_mode_framing, compute_placement stores four placement factors,
 * and frame_targets later reads them to place the focus and the look point on opposite sides of
 * the screen centre. It must therefore run after compute_placement, or it works with older
 * factors. steer_look_at then eases the chase's look-at toward a framed look point. The free
 * functions keep no state of their own; results live in the mode.
 */
#include "hero/cameras/modes/chase/chase_derived_steps.h"

#include <algorithm>
#include <cmath>

#include "core/math/scalar/angles.h"
#include "entity/model/entity_math.h"
#include "hero/cameras/modes/camera_mode_math.h"
#include "hero/cameras/targets/combat_target_list.h"
#include "render/ngl/textures/ngl_quad.h"

namespace {

float lerp(float a, float b, float t) { return a + (b - a) * t; }

// A unit vector, or practically nothing for a vector of practically no
// length (a focus point on the hero must give a factor 0, never a NaN).
vector3d unit_or_nothing(const vector3d& v) {
  const float l = v.length();
  return l > 1e-6f ? vector3d_scale(v, 1.0f / l) : vector3d(0.0f, 0.0f, 0.0f);
}

}  // namespace

vector3d combat_tracked_hero_point(const chase_hero_view& hero) {
  const combat_target_list& list = combat_target_list::instance();
  return list.view_camera() != nullptr ? list.tracked_point : hero.position;
}

// Maps 0.25 to 0.5 and -0.25 to -0.5; the root is taken of the magnitude because a negative
// argument would give NaN.
float signed_sqrt(float x) { return x < 0.0f ? -std::sqrt(-x) : std::sqrt(x); }

placement_factors compute_placement_factors(const vector3d* focus, const vector3d& hero_point,
                                            const matrix4x4& camera) {
  placement_factors out;
  if (focus == nullptr) return out;
  const vector3d x = po_axis(camera, 0), y = po_axis(camera, 1), c = po_position(camera);
  // The dot product of two unit vectors can round slightly past 1, hence the clamps.
  const float lateral = std::clamp(signed_sqrt(vector3d_dot(x, unit_or_nothing(vector3d_sub(*focus, hero_point)))),
                                   -1.0f, 1.0f);
  const float vertical = signed_sqrt(vector3d_dot(y, unit_or_nothing(vector3d_sub(*focus, c))));
  out.aim_x = lateral;
  // The signs are opposed so that focus and look point move apart. Vertical is negated for the aim
  // because screen y grows downward: a focus above the camera gets a negative aim_y and so a place
  // in the upper half.
  out.aim_y = std::clamp(-vertical, -1.0f, 1.0f);
  out.look_x = std::clamp(-lateral, -1.0f, 1.0f);
  out.look_y = std::clamp(vertical, -1.0f, 1.0f);
  return out;
}

// Compares the view's centre with the wanted screen place at the point's own depth, and shifts the
// point by the difference. If the wanted place is 1 unit along +x from the centre, the result lies
// 1 unit along -x from the point; aiming there leaves the point at the wanted side. The camera
// passed in must match the view screen_to_world uses, since positions from both are subtracted. A
// half size of 0 forbids movement on that axis.
vector3d shown_at_screen(const vector3d& point, float sx, float sy, const matrix4x4& camera, float half_x,
                         float half_y) {
  const vector3d x = po_axis(camera, 0), y = po_axis(camera, 1), z = po_axis(camera, 2), c = po_position(camera);
  const float depth = vector3d_dot(vector3d_sub(point, c), z);
  const vector3d w = screen_to_world(sx, sy, depth);
  const vector3d e = vector3d_sub(vector3d_add_scaled(c, z, depth), w);
  float ex = vector3d_dot(e, x), ey = vector3d_dot(e, y);
  if (half_x >= 0.0f) ex = std::clamp(ex, -half_x, half_x);
  if (half_y >= 0.0f) ey = std::clamp(ey, -half_y, half_y);
  return vector3d_add_scaled(vector3d_add_scaled(point, x, ex), y, ey);
}

framing_result frame_on_screen(const framing_limits& limits, bool has_focus, const vector3d& focus,
                               const vector3d& look_point, const placement_factors& factors,
                               const matrix4x4& camera) {
  framing_result out;
  const vector3d x = po_axis(camera, 0), y = po_axis(camera, 1), c = po_position(camera);
  const vector3d d = vector3d_sub(focus, look_point);
  // Each point may move at most half their separation along an axis, so two points pushed toward
  // each other meet in the middle at worst and never swap sides.
  const float hx = 0.5f * std::fabs(vector3d_dot(d, x));
  const float hy = 0.5f * std::fabs(vector3d_dot(d, y));
  out.distance_factor =
      has_focus ? std::clamp((vector3d_distance(focus, c) - limits.d0) / limits.d1, 0.0f, 1.0f) : 1.0f;
  const float mx = lerp(limits.mx0, limits.mx1, out.distance_factor);
  const float my = lerp(limits.my0, limits.my1, out.distance_factor);
  const float cx = 0.5f * static_cast<float>(virtual_screen_width());
  const float cy = 0.5f * static_cast<float>(virtual_screen_height());
  // With aim_x = 0.5, look_x = -0.5, a margin of 100 and a centre of 320, the focus is wanted at
  // 370 and the look point at 270.
  out.aim_point = shown_at_screen(focus, cx + factors.aim_x * mx, cy + factors.aim_y * my, camera, hx, hy);
  out.look_point = shown_at_screen(look_point, cx + factors.look_x * mx, cy + factors.look_y * my, camera, hx, hy);
  return out;
}

vector3d facing_toward(const vector3d& q, const vector3d& origin, const vector3d& up, const vector3d& fallback) {
  const vector3d d = vector3d_sub(q, origin);
  if (d.length() <= 0.0001f) return fallback;
  // Normalised before projecting, so the threshold below depends on how nearly d runs along up and
  // not on its length.
  const vector3d flat = plane_project(vector3d_unit(d), up);
  return flat.length() > 1e-6f ? vector3d_unit(flat) : fallback;
}

float nudged_pitch(float base, vector3d d, const vector3d& up, const vector3d& direction, float min_distance,
                   float tolerance) {
  // Takes up to 0.25 units of height out of d: a height of 0.2 becomes 0 and 1.0 becomes 0.75, so
  // small steps do not tilt the camera.
  d = vector3d_add_scaled(d, up, -std::clamp(vector3d_dot(up, d), -0.25f, 0.25f));
  const float length = d.length();
  if (length <= min_distance) return base;
  const vector3d n = vector3d_scale(d, 1.0f / length);
  const float e = std::asin(std::clamp(vector3d_dot(up, n), -1.0f, 1.0f));
  const float delta = e - base;
  if (std::fabs(delta) <= tolerance) return base;
  // Only the part beyond the tolerance counts, so the pitch does not jump as the limit is crossed.
  // With base 0, elevation 0.3 and tolerance 0.1 the excess is 0.2. A point behind the camera gets
  // weight 0.
  const float excess = delta - (delta > 0.0f ? tolerance : -tolerance);
  const float w = std::clamp(vector3d_dot(n, direction), 0.0f, 1.0f);
  return base + w * excess;
}

void apply_turn_rates(camera_mode_chase& mode, const turn_rate_table& t) {
  // The qualified name picks the chase's own version, so a derived class's init_turn_rates can
  // call this function without recursing. It runs first because the table then overwrites part of
  // what it sets.
  mode.camera_mode_chase::init_turn_rates();
  mode.turn_angle_a = t.angle_a * radians_per_degree;
  mode.turn_rate_a = t.rate_a;
  mode.turn_rate_a2 = t.rate_a2;
  mode.turn_angle_b = t.angle_b * radians_per_degree;
  mode.turn_rate_b = t.rate_b;
  mode.turn_rate_b2 = t.rate_b2;
  mode.turn_angle_c = t.angle_c * radians_per_degree;
  mode.turn_rate_c = t.rate_c;
  mode.turn_rate_c2 = t.rate_c2;
}

turn_rate_table toward_vertical_view(const turn_rate_table& t, float pitch_radians) {
  static constexpr turn_rate_table vertical{1000.0f, 150.0f, 1000.0f, 360.0f, 100.0f, 150.0f, 90.0f, 0.0f, 0.0f};
  // A pitch of 79.5 degrees, up or down, gives g = 0.5, and an angle_c of 30 becomes 60, halfway
  // to 90.
  const float g = (std::fabs(pitch_radians) / radians_per_degree - 76.0f) / 7.0f;
  if (g <= 0.0f) return t;
  if (g >= 1.0f) return vertical;
  return {lerp(t.angle_a, vertical.angle_a, g), lerp(t.rate_a, vertical.rate_a, g),
          lerp(t.rate_a2, vertical.rate_a2, g), lerp(t.angle_b, vertical.angle_b, g),
          lerp(t.rate_b, vertical.rate_b, g),   lerp(t.rate_b2, vertical.rate_b2, g),
          lerp(t.angle_c, vertical.angle_c, g), lerp(t.rate_c, vertical.rate_c, g),
          lerp(t.rate_c2, vertical.rate_c2, g)};
}

void steer_look_at(camera_mode_chase& m, float dt, const vector3d& framed_look_point, float stiffness,
                   float damping, float friction, bool snap) {
  vector3d point, base, offset;
  m.compute_look_at(point, base, offset);
  m.offset_corrector.set_rates(stiffness, damping, friction);
  // The corrector smooths only the offset from the base, so movement of the base itself reaches
  // look_at without delay. The reset follows set_target so that it acts on this frame's target.
  m.offset_corrector.set_target(vector3d_sub(framed_look_point, base));
  if (snap) m.offset_corrector.reset(true);
  m.look_at = vector3d_add(base, m.offset_corrector.update(dt));
}

// ---- camera_mode_framing ----


vector3d camera_mode_framing::chase_look_point() {
  vector3d point, base, offset;
  compute_look_at(point, base, offset);
  return vector3d_add(look_at, offset);
}

// Zero factors place both points at the screen centre; the framed points themselves stay as they
// were until the next frame_targets.
void camera_mode_framing::clear_framing() {
  distance_factor = 0.0f;
  aim_x = aim_y = look_x = look_y = 0.0f;
}

void camera_mode_framing::compute_placement(float dt) {
  vector3d p;
  const bool has = framing_focus(p);
  // A null focus makes all four factors 0, which clears whatever an earlier frame left in the
  // members.
  const placement_factors f = compute_placement_factors(has ? &p : nullptr, combat_tracked_hero_point(hero), owner_transform());
  aim_x = f.aim_x;
  aim_y = f.aim_y;
  look_x = f.look_x;
  look_y = f.look_y;
}

void camera_mode_framing::frame_targets(float dt) {
  // Initialised because frame_on_screen reads the focus even when there is none.
  vector3d p(0.0f, 0.0f, 0.0f);
  const bool has = framing_focus(p);
  placement_factors f;
  f.aim_x = aim_x;
  f.aim_y = aim_y;
  f.look_x = look_x;
  f.look_y = look_y;
  const framing_result r = frame_on_screen(get_framing_limits(), has, p, chase_look_point(), f, owner_transform());
  distance_factor = r.distance_factor;
  aim_point = r.aim_point;
  framed_look_point = r.look_point;
}
