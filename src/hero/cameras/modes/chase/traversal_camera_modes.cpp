/*
 * Moves and turns the chase camera while the hero is on a wall, by overriding single steps of the
 * chase and leaving the rest to it. Activation runs the chase's own activation, resets the mode's
 * state and then runs one frame_begin of 1/30 s, so the later steps find that state filled in. In
 * the vertical camera, frame_begin sets a flag and a ramp, and the steps after it read them to
 * choose between their own values and the chase's. In the wall plant camera, frame_begin works out
 * screen offsets and an aim point, which update_look_at then follows.
 */
#include "hero/cameras/modes/chase/traversal_camera_modes.h"

#include <algorithm>
#include <cmath>

#include "core/math/scalar/fast_math.h"
#include "core/math/smoothing/vector_corrector.h"
#include "entity/model/entity_math.h"
#include "hero/cameras/camera.h"
#include "hero/cameras/modes/camera_mode_math.h"
#include "hero/cameras/modes/chase/chase_derived_steps.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "interfaces/player/player_interface.h"
#include "render/ngl/textures/ngl_quad.h"

namespace {

constexpr float activation_step = 1.0f / 30.0f;
constexpr float vertical_pitch = -1.0471976f;  // -60 degrees
constexpr float ramp_rate = 1.5f;              // per second
constexpr float release_seconds = 0.3f;
const vector3d world_up{0.0f, 1.0f, 0.0f};

}  // namespace

// ---- vertical camera ----

bool camera_mode_vert_cam::is_vertical_jump(bool) {
  // The hero's form is his player interface itself, when he has one.
  const quellan_dvx_player_interface* q = hero_player();
  // The probe flag is needed for the jump and for the fall alike, so clearing it ends the vertical
  // view in either state.
  if (q == nullptr || !q->get_vertical_jump_flag()) return false;
  const int32_t state = q->get_state_id();
  if (state == hero_state_jump) return true;
  const int32_t before = owner != nullptr ? owner->hero_state_before_change : 0;
  return state == hero_state_falling && (before == hero_state_wall_grind || before == hero_state_wall_sprint);
}

// Both arguments are ignored: the test is the same for a current mode and a waiting one, so the
// claim drops as soon as the jump ends.
bool camera_mode_vert_cam::wants_control(player_interface* hero_pi, bool is_current) { return is_vertical_jump(); }

void camera_mode_vert_cam::activate(camera_mode* previous) {
  camera_mode_chase::activate(previous);
  start_up = po_axis(owner_transform(), 1);
  const vector3d cross = vector3d_cross(start_up, world_up);
  // When the camera's up is parallel or opposite to world up the cross product is near zero and
  // has no usable direction, so x stands in as the axis.
  tilt_axis = cross.length() < 0.0001f ? vector3d(1.0f, 0.0f, 0.0f) : vector3d_unit(cross);
  ramp = 0.0f;
  vertical = true;
  // Must follow the ramp's reset: this step already lifts the ramp from 0 to 1.5 / 30 = 0.05.
  frame_begin(activation_step);
}

void camera_mode_vert_cam::frame_begin(float dt) {
  if (is_vertical_jump()) {
    vertical = true;
    // A full ramp takes 1 / 1.5, about 0.67 s, of vertical jump.
    ramp = std::clamp(ramp + ramp_rate * dt, 0.0f, 1.0f);
  } else {
    // The ramp keeps its value for a return within the same activation.
    vertical = false;
  }
}

void camera_mode_vert_cam::configure_correctors(vector_corrector_axis* look_at_corrector,
                                                vector_corrector_axis* position_corrector) {
  if (!vertical) {
    camera_mode_chase::configure_correctors(look_at_corrector, position_corrector);
    return;
  }
  // Either pointer may be null, and that corrector is then skipped.
  for (vector_corrector_axis* c : {position_corrector, look_at_corrector})
    if (c != nullptr) c->set_axis_rates(200.0f, 10.0f, 10.0f, 200.0f, 10.0f, 10.0f);
}

void camera_mode_vert_cam::update_surface_state(float dt) {
  // The crawl sub-states never start while the hero climbs.
  surface_timer += dt;
  surface_state = chase_surface_normal;
}

// Besides returning the pitch, this can clear the vertical flag, which changes what any step run
// after it in the same frame does.
float camera_mode_vert_cam::wanted_pitch(float dt, const vector3d& u) {
  const float base = camera_mode_chase::wanted_pitch(dt, u);
  if (is_manual_active(true) || !vertical) return base;
  if (base < vertical_pitch) {
    // Already steeper than the vertical view: the rest of this frame is
    // the chase's.
    vertical = false;
    return base;
  }
  // With the ramp at 0.5 and a chase pitch of -30 degrees this gives -15 - 30 = -45 degrees; at a
  // full ramp the chase's pitch no longer counts.
  return (1.0f - ramp) * base + ramp * vertical_pitch;
}

void camera_mode_vert_cam::update_up(float dt) {
  if (!vertical) {
    camera_mode_chase::update_up(dt);
    return;
  }
  // The goal is built from the up saved at activation, not from the current one, so it depends on
  // the ramp alone and the corrector does the smoothing.
  const vector3d wanted = rotate_toward_about_axis(ramp, start_up, world_up, tilt_axis, two_pi);
  up_corrector.set_rates(200.0f, 25.0f, 10.0f);
  up = up_corrector.update_towards(dt, wanted);
}

void camera_mode_vert_cam::compute_distances() {
  if (!vertical) {
    camera_mode_chase::compute_distances();
    return;
  }
  // The field of view keeps its target.
  min_distance.target = 6.0f;
  max_distance.target = 8.0f;
}

// ---- wall plant camera ----

bool camera_mode_wallplant::wants_control(player_interface* hero_pi, bool is_current) {
  if (owner == nullptr || !owner->hold_expired()) return false;
  // Keeps the camera through the release, when the hero has already left the wall plant state.
  // Once done is set, only the plant state itself can claim it.
  if (is_current && !done) return true;
  return hero_pi != nullptr && hero_pi->get_state_id() == hero_state_wall_plant;
}

void camera_mode_wallplant::activate(camera_mode* previous) {
  camera_mode_chase::activate(previous);
  done = false;
  // Must be cleared before frame_begin: a value left from an earlier release would count as one in
  // progress and could set done at once.
  release_time = 0.0f;
  lateral = 0.0f;
  frame_begin(activation_step);
}

void camera_mode_wallplant::frame_begin(float dt) {
  // The timer is also the flag: zero means planted, above zero means releasing. A release that has
  // started runs to its end even if the hero plants again.
  if (release_time > 0.0f) {
    release_time += dt;
    if (release_time >= release_seconds) {
      release_time = release_seconds;
      done = true;
    }
  } else if (hero.state != hero_state_wall_plant) {
    release_time = 0.0001f;  // the release starts on this step
  }
  // The offsets come first because frame_hero reads them.
  compute_wall_placement(dt);
  frame_hero(dt);
}

void camera_mode_wallplant::compute_wall_placement(float dt) {
  const matrix4x4 cam = owner_transform();
  const vector3d x = po_axis(cam, 0), y = po_axis(cam, 1), z = po_axis(cam, 2);
  const player_interface* pi = hero_interface();
  const vector3d n = pi != nullptr ? pi->get_surface_normal() : vector3d(0.0f, 1.0f, 0.0f);
  // A normal pointing to the camera's left gives +1, which moves the hero right on the screen.
  lateral = std::clamp(-vector3d_dot(x, n), -1.0f, 1.0f);
  // The camera's tilt scales this offset, so a level view gives 0 whatever the wall's normal is.
  vertical = std::clamp(std::fabs(z.y), -1.0f, 1.0f) * vector3d_dot(y, n);
}

void camera_mode_wallplant::frame_hero(float dt) {
  // Runs from 0 while planted to 1 at the end of the release. On a screen 640 wide with lateral at
  // 1, the hero is shown at x = 420 while planted, at 370 half way and at 320 at the end.
  const float g = release_time / release_seconds;
  const float sx = 0.5f * static_cast<float>(virtual_screen_width()) + (1.0f - g) * 100.0f * lateral;
  const float sy = 0.5f * static_cast<float>(virtual_screen_height()) + (1.0f - g) * 120.0f * vertical;
  aim_point = shown_at_screen(combat_tracked_hero_point(hero), sx, sy, owner_transform());
}

void camera_mode_wallplant::update_look_at(float dt) {
  vector3d point, base, offset;
  compute_look_at(point, base, offset);
  offset_corrector.set_rates(150.0f, 10.0f, 10.0f);
  // Only the distance from the base is smoothed, so the base's own movement reaches the look-at
  // point without lag.
  look_at = vector3d_add(base, offset_corrector.update_towards(dt, vector3d_add(offset, vector3d_sub(aim_point, base))));
}

void camera_mode_wallplant::init_turn_rates() {
  apply_turn_rates(*this, {60.0f, 100.0f, 400.0f, 10.0f, 20.0f, 50.0f, 1.0f, 1.0f, 2.0f});
}

void camera_mode_wallplant::update_up_follow() {
  // The up vector does not lean toward the wall.
  up_follow_percent = 0.0f;
}

void camera_mode_wallplant::update_wall_lock() { wall_lock = false; }

void camera_mode_wallplant::compute_distances() {
  // The chase goes first because its field of view target is kept when it is above 1; its two
  // distance targets are replaced.
  camera_mode_chase::compute_distances();
  fov_scale.target = std::max(fov_scale.target, 1.0f);
  min_distance.target = 5.5f;
  max_distance.target = 6.5f;
}

// ---- corner transition ----

void camera_mode_corner_trans::activate(camera_mode* previous) {
  camera_mode_chase::activate(previous);
  frame_begin(activation_step);
}
