/*
 * Answers yes-or-no questions about the targets held by a controller's owner node. An evaluate or
 * compute call takes the sense's stored slot number, resolves it through node_of and then
 * actor_target or entity_target, and puts its question to the entity, its AI core, one of its
 * interfaces or the ai_damage service table. The lookups pass null along, so a missing link
 * usually ends as false; the two-target, threat and on-ground tests have cases where it ends as
 * true. The last three senses override compute of slim_cached_sense instead of evaluate. Each
 * constructor hands the base a fixed type number.
 */
#include "ai/slim/classes/senses/slim_identity_senses.h"

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_framework_nodes.h"
#include "ai/framework/combat/combat_state.h"
#include "ai/modules/ai_root_inode.h"
#include "ai/services/ai_script_services.h"
#include "ai/slim/runtime/controllers.h"
#include "ai/targets/ai_simple_target.h"
#include "core/math/scalar/saturating_trunc.h"
#include "entity/actor/actor.h"
#include "entity/model/entity.h"
#include "entity/model/entity_base.h"
#include "interfaces/damage/hits/damage_info.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/standing_interface.h"

namespace slim {

namespace {

// Target type under which a node gives back its own actor. slim_damaged_target_sense compares the
// attacker with it.
constexpr int32_t self_type = -2;
constexpr int32_t attack_slot = 2;
constexpr uint32_t basic_node_kind = 36;
constexpr int32_t treat_as_ped_flag = 866;

// Passing null through here is what lets a sense run without a controller: the helpers below then
// find no node and give null too.
ai_root_inode* node_of(const slim_generic_controller* c) { return c != nullptr ? c->owner_node : nullptr; }

// The entity of an actor target of the owner node, or null.
entity_base* actor_target(slim_generic_controller* c, uint32_t type) {
  ai_root_inode* node = node_of(c);
  // Slots are stored unsigned while special targets are negative, so the cast turns 4294967294
  // back into -2 before the node sees it.
  const int32_t t = static_cast<int32_t>(type);
  if (node == nullptr || !node->target_is_actor(t)) return nullptr;
  return node->get_target_entity(t);
}

// The entity of an entity target (kind 1), or null.
entity_base* entity_target(slim_generic_controller* c, uint32_t type) {
  ai_root_inode* node = node_of(c);
  const int32_t t = static_cast<int32_t>(type);
  // Asks only for the entity kind, so the result need not be an actor. The threat test, which
  // needs actors, checks is_actor itself.
  if (node == nullptr || node->get_target_type(t) != ai_target_entity) return nullptr;
  return node->get_target_entity(t);
}

// The is_actor test must come before the static_cast, which checks nothing at run time. A null
// entity, a non-actor and an actor without AI all end as null, so callers need a single test.
ai_core* core_of(entity_base* e) {
  return e != nullptr && e->is_actor() ? static_cast<actor*>(e)->get_ai_core() : nullptr;
}

damage_interface* damage_of(entity_base* e) {
  // An entity can exist without an interface table, so the table is tested before the lookup.
  // player_of keeps the same order.
  return e != nullptr && e->interfaces != nullptr ? damage_interface_of(e) : nullptr;
}

player_interface* player_of(entity_base* e) {
  return e != nullptr && e->interfaces != nullptr ? player_interface_of(e) : nullptr;
}

}  // namespace

// ---- has target ----

slim_has_target_sense::slim_has_target_sense(const mString& name, uint32_t target_type, int32_t kind)
    : slim_sense(name, 14), target(target_type), wanted_kind(kind) {}
const char* slim_has_target_sense::get_class_name() const { return "slim::slim_has_target_sense::cname"; }
bool slim_has_target_sense::evaluate(slim_generic_controller* c, uint32_t, float) const {
  ai_root_inode* node = node_of(c);
  if (node == nullptr) return false;
  // Read as signed, so zero and negative kinds both count as no target. Past that check a
  // wanted_kind of 0 accepts whatever is there, while 2 accepts a location and turns down an
  // entity, whose kind is 1.
  const int32_t k = static_cast<int32_t>(node->get_target_type(static_cast<int32_t>(target)));
  if (k <= 0) return false;
  return wanted_kind == 0 || k == wanted_kind;
}

// ---- hero ----

slim_is_target_hero_sense::slim_is_target_hero_sense(const mString& name, uint32_t target_type, uint32_t check_type)
    : slim_sense(name, 15), target(target_type), check(check_type) {}
const char* slim_is_target_hero_sense::get_class_name() const { return "slim::slim_is_target_hero_sense::cname"; }
bool slim_is_target_hero_sense::evaluate(slim_generic_controller* c, uint32_t, float) const {
  entity_base* e = entity_target(c, target);
  if (e == nullptr) return false;
  // The two suit checks rest on the player interface alone and are exact opposites once one is
  // found; without one both are false. Any other check value falls through to is_hero.
  if (check == CHECK_IF_RARURORED || check == CHECK_IF_REDSUIT) {
    player_interface* pi = player_of(e);
    if (pi == nullptr) return false;
    return check == CHECK_IF_RARURORED ? pi->is_in_black_mode() : !pi->is_in_black_mode();
  }
  return e->is_hero();
}

// ---- ped, vehicle, prop ----

slim_is_target_ped_sense::slim_is_target_ped_sense(const mString& name, uint32_t target_type)
    : slim_sense(name, 16), target(target_type) {}
bool slim_is_target_ped_sense::evaluate(slim_generic_controller* c, uint32_t, float) const {
  ai_core* core = core_of(actor_target(c, target));
  if (core == nullptr) return false;
  if (core->is_civilian()) return true;
  // A core that is not civilian can still pass through a flag on its basic node. A core lacking
  // that node fails, as does an actor with no core at all.
  ai_root_inode* basic = as_root_inode(core->get_inode(basic_node_kind));
  return basic != nullptr && basic->get_flag(treat_as_ped_flag);
}

slim_is_target_vehicle_sense::slim_is_target_vehicle_sense(const mString& name, uint32_t target_type)
    : slim_sense(name, 17), target(target_type) {}
bool slim_is_target_vehicle_sense::evaluate(slim_generic_controller* c, uint32_t, float) const {
  entity_base* e = actor_target(c, target);
  return e != nullptr && e->is_vehicle();
}

slim_is_target_prop_sense::slim_is_target_prop_sense(const mString& name, uint32_t target_type)
    : slim_sense(name, 18), target(target_type) {}
bool slim_is_target_prop_sense::evaluate(slim_generic_controller* c, uint32_t, float) const {
  damage_interface* d = damage_of(actor_target(c, target));
  // The record is looked up by damage interface, not by entity, so an actor without that interface
  // can never count as a prop.
  return d != nullptr && ai_damage().has_prop_record(d);
}

// ---- dead, on screen, standing ----

slim_dead_sense::slim_dead_sense(const mString& name, uint32_t target_type)
    : slim_sense(name, 23), target(target_type) {}
const char* slim_dead_sense::get_class_name() const { return "slim::slim_dead_sense::cname"; }
bool slim_dead_sense::evaluate(slim_generic_controller* c, uint32_t, float) const {
  damage_interface* d = damage_of(actor_target(c, target));
  // Zero already counts as dead and 1 as alive. An actor that has no damage interface is not dead.
  return d != nullptr && d->hit_points.current <= 0;
}

slim_onscreen_sense::slim_onscreen_sense(const mString& name, uint32_t target_type)
    : slim_sense(name, 31), target(target_type) {}
const char* slim_onscreen_sense::get_class_name() const { return "slim::slim_onscreen_sense::cname"; }
bool slim_onscreen_sense::evaluate(slim_generic_controller* c, uint32_t, float) const {
  entity_base* e = actor_target(c, target);
  return e != nullptr && !ai_damage().is_offscreen(e);
}

slim_standing_sense::slim_standing_sense(const mString& name, uint32_t target_type)
    : slim_sense(name, 32), target(target_type) {}
const char* slim_standing_sense::get_class_name() const { return "slim::slim_standing_sense::cname"; }
bool slim_standing_sense::evaluate(slim_generic_controller* c, uint32_t, float) const {
  entity_base* e = actor_target(c, target);
  // No table or no standing interface means not standing. slim_on_ground_sense differs here: it
  // takes an actor without a table to be on the ground.
  if (e == nullptr || e->interfaces == nullptr) return false;
  standing_interface* s = find_standing_interface(e);
  return s != nullptr && s->is_standing();
}

// ---- attacking, damaged ----

slim_attacking_target_sense::slim_attacking_target_sense(const mString& name, uint32_t attacker_type,
                                                         uint32_t attacked_type)
    : slim_sense(name, 33), attacker(attacker_type), attacked(attacked_type) {}
const char* slim_attacking_target_sense::get_class_name() const { return "slim::slim_attacking_target_sense::cname"; }
bool slim_attacking_target_sense::evaluate(slim_generic_controller* c, uint32_t, float) const {
  entity_base* a = actor_target(c, attacker);
  entity_base* b = actor_target(c, attacked);
  ai_core* core = core_of(a);
  // The attacker needs no test of its own because core_of gives null for a null entity. The
  // attacked one does, since its handle is read next.
  if (b == nullptr || core == nullptr) return false;
  return ai_damage().combat_state_has_target(core, b->handle);
}

slim_damaged_target_sense::slim_damaged_target_sense(const mString& name)
    : slim_sense(name, 38), target(attack_slot) {}
const char* slim_damaged_target_sense::get_class_name() const { return "slim::slim_damaged_target_sense::cname"; }
bool slim_damaged_target_sense::evaluate(slim_generic_controller* c, uint32_t, float) const {
  // The slot is fixed to the attack target by the constructor, so this asks whether the owner was
  // the one who damaged what it is attacking.
  damage_interface* d = damage_of(actor_target(c, target));
  if (d == nullptr) return false;
  entity_base* by = ai_damage().damage_attacker(d);
  ai_root_inode* node = node_of(c);
  // The node cannot be null here, because finding the damage interface already went through it in
  // actor_target. If the node has no self entity the answer is false, since the attacker is known
  // to be non-null.
  return by != nullptr && by == node->get_target_entity(self_type);
}

// ---- two targets ----

slim_diff_targets_sense::slim_diff_targets_sense(const mString& name, uint32_t a, uint32_t b)
    : slim_sense(name, 42), target_a(a), target_b(b) {}
const char* slim_diff_targets_sense::get_class_name() const { return "slim::slim_diff_targets_sense::cname"; }
bool slim_diff_targets_sense::evaluate(slim_generic_controller* c, uint32_t, float) const {
  ai_root_inode* node = node_of(c);
  // Without a node the targets count as different, where the other senses answer false.
  if (node == nullptr) return true;
  const int32_t a = static_cast<int32_t>(target_a);
  const int32_t b = static_cast<int32_t>(target_b);
  const uint32_t ka = node->get_target_type(a);
  const uint32_t kb = node->get_target_type(b);
  // Two entity targets are the same only if both resolve to the same pointer. An entity against
  // any other kind always differs.
  if (ka == ai_target_entity) return !(kb == ai_target_entity && node->get_target_entity(a) == node->get_target_entity(b));
  if (ka == ai_target_location && kb == ai_target_location) {
    vector3d pa, pb;
    node->get_target_position(pa, a);
    node->get_target_position(pb, b);
    // The coordinates are compared exactly, with no tolerance: (1, 2, 3) and (1, 2, 4) differ, and
    // so would a tiny rounding difference.
    return !(pa.x == pb.x && pa.y == pb.y && pa.z == pb.z);
  }
  // Reached by mixed kinds, by two empty slots and by pairs of kinds other than entity and
  // location, so even a slot compared with itself differs in those cases.
  return true;
}

// ---- threat capacity ----

slim_target_has_threat_capacity_sense::slim_target_has_threat_capacity_sense(const mString& name,
                                                                             uint32_t target_type,
                                                                             uint32_t source_type,
                                                                             const float_option_var& threat_amount)
    : slim_sense(name, 43), target(target_type), source(source_type), threat(threat_amount) {}
bool slim_target_has_threat_capacity_sense::evaluate(slim_generic_controller* c, uint32_t, float) const {
  entity_base* t = entity_target(c, target);
  entity_base* s = entity_target(c, source);
  if (t == nullptr || s == nullptr || !t->is_actor() || !s->is_actor()) return false;
  // Both entities are looked up again by handle, and from here on the looked-up pointers are used;
  // a handle that gives null ends the test as false.
  t = entity_base_from_handle(t->handle);
  s = entity_base_from_handle(s->handle);
  if (t == nullptr || s == nullptr) return false;
  ai_core* target_core = core_of(t);
  ai_core* source_core = core_of(s);
  // The two kinds of missing data answer differently: an actor without an AI core puts no limit on
  // threat, while a core without a combat-target node, tested below, fails.
  if (target_core == nullptr || source_core == nullptr) return true;
  combat_target_inode* target_node = ai_combat_target_of(target_core);
  combat_target_inode* source_node = ai_combat_target_of(source_core);
  if (target_node == nullptr || source_node == nullptr) return false;
  const int32_t n = truncate_like_x86(threat.get(c));
  // The capacity is asked only for a positive amount, a hero target and a source not yet on its
  // hostile list. An amount of 0.9 truncates to 0 and passes here.
  if (n <= 0 || !t->is_hero() || target_node->is_on_hostile_list(source_node)) return true;
  return target_node->has_threat_capacity(n);
}

// ---- velocity ----

slim_target_velocity_sense::slim_target_velocity_sense(const mString& name, uint32_t target_type,
                                                       const float_option_var& speed_limit,
                                                       const flag_option_var& or_equal_flag)
    // The same sense type as the hero test.
    : slim_sense(name, 15), target(target_type), speed(speed_limit), or_equal(or_equal_flag) {}
const char* slim_target_velocity_sense::get_class_name() const { return "slim::slim_target_velocity_sense::cname"; }
bool slim_target_velocity_sense::evaluate(slim_generic_controller* c, uint32_t, float) const {
  // Both options are read before the target is resolved, so they are consulted even when there is
  // no entity.
  const float s = speed.get(c);
  const bool f = or_equal.get(c);
  entity_base* e = entity_target(c, target);
  if (e != nullptr) e = entity_base_from_handle(e->handle);
  if (e == nullptr || e->interfaces == nullptr) return false;
  vector3d v(0.0f, 0.0f, 0.0f);
  if (e->is_hero()) {
    player_interface* pi = player_of(e);
    // The hero's speed comes from the player service and has no fallback to the physical
    // interface: if the service fails, the test is false.
    if (pi == nullptr || !ai_damage().player_velocity(pi, e, v)) return false;
  } else {
    physical_interface* pi = find_physical_interface(e);
    if (pi == nullptr) return false;
    pi->get_velocity(v);
  }
  const float m = v.length();
  // A velocity of (3, 0, 4) has length 5. Against a limit of 5 it passes only with or_equal set,
  // by exact float equality.
  return m > s || (f && m == s);
}

// ---- cached: on ground, web-cast approach, on wall ----

slim_on_ground_sense::slim_on_ground_sense(const mString& name, uint32_t target_type)
    : slim_cached_sense(name, 8), target(target_type) {}
const char* slim_on_ground_sense::get_class_name() const { return "slim::slim_on_ground_sense::cname"; }
bool slim_on_ground_sense::compute(slim_generic_controller* c, uint32_t, float) const {
  entity_base* e = actor_target(c, target);
  if (e == nullptr) return false;
  // An actor without interfaces has nothing to say otherwise, so it is taken to be on the ground.
  if (e->interfaces == nullptr) return true;
  if (standing_interface* s = find_standing_interface(e)) {
    // Element [1][1] is the y part of the actor's up row, 1 when upright. Without a matrix it
    // reads as 0, so the actor fails even if it is standing.
    const double up_y = e->world_po != nullptr ? e->world_po->m[1][1] : 0.0;
    // Strictly greater, with the float limit widened to double: an up value stored as 0.8f equals
    // the limit and fails.
    return s->is_standing() && up_y > static_cast<double>(0.8f);
  }
  // Tried only when there is no standing interface, which otherwise settles the answer alone. A
  // floor distance of exactly 1.5 still passes.
  if (physical_interface* pi = find_physical_interface(e)) {
    // No floor found answers -1, which counts as on the ground too.
    return pi->probe_floor(false, false) <= 1.5f;
  }
  return true;
}

slim_target_in_webcast_approach_sense::slim_target_in_webcast_approach_sense(const mString& name,
                                                                             uint32_t target_type)
    : slim_cached_sense(name, 9), target(target_type) {}
const char* slim_target_in_webcast_approach_sense::get_class_name() const {
  return "slim::slim_target_in_webcast_approach_sense::cname";
}
bool slim_target_in_webcast_approach_sense::compute(slim_generic_controller* c, uint32_t, float) const {
  player_interface* pi = player_of(actor_target(c, target));
  // Any non-zero state counts as an approach; an actor without a player interface has none.
  return pi != nullptr && ai_damage().webcast_state(pi) != 0;
}

slim_on_wall_sense::slim_on_wall_sense(const mString& name, uint32_t target_type)
    : slim_cached_sense(name, 10), target(target_type) {}
const char* slim_on_wall_sense::get_class_name() const { return "slim::slim_on_wall_sense::cname"; }
bool slim_on_wall_sense::compute(slim_generic_controller* c, uint32_t, float) const {
  entity_base* e = actor_target(c, target);
  return e != nullptr && ai_damage().is_on_wall(e);
}

}  // namespace slim
