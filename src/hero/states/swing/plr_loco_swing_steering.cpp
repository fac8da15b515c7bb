// The player's hand on the swing: the stick's steer direction, its thrust
// along the arc and the boost button. The pendulum carries the hero; these
// only add velocity changes to it (and turn the velocity while the web is
// taut).

#include <algorithm>
#include <cmath>

#include "core/math/scalar/fast_math.h"
#include "core/math/matrix4x4.h"
#include "entity/actor/actor.h"
#include "entity/events/event_registry.h"
#include "entity/model/entity_names.h"
#include "hero/cameras/game_axis.h"
#include "hero/interface/hero_globals.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player/swing_param_block.h"
#include "hero/player_interface/controls/game_control.h"
#include "hero/player_interface/player_interface_frame.h"
#include "hero/player_interface/webs/web_line.h"
#include "hero/states/swing/plr_loco_swing_state.h"
#include "hero/states/hero_state_support.h"
#include "interfaces/physical/physical_interface.h"
#include "physics/collision/entities/entity_sound_event.h"
#include "resources/classes/mash_name_hash.h"

using namespace hero_state;

namespace {

// Less stick than this is no input.
constexpr float min_stick = 0.0001f;
// A web leaning further than this from the camera's up axis tilts the steer
// direction with it.
constexpr float web_tilt_limit = 0.5235988f;  // 30 degrees
// The assist factor's range, bottom of the arc to the top.
constexpr float assist_low = 0.5f;
constexpr float assist_high = 1.35f;
constexpr float direct_factor = 2.0f;
constexpr float assist_factor = 2.65f;
// Steering and boost need the web within this of taut.
constexpr float slack_allowance = 3.0f;
// Steering leaves smaller differences alone and turns at most this fast.
constexpr float steer_dead_angle = 0.2617994f;  // 15 degrees
constexpr float steer_rate = 0.17453293f;       // 10 degrees a second
// The swing level's charge rates of a boost press and a held boost, and the
// held boost's push per second.
constexpr float boost_press_charge = 12.0f;
constexpr float boost_hold_charge = 1.0f;
constexpr float boost_hold_push = 10.0f;
// The arc's bottom, as the swing angle reads it, and half a turn.
constexpr float arc_bottom = 270.0f;
constexpr float half_turn = 180.0f;

const vector3d world_up(0.0f, 1.0f, 0.0f);
const vector3d zero(0.0f, 0.0f, 0.0f);

bool active(const web_line* w) { return w != nullptr && w->swing_active(); }

// The current camera's world transform; the identity without a camera (as
// the sticks' own directions take it).
matrix4x4 camera_transform() {
  matrix4x4 m;
  if (const matrix4x4* c = hero_world().camera_transform(); c != nullptr) {
    m = *c;
  } else {
    m.set_identity();
  }
  return m;
}

vector3d axis_row(const matrix4x4& m, int r) { return vector3d(m.m[r][0], m.m[r][1], m.m[r][2]); }

}  // namespace

void plr_loco_swing_state::update_steer_direction(float) {
  has_steer = 0;
  if (hero == nullptr || move_magnitude(hero) <= min_stick) return;
  vector3d dir = move_direction(hero);
  actor* a = get_actor();
  web_line* line = hero->get_web(hero->get_swing_hand());
  if (line != nullptr && a != nullptr) {
    const vector3d w = vector3d_unit(vector3d_sub(line->anchor.get_anchor_position(), position(a)));
    const vector3d c = axis_row(camera_transform(), 1);
    float tilt = fast_acos(vector3d_dot(w, c));
    if (tilt > web_tilt_limit) {
      const vector3d across = vector3d_unit(vector3d_cross(w, c));
      const vector3d lean = vector3d_unit(vector3d_cross(across, c));
      if (vector3d_dot(w, lean) < 0.0f) tilt = -tilt;
      // A web along the camera's up axis (or none to speak of, the hero at
      // its anchor) gives no axis to tilt about: the stick stays as it is.
      if (across.length_squared() > 0.0f) dir = rotate_about(dir, across, tilt);
    }
  }
  steer_direction = dir;
  has_steer = 1;
}

vector3d plr_loco_swing_state::compute_thrust(const vector3d& forward, const vector3d& right, const vector3d& up,
                                              float stick_x, float stick_y, float s, const vector3d& wh, float arc) {
  const vector3d d = vector3d_unit(vector3d_sub(vector3d_scale(right, stick_x), vector3d_scale(forward, stick_y)));
  if (d.length_squared() <= 0.0f) return zero;
  const float m = assist_low + (assist_high - assist_low) * std::clamp(arc, 0.0f, 1.0f);
  const float length = std::sqrt(wh.length_squared());
  const vector3d u = length > 0.0f ? vector3d_scale(wh, 1.0f / length) : wh;
  // The swing's sideways direction, on the camera's side.
  vector3d c = vector3d_cross(up, u);
  if (vector3d_dot(forward, c) < 0.0f) c = vector3d_scale(c, -1.0f);
  const vector3d n = vector3d_scale(u, -1.0f);
  if (n.length_squared() <= 0.0f) return zero;
  // The part of the pull away from the web that lies across the stick.
  const vector3d across = plane_project(n, d);
  const float q = std::fmax(vector3d_dot(c, d), 0.0f);
  return vector3d_add(vector3d_scale(d, direct_factor * assist_high * s),
                      vector3d_scale(across, q * m * s * length * assist_factor));
}

void plr_loco_swing_state::apply_thrust(float dt) {
  actor* a = get_actor();
  if (hero == nullptr || physics == nullptr || a == nullptr || hero->swing_params == nullptr) return;
  // The first swing's scale holds for the rest of the run.
  hero_globals& g = hero_global_values();
  if (!g.swing_thrust_scale_taken) {
    g.swing_thrust_scale = hero->swing_thrust_scale;
    g.swing_thrust_scale_taken = true;
  }
  const matrix4x4 view = camera_transform();
  const vector3d forward = vector3d_unit(vector3d_flat(axis_row(view, 2)));
  const vector3d right = vector3d_unit(vector3d_flat(axis_row(view, 0)));
  web_line* w0 = hero->get_web(0);
  web_line* w1 = hero->get_web(1);
  vector3d anchor;
  if (active(w0) && active(w1)) {
    anchor = vector3d_scale(vector3d_add(w0->target, w1->target), 0.5f);
  } else if (web_line* line = hero->get_web(hero->get_swing_hand())) {
    anchor = line->anchor.get_anchor_position();
  } else {
    return;
  }
  const vector3d w = vector3d_unit(vector3d_sub(anchor, position(a)));
  const vector3d wh = plane_project(w, world_up);
  // 1 at the bottom of the arc, 0.5 level with the anchor, 0 at the top.
  const float arc = std::fabs(1.0f - std::fabs(hero->swing_params->swing_angle - arc_bottom) / half_turn);
  const player_axis_control* stick = hero->axis_controls[0];
  const float sx = stick != nullptr ? stick->stick[0] : 0.0f;
  const float sy = stick != nullptr ? stick->stick[1] : 0.0f;
  physics->apply_force(compute_thrust(forward, right, world_up, sx, sy, g.swing_thrust_scale * dt, wh, arc), false);
}

void plr_loco_swing_state::steer_and_boost(float dt, const vector3d&, const vector3d& up) {
  actor* a = get_actor();
  if (hero == nullptr || physics == nullptr || a == nullptr) return;
  web_line* line = hero->get_web(hero->get_swing_hand());
  if (!active(line)) return;
  const float reach = std::sqrt(vector3d_sub(line->anchor.get_anchor_position(), position(a)).length_squared());
  if (line->anchor.length > reach + slack_allowance) return;
  vector3d v;
  physics->get_velocity(v);
  const float speed = std::sqrt(v.length_squared());
  const vector3d vn = vector3d_unit(v);
  const vector3d d = has_steer != 0 ? steer_direction : vn;
  if (move_magnitude(hero) > min_stick && std::fabs(fast_acos(vector3d_dot(vn, d))) > steer_dead_angle)
    physics->set_velocity(vector3d_scale(rotate_toward(vn, d, up, dt * steer_rate), speed));
  swing_param_block* block = hero->swing_params;
  if (freshly_pressed(boost_control)) {
    static const uint32_t stretch_sound = mash_name_hash("ch_quellan_web_stretch");
    entity_post_sound_event(a, stretch_sound);
    a->raise_event(event_id::TD_SWING_BOOST);
    physics->apply_force(vector3d_scale(row(a, 2), block != nullptr ? block->boost_impulse() : 0.0f), false);
    hero->update_swing_speed(boost_press_charge, dt);
    if (block != nullptr) boost_timer.remaining = block->boost_cooldown_time;
  }
  if (is_down(boost_control)) {
    physics->apply_force(vector3d_scale(d, dt * boost_hold_push), false);
    hero->update_swing_speed(boost_hold_charge, dt);
    if (block != nullptr) boost_timer.remaining = block->boost_cooldown_time;
  }
}
