/*
 * The partner is looked up once, on activation, and its handle is kept until the next one. Each
 * frame_begin then refreshes the partner's position, counts the hold down and computes the
 * framing, and the later look-at, distance, heading and pitch steps work from those results. When
 * the handle stops resolving, a point ahead of the hero stands in, and look-at and heading fall
 * back to the chase mode.
 */
#include "hero/cameras/modes/chase/sync_attack_camera_mode.h"

#include <algorithm>
#include <cmath>

#include "core/math/scalar/angles.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_base.h"
#include "entity/model/entity_math.h"
#include "hero/cameras/camera.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "interfaces/player/player_interface.h"

namespace {

constexpr float activation_step = 1.0f / 30.0f;
constexpr float sync_hold_seconds = 0.15f;

float lerp(float a, float b, float t) { return a + (b - a) * t; }

entity_base* entity_of(entity_handle h) { return h != 0 ? entity_base_from_handle(h) : nullptr; }

actor* owner_of(const animation_controller_handle* h) { return h != nullptr ? h->get_owner() : nullptr; }

}  // namespace

bool hero_in_sync_animation(const entity_base* hero) {
  return hero != nullptr && (hero->flags2 & entity_base::flags2_animation_driven) != 0;
}

bool camera_mode_sync_attack::wants_control(player_interface* hero_pi, bool is_current) {
  // The hero camera's own hold and the two player hints are checked before anything else, so they
  // keep the mode out even during a synchronised animation.
  if (owner == nullptr || !owner->hold_expired() || hero_pi == nullptr) return false;
  const quellan_dvx_player_interface* q = hero_player(hero_pi);
  if (q != nullptr && (q->get_cam_ignore_sync() || q->get_cam_use_hero_only())) return false;
  return hero_in_sync_animation(hero_pi->get_owner()) || hold_time > 0.0f;
}

entity_handle camera_mode_sync_attack::find_partner() {
  entity_base* e = hero_entity();
  if (e == nullptr || !e->is_actor()) return 0;
  const animation_controller_handle* handle = static_cast<actor*>(e)->anim_controller;
  if (handle == nullptr || handle->controller == nullptr) return 0;
  // The master wins over any slaves the hero also drives.
  if (handle->has_sync_master()) {
    // A master without an owner gives 0 straight away; the slaves are not tried.
    const actor* m = owner_of(handle->get_sync_master());
    return m != nullptr ? m->handle : 0;
  }
  if (handle->has_sync_slaves()) {
    for (const animation_controller_handle* slave : *handle->get_sync_slaves())
      if (const actor* s = owner_of(slave)) return s->handle;
  }
  return 0;
}

bool camera_mode_sync_attack::partner_resolves() const { return entity_of(partner) != nullptr; }

void camera_mode_sync_attack::activate(camera_mode* previous) {
  camera_mode_chase::activate(previous);
  partner = find_partner();
  // This has to precede frame_begin, which sets the hold to 0 when no partner resolves.
  hold_time = sync_hold_seconds;
  clear_framing();
  frame_begin(activation_step);
}

bool camera_mode_sync_attack::framing_focus(vector3d& out) {
  out = partner_position;
  return true;
}

void camera_mode_sync_attack::frame_begin(float dt) {
  // The hold runs only while the flag is down. At 30 frames a second, four frames leave about
  // 0.017 s and the fifth ends it.
  if (!hero_in_sync_animation(hero_entity())) hold_time -= dt;
  if (entity_base* p = entity_of(partner)) {
    p->get_abs_position(partner_position);
  } else {
    // Nobody to frame: a point ahead of the hero, and the hold is over.
    partner_position = vector3d_add(combat_tracked_hero_point(hero), po_axis(owner_transform(), 2));
    hold_time = 0.0f;
  }
  // partner_position must be up to date by now, since framing_focus hands it out as the point to
  // frame.
  compute_placement(dt);
  frame_targets(dt);
}

// Splits the way from the hero to the point into a part along the view and a part of length l
// across it. Stepping back from the point by l / sin(c) at the angle c cancels the sideways part,
// so the result lies on the view line. A point 1 to the side and level with the hero, at 15
// degrees, gives 1 / tan 15 = 3.73 behind him. The minimum must be above 0, or the sine could be
// 0.
vector3d camera_mode_sync_attack::limit_view_angle(const vector3d& point, float minimum, float maximum) {
  const vector3d h = combat_tracked_hero_point(hero);
  const vector3d v = vector3d_unit_or_self(direction);
  const vector3d d = vector3d_sub(point, h);
  const float length = d.length();
  // A point on top of the hero has no direction and counts as 0 degrees; the clamp keeps rounding
  // from making acos return NaN.
  const float a =
      length > 1e-6f ? std::acos(std::clamp(vector3d_dot(d, v) / length, -1.0f, 1.0f)) / radians_per_degree : 0.0f;
  if (a >= minimum && a <= maximum) return camera_position;
  const float c = (a > maximum ? maximum : minimum) * radians_per_degree;
  const float s = vector3d_dot(d, v);
  const vector3d across = vector3d_add_scaled(d, v, -s);
  const float l = across.length();
  if (l <= 1e-6f) return point;  // on the view line: seen straight ahead from anywhere on it
  const vector3d u = vector3d_scale(across, 1.0f / l);
  const float k = l / std::sin(c);
  return vector3d_sub(point, vector3d_add(vector3d_scale(v, k * std::cos(c)), vector3d_scale(u, k * std::sin(c))));
}

void camera_mode_sync_attack::compute_distances() {
  camera_mode_chase::compute_distances();
  const vector3d e = limit_view_angle(partner_position, 5.0f, 15.0f);
  // The clamp acts on the middle of the band, so the targets can reach 2.75 and 9.25: a distance
  // of 1 gives 2.75 to 3.25, and 20 gives 8.75 to 9.25.
  const float d = std::clamp(vector3d_distance(look_at, e), 3.0f, 9.0f);
  min_distance.target = d - 0.25f;
  max_distance.target = d + 0.25f;
}

void camera_mode_sync_attack::set_distance_rates(float dt) {
  camera_mode_chase::set_distance_rates(dt);
  fov_scale.stiffness = 100.0f;
  fov_scale.damping = 5.0f;
  fov_scale.friction = 5.0f;
}

void camera_mode_sync_attack::update_look_at(float dt) {
  if (!partner_resolves()) {
    camera_mode_chase::update_look_at(dt);
    return;
  }
  steer_look_at(*this, dt, framed_look_point, 275.0f, 15.0f, 15.0f, false);
}

void camera_mode_sync_attack::init_turn_rates() {
  apply_turn_rates(*this, {60.0f, 100.0f, 300.0f, 10.0f, 10.0f, 30.0f, 1.0f, 1.0f, 2.0f});
}

vector3d camera_mode_sync_attack::wanted_heading(float dt, const vector3d& u, const vector3d& current) {
  if (partner_resolves() && !hero.cam_use_hero_only && reset_pause <= 0.0f)
    return facing_toward(aim_point, camera_position, u, current);
  // The chase heading needs its own turn table, because init_turn_rates has loaded the framing
  // one.
  camera_mode_chase::init_turn_rates();
  return camera_mode_chase::wanted_heading(dt, u, current);
}

float camera_mode_sync_attack::wanted_pitch(float dt, const vector3d& u) {
  const float base = camera_mode_chase::wanted_pitch(dt, u);
  if (partner == 0 && hero.cam_use_hero_only) return base;
  // The last argument grows from 4 to 10 degrees with distance_factor; halfway it is 7.
  return nudged_pitch(base, vector3d_sub(aim_point, camera_position), u, direction, 5.0f,
                      lerp(4.0f, 10.0f, distance_factor) * radians_per_degree);
}
