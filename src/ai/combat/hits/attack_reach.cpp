// Whether a combat move may hit a target now: the strike points of the
// move's state swept as the attack volumes are, or, for a state without
// them, the reach test with its arc, its same-floor allowances and the line
// of attack.

#include <cmath>

#include "ai/combat/hits/attack_volume.h"
#include "ai/framework/combat/combat_state.h"
#include "ai/framework/combat/combat_state_internal.h"
#include "ai/framework/combat/combo_move_data.h"
#include "ai/locomotion/als_inode.h"
#include "ai/pathfinding/target_point.h"
#include "anim/als/machine/als_state_machine.h"
#include "core/math/vector3d.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_base.h"
#include "interfaces/standing_interface.h"

using namespace combat_detail;

namespace {

constexpr float degrees_to_radians = 0.0174533f;
// Reach from the fighter's front to the target's surface.
constexpr float hero_base_reach = 1.25f;
constexpr float base_reach = 1.0f;
constexpr float connected_reach_bonus = 0.5f;
// A target on the same floor may stand this much higher or lower.
constexpr float same_floor_height = 4.0f;
// Ups closer than this are parallel enough for the floor allowances.
constexpr float parallel_ups = 0.8f;
// Closer than this the arc is not asked.
constexpr float arc_free_distance = 0.25f;

float move_float(const combo_move_data* m, const char* name, float fallback) {
  return m != nullptr ? m->params().get_float(string_hash(name).value, fallback, nullptr) : fallback;
}

vector3d axis_of(const entity_base* e, int row, const vector3d& fallback) {
  if (e == nullptr || e->world_po == nullptr) return fallback;
  return vector3d_unit(vector3d(e->world_po->m[row][0], e->world_po->m[row][1], e->world_po->m[row][2]));
}

bool standing_flags(const entity_base* e, uint32_t bits) {
  const standing_interface* s = find_standing_interface(e);
  return s != nullptr && (s->flags & bits) == bits;
}

const als::state_machine* layer0_of(als_inode* als) { return als != nullptr ? als->get_layer_machine(0) : nullptr; }

}  // namespace

bool combat_state::can_hit_target(entity_base* target, const combo_move_data* m, als_inode* als, info_node* cpu,
                                  vector3d* aim_point) {
  if (target == nullptr || is_already_hit(target->handle)) return false;
  if (m != nullptr && m->flag(1, 26)) return true;
  if (attack_volume_count(layer0_of(als)) > 0) return strike_points_hit(target, m, als, cpu, aim_point);
  return in_attack_reach(target, m, als, cpu, aim_point);
}

bool combat_state::in_attack_reach(entity_base* target, const combo_move_data* m, als_inode*, info_node*,
                                   vector3d* aim_point) {
  actor* self = get_actor();
  if (self == nullptr || target == nullptr) return false;
  const vector3d a = position_of(self);
  const vector3d f = axis_of(self, 2, vector3d(0.0f, 0.0f, 1.0f));
  const vector3d u = axis_of(self, 1, vector3d(0.0f, 1.0f, 0.0f));
  const float arc = move_float(m, "damage_arc", 90.0f) * degrees_to_radians;

  vector3d t;
  compute_target_point(t, target, self);
  vector3d from = a;
  if (m != nullptr && m->flag(1, 1)) {
    // The area test: a radius and an arc around the fighter.
    const float radius = move_float(m, "damage_radius", 5.0f);
    const vector3d d = vector3d_sub(t, a);
    if (radius * radius < vector3d_length_squared(d)) return false;
    if (vector3d_angle_between(d, f) > arc) return false;
  } else {
    float reach = (self->is_hero() ? hero_base_reach : base_reach) + move_float(m, "connect_range_mod", 0.0f);
    if (prev_attack_connected != 0) reach += connected_reach_bonus;
    vector3d s;
    compute_target_point_by_bounds(s, self, vector3d_add_scaled(a, f, 5.0f));
    from = s;
    vector3d d = vector3d_sub(t, s);
    float dist = d.length();
    if (dist > reach) {
      const float c = vector3d_dot(u, axis_of(target, 1, vector3d(0.0f, 1.0f, 0.0f)));
      const uint32_t both = standing_interface::flag_allow_manage | standing_interface::flag_standing;
      bool met = false;
      if (c > parallel_ups && standing_flags(self, both) && standing_flags(target, both)) {
        // On the same floor a little higher or lower: the distance across
        // the fighter's up axis counts.
        const float height = vector3d_dot(u, d);
        const float across = vector3d_add_scaled(d, u, -height).length();
        if (std::fabs(height) < same_floor_height && across <= reach) {
          dist = across;
          met = true;
        }
      }
      if (!met) {
        compute_target_point_by_bounds(t, target, s);
        d = vector3d_sub(t, s);
        dist = d.length();
        if (dist > reach && c > parallel_ups && standing_flags(self, standing_interface::flag_standing) &&
            standing_flags(target, standing_interface::flag_standing))
          dist = vector3d_add_scaled(d, u, -vector3d_dot(u, d)).length();
        if (dist > reach) return false;
      }
    }
    if (!(dist < arc_free_distance)) {
      const vector3d dt = vector3d_sub(t, a);
      if (vector3d_angle_between(dt, f) > arc) {
        // Higher or lower than the arc allows: seen from above it may
        // still lie in front.
        const vector3d ft = vector3d_unit(plane_project(f, u));
        const vector3d dp = vector3d_unit(plane_project(dt, u));
        if (vector3d_angle_between(dp, ft) > arc) return false;
        if (std::fabs(vector3d_dot(u, dt)) >= same_floor_height) return false;
      }
    }
  }
  if (line_blocked(target, &t, &from)) return false;
  if (aim_point != nullptr) compute_target_point_by_bounds(*aim_point, target, from);
  return true;
}

bool combat_state::strike_points_hit(entity_base* target, const combo_move_data*, als_inode* als, info_node*,
                                     vector3d* aim_point) {
  const als::state_machine* layer0 = layer0_of(als);
  const attack_volume_frame frame{layer0, attack_volume_count(layer0), strike_points, strike_points_prev,
                                  strike_points_prev_valid};
  vector3d hit;
  // TODO(combat): the sweep asks the shared line test; whether a subclass's
  // line_blocked is consulted inside it is not known, so it is not.
  if (!attack_volume_hit_test(get_actor(), target, frame, &hit)) return false;
  if (aim_point != nullptr) *aim_point = hit;
  return true;
}

bool combat_state::line_blocked(entity_base* target, const vector3d* target_point, const vector3d* from) {
  if (target_point == nullptr || from == nullptr) return false;
  return attack_line_blocked(get_actor(), target, *target_point, *from);
}

void combat_state::update_strike_points(als_inode* als) {
  attack_volume_place_all(layer0_of(als), get_actor(), strike_points);
}

void combat_state::store_previous_attack_points(als_inode* als) {
  const uint32_t n = attack_volume_count(layer0_of(als));
  for (uint32_t i = 0; i < n; ++i) {
    strike_points_prev[i] = strike_points[i];
    strike_points_prev_valid[i] = 1;
  }
}
