// The blast of a detonating grenade: who it reaches, what they take, how
// they are pushed, who hears of it, which grenades go off after it and the
// sub-munitions a cluster charge throws.
//
// The damage does not fall off with distance: every victim inside the
// radius takes the weapon's damage, and only the entity the grenade struck
// takes the direct-hit multiple. Victims are gathered under the damage lock
// and the lock is let go before anybody is hurt, since a hit runs scripts,
// deaths and the AI.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/math/scalar/angles.h"
#include "core/math/scalar/random.h"
#include "core/strings/string_hash.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/handles/entity_handle.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_base.h"
#include "interfaces/combo_interface.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/damage/damage_interface_calls.h"
#include "interfaces/damage/damage_queries.h"
#include "interfaces/damage/damage_services.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/standing_interface.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/queries/line_info.h"
#include "world/weapons/grenades/grenade.h"
#include "world/weapons/grenades/guidance_system.h"
#include "world/weapons/hit_reactions.h"
#include "world/weapons/weapon_interface.h"

namespace {

using namespace local_collision;

constexpr int32_t damage_category_blast = 8;
constexpr int32_t hit_kind_pushing = 4;  // the push rides in the hit
constexpr int32_t hit_kind_plain = 3;
// What the dodge and block offers are told of the attack.
constexpr int32_t attack_kind_propelled = 3;
constexpr int32_t attack_kind_thrown = 2;
constexpr int32_t no_part = 10;
constexpr uint32_t blast_query_flags = damage_query_shown | damage_query_geometry;

// Solid entities other than characters stand between the blast and a
// victim; the grenade's own body never does.
using blocker_predicate = entfilter_AND<entfilter_ENTITY, entfilter_NO_CAPSULES>;

entity_base* entity_of(uint32_t handle) { return handle != 0 ? entity_base_from_handle(handle) : nullptr; }

vector3d position_of(const entity_base* e) {
  vector3d p(0.0f, 0.0f, 0.0f);
  e->get_abs_position(p);
  return p;
}

vector3d row_of(const entity_base* e, int r) {
  if (e->world_po == nullptr) return r == 0 ? vector3d(1, 0, 0) : r == 1 ? vector3d(0, 1, 0) : vector3d(0, 0, 1);
  return vector3d(e->world_po->m[r][0], e->world_po->m[r][1], e->world_po->m[r][2]);
}

vector3d row(const matrix4x4& m, int r) { return vector3d(m.m[r][0], m.m[r][1], m.m[r][2]); }

// v as a row vector times the rotation rows of m.
vector3d turned(const vector3d& v, const matrix4x4& m) {
  return vector3d(v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0],
                  v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
                  v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]);
}

// The frame's rotation rows turned about a world axis, its position kept.
matrix4x4 frame_turned(const matrix4x4& frame, const vector3d& axis, float angle) {
  matrix4x4 about;
  about.set_rotation_about_axis(axis, angle);
  matrix4x4 out = frame;
  for (int r = 0; r < 3; ++r) {
    const vector3d t = turned(row(frame, r), about);
    out.m[r][0] = t.x;
    out.m[r][1] = t.y;
    out.m[r][2] = t.z;
  }
  return out;
}

// The row a sub-munition selector names (1 x, 2 y, 3 z; negative negated),
// the fallback row for anything else.
vector3d selected_row(const matrix4x4& m, int32_t selector, int fallback) {
  const int32_t magnitude = selector < 0 ? -selector : selector;
  const int r = magnitude >= 1 && magnitude <= 3 ? magnitude - 1 : fallback;
  const vector3d v = row(m, r);
  return selector < 0 ? vector3d(-v.x, -v.y, -v.z) : v;
}

uint32_t weapon_flags_of(const thrown_weapon_interface* w) {
  return w != nullptr && w->weapon != nullptr ? w->weapon->flags : 0;
}

int32_t word_of(const void* p) { return static_cast<int32_t>(reinterpret_cast<uintptr_t>(p)); }

bool chain_detonatable(const grenade* other) {
  return other->weapon == nullptr || (weapon_flags_of(other->weapon) & grenade_weapon_flag::chain_detonatable) != 0;
}

// A script callback with a number result preset by the caller; true when it
// ran (the result then holds what the function answered).
bool run_with_result(grenade* g, grenade_callback which, float& result, const script_argument_record* records) {
  if (which >= g->callbacks.refs.size() || g->callbacks.refs[which].function_index < 0) return false;
  return g->callbacks.call_with_result(which, &result, records);
}

// The line from the blast to the candidate: clear, or stopped only by the
// candidate itself or a part of its own conglomerate.
bool blast_reaches(grenade* g, const vector3d& at, entity_base* candidate) {
  line_info line(at, position_of(candidate));
  const exclude_entfilter_t<blocker_predicate> filter(g);
  if (!line.check_collision(&filter, shared_static_filter(shared_static_filter_line_segment_test))) return true;
  entity_base* hit = entity_of(line.hit_entity);
  if (hit == nullptr) return false;  // static geometry
  return hit == candidate || hit == candidate->get_conglom_owner() || hit->get_conglom_owner() == candidate;
}

// The victims in the radius, in the order the query found them; a damage
// target reached through several candidates is listed once for each.
void gather_radius_victims(grenade* g, const vector3d& at, float radius, entity_base* other, entity_base* other_target,
                           std::vector<entity_base*>& victims) {
  std::vector<entity_base*> candidates;
  {
    damage_lock_scope hold;
    damage_radius_query(at, radius, blast_query_flags);
    for (damage_interface* d : damage_victim_list())
      if (entity_base* c = d != nullptr ? d->get_owner() : nullptr) candidates.push_back(c);
  }
  for (entity_base* c : candidates) {
    if (c == g || c == other || c->is_grenade()) continue;
    entity_base* target = c->get_damage_root();
    if (target == nullptr || target == other || target == other_target) continue;
    if (!thrown_weapon_allows_target(g->weapon, target, g->is_deflected)) continue;
    if (blast_reaches(g, at, c)) victims.push_back(target);
  }
}

// The grenades the blast sets off: not yet detonated, chain-detonatable (or
// without a weapon) and within the full radius.
std::vector<grenade*> gather_chain(const vector3d& at, float radius) {
  std::vector<grenade*> chain;
  recursive_lock_guard guard(&thrown_weapon_lock());
  for (grenade* other : live_grenades()) {
    if (other->is_detonated || !chain_detonatable(other)) continue;
    if (vector3d_length_squared(vector3d_sub(position_of(other), at)) <= radius * radius) chain.push_back(other);
  }
  return chain;
}

// The direction a victim is pushed in: away from the blast, or along the
// flight of a rocket whose push is not dealt in the hit.
vector3d push_direction(grenade* g, const vector3d& at, entity_base* victim, bool along_flight) {
  if (along_flight) {
    vector3d v(0.0f, 0.0f, 0.0f);
    if (physical_interface* pi = find_physical_interface(g)) pi->get_velocity(v);
    if (vector3d_length_squared(v) < 0.0001f * 0.0001f) return vector3d_unit(row_of(g, 2));
    return vector3d_unit(v);
  }
  const vector3d d = vector3d_sub(position_of(victim), at);
  // A victim at the blast point has no direction away from it: up.
  return vector3d_length_squared(d) <= 0.000001f ? vector3d(0.0f, 1.0f, 0.0f) : vector3d_unit(d);
}

// The notice kind of a victim with AI: 4 for advanced standing, 5 off its
// feet, else 6.
int32_t notice_kind(entity_base* victim) {
  if (!interface_table_has_standing(victim)) return 6;
  const uint32_t f = standing_interface_flags_of(victim);
  if ((f & standing_interface::flag_adv_standing) != 0) return 4;
  if ((f & standing_interface::flag_standing) == 0) return 5;
  return 6;
}

struct blast_context {
  grenade* g;
  thrown_weapon_interface* w;
  entity_base* other;
  entity_base* holder;
  entity_base* owner;
  entity_base* attacker;
  vector3d at;
  uint32_t flags;
  bool propelled;
};

// One victim's share of the blast: the script's say, the dodge and the
// block, the hit and the push, then the notices.
void hit_victim(const blast_context& b, entity_base* victim) {
  const bool push_in_damage = (b.flags & grenade_weapon_flag::push_in_damage) != 0;
  const vector3d u = push_direction(b.g, b.at, victim, b.propelled && !push_in_damage);
  {
    float allowed = 1.0f;
    const script_argument_record records[] = {{2, &u, 0}, {3, &victim, 0}};
    if (run_with_result(b.g, grenade_callback_allow_target, allowed, records) && !(allowed > 0.0001f)) return;
  }
  int32_t d = b.w->damage;
  if (victim == b.other) d = static_cast<int32_t>(static_cast<float>(b.w->damage) * b.w->direct_hit_factor);
  for (const grenade_ignore_record& r : b.g->ignore_list)
    if (r.entity_handle == victim->handle) return;
  damage_interface* dmg = damage_interface_of(victim);
  if (dmg == nullptr) return;
  const int32_t kind = b.propelled ? attack_kind_propelled : attack_kind_thrown;
  if (dmg->offer_dodge(b.attacker, 1, nullptr, word_of(b.w), word_of(b.g), kind)) return;
  const int32_t* levels = victim->is_hero() ? b.w->reaction_pair_tracked : b.w->reaction_pair;
  if (interface_table_has_player(victim) &&
      dmg->offer_block(b.attacker, 1, nullptr, nullptr, word_of(b.w), word_of(b.g), kind))
    return;
  physical_interface* body = find_physical_interface(victim);
  if (body != nullptr && b.w->push_force > 0.0f) body->rest_timer = 0.5f;

  int32_t dealt = 0;
  bool spared = false;
  {
    float answer = static_cast<float>(d);
    const float offered = answer;
    const script_argument_record records[] = {{2, &u, 0}, {3, &victim, 0}, {1, &offered, 0}};
    if (run_with_result(b.g, grenade_callback_apply_damage, answer, records)) {
      if (answer < 0.0f)
        spared = true;
      else
        d = static_cast<int32_t>(answer);
    }
  }
  if (!spared && push_in_damage && b.holder != nullptr && !b.g->is_deflected &&
      world_game().team_likes(b.holder, victim))
    spared = true;
  if (!spared) {
    quat3_record first, second;
    weapon_reaction_blocks(b.w->weapon, victim, levels, first, second);
    // TODO(hero): times the holder's damage factor once the player
    // interface keeps one.
    const float impact = b.w->impact;
    const vector3d where = position_of(victim);
    if (push_in_damage) {
      const float f = b.w->push_force > 0.0f ? b.w->push_force : 0.0f;
      dealt = dmg->receive_damage(b.holder, b.holder, d, impact, damage_category_blast, hit_kind_pushing, &first,
                                  &second, where, u, 0, string_hash(), vector3d_scale(u, f), no_part, 0, nullptr, 0);
    } else {
      dealt = dmg->receive_damage(b.holder, b.owner, d, impact, damage_category_blast, hit_kind_plain, &first, &second,
                                  where, u, 0, string_hash(), vector3d(0.0f, 0.0f, 0.0f), no_part, 0, nullptr, 0);
      grenade_push_victim(victim, u, b.w->push_force);
    }
  }

  // Spared or not, a victim with AI hears of the blast.
  const bool noticed = world_game().has_ai(victim);
  int32_t k = 6;
  if (noticed) {
    k = notice_kind(victim);
    world_game().incoming_attack(victim, b.attacker, b.owner, b.w, b.propelled);
  }
  if (victim->is_conglomerate() && b.w->victim_effect_name != 0) {
    entity_base* part = static_cast<conglomerate*>(victim)->find_nearest_bone(b.at.x, b.at.y, b.at.z, false);
    if (part == nullptr) part = victim;
    part->add_ise_effect(string_hash(b.w->victim_effect_name), nullptr, string_hash(), string_hash(), false, false,
                         false);
  }
  if (!noticed || b.holder == nullptr) return;
  // TODO(hero): the holder's player interface records the victim as its
  // last hit target and refreshes its combat timer, once it keeps them.
  if (combo_interface* combo = combo_interface_of(b.holder)) {
    combo->inc_combo_counter(0.01f, k);
    combo->add_hit_to_meter(dealt, -1.0f);
  }
}

// The frame the sub-munitions fan out from, at the blast point.
matrix4x4 submunition_frame(grenade* g, const vector3d& at, uint32_t flags, bool propelled) {
  matrix4x4 m;
  m.set_identity();
  if ((flags & grenade_weapon_flag::submunitions_follow_flight) != 0) {
    const vector3d up(0.0f, 1.0f, 0.0f);
    if (propelled) {
      m.set_from_facing_up(vector3d_unit(row_of(g, 2)), up, at);
    } else {
      vector3d d(0.0f, 0.0f, 0.0f);
      if (physical_interface* pi = find_physical_interface(g)) pi->get_velocity(d);
      if (vector3d_length_squared(d) < 0.01f * 0.01f) d = vector3d_sub(at, g->previous_position);
      if (vector3d_length_squared(d) < 0.01f * 0.01f) d = row_of(g, 2);
      d = vector3d_unit(d);
      const bool vertical = vector3d_length_squared(vector3d_cross(d, up)) < 0.01f;
      m.set_from_facing_up(vertical ? vector3d(0.0f, 0.0f, 1.0f) : d, up, at);
    }
  }
  m.m[3][0] = at.x;
  m.m[3][1] = at.y;
  m.m[3][2] = at.z;
  return m;
}

}  // namespace

void grenade_push_victim(entity_base* victim, const vector3d& u, float force) {
  physical_interface* pi = victim != nullptr ? find_physical_interface(victim) : nullptr;
  if (pi == nullptr || !(force > 0.0f)) return;
  vector3d push = vector3d_scale(u, force);
  // A standing victim is lifted off its feet, or friction eats the push.
  const bool standing = (standing_interface_flags_of(victim) & standing_interface::flag_standing) != 0;
  if (standing && row_of(victim, 1).y > 0.7f) push.y = std::max(push.y, 5.0f);
  pi->apply_force(push, false);
  pi->rest_timer = 1.0f;
}

void thrown_weapon_spawn_submunitions(thrown_weapon_interface* w, int32_t reason, const matrix4x4& frame,
                                      uint32_t target, const vector3d& target_point) {
  if (w == nullptr || w->submunition_count <= 0) return;
  // An impact, a chain or countdown and a grenade stuck in a wall go off
  // without their sub-munitions.
  if (reason != 0 && reason != 2 && reason != 3 && reason != 4) return;
  entity_base* item = entity_of(w->submunition_item);
  if (item == nullptr || !interface_table_has(item, interface_type_thrown_weapon)) return;
  auto* w2 = static_cast<thrown_weapon_interface*>(entity_get_interface(item, interface_type_thrown_weapon));
  if (w2 == nullptr) return;
  const vector3d at = row(frame, 3);
  const vector3d cone_axis = selected_row(frame, w->submunition_axis, 2);
  const vector3d tilt_axis = selected_row(frame, w->submunition_turn_axis, 0);
  matrix4x4 current = frame_turned(frame, tilt_axis, w->submunition_spread);
  const float step = 360.0f / static_cast<float>(w->submunition_count) * radians_per_degree;
  for (int32_t i = 0; i < w->submunition_count; ++i) {
    if (i > 0) current = frame_turned(current, cone_axis, step);
    vector3d d = turned(w2->throw_direction, current);
    if (std::fabs(w2->throw_spread) > 0.0001f) {
      const float r = 2.0f * random_unit_float() - 1.0f;
      matrix4x4 scatter;
      scatter.set_rotation_about_axis(selected_row(current, w->submunition_turn_axis, 0), w2->throw_spread * r);
      d = turned(d, scatter);
    }
    d.normalize();
    w2->launch(target, target_point, d, w2->throw_speed, true, at);
  }
}

void grenade_blast(grenade* g, int32_t reason, entity_base* other, const vector3d& at) {
  thrown_weapon_interface* w = g->weapon;
  if (w == nullptr) return;
  blast_context b{};
  b.g = g;
  b.w = w;
  b.other = other;
  b.at = at;
  b.flags = weapon_flags_of(w);
  b.propelled = g->is_propelled();
  b.owner = g->weapon_owner();
  b.holder = w->weapon != nullptr ? entity_of(w->weapon->holder) : nullptr;
  b.attacker = b.holder != nullptr ? b.holder : b.owner;

  w->last_explosion_position = at;
  if (b.owner != nullptr) {
    b.owner->raise_event(event_id::DETONATE);
    if (reason == grenade_reason_fuse && w->fuse_effect_name != 0)
      b.owner->add_ise_effect_at(string_hash(w->fuse_effect_name), vector4(at.x, at.y, at.z, 1.0f), string_hash());
  }
  w->explode_effect.play(false, at, row_of(g, 2), b.owner, other, nullptr, vector3d(0.0f, 0.0f, 0.0f), false, true,
                         nullptr, w->visibility_distance);

  // The entity struck comes first; it and its damage target are never
  // counted again among the radius victims.
  std::vector<entity_base*> victims;
  if (other != nullptr) {
    entity_base* first = other->get_damage_root();
    if (first != nullptr && thrown_weapon_allows_target(w, first, g->is_deflected)) victims.push_back(first);
  }
  std::vector<grenade*> chain;
  const float radius = w->blast_radius;
  if (radius > 0.0f) {
    chain = gather_chain(at, radius);
    gather_radius_victims(g, at, radius, other, other != nullptr ? other->get_damage_root() : nullptr, victims);
  }
  for (entity_base* v : victims) hit_victim(b, v);

  // Set off on their own next update, not inside this blast.
  for (grenade* next : chain)
    if (!next->is_detonated && chain_detonatable(next)) next->request_detonation(grenade_reason_countdown, 1);

  // A rocket's sub-munitions fly on at what its guidance aimed at.
  const rocket_guidance_sys* rocket = b.propelled ? grenade_rocket_guidance(g) : nullptr;
  const matrix4x4 frame = submunition_frame(g, at, b.flags, b.propelled);
  thrown_weapon_spawn_submunitions(w, reason, frame, rocket != nullptr ? rocket->target : 0,
                                   rocket != nullptr ? rocket->aim_point : vector3d(0.0f, 0.0f, 0.0f));
}
