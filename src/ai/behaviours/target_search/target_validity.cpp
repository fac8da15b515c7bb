// The candidate test of the target flag sets and the line of sight.

#include "ai/behaviours/target_search/target_validity.h"

#include "ai/behaviours/target_search/target_search_inode.h"
#include "ai/civilian/registry/ai_civilian_inode.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_framework_nodes.h"
#include "ai/locomotion/als_inode.h"
#include "ai/modules/ai_basic_inode.h"
#include "ai/targets/ai_simple_target.h"
#include "ai/teams/ai_team_relations.h"
#include "ai/civilian/car/ai_car_inode.h"
#include "anim/als/machine/als_state_machine.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/handles/entity_handle.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity.h"
#include "entity/model/entity_base.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/manip/manip_obj_interface.h"
#include "interfaces/script_data_interface.h"
#include "interfaces/switch_obj_interface.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/queries/line_info.h"
#include "physics/game/physics_world.h"

using namespace ai_target;

namespace {

// What the target tests call the entity model's flag bits.
constexpr uint32_t flag_shown = entity_base::flag_visible;            // bit 9
// These names are local to the target tests; where the entity model has the bit under another
// name, the alias keeps the two tied to one value.
constexpr uint32_t flag_special_target = entity_base::flag_special_target;        // bit 12
constexpr uint32_t flag_physics_target = entity_base::flag_collisions;  // bit 14
constexpr uint32_t flag_lockon_allowed = 0x20000000;                  // bit 29
constexpr uint32_t flags2_readiness_check = 0x100;                    // bit 8
constexpr uint32_t flags2_mission_tracked = entity_base::flags2_hero;   // bit 9
// A suspended entity counts as hidden, whatever its visible bit says.
constexpr uint32_t flags2_hidden = entity_base::flags2_suspended;       // bit 12
constexpr uint32_t flags2_sync_linked = entity_base::flags2_animation_driven;  // bit 17
// The damage interface's flag word: the hero may not destroy it.
constexpr uint32_t damage_flag_not_special = 1u << 17;

// The numbers under which a core is asked for its modules. A core need not have each of them, so
// the helpers below test for null.
constexpr uint32_t kind_puppet = 9;
constexpr uint32_t kind_als = 10;
constexpr uint32_t kind_carry = 15;
constexpr uint32_t kind_civilian = 17;
constexpr uint32_t kind_combat_target = 30;

// Both words must agree: the visible bit set and the suspended bit clear.
bool is_shown(const entity_base* e) { return (e->flags & flag_shown) != 0 && (e->flags2 & flags2_hidden) == 0; }
// Such an entity passes the visibility test unseen and counts as targetable without an AI core,
// but it can never be captured.
bool is_mission_tracked(const entity_base* e) { return (e->flags2 & flags2_mission_tracked) != 0; }

// Null when the candidate has no damage interface; the callers test for that.
damage_interface* damage_of(const entity_base* e) {
  return static_cast<damage_interface*>(entity_get_interface(e, interface_type_damage));
}

// A prop: a damage interface whose owner is no actor.
// TODO(interfaces): the damage interface's own prop test, whose rule is not
// known; the owner's kind stands in for it.
bool damage_is_prop(const damage_interface* d) {
  return d != nullptr && d->owner != nullptr && !d->owner->is_actor();
}

bool live_damageable_prop(const damage_interface* d) { return damage_is_prop(d) && d->hit_points.current > 0; }

// A full entity answers for itself; a plain base has no such method, so its flag bits decide.
bool is_visible_now(const entity_base* e) {
  return e->is_entity() ? static_cast<const entity*>(e)->is_visible_now() : is_shown(e);
}

// Null for no entity and for anything but an actor, so the core is asked for only where there can
// be one.
ai_core* core_of(entity_base* e) { return e != nullptr && e->is_actor() ? ai_core_of(e) : nullptr; }

// A missing core, or a core without its actor, reads as a flag that is not set.
bool ai_flag(ai_core* core, const char* name) {
  if (core == nullptr || core->get_actor() == nullptr) return false;
  return ai_get_ai_flag(core->get_actor(), compute_string_hash(name));
}

// The core must not be null here; a core without a carry module carries nothing.
bool is_carrying(ai_core* core) {
  auto* carry = static_cast<std_carry_inode*>(core->get_inode(kind_carry));
  return carry != nullptr && carry_inode_has_links(carry);
}

// The handle of whoever holds this actor in a grapple, asked of its combat target module. 0 means
// nobody, and is also the answer when the module is absent.
uint32_t grapple_holder(ai_core* core) {
  target_search_inode* t = ai_target_search_of(core, kind_combat_target);
  return t != nullptr ? t->grapple_holder_handle() : 0;
}

// The class hash is compared before the cast and must match exactly, so a module of another class
// under kind 10 gives null.
als_inode* als_of(ai_core* core) {
  info_node* m = core->get_inode(kind_als);
  return m != nullptr && m->get_class_hash() == als_inode::mash_class_hash ? static_cast<als_inode*>(m) : nullptr;
}

// The candidate's own state is checked first: it must have a core, carry nothing and be in
// nobody's grapple. Then an attacker with a basic module may capture it only while its animation
// is in a state that one of the attacker's capture flags allows. An attacker without that module
// skips the state check and is accepted.
bool capture_allowed(entity_base* candidate, ai_core* attacker_core, ai_core* candidate_core) {
  if (is_mission_tracked(candidate) || candidate_core == nullptr) return false;
  // The flag is asked for only when the candidate has a basic module; without one, its absence is
  // no refusal.
  if (ai_get_basic_inode(candidate_core) != nullptr && !ai_flag(candidate_core, "is_captureable")) return false;
  if (is_carrying(candidate_core) || grapple_holder(candidate_core) != 0) return false;
  ai_basic_inode* attacker_basic = ai_get_basic_inode(attacker_core);
  if (attacker_basic == nullptr) return true;
  als_inode* als = als_of(candidate_core);
  if (als == nullptr) return false;
  static const char* const capture_flags[3] = {"has_capture_01", "has_capture_02", "has_capture_03"};
  // Paired by index with the flag names above, so both arrays must keep the same order. Each entry
  // names the attacker parameter that holds the wanted state's hash.
  static const uint32_t capture_states[3] = {0x2cdd7639u, 0xb23a2b7au, 0x3796e0bbu};
  string_hash current;
  als->get_state_name(&current, 0);
  for (int i = 0; i < 3; ++i) {
    // An attacker with only the second flag skips i = 0, reads the second parameter, compares it
    // with the candidate's state and skips i = 2.
    if (!ai_flag(attacker_core, capture_flags[i])) continue;
    uint32_t wanted = 0;
    attacker_basic->params().get_hash(&wanted, capture_states[i], 0, nullptr);
    if (current.value == wanted) return true;
  }
  return false;
}

bool ai_targetable(entity_base* attacker, entity_base* candidate, ai_core* candidate_core) {
  // Without an AI core there is nothing to ask, so only a tracked entity is accepted.
  if (candidate_core == nullptr) return is_mission_tracked(candidate);
  const uint32_t holder = grapple_holder(candidate_core);
  // A grappled candidate is left to its holder: the holder may still target it, anyone else may
  // not, nor may a search without an attacker.
  if (holder != 0 && (attacker == nullptr || holder != attacker->handle)) return false;
  if (is_carrying(candidate_core)) return false;
  ai_basic_inode* basic = ai_get_basic_inode(candidate_core);
  // The flags below belong to the basic module's side of the AI; a core without that module is
  // accepted as it is.
  if (basic == nullptr) return true;
  if (!ai_flag(candidate_core, "ai_targetable") || ai_flag(candidate_core, "captured_flag")) return false;
  if (ai_flag(candidate_core, "ignore_targets_near_hero")) {
    // The radius comes from the candidate's own parameters. When absent it is 0, and then only a
    // candidate exactly at the hero's position is refused.
    const float near = basic->params().get_float(0xeb2baebbu, 0.0f, nullptr);
    ai_simple_target_entity* hero = get_hero_target();
    // The hero target may outlive its entity, so its handle is resolved before the position is
    // used.
    if (hero != nullptr && entity_base_from_handle(hero->handle) != nullptr) {
      vector3d h;
      hero->get_position(h);
      vector3d c;
      candidate->get_abs_position(c);
      const vector3d d{c.x - h.x, c.y - h.y, c.z - h.z};
      // With a radius of 5, a candidate 3 away from the hero is refused and one 8 away passes;
      // exactly 5 is refused too.
      if (d.length() <= near) return false;
    }
  }
  return true;
}

// Free to carry or be carried: a carry module holding nothing, and an
// animation system whose carry layer (9) is not running.
bool free_to_carry(ai_core* core) {
  // A missing module refuses here, unlike in is_carrying, because whoever lacks it cannot take
  // part in a carry at all.
  auto* carry = static_cast<std_carry_inode*>(core->get_inode(kind_carry));
  if (carry == nullptr || carry_inode_has_links(carry)) return false;
  als_inode* als = als_of(core);
  if (als == nullptr) return false;
  als::state_machine* layer = als->get_layer_machine(9);
  // A layer that does not exist cannot be running, so it counts as free.
  return layer == nullptr || !layer->is_active();
}

// Both sides must be free first, then the candidate's carry parameters decide. The medical
// emergency lifts only the pickup permission; a web carry still needs its own.
bool carry_allowed(ai_core* attacker_core, ai_core* candidate_core, uint32_t flags) {
  if (!free_to_carry(candidate_core) || !free_to_carry(attacker_core)) return false;
  // Hashed once, at the first call, and kept for the later ones.
  static const uint32_t allow_pickup = compute_string_hash("allow_pickup");
  static const uint32_t allow_web_pickup = compute_string_hash("allow_web_pickup");
  // Not null at this point, since free_to_carry has refused a candidate without a carry module.
  info_node* carry = candidate_core->get_inode(kind_carry);
  // A civilian in a medical emergency may always be carried to a hospital.
  const ai_civilian_inode* civilian = as_civilian_module(candidate_core->get_inode(17));
  const bool emergency = civilian != nullptr && civilian->victim_state == CIV_MEDICAL_EMERGENCY;
  if (!emergency && carry->params().get_int(allow_pickup, 0, nullptr) == 0) return false;
  // The defaults differ: with neither parameter present, an ordinary pickup is refused (0) while
  // the web permission counts as given (1).
  if ((flags & TARGET_AI_WEB_CARRY) != 0 && carry->params().get_int(allow_web_pickup, 1, nullptr) == 0) return false;
  return true;
}

// Recognises the pod by the hash of a string in its script data. The wall check that follows
// matters only to an attacker that can fly; any other is accepted as soon as the pod is recognised
// and the attacker has a basic module.
bool pod_available(entity_base* attacker, entity_base* candidate, ai_core* attacker_core) {
  static const uint32_t combat_id = compute_string_hash("Combat_ID");
  static const uint32_t pod = compute_string_hash("dvx_symbiotepod");
  auto* data = static_cast<script_data_interface*>(entity_get_interface(candidate, interface_type_script_data));
  if (data == nullptr) return false;
  const char* id = nullptr;
  // A failed read, a null string and another name all mean that this is not a pod.
  if (!data->get_string(string_hash(combat_id), id, 0) || id == nullptr || compute_string_hash(id) != pod)
    return false;
  if (ai_get_basic_inode(attacker_core) == nullptr) return false;
  static_cast<void>(attacker);
  if (!ai_flag(attacker_core, "can_fly")) return true;
  uint32_t linked = 0;
  ai_core* candidate_core = core_of(candidate);
  // The pod's wall link is an entity parameter of the pod's own AI.
  if (candidate_core != nullptr) candidate_core->params.get_entity(&linked, 0x381142d0u, 0, nullptr);
  entity_base* wall = entity_base_from_handle(linked);
  // The handle stays 0 when the pod has no core or no link. With no wall to ask, the pod is
  // available.
  if (wall == nullptr) return true;
  auto* wall_data = static_cast<script_data_interface*>(entity_get_interface(wall, interface_type_script_data));
  float on_wall = 0.0f;
  static const uint32_t on_wall_name = compute_string_hash("on_wall");
  // Only a number above 0 refuses. Missing script data or a missing value leaves the pod
  // available.
  if (wall_data != nullptr && wall_data->get_num(string_hash(on_wall_name), on_wall, 0) && on_wall > 0.0f)
    return false;
  return true;
}

}  // namespace

// Each set flag adds a condition, and the first one that fails refuses the candidate. The order
// matters, because some branches accept at once and so skip the conditions after them: the lock-on
// bit, a special target, and an attacker whose team or core cannot be compared. What stands above
// such a branch still has to hold for them.
bool is_valid_target(entity_base* attacker, entity_base* candidate, uint32_t flags, uint32_t dvx_flags,
                     uint32_t team) {
  // This comes before the null test, so with no flags at all even a null candidate or the attacker
  // itself is accepted.
  if (flags == 0 && dvx_flags == 0) return true;
  if (candidate == nullptr || candidate == attacker) return false;

  if ((flags & TARGET_VISIBLE) != 0) {
    bool seen = false;
    if (is_shown(candidate)) {
      seen = true;
      // An actor can be flagged visible and still be drawn fully transparent, so its alpha and the
      // top byte of its render colour must both be above zero.
      if (candidate->is_actor()) {
        const auto* a = static_cast<const actor*>(candidate);
        seen = a->get_render_alpha() > 0.0001f && (a->get_render_color() >> 24) != 0;
      }
    }
    // A tracked entity passes even when it is not shown.
    if (!seen && !is_mission_tracked(candidate)) return false;
  }

  if ((flags & (TARGET_ALLOW_DEAD_TARGET | TARGET_DAZED | TARGET_ALIVE | TARGET_DAMAGEABLE)) != 0) {
    // Any of the four flags needs a damage interface, and TARGET_DAMAGEABLE asks for nothing more.
    // With TARGET_ALIVE, a candidate at 0 hit points is refused unless dead targets are allowed as
    // well.
    damage_interface* d = damage_of(candidate);
    if (d == nullptr) return false;
    // TODO(interfaces): a dead candidate passes with ALLOW_DEAD only when
    // the damage interface's finishing test passes; what that test checks is
    // not known, so ALLOW_DEAD lets every dead candidate through.
    if ((flags & TARGET_ALIVE) != 0 && d->hit_points.current < 1 && (flags & TARGET_ALLOW_DEAD_TARGET) == 0)
      return false;
    if ((flags & TARGET_DAZED) != 0 && !d->is_stunned()) return false;
  }

  if ((flags & TARGET_PROP_PHYS) != 0) {
    if (!is_visible_now(candidate) || candidate->is_vehicle()) return false;
    // Two ways to qualify: a prop with hit points left, or an entity that has its collision flag
    // set and also passes the physics flag test.
    if (!live_damageable_prop(damage_of(candidate)) &&
        ((candidate->flags & flag_physics_target) == 0 || !entity_physics_flag_test(candidate)))
      return false;
  }

  if ((flags & (TARGET_ACTIVE_SWITCH | TARGET_WEB_SWITCH | TARGET_ALARM_SWITCH)) != 0) {
    auto* s = static_cast<switch_obj_interface*>(entity_get_interface(candidate, interface_type_switch_obj));
    if (s == nullptr) return false;
    // Whether a switch can be used depends on the user, so without an attacker the answer is no.
    if ((flags & TARGET_ACTIVE_SWITCH) != 0 && (attacker == nullptr || !s->can_be_used_by(attacker))) return false;
    if ((flags & TARGET_WEB_SWITCH) != 0 && (s->switch_flags & switch_obj_interface::flag_web_targetable) == 0)
      return false;
    if ((flags & TARGET_ALARM_SWITCH) != 0 && (s->switch_flags & switch_obj_interface::flag_alarm) == 0)
      return false;
  }

  if ((flags & (TARGET_READY_MANIP_OBJ | TARGET_ACTIVE_MANIP_OBJ | TARGET_WEBBABLE_MANIP_OBJ |
                TARGET_AUTO_PICKUP_MANIP_OBJ)) != 0) {
    auto* m = static_cast<manip_obj_interface*>(entity_get_interface(candidate, interface_type_manip_obj));
    if (m == nullptr) return false;
    if ((flags & TARGET_READY_MANIP_OBJ) != 0) {
      entity_base* owner = m->owner;
      // Readiness is judged by the owner, which must exist, be shown and be alive.
      if (owner == nullptr || !is_shown(owner) || !owner->is_alive()) return false;
      // TODO(interfaces): with the owner's readiness bit set, the object's
      // own readiness test decides; what it tests is not known, so the
      // object is ready.
      static_cast<void>(flags2_readiness_check);
    }
    // The class must be the plain one; an object of a derived class is refused.
    if ((flags & TARGET_ACTIVE_MANIP_OBJ) != 0 && m->get_class_hash() != manip_obj_interface::mash_class_hash)
      return false;
    if ((flags & TARGET_WEBBABLE_MANIP_OBJ) != 0 && (m->manip_flags & 0x400u) == 0) return false;
    if ((flags & TARGET_AUTO_PICKUP_MANIP_OBJ) != 0 && (m->manip_flags & 0x1000u) == 0) return false;
  }

  // Together with TARGET_AI_ENEMY this is an either-or. The lock-on bit accepts at once, without
  // the team tests; without the bit, a candidate goes on only if enemies are wanted too, and is
  // then judged as one.
  if ((flags & TARGET_ALLOW_LOCKON) != 0) {
    if ((candidate->flags & flag_lockon_allowed) != 0) return true;
    if ((flags & TARGET_AI_ENEMY) == 0) return false;
  }

  // The same either-or with TARGET_AI_ENEMY. The flag bit accepts at once, and so does a shown,
  // live prop that is no vehicle and is not marked as exempt.
  if ((flags & TARGET_SPECIAL_TARGET) != 0) {
    if ((candidate->flags & flag_special_target) != 0) return true;
    damage_interface* d = damage_of(candidate);
    if (is_shown(candidate) && live_damageable_prop(d) && (d->flags & damage_flag_not_special) == 0 &&
        !candidate->is_vehicle())
      return true;
    if ((flags & TARGET_AI_ENEMY) == 0) return false;
  }

  // Either may be null from here on, for a missing attacker or for anything without an AI.
  ai_core* attacker_core = core_of(attacker);
  ai_core* candidate_core = core_of(candidate);

  if ((flags & TARGET_CAPTURE_ALLOWED) != 0 && !capture_allowed(candidate, attacker_core, candidate_core))
    return false;
  if ((flags & TARGET_AI_TARGETABLE) != 0 && !ai_targetable(attacker, candidate, candidate_core)) return false;

  // This excludes the branch below: when TARGET_NON_AI is set, the team, carry and vehicle flags
  // are not looked at.
  if ((flags & TARGET_NON_AI) != 0) {
    if (candidate_core != nullptr) return false;
  } else if ((flags & (TARGET_AI_WEB_CARRY | TARGET_NOT_IN_VEHICLE | TARGET_IN_VEHICLE | TARGET_AI_CARRY |
                       TARGET_AI_FRIEND | TARGET_AI_ENEMY)) != 0) {
    // There is nothing to compare when the searching side has neither core nor team, or the
    // candidate has no core. A flagged special target may then still pass; otherwise having a core
    // is enough. Both answers end the test, so the puppet, civilian and pod conditions are not
    // reached.
    if ((attacker_core == nullptr && team == ai_team_none) || candidate_core == nullptr) {
      if ((flags & TARGET_ALLOW_SPECIAL_TARGET) != 0 && (candidate->flags & flag_special_target) != 0) return true;
      return candidate_core != nullptr;
    }
    if ((flags & (TARGET_AI_ENEMY | TARGET_AI_FRIEND)) != 0) {
      // A given team takes precedence over the attacker's own: team 1 passed in for an attacker of
      // team 0 counts as 1. When none is given, the attacker's core cannot be null, as the test
      // above has already returned for that case.
      const uint32_t own = team != ai_team_none ? team : attacker_core->team;
      const uint32_t theirs = candidate_core->team;
      // The relations cover teams 0 to 19. From 20 on there is no team, and so neither an enemy
      // nor a friend.
      if (own >= ai_team_none || theirs >= ai_team_none) return false;
      if ((flags & TARGET_AI_ENEMY) != 0 && !ai_team_hates(own, theirs)) return false;
      if ((flags & TARGET_AI_FRIEND) != 0 && !ai_team_likes(own, theirs)) return false;
    }
    // A search by team alone has no one who could carry or drive, so the agreeing relation settles
    // it and the remaining conditions are skipped.
    if (attacker_core == nullptr) return true;
    if ((flags & (TARGET_AI_CARRY | TARGET_AI_WEB_CARRY)) != 0 && !carry_allowed(attacker_core, candidate_core, flags))
      return false;
    if ((flags & (TARGET_IN_VEHICLE | TARGET_NOT_IN_VEHICLE)) != 0) {
      // A candidate without a car module counts as outside a vehicle: it fails TARGET_IN_VEHICLE
      // and passes TARGET_NOT_IN_VEHICLE.
      const ai_car_inode* car = ai_car_of(candidate_core);
      const bool in_car = car != nullptr && car->in_car != 0;
      if ((flags & TARGET_IN_VEHICLE) != 0 && !in_car) return false;
      if ((flags & TARGET_NOT_IN_VEHICLE) != 0 && in_car) return false;
    }
  }

  // Refuses a puppet that is in service. A candidate with no core or no puppet module passes.
  if ((flags & TARGET_NON_PUPPET_AI) != 0 && candidate_core != nullptr) {
    std_puppet_inode* puppet = ai_puppet_of(candidate_core);
    if (puppet != nullptr && puppet->get_generic_in_service()) return false;
  }

  // Being a civilian means having the civilian module; one whose animation-driven bit is set is
  // refused all the same.
  if ((flags & TARGET_AI_CIVILIAN) != 0) {
    if (candidate_core == nullptr || candidate_core->get_inode(kind_civilian) == nullptr) return false;
    if ((candidate->flags2 & flags2_sync_linked) != 0) return false;
  }

  if ((dvx_flags & DVX_TARGET_AVAILABLE_POD) != 0 && !pod_available(attacker, candidate, attacker_core)) return false;
  return true;
}

// Stricter than the entity form when the flags are 0: a lost handle and the attacker itself are
// refused before that form could accept them. No team is passed, so the attacker's own one counts.
bool is_valid_target_handle(uint32_t candidate, entity_base* attacker, uint32_t flags) {
  entity_base* e = entity_base_from_handle(candidate);
  if (e == nullptr || e == attacker) return false;
  return is_valid_target(attacker, e, flags, 0, ai_team_none);
}

// ---- line of sight -------------------------------------------------------------------------------

namespace {

using namespace local_collision;
// The filters are built at compile time and never change, so all line checks can share them. This
// one stops the line at what blocks an AI's sight.
constinit const entfilter<entfilter_AND<entfilter_LINESEG_TEST, entfilter_BLOCKS_AI_LOS>> ai_sight_filter;
constinit const entfilter<
    entfilter_AND<entfilter_BLOCKS_BEAMS, entfilter_AND<entfilter_LINESEG_TEST, entfilter_NO_CAPSULES>>>
    beam_sight_filter;
// Stops at whatever either of the two filters above would stop at, so one line answers for both
// kinds of sight.
constinit const entfilter<entfilter_OR<
    entfilter_AND<entfilter_LINESEG_TEST, entfilter_BLOCKS_AI_LOS>,
    entfilter_AND<entfilter_BLOCKS_BEAMS, entfilter_AND<entfilter_LINESEG_TEST, entfilter_NO_CAPSULES>>>>
    either_sight_filter;
constinit const static_colgeom_filter<static_colgeom_filter_STATIC_COLGEOM_LINE_SEGMENT_TEST> static_line_filter;

vector3d position_of(const entity_base* e) {
  vector3d p;
  e->get_abs_position(p);
  return p;
}

// Without the square root, so the limits it is compared with are squares as well.
float distance_squared(const vector3d& a, const vector3d& b) {
  const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
  return x * x + y * y + z * z;
}

}  // namespace

// Decides from the first hit of a line whether the target still counts as seen. A clear line and a
// hit on the target itself do; so does a hit on one of the target's own parts, and a hit on a
// related part if it lies close to the target.
bool line_of_sight_result_visible(const line_info& line, entity_base* target) {
  if (line.collided == 0) return true;
  if (target != nullptr && line.hit_entity == target->handle) return true;
  entity_base* hit = entity_base_from_handle(line.hit_entity);
  if (hit == nullptr) return false;  // static geometry
  if (target == nullptr) return false;
  if (target->is_conglomerate() && hit->get_conglom_owner() == target) return true;
  const bool same_owner = hit->get_conglom_owner() == target->get_conglom_owner();
  const bool owns_target = hit->is_conglomerate() && target->get_conglom_owner() == hit;
  // The limit is a square: a related part hides the target unless the hit lies within about 0.71
  // of the target's position.
  if (same_owner || owns_target) return distance_squared(line.hit_position, position_of(target)) < 0.5f;
  return false;
}

bool has_line_of_sight(const vector3d& q, entity_base* searcher, entity_base* target, const vector3d& eye,
                       bool ai_sight, bool beam_sight, bool use_q, bool use_position) {
  static_cast<void>(searcher);
  // With no kind of sight asked for nothing can block it, and this holds even without a target.
  if (!ai_sight && !beam_sight) return true;
  if (target == nullptr) return false;
  const vector3d at = position_of(target);
  vector3d aim = at;
  // The given point is used only when it lies more than 0.01 from the target's position. A nearer
  // one adds nothing, so an actor is then aimed at through its collision centre, unless the caller
  // insists on the position.
  if (use_q && distance_squared(q, at) > 0.01f * 0.01f) {
    aim = q;
  } else if (target->is_actor() && !use_position) {
    // TODO(entity): the actor's head or eye point by its stance; how a
    // stance places them is not known, so the line aims at its collision
    // centre.
    static_cast<actor*>(target)->get_collision_centre(aim);
  }
  line_info line(eye, aim);
  // One line is checked in each case; asking for both kinds of sight selects the combined filter.
  const entfilter_base* filter = ai_sight && beam_sight ? static_cast<const entfilter_base*>(&either_sight_filter)
                                 : ai_sight             ? static_cast<const entfilter_base*>(&ai_sight_filter)
                                                        : static_cast<const entfilter_base*>(&beam_sight_filter);
  line.check_collision(filter, &static_line_filter);
  // The result is read while the line still holds what it hit.
  const bool visible = line_of_sight_result_visible(line, target);
  // The line leaves the global check list before it goes.
  line.remove_from_check_list();
  return visible;
}
