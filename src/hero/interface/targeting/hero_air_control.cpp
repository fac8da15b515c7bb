// The hero in the air: his air target records, the homing onto the landing
// target, the stick's thrust, the launch clearance and the guard spheres.
#include "hero/interface/targeting/hero_air_control.h"

#include <algorithm>
#include <cmath>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_framework_nodes.h"
#include "ai/locomotion/als_inode.h"
#include "core/math/matrix4x4.h"
#include "core/strings/string_hash.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/kinds/vehicle.h"
#include "entity/model/entity_base.h"
#include "entity/model/entity_math.h"
#include "hero/interface/hero_als.h"
#include "hero/cameras/game_axis.h"
#include "hero/player/hero_targets.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player_interface/player_jump_info.h"
#include "interfaces/physical/physical_interface.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/queries/line_info.h"
#include "physics/engine/phys_world.h"

namespace {

constexpr float degenerate = 0.0001f;
// Shorter vectors than degenerate have no direction to speak of.
constexpr float degenerate_squared = degenerate * degenerate;
constexpr float earth_gravity = 9.8f;
// Where the clearance probes run: out from the surface, above the apex,
// and back toward the surface at the top.
constexpr float clearance_out = 1.0f;
constexpr float clearance_above = 1.0f;
constexpr float clearance_back = 4.0f;
// Along the heading a mode-1 correction adds at most this share of the
// horizontal speed and takes away at most the second.
constexpr float heading_gain_max = 1.01f;
constexpr float heading_loss_max = 0.02f;

void set_entity(hero_target_slot& slot, entity_base* e, uint32_t mode) {
  slot.entity = e != nullptr ? e->handle : 0;
  slot.kind = 2;
  slot.extra = mode;
}

entity_handle entity_of(const hero_target_slot& slot) {
  return slot.kind == 2 || slot.kind == 3 ? slot.entity : 0;
}

// The jumps whose flight follows a surface rather than a target.
bool jump_ignores_landing_target(int32_t kind) {
  return kind == jump_kind_crawl || kind == jump_kind_crawl_lateral || kind == jump_kind_wallsprint_blend ||
         kind == jump_kind_corner_vault;
}

bool line_hits(const vector3d& a, const vector3d& b) {
  line_info line(a, b);
  const bool hit =
      line.check_collision(local_collision::shared_entfilter(local_collision::shared_entfilter_entity_no_capsules),
                           local_collision::shared_static_filter(local_collision::shared_static_filter_line_segment_test));
  line.remove_from_check_list();
  return hit;
}

}  // namespace

float hero_prediction_gravity(const physical_interface* physical) {
  if (physical == nullptr) return 0.0f;
  return physical->gravity_direction.y * earth_gravity * ragdoll_gravity_floor();
}

bool hero_spheres_contain(const entity_base* searcher, const entity_base* candidate) {
  if (searcher == nullptr || candidate == nullptr) return false;
  generic_interface* gi = entity_get_interface(searcher, interface_type_player);
  if (gi == nullptr || static_cast<const player_interface*>(gi)->get_player_kind() != 1) return false;
  const quellan_dvx_player_interface* hero = quellan_dvx_cast(gi);
  if (hero == nullptr) return false;
  vector3d at;
  candidate->get_abs_position(at);
  // The fourth sphere is the search's own and does not admit.
  for (int32_t i = 0; i < 3; ++i) {
    const float r = hero->get_anchor_value(i);
    vector3d centre;
    hero->get_anchor_vector(&centre, i);
    const vector3d d = vector3d_sub(centre, at);
    if (r * r > vector3d_dot(d, d)) return true;
  }
  return false;
}

// ---- the records ----

void quellan_dvx_player_interface::set_air_target_a_entity(entity_base* e, uint32_t mode) {
  set_entity(target_slot_1, e, mode);
}
void quellan_dvx_player_interface::set_air_target_b_entity(entity_base* e, uint32_t mode) {
  set_entity(target_slot_2, e, mode);
}
entity_handle quellan_dvx_player_interface::get_air_target_a() const { return entity_of(target_slot_1); }
entity_handle quellan_dvx_player_interface::get_air_target_b() const { return entity_of(target_slot_2); }
entity_handle quellan_dvx_player_interface::get_web_target_entity() const { return entity_of(target_slot_3); }

void quellan_dvx_player_interface::set_web_target_predicted(entity_base* e, uint32_t mode, float lead_time) {
  set_entity(target_slot_3, e, mode);
  if (e == nullptr) {
    target_slot_3.point = vector3d{0.0f, 0.0f, 0.0f};
    return;
  }
  vector3d point;
  e->get_abs_position(point);
  const float t = lead_time;
  if (mode == 3) {
    if (e->is_vehicle()) {
      const auto* body = static_cast<const rigid_body*>(static_cast<vehicle*>(e)->rigid_body);
      if (body != nullptr)
        point = vector3d_add(point, vector3d_scale(vector3d{body->velocity.x, body->velocity.y, body->velocity.z}, t));
    }
  } else if (mode == 2) {
    if (physical_interface* physical = find_physical_interface(e)) {
      vector3d v;
      physical->get_velocity(v);
      vector3d a{0.0f, 0.0f, 0.0f};
      if ((physical->flags & physical_interface::flag_gravity) != 0)
        a = vector3d_scale(physical->gravity_direction, physical->get_gravity());
      // The pull is added over t squared whole, without the half: the aim
      // leads a falling target a little further.
      point = vector3d_add(point, vector3d_add(vector3d_scale(v, t), vector3d_scale(a, t * t)));
    }
  }
  target_slot_3.point = point;
}

// ---- thrust ----

void quellan_dvx_player_interface::restore_air_thrust() {
  air_thrust_force = air_thrust_base_force;
  air_thrust_speed_max = air_thrust_base_speed;
}

void quellan_dvx_player_interface::air_control(float dt, entity_base*, bool) {
  if (is_timed_flag_b() || is_timed_flag_a()) return;
  air_thrust_force = hero_air_thrust_force_default;
  air_thrust_speed_max = hero_air_thrust_speed_max_default;
  if (als_inode* als = hero_als_of(owner)) {
    static const uint32_t force_name = compute_string_hash("air_thrust_force");
    static const uint32_t speed_name = compute_string_hash("air_thrust_speed_max");
    air_thrust_force = als->get_float_param_or_default(force_name, 0, hero_air_thrust_force_default, nullptr);
    air_thrust_speed_max = als->get_float_param_or_default(speed_name, 0, hero_air_thrust_speed_max_default, nullptr);
  }
  physical_interface* physical = owner != nullptr ? find_physical_interface(owner) : nullptr;
  if (physical == nullptr) return;
  vector3d v;
  physical->get_velocity(v);
  const float h0 = vector3d_flat(v).length();
  vector3d h = vector3d_flat(v);
  if (const player_axis_control* stick = axis_controls[0])
    h = vector3d_add(h, vector3d_scale(stick->ground_direction, stick->magnitude * air_thrust_force * dt));
  // The cap is measured on the whole push, a stick direction off the level
  // included; only the horizontal parts are kept.
  // Steering is free at any speed; only speeding up stops at the limit.
  const float cap = h0 > air_thrust_speed_max ? h0 : air_thrust_speed_max;
  const float l = h.length();
  if (l > cap) h = vector3d_scale(h, cap / l);
  physical->set_velocity(vector3d{h.x, v.y, h.z});
}

// ---- homing ----

void quellan_dvx_player_interface::update_air_homing(float dt) {
  if (state_id == hero_state_jump && jump_ignores_landing_target(get_jump_kind())) {
    clear_target_slot_2();
    return;
  }
  find_landing_target();
  if (!has_target_slot_2()) return;
  physical_interface* physical = owner != nullptr ? find_physical_interface(owner) : nullptr;
  if (physical == nullptr || owner->world_po == nullptr) return;
  // An entity target that is gone would read as the world's origin and
  // bend the flight toward it.
  if ((target_slot_2.kind == 2 || target_slot_2.kind == 3) && entity_base_from_handle(target_slot_2.entity) == nullptr) {
    clear_target_slot_2();
    return;
  }
  vector3d v;
  physical->get_velocity(v);
  if (v.length() < hero_homing_min_speed) {
    clear_target_slot_2();
    return;
  }
  const vector3d p = po_axis(*owner->world_po, 3);
  vector3d q0;
  get_target_slot_2_position(&q0, 0.0f);
  const float t = time_to_descend(hero_prediction_gravity(physical), p.y - q0.y, v.y);
  // Never coming down to the target's height, or there already.
  if (!(t >= hero_homing_min_time)) {
    clear_target_slot_2();
    return;
  }
  vector3d q;
  get_target_slot_2_position(&q, std::clamp(t, hero_homing_lead_min, hero_homing_lead_max));
  const vector3d miss{q.x - (p.x + v.x * t), 0.0f, q.z - (p.z + v.z * t)};
  if (miss.length() < hero_homing_close_enough) {
    clear_target_slot_2();
    return;
  }
  vector3d c = vector3d_scale(miss, 1.0f / t);
  c = vector3d_scale(c, std::clamp(get_target_curve_a(t) * dt, 0.0f, 1.0f));
  const float limit = get_target_curve_b(t) * dt;
  const float cl = c.length();
  if (cl > limit) c = vector3d_scale(c, limit / cl);

  const player_axis_control* stick = axis_controls[0];
  if (stick != nullptr && stick->magnitude > hero_homing_stick_threshold) {
    const vector3d d = vector3d_unit_or_zero(vector3d_flat(vector3d_sub(q, p)), degenerate_squared);
    const float f = std::clamp((vector3d_dot(stick->ground_direction, d) + 0.5f) / 1.5f, 0.05f, 1.05f);
    c = vector3d_scale(c, f);
  }

  const vector3d hv = vector3d_flat(v);
  if (vector3d_dot(hv, hv) > degenerate) {
    const vector3d u = vector3d_unit_or_zero(hv, degenerate_squared);
    const float along = vector3d_dot(c, u);
    const uint32_t mode = target_slot_2.extra;
    if (mode == 3) {
      // A correction never brakes: only its sideways part remains.
      if (vector3d_dot(c, v) < 0.0f) c = vector3d_sub(c, vector3d_scale(u, along));
    } else if (mode == 1) {
      const float speed = vector3d_dot(v, u);
      const float r = along / speed;
      if (r > heading_gain_max)
        c = vector3d_add(vector3d_sub(c, vector3d_scale(u, along)), vector3d_scale(u, heading_gain_max * speed));
      else if (r < -heading_loss_max)
        c = vector3d_sub(vector3d_sub(c, vector3d_scale(u, along)), vector3d_scale(u, heading_loss_max * speed));
    }
  }

  vector3d w = vector3d_add(v, c);
  const float h0 = hv.length();
  const float h1 = vector3d_flat(w).length();
  const float cap = std::max(hero_homing_speed_floor, h0);
  if (h1 > cap && h1 > degenerate) {
    w.x *= cap / h1;
    w.z *= cap / h1;
  }
  w.y = v.y;
  physical->set_velocity(w);
}

// ---- launch clearance ----

bool quellan_dvx_player_interface::check_launch_clearance() {
  bool clear = false;
  physical_interface* physical = owner != nullptr ? find_physical_interface(owner) : nullptr;
  if (physical != nullptr && owner->world_po != nullptr) {
    const matrix4x4& m = *owner->world_po;
    vector3d r = po_axis(m, 2);
    vector3d b = po_axis(m, 1);
    // On a wall the rise runs up the wall and away from it; on the ground
    // it is up, starting behind the hero.
    if (b.y > r.y) {
      r = po_axis(m, 1);
      b = vector3d_scale(po_axis(m, 2), -1.0f);
    }
    vector3d v;
    physical->get_velocity(v);
    if (r.y > hero_launch_clearance_min_rise &&
        vector3d_unit_or_zero(v, degenerate_squared).y > hero_launch_clearance_min_rise) {
      const float apex = apex_height(hero_prediction_gravity(physical), v.y);
      const vector3d s = vector3d_add(po_axis(m, 3), vector3d_scale(b, clearance_out));
      const vector3d e = vector3d_add(s, vector3d_scale(r, apex + get_hold_jump_height() + clearance_above));
      // Something in the way of the rise, or the surface going on above
      // its top: the jump does not clear it.
      clear = !line_hits(s, e) && !line_hits(e, vector3d_sub(e, vector3d_scale(b, clearance_back)));
    }
  }
  set_launch_clear(clear);
  return clear;
}
