// Which jump the hero makes now: a state's pending request, else a choice by
// the hero's state, how hard the stick is pushed and where, the lock-on
// target, the swing anchor, the pole, the wall and the animation's forced
// type.
#include <cmath>
#include <cstdint>

#include "ai/locomotion/als_inode.h"
#include "anim/mocomp/movement/wallsprint_mocomp.h"
#include "core/math/scalar/angles.h"
#include "core/math/scalar/fast_math.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/kinds/marker.h"
#include "entity/model/entity_base.h"
#include "entity/model/entity_math.h"
#include "hero/cameras/game_axis.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player_interface/player_jump_info.h"
#include "hero/player_interface/attacks/plr_combat_attack.h"
#include "interfaces/physical/physical_interface.h"
#include "physics/collision/queries/line_info.h"

namespace {

// run_speed_pct bands: moving at all, side jumps allowed, running, dashing.
constexpr float moving_pct = 0.0001f;
// At or below this share of run speed the stick's angle to the facing is not looked at: 0.05 is a
// jog whichever way the stick points, while 0.5 with the stick aside is a side jump.
constexpr float side_jump_pct = 0.1f;
constexpr float run_pct = 0.9f;
// The bands are compared with a strict greater-than, so exactly 1.0001 is still a run and 1.01 a
// dash.
constexpr float dash_pct = 1.0001f;
constexpr float crawl_lateral_pct = 0.1f;
// How near a lock-on target turns the jump towards or away from it.
constexpr float target_range = 30.0f;
constexpr float back_jump_angle = 2.35619f;  // 135 degrees
constexpr float side_jump_angle = 0.523599f;  // 30 degrees
constexpr float swing_vertical_degrees = 80.0f;
constexpr float swing_turnaround_degrees = 120.0f;
constexpr float swing_always_turnaround_degrees = 160.0f;
// An up axis whose y is 0.95 leans about 18 degrees from the vertical.
constexpr float upright_cosine = 0.95f;
constexpr float wallplant_stick = 0.01f;
// The cosine is negative because a wall's normal points out of it: a stick within about 45 degrees
// of straight into the wall falls below this.
constexpr float into_wall_cosine = -0.707f;
constexpr float steep_pole_elevation = 0.7854f;  // 45 degrees

// The move stick: its deflection and its world direction.
struct move_stick {
  float deflection = 0.0f;
  vector3d direction{0.0f, 0.0f, 0.0f};
};

// Copies the first stick's values. Without a stick the zero defaults stand, so callers need no
// null test of their own.
move_stick stick_of(const quellan_dvx_player_interface& q) {
  move_stick s;
  if (const player_axis_control* c = q.axis_controls[0]) {
    s.deflection = c->magnitude;
    s.direction = c->ground_direction;
  }
  return s;
}

// Tests run from the fastest band down, so the first match is the highest. Only speed counts here:
// a stick held aside or back at 0.5 still gives a jog.
int32_t falling_kind(float s) {
  if (s > dash_pct) return jump_kind_dash;
  if (s > run_pct) return jump_kind_run;
  if (s > moving_pct) return jump_kind_jog;
  return jump_kind_idle;
}

}  // namespace

// Asking has a side effect: a pending request is consumed, so a second call in the same frame
// falls through to the choice by state. States without a case of their own give the idle jump.
int32_t quellan_dvx_player_interface::choose_jump_kind() {
  // A request is taken once, whether it came this frame or the last.
  if (loco_request_id_copy != jump_kind_none || loco_request_id != jump_kind_none) {
    // The copy field wins when both are set. Both are then emptied, so the losing request is
    // dropped rather than kept for the next jump.
    const int32_t requested = loco_request_id_copy != jump_kind_none ? loco_request_id_copy : loco_request_id;
    loco_request_id = loco_request_id_copy = jump_kind_none;
    return requested;
  }
  const float s = get_run_speed_pct();
  switch (state_id) {
    case hero_state_standing:
    case hero_state_combat: return choose_ground_jump_kind();
    case hero_state_crawl: return s > crawl_lateral_pct ? jump_kind_crawl_lateral : jump_kind_crawl;
    case hero_state_swing: return choose_swing_jump_kind();
    case hero_state_falling: return falling_kind(s);
    case hero_state_wall_grind: return jump_kind_wall;
    case hero_state_wall_sprint: return choose_wall_sprint_jump_kind();
    case hero_state_pole_swinging: return is_pole_steep() ? jump_kind_pole_v : jump_kind_pole_h;
    case hero_state_yoyo: return jump_kind_yoyo;
    // The deflection is tested as well as the direction, since a stick at rest can still hold a
    // direction. With normal (0, 0, -1) and stick (0, 0, 1) the dot product is -1, below -0.707,
    // so the bounce goes up the wall.
    case hero_state_wall_plant: {
      const move_stick m = stick_of(*this);
      const vector3d& normal = line_block(line_block_b)->hit_normal;
      return m.deflection > wallplant_stick && vector3d_dot(m.direction, normal) < into_wall_cosine
                 ? jump_kind_wall_bounce_vert
                 : jump_kind_wall_bounce;
    }
    default: return jump_kind_idle;
  }
}

// The order sets the priority: a held swing, then a target in range, then the animation's forced
// type, and last speed and facing.
int32_t quellan_dvx_player_interface::choose_ground_jump_kind() {
  // Held on a swing web, the swing decides.
  if (is_swinging()) return choose_swing_jump_kind();
  const float s = get_run_speed_pct();
  const move_stick m = stick_of(*this);
  const matrix4x4* po = owner != nullptr ? owner->world_po : nullptr;
  if (po != nullptr && s > moving_pct) {
    const vector3d at = po_axis(*po, 3);
    if (entity_base* target = entity_base_from_handle(get_current_target())) {
      vector3d target_at;
      target->get_abs_position(target_at);
      const vector3d to_target = vector3d_sub(target_at, at);
      // A target at exactly 30 still counts. One within 30 degrees of the stick's direction
      // decides nothing and falls through to the tests below.
      if (to_target.length() <= target_range) {
        const vector3d t = vector3d_unit(to_target);
        // The angle lies between the stick and the target, so the hero's facing plays no part.
        // Only the target vector is normalised here; the stick direction must already be of unit
        // length for the angle to hold.
        const float a = fast_acos(vector3d_dot(t, m.direction));
        if (a > back_jump_angle) return jump_kind_idle_back;
        if (a > side_jump_angle) {
          // Stick cross up gives the side. With stick (1, 0, 0), up (0, 1, 0) and the target along
          // +z the cross product is (0, 0, 1), its dot with the target is 1, and the jump goes
          // right.
          const vector3d c = vector3d_unit(vector3d_cross(m.direction, po_axis(*po, 1)));
          return vector3d_dot(c, t) < 0.0f ? jump_kind_idle_left : jump_kind_idle_right;
        }
      }
    }
  }
  static const uint32_t force_jump_type = compute_string_hash("force_jump_type");
  // This stands outside the movement test above, so a forced type also applies to a hero standing
  // still. Values other than 1 to 3 leave the choice to the speed.
  if (const als_inode* als = plr_hero_anim_node(this)) {
    switch (als->get_int_param(force_jump_type, 0, 0, nullptr)) {
      case 1: return jump_kind_idle_left;
      case 2: return jump_kind_idle_right;
      case 3: return jump_kind_idle_back;
      default: break;
    }
  }
  // Dash and run return before the facing is measured, so a stick held aside gives a side jump at
  // 0.9 but a run at 0.95.
  if (s > dash_pct) return jump_kind_dash;
  if (s > run_pct) return jump_kind_run;
  if (s > side_jump_pct) {
    if (po == nullptr) return jump_kind_jog;
    const float a = fast_acos(vector3d_dot(m.direction, po_axis(*po, 2)));
    if (a > back_jump_angle) return jump_kind_idle_back;
    if (a > side_jump_angle) return vector3d_dot(m.direction, po_axis(*po, 0)) < 0.0f ? jump_kind_idle_left
                                                                                   : jump_kind_idle_right;
    return jump_kind_jog;
  }
  return s > moving_pct ? jump_kind_jog : jump_kind_idle;
}

// Chooses by the angle at the hero between straight up and the hook. A missing anchor, a web
// length that is not positive or a hero without a matrix gives the plain swing jump.
int32_t quellan_dvx_player_interface::choose_swing_jump_kind() {
  const hero_hand_record* anchor = get_current_anchor();
  const matrix4x4* po = owner != nullptr ? owner->world_po : nullptr;
  if (anchor == nullptr || !(anchor->web_length > 0.0f) || po == nullptr) return jump_kind_swing;
  const vector3d t = vector3d_unit(vector3d_sub(anchor->hook_point, po_axis(*po, 3)));
  // 0 with the hook straight above.
  const float a = static_cast<float>(static_cast<double>(fast_acos(t.y)) * degrees_per_float_pi_radian_double);
  if (a < swing_vertical_degrees) return jump_kind_swing;
  if (a < swing_turnaround_degrees) return jump_kind_swing_vert;
  // Velocity stays zero without a physical interface, which counts as not rising: a hook at 130
  // degrees then gives the plain swing jump, one at 170 the turnaround.
  vector3d velocity{0.0f, 0.0f, 0.0f};
  if (physical_interface* physical = find_physical_interface(owner)) physical->get_velocity(velocity);
  return velocity.y > 0.0f || a > swing_always_turnaround_degrees ? jump_kind_swing_turnaround : jump_kind_swing;
}

int32_t quellan_dvx_player_interface::choose_wall_sprint_jump_kind() {
  const matrix4x4* po = owner != nullptr ? owner->world_po : nullptr;
  if (po == nullptr || po_axis(*po, 1).y >= upright_cosine) return jump_kind_run;
  wall_sprint_inode* inode = nullptr;
  // The cast is valid only for an actor. The owner cannot be null here, because the matrix tested
  // above came from it.
  if (owner->is_actor()) inode = als_owner().find_inode(static_cast<actor*>(owner));
  // Without the wall-sprint inode neither a corner nor a mode says more.
  if (inode == nullptr) return jump_kind_wallsprint_blend;
  // The surface-transition flag is the base's mode flag.
  if (get_mode_flag() && als_owner().get_transition_type(inode) == 1) return jump_kind_corner_vault;
  switch (als_owner().get_mode(inode)) {
    case 1:
    case 3:
    case 5:
    case 7: return jump_kind_wallsprint_away;
    default: return jump_kind_wallsprint_blend;
  }
}

// Points into the hero's own records rather than at a copy. It is null without records or when the
// swing hand is neither 0 nor 1, so callers must test it.
const hero_hand_record* quellan_dvx_player_interface::get_current_anchor() const {
  if (hand_records == nullptr || (swing_hand != 0 && swing_hand != 1)) return nullptr;
  return &hand_records[swing_hand];
}

// A missing target, or one that is not a line marker, counts as not steep, which gives the
// horizontal pole jump. Exactly 45 degrees is not steep either.
bool quellan_dvx_player_interface::is_pole_steep() const {
  entity_base* pole = entity_base_from_handle(get_pole_target());
  if (pole == nullptr || !pole->is_line_marker_base()) return false;
  return static_cast<line_marker_base*>(pole)->compute_slope() > steep_pole_elevation;
}
