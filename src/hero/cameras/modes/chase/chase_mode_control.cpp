// The chase mode under the player's and the scripts' control: the stick's
// manual look, the scripted look and pitch, the hand-back of a manual view,
// the view reset, the corrector rates and the chase family's collision.

#include <algorithm>
#include <cmath>

#include "core/math/scalar/angles.h"
#include "core/math/smoothing/vector_corrector.h"
#include "entity/model/entity_math.h"
#include "hero/cameras/camera.h"
#include "hero/cameras/modes/camera_mode_services.h"
#include "hero/cameras/modes/chase/chase_mode.h"
#include "interfaces/player/player_interface.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/queries/local_collision_query.h"

namespace {

// Both manual parts last this long once the hero has moved off, except that a jump or fall cuts
// the pitch's share to 0.1.
constexpr float manual_hold_seconds = 1.5f;
constexpr float manual_pitch_limit = 1.4835299f;  // 85 degrees
constexpr float stick_deflected = 0.08f;
constexpr float collision_gap = 0.25f;
// Wider than the gap, so the sphere also finds a wall beside the camera that the line from the
// look-at point does not cross.
constexpr float collision_sphere_radius = 0.5f;

bool in_edge_turn(int32_t s) { return s == chase_surface_edge_turn || s == chase_surface_edge_turn_steep; }

bool airborne_or_evading(int32_t s) {
  return s == hero_state_falling || s == hero_state_jump || s == hero_state_evade;
}

// Rodrigues' rotation. The axis must have unit length, or the result is stretched as well as
// turned, which is why manual_yaw normalises the up vector first.
vector3d rotate_about(const vector3d& v, const vector3d& axis, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  return vector3d_add(vector3d_add(vector3d_scale(v, c), vector3d_scale(vector3d_cross(axis, v), s)),
                      vector3d_scale(axis, vector3d_dot(axis, v) * (1.0f - c)));
}

}  // namespace

// Shared entry of the stick and the scripted calls. A refusal is not reported: the callers still
// write their direction or pitch, and the active flags alone tell whether the view was taken.
void camera_mode_chase::begin_manual_control() {
  // Restarted ahead of the refusals below, so repeated input keeps a view already held at its full
  // 1.5 seconds and cancels a release that had begun.
  manual_yaw_hold = manual_pitch_hold = manual_hold_seconds;
  manual_yaw_released = manual_pitch_released = manual_pitch_waiting = false;
  // Over an edge, and until the camera has settled after a surface change,
  // the view is not the player's to take.
  if (in_edge_turn(surface_state)) return;
  if (surface_state == chase_surface_normal && surface_timer < 0.25f) return;
  const bool entering = surface_state == chase_surface_entering;
  // The starting direction is taken once, on the way in. Later calls in the same hold find the
  // flag set and go on from the direction reached so far.
  if (!manual_yaw_active) {
    manual_yaw_active = true;
    const vector3d from = entering ? surface_facing : direction;
    const vector3d about = entering ? surface_up : get_up_vector();
    manual_direction = plane_project(from, about);
  }
  if (!manual_pitch_active) {
    manual_pitch_active = true;
    manual_pitch = entering ? 0.0f : pitch.value;
  }
}

// At 2000 a second a dt of 0.0002 lifts the ramp to 0.4, while a 30th of a second fills it at
// once. The seen flag keeps update_timers from lowering the ramp in the same frame.
float camera_mode_chase::ramp_yaw_input(float dt) {
  yaw_input_seen = true;
  yaw_ramp = std::clamp(yaw_ramp + 2000.0f * dt, 0.0f, 1.0f);
  return yaw_ramp * dt;
}

float camera_mode_chase::ramp_pitch_input(float dt) {
  pitch_input_seen = true;
  pitch_ramp = std::clamp(pitch_ramp + 2000.0f * dt, 0.0f, 1.0f);
  return pitch_ramp * dt;
}

void camera_mode_chase::manual_yaw(float dt, float amount) {
  const float a = ramp_yaw_input(dt) * amount;
  begin_manual_control();
  manual_direction = vector3d_unit_or_self(rotate_about(manual_direction, vector3d_unit(get_up_vector()), a));
}

void camera_mode_chase::manual_pitch_input(float dt, float amount) {
  const float a = ramp_pitch_input(dt) * amount;
  begin_manual_control();
  manual_pitch = std::clamp(manual_pitch + a, -manual_pitch_limit, manual_pitch_limit);
}

void camera_mode_chase::set_pitch_degrees(float deg) {
  begin_manual_control();
  manual_pitch = deg * radians_per_degree;
  follow_owner_wall_up();
  // With the timer at zero, begin_manual_control starts no new manual view in the normal sub-state
  // for 0.25 s; one that is already active stays.
  surface_timer = 0.0f;
  // Clamped after the conversion: 100 degrees is stored as 85.
  manual_pitch = std::clamp(manual_pitch, -manual_pitch_limit, manual_pitch_limit);
}

void camera_mode_chase::manual_look(const vector3d& dir, bool use_3d) {
  begin_manual_control();
  follow_owner_wall_up();
  surface_timer = 0.0f;
  manual_direction = vector3d_unit_or_self(dir);
  const vector3d u = get_up_vector();
  // The sine of the angle above the level plane. The clamp keeps a rounded value just over 1 from
  // turning asin into NaN.
  const float d = std::clamp(vector3d_dot(manual_direction, u), -1.0f, 1.0f);
  if (use_3d) manual_pitch = std::asin(d);
  // The level part keeps its length, the cosine of that angle: (0, 0.6, 0.8) leaves (0, 0, 0.8).
  manual_direction = vector3d_add_scaled(manual_direction, u, -d);
}

void camera_mode_chase::manual_look_at_target(const vector3d& point, bool use_3d) {
  begin_manual_control();
  follow_owner_wall_up();
  surface_timer = 0.0f;
  manual_direction = vector3d_unit_or_self(vector3d_sub(point, get_look_at()));
  const vector3d u = get_up_vector();
  const float d = std::clamp(vector3d_dot(manual_direction, u), -1.0f, 1.0f);
  // Without 3D the default pitch is added, so a point level with the look-at point gives the
  // default pitch instead of zero.
  manual_pitch = use_3d ? std::asin(d) : std::asin(d) + get_default_pitch();
  manual_direction = vector3d_add_scaled(manual_direction, u, -d);
}

void camera_mode_chase::update_manual_timers(float dt) {
  const bool moving = hero.movement_magnitude > stick_deflected;
  if (manual_yaw_active) {
    // The manual view holds until the hero moves, then a while longer.
    if (moving) manual_yaw_released = true;
    if (manual_yaw_released) {
      manual_yaw_hold -= dt;
      if (manual_yaw_hold <= 0.0f) manual_yaw_active = false;
    }
  }
  if (manual_pitch_active) {
    if (!manual_pitch_released) {
      // Last frame's state counts too, so the pitch is released one frame after the air state has
      // ended, not on the change itself.
      const bool airborne = airborne_or_evading(hero.state) || airborne_or_evading(hero.last_frame_state);
      if (manual_pitch_waiting) {
        if (!airborne) {
          manual_pitch_waiting = false;
          manual_pitch_released = true;
        }
      } else if (moving) {
        if (airborne) {
          // Hold the pitch through the jump or fall; it goes once it ends.
          manual_pitch_waiting = true;
          manual_pitch_hold = 0.1f;
        } else {
          manual_pitch_released = true;
        }
      }
    }
    if (manual_pitch_released) manual_pitch_hold -= dt;
    // The pitch does not end before the yaw, even when its own hold has run out.
    if (!manual_yaw_active && manual_pitch_released && manual_pitch_hold <= 0.0f) manual_pitch_active = false;
  }
}

void camera_mode_chase::reset_view() {
  manual_yaw_active = manual_pitch_active = false;
  reset_pause = 0.4f;
  // Read again here so that reset_facing is the hero's facing now, not the one of the last frame.
  read_hero(hero);
  reset_facing = hero.z_axis;
  surface_timer = 0.0f;
  follow_owner_wall_up();
}

void camera_mode_chase::configure_correctors(vector_corrector_axis* look_at_corrector,
                                             vector_corrector_axis* position_corrector) {
  if (blend_in_time > 0.0f && look_at_corrector != nullptr && position_corrector != nullptr) {
    look_at_corrector->snap();
    position_corrector->snap();
  }
  camera_mode::configure_correctors(look_at_corrector, position_corrector);
}

bool camera_mode_chase::allows_collision_push() {
  is_manual_active(false);
  return true;
}

int32_t camera_mode_chase::collide(vector3d& position, vector3d& look_at_point) {
  vector3d hit, normal;
  bool blocked = hero_world().camera_line_blocked(look_at_point, position, &hit, &normal);
  if (!blocked) {
    blocked = sphere_collision_check(
        position, collision_sphere_radius,
        local_collision::shared_entfilter(local_collision::shared_entfilter_camera_entity_sphere),
        local_collision::shared_static_filter(local_collision::shared_static_filter_sphere_test), hit, normal);
  }
  if (!blocked) return 0;
  allows_collision_push();
  // Signed distance of the camera from the wall plane, negative behind it. At 0.1 the look-at
  // point moves by 0.15; at zero or below it moves by the full 0.25.
  const float s = vector3d_dot(vector3d_sub(position, hit), normal);
  if (s < collision_gap) {
    // The look-at point moves with the camera, so sliding along a wall
    // keeps the view's direction.
    look_at_point = vector3d_add_scaled(look_at_point, normal, s > 0.0f ? collision_gap - s : collision_gap);
    position = vector3d_add_scaled(hit, normal, collision_gap);
  }
  return 7;
}
