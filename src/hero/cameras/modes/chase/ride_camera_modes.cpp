/*
 * Both modes poll which named parameters the hero's current animation state carries and turn the
 * answer into a little state of their own: a phase for the prop throw, a dash blend and a release
 * timer for the ride. frame_begin refreshes that state, and the distance, stick and heading steps
 * only read it, so it has to run before them. Activation runs it once with a thirtieth of a
 * second, so the state is already current when a mode takes over.
 */
#include "hero/cameras/modes/chase/ride_camera_modes.h"

#include <algorithm>
#include <cmath>

#include "core/math/scalar/angles.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity_base.h"
#include "entity/model/entity_math.h"
#include "hero/cameras/modes/chase/chase_derived_steps.h"
#include "hero/interface/hero_als.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "interfaces/player/player_interface.h"

namespace {

constexpr float activation_step = 1.0f / 30.0f;
constexpr float dash_in_seconds = 0.333f;
constexpr float dash_out_seconds = 0.667f;
constexpr float let_go_seconds = 0.1f;

float lerp(float a, float b, float t) { return a + (b - a) * t; }

}  // namespace

// The answer is the found flag, not the returned value, so a parameter that is present with the
// value 0 still counts.
bool hero_state_has_param(entity_base* hero, uint32_t name) {
  const als_inode* als = hero_als_of(hero);
  if (als == nullptr) return false;
  bool found = false;
  als->get_int_param(name, 0, 0, &found);
  return found;
}

// ---- prop throw ----

bool camera_mode_prop_throw::wants_control(player_interface* hero_pi, bool is_current) {
  return hero_pi != nullptr && hero_pi->get_state_id() == hero_state_prop_throw;
}

void camera_mode_prop_throw::activate(camera_mode* previous) {
  camera_mode_chase::activate(previous);
  phase = phase_none;
  frame_begin(activation_step);
}

// If several parameters are present at once, grab wins over hold and hold over throw. The phase is
// decided anew on every call, so nothing carries over from the last frame.
void camera_mode_prop_throw::frame_begin(float dt) {
  static const uint32_t grab = compute_string_hash("grab_anim");
  static const uint32_t hold = compute_string_hash("hold_anim");
  static const uint32_t throw_anim = compute_string_hash("throw_anim");
  entity_base* e = hero_entity();
  if (hero_state_has_param(e, grab))
    phase = phase_grab;
  else if (hero_state_has_param(e, hold))
    phase = phase_hold;
  else if (hero_state_has_param(e, throw_anim))
    phase = phase_throw;
  else
    phase = phase_none;
}

// The stick turns the camera at once, scaled by the phase; during the throw
// (and outside the phases) it does not turn it at all.
float camera_mode_prop_throw::ramp_yaw_input(float dt) {
  if (phase == phase_grab) return dt * 0.5f;
  if (phase == phase_hold) return dt;
  return 0.0f;
}

float camera_mode_prop_throw::ramp_pitch_input(float dt) {
  if (phase == phase_grab) return dt * 0.1f;
  if (phase == phase_hold) return dt * 0.5f;
  return 0.0f;
}

void camera_mode_prop_throw::compute_distances() {
  float near_d = 6.0f, far_d = 8.0f;
  if (phase == phase_grab || phase == phase_hold) {
    const quellan_dvx_player_interface* q = hero_player();
    // Handle 0, a handle that no longer resolves and a missing player interface all leave the 6 to
    // 8 band in place.
    const entity_handle h = q != nullptr ? q->get_held_prop() : 0;
    if (const entity_base* prop = h != 0 ? entity_base_from_handle(h) : nullptr) {
      near_d = prop->is_vehicle() ? 7.5f : 5.0f;
      far_d = prop->is_vehicle() ? 10.0f : 8.0f;
    }
  }
  // The field of view keeps its target.
  min_distance.target = near_d;
  max_distance.target = far_d;
}

// ---- Brombo ride ----

bool camera_mode_brombo_ride::read_ride_hints(bool update) {
  // wants_control passes update as false, so merely asking for the hint cannot move the dash.
  static const uint32_t ride = compute_string_hash("cam_use_brombo_cam");
  static const uint32_t dash = compute_string_hash("cam_use_brombo_dash_cam");
  entity_base* e = hero_entity();
  if (hero_als_of(e) == nullptr) return false;
  if (update) {
    // The old blend is read before dash_length changes. A dash that ends at blend 0.6 restarts the
    // clock at 0.6 * 0.667 = 0.4 s, so the view does not jump and takes 0.4 s to fall back.
    const bool dashing = hero_state_has_param(e, dash);
    // A change of direction keeps the blend and changes only its speed.
    const float b = dash_blend();
    if (dashing && dash_state == dash_none) {
      dash_state = dash_in;
      dash_time = 0.0f;
      dash_length = dash_in_seconds;
    } else if (dashing && dash_state == dash_out) {
      dash_state = dash_in;
      dash_time = b * dash_in_seconds;
      dash_length = dash_in_seconds;
    } else if (!dashing && dash_state == dash_in) {
      dash_state = dash_out;
      dash_time = b * dash_out_seconds;
      dash_length = dash_out_seconds;
    }
  }
  return hero_state_has_param(e, ride);
}

bool camera_mode_brombo_ride::wants_control(player_interface* hero_pi, bool is_current) {
  // Once in control the mode stays until frame_begin releases it; after that it needs the hint
  // like any newcomer.
  if (is_current && !released) return true;
  return read_ride_hints(false);
}

void camera_mode_brombo_ride::activate(camera_mode* previous) {
  camera_mode_chase::activate(previous);
  released = false;
  dash_state = dash_none;
  release_time = 0.0f;
  dash_time = 0.0f;
  dash_length = dash_in_seconds;
  // If the dash hint is already up here, this step puts the blend at about 0.1 at once.
  frame_begin(activation_step);
}

void camera_mode_brombo_ride::frame_begin(float dt) {
  if (!read_ride_hints(true)) {
    // A release_time of 0 means the hint was up last time. The first step without it stores dt,
    // later ones add to it, and a returning hint sets it back to 0.
    if (release_time > 0.0f) {
      release_time += dt;
      if (release_time >= let_go_seconds) {
        release_time = let_go_seconds;
        released = true;
      }
    } else {
      release_time = dt;
    }
  } else {
    release_time = 0.0f;
  }
  // A finished fall stays in dash_out with a time of 0 rather than returning to dash_none; the
  // next dash then starts from blend 0 through the reversal case.
  if (dash_state == dash_in)
    dash_time = std::min(dash_time + dt, dash_length);
  else if (dash_state == dash_out)
    dash_time = std::max(dash_time - dt, 0.0f);
}

void camera_mode_brombo_ride::compute_distances() {
  // At a blend of 0.6 the field of view scale is 1.15 and the band runs from 8.8 to 9.8.
  const float b = dash_blend();
  fov_scale.target = lerp(1.0f, 1.25f, b);
  min_distance.target = lerp(10.0f, 8.0f, b);
  max_distance.target = lerp(11.0f, 9.0f, b);
}

void camera_mode_brombo_ride::init_turn_rates() {
  apply_turn_rates(*this, {60.0f, 50.0f, 200.0f, 20.0f, 20.0f, 50.0f, 5.0f, 0.0f, 0.0f});
}

// The stick comes before a view reset, and the reset before the hero's facing. The first two cases
// overwrite parts of the turn table, so init_turn_rates has to run earlier in the step.
vector3d camera_mode_brombo_ride::wanted_heading(float dt, const vector3d& u, const vector3d& current) {
  if (is_manual_active(false)) {
    // Reach the manual direction within the step.
    turn_angle_a = 0.0f;
    // Dividing by dt makes the turn allowed in one step the same at any frame rate; dt must not be
    // 0.
    turn_rate_a = turn_rate_a2 = 3000.0f / dt;
    return manual_direction;
  }
  if (reset_pause > 0.0f) {
    turn_angle_a = 35.0f * radians_per_degree;
    turn_rate_a = turn_rate_a2 = 1000.0f;
    turn_angle_b = 15.0f * radians_per_degree;
    turn_rate_b = turn_rate_b2 = 250.0f;
    turn_angle_c = 5.0f * radians_per_degree;
    turn_rate_c = 0.0f;
    turn_rate_c2 = 20.0f;
    return reset_facing;
  }
  // Brombo standing: slower turns after his facing.
  turn_blend = hero.velocity.length() < 5.0f ? 0.25f : 1.0f;
  return vector3d_unit_or_self(hero.z_axis);
}
