// Impact damage: hard landings, wall hits and the knockdown sphere.

#include "interfaces/base/quest_event_sink.h"
#include "interfaces/damage/hits/damage_impacts.h"

#include <algorithm>
#include <cmath>

#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity_base.h"
#include "interfaces/combo_interface.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/base/interfaces_ai.h"
#include "interfaces/damage/damage_services.h"
#include "interfaces/physical/physical_interface.h"

namespace {

// The reaction kinds of impacts as the damage path takes them.
constexpr int32_t reaction_fall = 5;
constexpr int32_t reaction_wall = 4;
constexpr int32_t reaction_knockdown = 8;
constexpr int32_t damage_kind_ordinary = 2;
constexpr int32_t damage_kind_knockdown = 4;
constexpr int32_t no_zone = 10;

// A thrown enemy that lands dead this fast was thrown off a roof.
constexpr uint32_t impact_kind_thrown = 4;
constexpr float roof_throw_speed = 22.0f;
constexpr int32_t quest_event_kind = 5;

// What an impact speed costs, in hit points: each range of speed above the
// threshold costs 1 % of the maximum (the 0.01 stands as the data expects
// it, though it makes the range a hundredth of what its name says), never
// less than the minimum.
int32_t impact_points(const damage_interface& d, float speed, float threshold, float range, float minimum) {
  float t = 0.0f;
  if (range > 0.0001f) t = std::clamp((speed - threshold) / range * 0.01f, 0.0f, 1.0f);
  return std::max(static_cast<int32_t>(static_cast<float>(d.hit_points.maximum) * t), static_cast<int32_t>(minimum));
}

// Below the threshold, or with the damage switched off, an impact does
// nothing unless the caller insists on a minimum.
bool impact_counts(float speed, float threshold, float range, float minimum) {
  return minimum > 0.0f || (threshold > 0.0f && range > 0.0f && speed > threshold);
}

// An impact hurts even an invulnerable actor: bit 28 is off for the call.
// The damage taken is kept as the reaction states' record afterwards.
int32_t take_impact(damage_interface& d, entity_base* attacker, int32_t points, int32_t reaction) {
  const uint32_t invulnerable = d.flags & damage_interface::flag_invulnerable;
  d.flags &= ~damage_interface::flag_invulnerable;
  const vector3d zero(0.0f, 0.0f, 0.0f);
  const int32_t taken = d.receive_damage(attacker, nullptr, points, 0.0f, reaction, damage_kind_ordinary, nullptr,
                                         nullptr, zero, zero, 0, string_hash(), zero, no_zone, 0, nullptr, 0);
  d.flags |= invulnerable;
  d.keep_damage(damage_info_of(d.last_damage));
  return taken;
}

}  // namespace

int32_t damage_interface::apply_fall_damage(float speed, float minimum, entity_base* attacker, uint32_t kind) {
  if ((flags & flag_die_on_impact) != 0) {
    // The death, if this crosses into it, is told the owner's place and
    // facing and the hit points it took.
    damage_lock_scope lock;
    const int32_t old = hit_points.current;
    set_hit_points(0, false, nullptr, nullptr);
    return old;
  }
  if (!impact_counts(speed, fall_speed_threshold, fall_per_point, minimum)) return 0;
  const int32_t points = impact_points(*this, speed, fall_speed_threshold, fall_per_point, minimum);

  if (combo_interface* combo = combo_interface_of(attacker)) {
    if (points > 50)
      combo->inc_combo_counter(1.0f, combo_interface::kind_ground);
    else if (points > 10)
      combo->set_active_value(1.0f / 6.0f);
  }

  const int32_t taken = take_impact(*this, attacker, points, reaction_fall);
  if (taken >= 1 && attacker != nullptr && attacker->is_hero() && kind == impact_kind_thrown &&
      hit_points.current <= 0 && overkill.current <= 0 && speed > roof_throw_speed)
    quest_event_sink().quest_entity_event(quest_event_kind, "ROOF_THROW_KILL", 0);
  return taken;
}

int32_t damage_interface::apply_wall_damage(float speed, float lateral, float minimum, entity_base* attacker) {
  const bool counts =
      impact_counts(speed, wall_speed_threshold, wall_speed_range, 0.0f) && std::fabs(lateral) < wall_angle_threshold;
  if (minimum <= 0.0f && !counts) return 0;
  const int32_t points = impact_points(*this, speed, wall_speed_threshold, wall_speed_range, minimum);
  if (combo_interface* combo = combo_interface_of(attacker)) combo->inc_combo_counter(1.0f, combo_interface::kind_wall);
  return take_impact(*this, attacker, points, reaction_wall);
}

void knockdown_sphere_on_enter(event* e, uint32_t trigger, uint32_t carrier) {
  entity_base* flier = entity_base_from_handle(carrier);
  if (e == nullptr || trigger == 0 || entity_from_handle(trigger) == nullptr || flier == nullptr) return;
  physical_interface* flying = find_physical_interface(flier);
  if (flying == nullptr) return;

  entity_base* v = entity_base_from_handle(interfaces_game().trigger_entered_entity(trigger));
  if (v == nullptr || v == flier || !v->is_actor() || v->is_hero()) return;
  auto* victim = static_cast<actor*>(v);
  damage_interface* d = damage_interface_of(victim);
  if (d == nullptr || !d->is_alive() || victim->get_ai_core() == nullptr) return;
  if (interfaces_ai().ai_ignores_knockdown(victim)) return;
  // Two fliers pass through each other.
  if (const physical_interface* own = find_physical_interface(victim); own != nullptr && own->has_knockdown_sphere())
    return;

  vector3d velocity;
  flying->get_velocity(velocity);
  if (std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y + velocity.z * velocity.z) <=
      knockdown_speed_threshold)
    return;

  vector3d from;
  vector3d to;
  flier->get_abs_position(from);
  victim->get_abs_position(to);
  vector3d dir(to.x - from.x, to.y - from.y, to.z - from.z);
  const float length = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
  dir = length > 0.0f ? vector3d(dir.x / length, dir.y / length, dir.z / length) : vector3d(0.0f, 0.0f, 0.0f);
  // One straight above or below is pushed straight up.
  const float flat = std::sqrt(dir.x * dir.x + dir.z * dir.z);
  const vector3d across = flat > 0.0f ? vector3d(dir.x / flat, 0.0f, dir.z / flat) : vector3d(0.0f, 0.0f, 0.0f);
  const vector3d push(5.0f * across.x, 5.0f * across.y + 5.0f, 5.0f * across.z);
  d->apply_damage(flier, nullptr, 1, reaction_knockdown, damage_kind_knockdown, nullptr, nullptr, from, dir, 0,
                  string_hash(), push, no_zone, 0, nullptr, 0);
}
