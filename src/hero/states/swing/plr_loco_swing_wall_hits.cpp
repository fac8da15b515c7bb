// The swing's wall hits: the impact test that may hurt the hero (and end
// the swing in a splat) and the bounce off a wall that did not.

#include <algorithm>
#include <cmath>

#include "ai/framework/combat/combo_move_data.h"
#include "ai/locomotion/als_inode.h"
#include "anim/als/frame/als_frame_registry.h"
#include "anim/mocomp/mocomp_math.h"
#include "core/math/scalar/angles.h"
#include "core/math/scalar/fast_math.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_names.h"
#include "hero/names/hero_names.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player_interface/attacks/combo_move_tracker_hooks.h"
#include "hero/player_interface/webs/web_line.h"
#include "hero/states/hero_state_support.h"
#include "hero/states/swing/plr_loco_swing_state.h"
#include "interfaces/physical/physical_interface.h"
#include "resources/classes/mash_name_hash.h"

using namespace hero_state;

namespace {

constexpr float immediate_step = 0.0001f;
// Steeper than this (up or down) the surface is a floor or a ceiling.
constexpr float wall_y = 0.7f;
// Below this along the normal the velocity grazes the wall.
constexpr float grazing = 0.01f;
// An impact slower than this, across and up or down, is no impact.
constexpr float slow_impact = 1.0f;
// The roll the hit animation blends over, each side of upright (degrees).
constexpr float roll_limit = 55.0f;
// A hit within this of straight ahead (degrees) is head-on.
constexpr float head_on = 45.0f;
constexpr float no_speed_sq = 1e-8f;

bool active(const web_line* w) { return w != nullptr && w->swing_active(); }

// The horizontal direction into the wall.
vector3d into_wall(const vector3d& n) { return vector3d(-n.x, -0.0f, -n.z); }

}  // namespace

bool plr_loco_swing_state::test_wall_impact(const vector3d& n, const vector3d& v) {
  actor* a = get_actor();
  if (a == nullptr) return false;
  const float dn = vector3d_dot(v, n);
  // A grazing velocity is measured by its own horizontal speed: its normal
  // part is next to nothing.
  const float hx = std::fabs(dn) <= grazing ? v.x : n.x * dn;
  const float hz = std::fabs(dn) <= grazing ? v.z : n.z * dn;
  const float h = std::sqrt(hx * hx + hz * hz);
  if (n.y > wall_y || n.y < -wall_y) return false;
  if (!(h > slow_impact) && !(std::fabs(v.y) > slow_impact)) return false;
  const float lateral = signed_angle_degrees(row(a, 2), row(a, 0), into_wall(n));
  const float vertical = signed_angle_degrees(row(a, 2), row(a, 1), vector3d(-0.0f, -n.y, -0.0f));
  set_float(anim, als_param_id::COLLISION_LATERAL_SPEED, h);
  set_float(anim, als_param_id::COLLISION_VERTICAL_SPEED, v.y);
  set_float(anim, als_param_id::COLLISION_LATERAL_ANGLE, lateral);
  set_float(anim, als_param_id::COLLISION_VERTICAL_ANGLE, vertical);
  return apply_impact_damage(a, h, lateral);
}

void plr_loco_swing_state::react_to_wall_hit(float, const vector3d& n) {
  actor* a = get_actor();
  if (a == nullptr || hero == nullptr) return;
  const vector3d forward = row(a, 2);
  const vector3d right = row(a, 0);
  const vector3d up = row(a, 1);
  const float lateral = signed_angle_degrees(forward, right, into_wall(n));
  const float c = std::clamp(vector3d_dot(forward, n), -1.0f, 1.0f);
  const float vertical = (half_pi - std::asin(c)) * degrees_per_float_pi_radian;
  // The hand on the wall's side lets the other swing.
  const bool wall_on_right = lateral >= 0.0f && lateral <= 180.0f;
  if (active(hero->get_web(wall_on_right ? 0 : 1))) hero->swap_hands(false);
  vector3d v(0.0f, 0.0f, 0.0f);
  if (physics != nullptr) physics->get_velocity(v);
  const vector3d vn = vector3d_unit(v);
  set_float(anim, als_param_id::TO_WALL_ANGLE, lateral);
  set_float(anim, als_param_id::COLLISION_LATERAL_ANGLE, lateral);
  set_float(anim, als_param_id::COLLISION_VERTICAL_ANGLE, vertical);
  set_vector(anim, als_param_id::DESIRED_FORWARD_VECTOR, vn);
  set_float(anim, als_param_id::HAD_WALL_COLLISION, 1.0f);
  const float roll = std::clamp(signed_angle_degrees(up, right, n), -roll_limit, roll_limit);
  set_float(anim, als_param_id::META_LINEAR_BLEND_AMOUNT_3, (roll - roll_limit) / (-2.0f * roll_limit));
  // A nearly head-on hit carries the hero along his motion; without one
  // (no speed) gravity stays as it is.
  if (physics != nullptr && n.y <= wall_y && lateral > -head_on && lateral < head_on &&
      v.length_squared() > no_speed_sq)
    physics->set_gravity_vector(vn);
  if (anim != nullptr) {
    static const uint32_t hit_wall = hero_anim_hash(hero_anim::Swing_Hit_Wall).value;
    string_hash now;
    anim->get_state_name(&now, 0);
    if (now.value != hit_wall) {
      anim->request_state(string_hash(hit_wall), 0, 1, false, false, 0);
      als_force_update(anim->get_system(), immediate_step, true);
    }
  }
  a->raise_event(event_id::TD_SWING_BOUNCE);
  const int32_t move = wall_hit_combo_move();
  if (move != -1) report_combo_move_a(move, 0.0f);
}

int32_t plr_loco_swing_state::wall_hit_combo_move() const {
  static constexpr uint32_t type_id = mash_name_hash("combo_move_type_id");
  const combo_move_data* move = anim != nullptr ? combo_move_data_of(anim->get_combo_move_data(0)) : nullptr;
  return move != nullptr ? move->params().get_int(type_id, -1, nullptr) : -1;
}
