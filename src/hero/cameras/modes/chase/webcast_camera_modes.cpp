/*
 * Frames the hero and his enemy during a web-cast, first while he closes in and then while he
 * strikes, and slows the game clock for part of each. Both modes build on the chase: activation
 * stores the target handles and picks the target's screen side, then runs one frame_begin, and the
 * later steps read what frame_begin left. The approach turns the target's distance into a spread
 * that drives the screen places and camera distances. The attack steps through numbered phases and
 * gives up control at phase 3. The clock's scale is shared by the whole game, so each mode's
 * deactivate puts back a scale it may have left slowed.
 */
#include "hero/cameras/modes/chase/webcast_camera_modes.h"

#include <algorithm>
#include <cmath>

#include "core/math/scalar/angles.h"
#include "entity/model/entity_base.h"
#include "entity/model/entity_math.h"
#include "hero/cameras/camera.h"
#include "hero/cameras/modes/camera_mode_hero_view.h"
#include "hero/cameras/modes/camera_mode_services.h"
#include "hero/cameras/modes/chase/chase_derived_steps.h"
#include "hero/cameras/targets/combat_target_hero.h"
#include "hero/cameras/targets/combat_target_list.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "interfaces/player/player_interface.h"

namespace {

constexpr float activation_step = 1.0f / 30.0f;
constexpr float slow_motion = 0.15f;
constexpr float attack_slow_motion = 0.5f;

// The factor is not clamped here; the callers pass the spread, which is already held to 0..1.
float lerp(float a, float b, float t) { return a + (b - a) * t; }

// On a zero handle or one with no entity this returns false and leaves out untouched, so the
// caller has to supply its own point.
bool entity_position(entity_handle h, vector3d& out) {
  entity_base* e = h != 0 ? entity_base_from_handle(h) : nullptr;
  if (e == nullptr) return false;
  e->get_abs_position(out);
  return true;
}

// The web-cast modes slow the whole game for a moment through the game
// clock's scale, as the reflexes do.
void set_time_dilation(float scale) { hero_world().set_game_time_scale(scale); }

}  // namespace

// ---- web-cast approach ----

entity_handle camera_mode_webcast_approach::hero_attack_target() { return hero_view_of(*this).attack_target(); }

// Being current makes no difference: the claim ends as soon as the hero no longer reports an
// approach.
bool camera_mode_webcast_approach::wants_control(player_interface* hero_pi, bool is_current) {
  return owner != nullptr && owner->hold_expired() && hero_view_of(*this, hero_pi).is_webcast_approach_on();
}

void camera_mode_webcast_approach::activate(camera_mode* previous) {
  camera_mode_chase::activate(previous);
  target = hero_attack_target();
  kind_2_approach = hero_view_of(*this).webcast_kind() == 2;
  // Taken after the chase's activation and kept as the starting point of the blend in update_up.
  start_up = up;
  slow_motion_delay = 0.15f;
  slow_motion_time = kind_2_approach ? 0.7f : 0.6f;
  // Without a target entity, a point just ahead of the hero along the camera's view takes its
  // place.
  if (!entity_position(target, target_position))
    target_position = vector3d_add(combat_tracked_hero_point(hero), po_axis(owner_transform(), 2));
  // Needs target_position, and frame_begin needs the sides it sets. Choosing them at activation
  // keeps hero and enemy from swapping sides as the camera turns.
  compute_target_side(activation_step);
  frame_begin(activation_step);
}

void camera_mode_webcast_approach::deactivate() {
  // The approach can end in the middle of its slow motion, so the clock is restored whatever the
  // timers say.
  set_time_dilation(1.0f);
  // The approach's tilted up does not outlive it.
  if (hero.wall_up_active) {
    up = hero.wall_up;
    wall_lock = true;
  } else {
    up = hero.y_axis;
    wall_lock = false;
  }
  // Setting the target and snapping makes the corrector start from this up, with no glide out of
  // the tilted one.
  up_corrector.set_target(up);
  up_corrector.snap();
}

void camera_mode_webcast_approach::compute_target_side(float dt) {
  const matrix4x4 cam = owner_transform();
  const vector3d x = po_axis(cam, 0), y = po_axis(cam, 1), c = po_position(cam);
  const vector3d h = combat_tracked_hero_point(hero);
  const vector3d t = vector3d_sub(target_position, c), hc = vector3d_sub(h, c);
  // Both points are measured along the camera's own axes, so the sides are those seen on the
  // screen. A tie counts as left, and below as above.
  target_right = vector3d_dot(t, x) > vector3d_dot(hc, x);
  target_below = vector3d_dot(t, y) < vector3d_dot(hc, y);
}

void camera_mode_webcast_approach::frame_begin(float dt) {
  const matrix4x4 cam = owner_transform();
  const vector3d forward = po_axis(cam, 2), c = po_position(cam);
  // With steps of 1/30 s the 0.15 s delay runs out on the fifth call, counting the one made by
  // activation.
  slow_motion_delay -= dt;
  // The remaining time also serves as the switch: once it is zero or less, this block is skipped
  // and the clock is left alone.
  if (slow_motion_delay <= 0.0f && slow_motion_time > 0.0f) {
    slow_motion_time -= dt;
    if (slow_motion_time > 0.0f) {
      set_time_dilation(slow_motion);
    } else {
      const vector3d to_target = vector3d_sub(target_position, c);
      const float l = to_target.length();
      // The angle between the view and the enemy must be 30 degrees or less. The length test comes
      // first, so a target at the camera's position is not divided by zero.
      const bool in_view = l > 1e-6f && vector3d_dot(to_target, forward) / l >= std::cos(30.0f * radians_per_degree);
      if (in_view) {
        set_time_dilation(1.0f);
      } else {
        // Not turned toward the enemy yet: the slow motion holds.
        slow_motion_time = 0.0001f;
        set_time_dilation(slow_motion);
      }
    }
  }
  const vector3d h = combat_tracked_hero_point(hero);
  if (!entity_position(target, target_position)) target_position = vector3d_add(h, forward);
  // 0 up to 5 units away, 1 from 25 units on; a target 15 units away gives 0.5.
  spread = std::clamp((vector3d_distance(target_position, h) - 5.0f) / 20.0f, 0.0f, 1.0f);
  const float f = spread;
  // The farther the target, the wider the two are set apart. For kind 2 at a spread of 0.5 the
  // right place is x = 390 and the left x = 250; for other kinds they are 380 and 260.
  const float right_x = lerp(340.0f, kind_2_approach ? 440.0f : 420.0f, f);
  const float left_x = lerp(300.0f, kind_2_approach ? 200.0f : 220.0f, f);
  const float low_y = lerp(260.0f, kind_2_approach ? 300.0f : 280.0f, f);
  const float high_y = lerp(220.0f, kind_2_approach ? 180.0f : 200.0f, f);
  const float tx = target_right ? right_x : left_x, ty = target_below ? low_y : high_y;
  // The hero takes the places opposite to the target's, so the two sit on a diagonal across the
  // screen.
  const float hx = target_right ? left_x : right_x, hy = target_below ? high_y : low_y;
  target_aim_point = shown_at_screen(target_position, tx, ty, cam);
  hero_aim_point = shown_at_screen(h, hx, hy, cam);
}

void camera_mode_webcast_approach::update_look_at(float dt) {
  // When the hero alone is to be framed, this step and the other overrides that follow go back to
  // the chase; frame_begin still keeps the aim points and the clock up to date.
  if (hero.cam_use_hero_only) {
    camera_mode_chase::update_look_at(dt);
    return;
  }
  vector3d point, base, offset;
  compute_look_at(point, base, offset);
  offset_corrector.set_rates(40.0f, 15.0f, 3.0f);
  // The chase's own offset is dropped: the look-at point settles on the hero's aim point.
  look_at = vector3d_add(base, offset_corrector.update_towards(dt, vector3d_sub(hero_aim_point, base)));
}

void camera_mode_webcast_approach::init_turn_rates() {
  // Runs in both cases, so the chase's rates are in place when the hero alone is framed.
  camera_mode_chase::init_turn_rates();
  if (!hero.cam_use_hero_only)
    apply_turn_rates(*this, {60.0f, 100.0f, 400.0f, 10.0f, 20.0f, 50.0f, 1.0f, 1.0f, 2.0f});
}

vector3d camera_mode_webcast_approach::wanted_heading(float dt, const vector3d& u, const vector3d& current) {
  if (hero.cam_use_hero_only) return camera_mode_chase::wanted_heading(dt, u, current);
  // Headed at the aim point and not at the enemy himself, which is what puts him at his off-centre
  // place on the screen.
  return facing_toward(target_aim_point, look_at, u, hero.z_axis);
}

vector3d camera_mode_webcast_approach::keep_line_of_sight(float dt, const vector3d& u, const vector3d& g) {
  // The approach faces the enemy whatever stands between.
  if (hero.cam_use_hero_only) return camera_mode_chase::keep_line_of_sight(dt, u, g);
  return g;
}

void camera_mode_webcast_approach::update_up(float dt) {
  if (hero.cam_use_hero_only) {
    camera_mode_chase::update_up(dt);
    return;
  }
  // Grows by half per second up to 0.75, reached after 1.5 s, so a quarter of the starting up
  // stays in the blend.
  const float w = std::clamp(0.5f * time_in_mode, 0.0f, 0.75f);
  const vector3d wanted = vector3d_unit_or_self(
      vector3d_add(vector3d_scale(start_up, 1.0f - w), vector3d_scale(hero.y_axis, w)));
  up_corrector.set_rates(200.0f, 25.0f, 10.0f);
  up = up_corrector.update_towards(dt, wanted);
}

float camera_mode_webcast_approach::wanted_pitch(float dt, const vector3d& u) {
  const float base = camera_mode_chase::wanted_pitch(dt, u);
  if (hero.cam_use_hero_only) return base;
  // The line between the two aim points, not the one between the bodies, is what the chase's pitch
  // is adjusted by.
  return nudged_pitch(base, vector3d_sub(target_aim_point, hero_aim_point), u, direction, 5.0f,
                      2.0f * radians_per_degree);
}

void camera_mode_webcast_approach::compute_distances() {
  if (hero.cam_use_hero_only) {
    camera_mode_chase::compute_distances();
    return;
  }
  const float f = spread;
  // In both cases the minimum meets the maximum at full spread, at 6.5 for kind 2 and at 6
  // otherwise, which leaves one fixed distance for a far target.
  if (kind_2_approach) {
    fov_scale.target = 0.8f;
    min_distance.target = lerp(6.0f, 6.5f, f);
    max_distance.target = 6.5f;
  } else {
    fov_scale.target = 1.0f;
    min_distance.target = lerp(5.0f, 6.0f, f);
    max_distance.target = lerp(5.25f, 6.0f, f);
  }
}

// ---- web-cast attack ----

entity_handle camera_mode_webcast_attack::hero_attack_target() { return hero_view_of(*this).attack_target(); }

bool camera_mode_webcast_attack::wants_control(player_interface* hero_pi, bool is_current) {
  if (!is_current) {
    // To start, the strike must be in full progress and have a first web target.
    const combat_target_hero_view v = hero_view_of(*this, hero_pi);
    if (v.is_webcast_attack_full() && v.webcast_target(0) != 0) return true;
  }
  // While the mode is current this is the whole test: it holds the camera until frame_begin
  // reaches phase 3.
  return phase != 3;
}

void camera_mode_webcast_attack::activate(camera_mode* previous) {
  camera_mode_chase::activate(previous);
  attack_target = hero_attack_target();
  // Stored before compute_target_side, which looks this entity up.
  web_target = hero_view_of(*this).webcast_target(0);
  slow_motion_delay = 0.0f;
  slow_motion_time = 0.3f;
  time_dilation = 1.0f;
  compute_target_side(activation_step);
  // A phase 3 left from the last strike has to be cleared before frame_begin, or the mode would
  // give up control at once.
  phase = 0;
  phase_time = 0.0f;
  frame_begin(activation_step);
}

void camera_mode_webcast_attack::deactivate() {
  // The clock is written only if this mode left it slowed, so a strike that has finished its slow
  // motion does not touch it again.
  if (std::fabs(time_dilation - 1.0f) > 0.0001f) {
    time_dilation = 1.0f;
    set_time_dilation(1.0f);
  }
}

void camera_mode_webcast_attack::compute_target_side(float dt) {
  const matrix4x4 cam = owner_transform();
  vector3d p;
  // A target dead centre counts as left; a missing one counts as right.
  target_left = entity_position(web_target, p) &&
                vector3d_dot(vector3d_sub(p, po_position(cam)), po_axis(cam, 0)) <= 0.0f;
}

void camera_mode_webcast_attack::frame_begin(float dt) {
  slow_motion_delay -= dt;
  if (slow_motion_delay <= 0.0f && slow_motion_time > 0.0f) {
    slow_motion_time -= dt;
    // With no delay the half speed starts in the activation's own step. The step that uses up the
    // 0.3 s writes 1 once, and later steps skip the block.
    time_dilation = slow_motion_time > 0.0f ? attack_slow_motion : 1.0f;
    set_time_dilation(time_dilation);
  }
  phase_time += dt;
  // At most one phase change is made per call. Phase 0 lasts while the attack is in full progress,
  // phase 1 ends on the next step because its limit is zero, and phase 2 lasts half a second.
  if (phase == 0) {
    if (!hero_view_of(*this).is_webcast_attack_full()) {
      phase = 1;
      phase_time = 0.0f;
      phase_1_look_at = look_at;
    }
  } else if (phase == 1) {
    if (phase_time >= 0.0f) {
      phase = 2;
      phase_time = 0.0f;
    }
  } else if (phase == 2) {
    if (phase_time >= 0.5f) {
      phase = 3;
      phase_time = 0.0f;
    }
  }
  if (!entity_position(web_target, target_position)) {
    // The web target is gone: the strike is over.
    target_position = vector3d_add(look_at, po_axis(owner_transform(), 2));
    phase = 3;
    phase_time = 0.0f;
  }
}

void camera_mode_webcast_attack::update_look_at(float dt) {
  const matrix4x4 cam = owner_transform();
  float s = 0.75f;
  // The sideways shift fades out over phase 2: 0.375 after 0.25 s and nothing at 0.5 s, just when
  // the phase ends.
  if (phase == 2) s = 0.75f * (1.0f - std::clamp(2.0f * phase_time, 0.0f, 1.0f));
  // The look-at point moves toward the target's side, which pushes the hero to the other side of
  // the screen.
  const vector3d right = vector3d_scale(po_axis(cam, 0), target_left ? -1.0f : 1.0f);
  const vector3d wanted = vector3d_add(vector3d_scale(po_axis(cam, 1), 0.6f), vector3d_scale(right, s));
  vector3d point, base, offset;
  compute_look_at(point, base, offset);
  offset_corrector.set_rates(40.0f, 15.0f, 3.0f);
  look_at = vector3d_add(base, offset_corrector.update_towards(dt, wanted));
}

void camera_mode_webcast_attack::init_turn_rates() {
  apply_turn_rates(*this, {60.0f, 100.0f, 300.0f, 15.0f, 10.0f, 30.0f, 7.5f, 1.0f, 2.0f});
}

vector3d camera_mode_webcast_attack::wanted_heading(float dt, const vector3d& u, const vector3d& current) {
  return facing_toward(target_position, look_at, u, hero.z_axis);
}

float camera_mode_webcast_attack::wanted_pitch(float dt, const vector3d& u) {
  // The chase's pitch is not asked for: the base is fixed and twice as steep in phase 2.
  const float base = (phase == 2 ? -15.0f : -7.5f) * radians_per_degree;
  // Measured from the camera to the target, unlike the approach, which uses the line between its
  // aim points.
  return nudged_pitch(base, vector3d_sub(target_position, camera_position), u, direction, 5.0f,
                      8.0f * radians_per_degree);
}

void camera_mode_webcast_attack::compute_distances() {
  // The chase's distances are not computed first, so all three targets are the same in each phase
  // and at any range.
  fov_scale.target = 0.975f;
  min_distance.target = 5.0f;
  max_distance.target = 7.5f;
}
