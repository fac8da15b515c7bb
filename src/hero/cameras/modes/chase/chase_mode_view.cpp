// The chase mode's view direction: the heading it wants, the line of sight
// it keeps to the hero, the rate at which it turns and the pitch.

#include <algorithm>
#include <cmath>

#include "core/math/scalar/angles.h"
#include "core/math/scalar/fast_math.h"
#include "entity/model/entity_math.h"
#include "hero/cameras/modes/camera_mode_math.h"
#include "hero/cameras/modes/camera_mode_services.h"
#include "hero/cameras/modes/chase/chase_mode.h"
#include "interfaces/player/player_interface.h"

namespace {

// Both limits bound the target given to the pitch update in step_pitch, not the value that comes
// back from it. Staying short of 90 degrees keeps the cosine of the wanted pitch above zero, so
// the direction still has a level part to read a heading from.
constexpr float pitch_limit = 1.2217305f;         // 70 degrees
constexpr float manual_pitch_limit = 1.4835299f;  // 85 degrees

bool in_edge_turn(int32_t s) { return s == chase_surface_edge_turn || s == chase_surface_edge_turn_steep; }

// v without its part along u, normalised (v itself when nothing is left).
vector3d horizontal(const vector3d& v, const vector3d& u) { return vector3d_unit_or_self(plane_project(v, u)); }

// v turned about the unit axis by angle (right-handed).
vector3d rotate_about(const vector3d& v, const vector3d& axis, float angle) {
  // The axis must have unit length, or the cross and dot terms get scaled by it. A v along the
  // axis comes back unchanged, since c * v and (1 - c) * v add up to v.
  const float c = std::cos(angle), s = std::sin(angle);
  const vector3d k_cross_v = vector3d_cross(axis, v);
  const float k_dot_v = vector3d_dot(axis, v);
  return vector3d_add(vector3d_add(vector3d_scale(v, c), vector3d_scale(k_cross_v, s)),
                      vector3d_scale(axis, k_dot_v * (1.0f - c)));
}

float angle_between(const vector3d& a, const vector3d& b) {
  const vector3d ua = vector3d_unit(a), ub = vector3d_unit(b);
  // Rounding can push the dot product of two unit vectors just past 1, where acos gives NaN; the
  // clamp prevents that. The result lies between 0 and pi.
  return std::acos(std::clamp(vector3d_dot(ua, ub), -1.0f, 1.0f));
}

// The elevation of v above the plane of u, radians.
float elevation(const vector3d& v, const vector3d& u) {
  return std::asin(std::clamp(vector3d_dot(u, vector3d_unit(v)), -1.0f, 1.0f));
}

}  // namespace

// Resets the turn settings that wanted_heading and keep_line_of_sight then overwrite in part, so
// nothing carries over from the last update. A branch that sets no rates of its own turns at
// these.
void camera_mode_chase::init_turn_rates() {
  turn_blend = 1.0f;
  // The cosine of 60 degrees: up to that angle turn_towards turns straight at the wanted heading,
  // beyond it about the up vector.
  turn_limit_cos = 0.5f;
  turn_angle_a = 12.566371f;
  turn_rate_a = 100.0f;
  turn_rate_a2 = 150.0f;
  turn_angle_b = 9.424778f;
  turn_rate_b = 15.0f;
  turn_rate_b2 = 30.0f;
  turn_angle_c = two_pi;
  // No two directions lie more than pi apart, so these are the rates the
  // chase turns at on its own: next to nothing.
  turn_rate_c = 0.1f;
  turn_rate_c2 = 0.2f;
}

// The weight of the previous direction in update_direction. At 0.25 the heading follows the actual
// line from camera to look_at more closely than at 0.5.
float camera_mode_chase::get_direction_blend() {
  switch (hero.state) {
    case hero_state_crawl:
    case hero_state_swing:
    case hero_state_falling:
    case hero_state_jump:
    case hero_state_wall_grind:
    case hero_state_wall_sprint:
    case hero_state_combat:
    case hero_state_evade:
    case hero_state_wall_evade:
    case hero_state_running_grind:
      return 0.25f;
    default:
      return 0.5f;
  }
}

// Pitch and heading are worked out apart and joined at the end. The heading starts from a mix of
// the present view line and the last direction, is given a goal, may be diverted around obstacles,
// and then turns towards the goal by one limited step.
void camera_mode_chase::update_direction(float dt) {
  const vector3d u = get_up_vector();
  const float q = wanted_pitch(dt, u);
  const float p = step_pitch(dt, q);
  const float w = std::clamp(get_direction_blend(), 0.0f, 1.0f);
  vector3d h = vector3d_unit(vector3d_sub(look_at, camera_position));
  h = vector3d_add(vector3d_scale(h, 1.0f - w), vector3d_scale(direction, w));
  // Both mixed vectors may carry pitch; it is removed here because p supplies it again below.
  h = horizontal(h, u);
  // Must come before wanted_heading, which may set only some of the angles and rates.
  init_turn_rates();
  vector3d g = wanted_heading(dt, u, h);
  // Runs after wanted_heading because it may replace both the goal and the turn rates chosen
  // there.
  g = keep_line_of_sight(dt, u, g);
  h = turn_towards(dt, u, h, g);
  direction = vector3d_unit_or_self(vector3d_add(vector3d_scale(h, std::cos(p)), vector3d_scale(u, std::sin(p))));
}

vector3d camera_mode_chase::turn_towards(float dt, const vector3d& u, const vector3d& current, const vector3d& wanted) {
  if (turn_blend <= 0.0f) return current;
  const float angle = angle_between(current, wanted);
  float r1, r2;
  auto lerp = [](float a, float b, float s) { return a + (b - a) * s; };
  // The rate depends on how far there is to go, and is interpolated between the thresholds. With
  // the line of sight settings, 37.5 degrees lies halfway between 15 and 60, so r2 is 150 degrees
  // per second, a step of 3 degrees for a dt of 0.02.
  if (angle > turn_angle_a) {
    r1 = turn_rate_a;
    r2 = turn_rate_a2;
  } else if (angle > turn_angle_b) {
    const float s = turn_angle_a > turn_angle_b ? (angle - turn_angle_b) / (turn_angle_a - turn_angle_b) : 1.0f;
    r1 = lerp(turn_rate_b, turn_rate_a, s);
    r2 = lerp(turn_rate_b2, turn_rate_a2, s);
  } else if (angle > turn_angle_c) {
    const float s = turn_angle_b > turn_angle_c ? (angle - turn_angle_c) / (turn_angle_b - turn_angle_c) : 1.0f;
    r1 = lerp(turn_rate_c, turn_rate_b, s);
    r2 = lerp(turn_rate_c2, turn_rate_b2, s);
  } else {
    r1 = turn_rate_c;
    r2 = turn_rate_c2;
  }
  // The rates are degrees per second.
  const float step = ((1.0f - turn_blend) * r1 + turn_blend * r2) * radians_per_degree * dt;
  // Tiny steps are dropped, not saved up. At 0.2 degrees per second and a dt of 1/60 the step is
  // about 0.00006, so the heading stays put.
  if (step <= 0.0001f) return current;
  // Land on the goal when it is nearer than one step, otherwise the turn would overshoot and swing
  // back.
  if (angle < step) return vector3d_unit_or_self(wanted);
  const vector3d cur = vector3d_unit(current), want = vector3d_unit(wanted);
  const vector3d cross = vector3d_cross(cur, want);
  if (vector3d_dot(cur, want) >= turn_limit_cos && cross.length() >= 0.0001f)
    return vector3d_unit(rotate_about(cur, vector3d_unit(cross), step));
  // Far apart (or opposite): turn about the up vector, the short way round.
  const float sign = vector3d_dot(u, cross) >= 0.0f ? 1.0f : -1.0f;
  return vector3d_unit(rotate_about(cur, vector3d_unit(u), sign * step));
}

// Returns the goal heading and sets the turn rates as a side effect. The order of the tests is the
// priority, and returning current means no turn is wanted.
vector3d camera_mode_chase::wanted_heading(float dt, const vector3d& u, const vector3d& current) {
  auto set_a = [this](float angle, float r1, float r2) {
    turn_angle_a = angle;
    turn_rate_a = r1;
    turn_rate_a2 = r2;
  };
  auto set_b = [this](float angle, float r1, float r2) {
    turn_angle_b = angle;
    turn_rate_b = r1;
    turn_rate_b2 = r2;
  };
  auto set_c = [this](float angle, float r1, float r2) {
    turn_angle_c = angle;
    turn_rate_c = r1;
    turn_rate_c2 = r2;
  };
  const int32_t hs = hero.state;
  if (in_edge_turn(surface_state)) return horizontal(vector3d_sub(look_at, transition_point), u);
  if (is_manual_active(false)) {
    // The manual heading is taken at once.
    const float immediate = dt > 0.0f ? 3000.0f / dt : 3000.0f;
    set_a(0.0f, immediate, immediate);
    return manual_direction;
  }
  if (hero.heading_forced) {
    // turn_blend is still 1 here, so the second rates apply: 500 degrees per second beyond 60
    // degrees, 300 at 45, and 10 from 10 degrees down.
    set_a(60.0f * radians_per_degree, 250.0f, 500.0f);
    set_b(30.0f * radians_per_degree, 50.0f, 100.0f);
    set_c(10.0f * radians_per_degree, 0.0f, 10.0f);
    return horizontal(hero.forced_heading, u);
  }
  if (hs == hero_state_wall_plant) {
    // Look along the wall: the heading without its part into the wall.
    const vector3d wp = vector3d_unit_or_self(plane_project(hero.wall_plant_direction, u));
    return vector3d_unit_or_self(vector3d_add_scaled(current, wp, -vector3d_dot(current, wp)));
  }
  if (hs == hero_state_pole_swinging || hero.cam_use_anchor) {
    if (hero.pole_held) return current;
    // A threshold of zero puts every nonzero angle in the top band, so the other two bands need no
    // values.
    set_a(0.0f, 1000.0f, 1000.0f);
    return vector3d_unit_or_self(vector3d_cross(hero.x_axis, vector3d(0.0f, 1.0f, 0.0f)));
  }
  // With wall_lock set this is skipped, and the anchor steers the pitch in wanted_pitch instead.
  if (hero.on_surface && hs == hero_state_wall_sprint && !wall_lock && hero.anchor_present) {
    set_a(0.0f, 350.0f, 350.0f);
    return horizontal(po_axis(hero.anchor_transforms[0], 2), u);
  }
  if (reset_pause > 0.0f) {
    set_a(35.0f * radians_per_degree, 1000.0f, 1000.0f);
    set_b(15.0f * radians_per_degree, 250.0f, 250.0f);
    set_c(5.0f * radians_per_degree, 0.0f, 20.0f);
    return reset_facing;
  }
  if (surface_state != chase_surface_settling) {
    if (hero.cam_use_hero_only) return current;
    const vector3d flat = plane_project(hero.velocity, u);
    const float speed = flat.length();
    // Swing in behind the hero's motion, the faster the quicker.
    turn_blend = speed < 5.0f ? 0.0f : std::clamp((speed - 5.0f) / 35.0f, 0.0f, 1.0f);
    return speed >= 5.0f ? vector3d_scale(flat, 1.0f / speed) : current;
  }
  // Equal pairs make turn_blend irrelevant. The angles keep their initial values beyond pi, so the
  // rate in use is 10 degrees per second.
  turn_rate_a = turn_rate_a2 = 100.0f;
  turn_rate_b = turn_rate_b2 = 20.0f;
  turn_rate_c = turn_rate_c2 = 10.0f;
  return surface_facing;
}

// Passes g through unless a probe is blocked or a recent detour is still held. The timers run down
// on each call, even when it returns early.
vector3d camera_mode_chase::keep_line_of_sight(float dt, const vector3d& u, const vector3d& g) {
  los_hold -= dt;
  los_pause -= dt;
  los_probe_hit = false;
  if (is_manual_active(false) || hero.heading_forced || los_pause > 0.0f) return g;
  const vector3d c = get_camera_position();
  const vector3d l = compute_target();
  const vector3d d = vector3d_unit(vector3d_sub(l, c));
  const vector3d s = vector3d_unit(vector3d_cross(u, d));
  // Each probe bends: out 0.4 to the side of the target, then on to a point 0.8 beside the camera,
  // so the two together cover a widening strip around the view line.
  const float r1 = probe_line(l, vector3d_add_scaled(l, s, 0.4f), vector3d_add_scaled(c, s, 0.8f));
  const float r2 = probe_line(l, vector3d_add_scaled(l, s, -0.4f), vector3d_add_scaled(c, s, -0.8f));
  vector3d result;
  if (r1 >= 0.0f || r2 >= 0.0f) {
    // Turn away from the side blocked nearer to the hero.
    const bool side = !(r1 >= 0.0f && (r2 < 0.0f || r1 < r2));
    result = search_clear_direction(side, l, g, min_distance.value, max_distance.value);
    // Keeps the detour for 0.2 seconds after the probes clear, so the heading does not flip back
    // and forth at the edge of an obstacle.
    los_hold = 0.2f;
    los_direction = result;
  } else if (los_hold > 0.0f) {
    result = los_direction;
  } else {
    return g;
  }
  // Overrides the blend of zero that a slow hero leaves behind, with which turn_towards would not
  // move at all.
  turn_blend = 1.0f;
  turn_angle_a = 60.0f * radians_per_degree;
  turn_rate_a = 100.0f;
  turn_rate_a2 = 200.0f;
  turn_angle_b = 15.0f * radians_per_degree;
  turn_rate_b = 40.0f;
  turn_rate_b2 = 100.0f;
  turn_angle_c = 2.0f * radians_per_degree;
  turn_rate_c = turn_rate_c2 = 0.0f;
  return result;
}

// Returns the distance along the bent path to the first hit, or -1 when both legs are clear. Zero
// is a valid hit, so callers test for >= 0.
float camera_mode_chase::probe_line(const vector3d& a, const vector3d& b, const vector3d& c) {
  const hero_world_services& world = hero_world();
  vector3d hit;
  if (world.camera_line_blocked(a, b, &hit, nullptr)) return vector3d_distance(a, hit);
  if (world.camera_line_blocked(b, c, &hit, nullptr)) return vector3d_distance(a, b) + vector3d_distance(b, hit);
  return -1.0f;
}

// Fans out from g in up to 8 pairs of headings, trying the preferred side first, and settles for
// the least blocked one when none is good enough.
vector3d camera_mode_chase::search_clear_direction(bool side, const vector3d& l, const vector3d& g,
                                                   float near_distance, float far_distance) {
  const spherical sg = to_spherical(g);
  const hero_world_services& world = hero_world();
  bool chosen = false, remembered = false;
  vector3d pick, best;
  float best_h = 0.0f;
  for (int k = 0; k < 8 && !chosen; ++k) {
    const float f = static_cast<float>(2 * k + 1) * 0.0625f;
    // Squaring packs the tries close to the wanted heading: the offsets start at about 0.35
    // degrees, then 3.2, and end near 79.
    const float sk = f * f * half_pi;
    const float order[2] = {side ? sg.theta - sk : sg.theta + sk, side ? sg.theta + sk : sg.theta - sk};
    for (float theta : order) {
      // The candidate is a camera position, so it lies behind the target, against the heading.
      const vector3d candidate = vector3d_add_scaled(l, from_spherical(1.0f, theta, sg.phi), -far_distance);
      vector3d hit;
      if (!world.camera_line_blocked(l, candidate, &hit, nullptr)) {
        los_probe_hit = true;
        pick = candidate;
        chosen = true;
        break;
      }
      const float h = vector3d_distance(l, hit);
      if (!remembered || h > best_h) {
        remembered = true;
        best_h = h;
        best = candidate;
      }
      // Enough room for the nearest camera distance will do. Earlier hits were all at or below
      // near_distance, so best is this candidate.
      if (h > near_distance) {
        pick = best;
        chosen = true;
        break;
      }
    }
  }
  if (!chosen) pick = best;
  return vector3d_unit_or_self(vector3d_sub(l, pick));
}

float camera_mode_chase::wanted_pitch(float dt, const vector3d& u) {
  const float q = get_default_pitch();
  if (in_edge_turn(surface_state)) return q + elevation(vector3d_sub(look_at, transition_point), u);
  if (is_manual_active(true)) return manual_pitch;
  const int32_t hs = hero.state;
  if (hero.on_surface && hs == hero_state_wall_sprint) {
    if (wall_lock && hero.anchor_present) return q + elevation(po_axis(hero.anchor_transforms[0], 2), u);
    return q;
  }
  switch (hs) {
    case hero_state_swing: {
      // Limited to 30 degrees down and 15 up before swing_weight mixes it with the default pitch.
      const float a = std::clamp(elevation(hero.velocity, u), -0.5235988f, 0.2617994f);
      const float w = hero.swing_weight;
      return (1.0f - w) * q + w * a;
    }
    case hero_state_falling:
    case hero_state_jump:
    case hero_state_trick: {
      const float vy = vector3d_dot(hero.velocity, u);
      if (vy < -10.0f) {
        // Starts from zero at a fall speed of 10, so the pitch does not jump there; 30 gives an
        // even mix, and 50 or more follows the fall entirely.
        const float t = std::clamp((-vy - 10.0f) / 40.0f, 0.0f, 1.0f);
        return (1.0f - t) * q + t * elevation(hero.velocity, u);
      }
      return q;
    }
    case hero_state_obstacle_hop:
      return -0.34906587f;
    default:
      return q;
  }
}

// Advances the pitch state by dt, so it should run once per update. Manual control gets a stiffer
// response and the wider limit.
float camera_mode_chase::step_pitch(float dt, float wanted) {
  if (!is_manual_active(true)) {
    pitch.stiffness = 40.0f;
    pitch.damping = 10.0f;
    pitch.friction = 0.0f;
    wanted = std::clamp(wanted, -pitch_limit, pitch_limit);
  } else {
    pitch.stiffness = 150.0f;
    pitch.damping = 10.0f;
    pitch.friction = 10.0f;
    wanted = std::clamp(wanted, -manual_pitch_limit, manual_pitch_limit);
  }
  return pitch.update(dt, wanted);
}
