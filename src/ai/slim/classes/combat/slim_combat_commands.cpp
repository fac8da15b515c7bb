/*
 * Carries out the combat commands of behaviour machines: queueing attacks, handling weapons,
 * joining a hero's hostile and engagement lists, alerting a team, and changing grapple locks and
 * hit points. A constructor stores option variables and target slot numbers; execute resolves them
 * against the controller at each run, so one const command object keeps no state of its own
 * between runs. Every execute first needs an actor controller with an owner, then turns target
 * slots into entities, actors and their AI modules through the small lookup functions. These
 * lookups accept null and pass it on, so a chain can be tested once at its end, and a command that
 * lacks something it needs returns without effect. What a run changes lives in the modules and
 * nodes of the actors concerned.
 */
#include "ai/slim/classes/combat/slim_combat_commands.h"

#include "ai/behaviours/target_search/combat_target_inode.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_framework_nodes.h"
#include "ai/framework/combat/cpu_combat_inode.h"
#include "ai/modules/ai_basic_inode.h"
#include "ai/modules/ai_root_inode.h"
#include "ai/slim/runtime/controllers.h"
#include "ai/targets/ai_simple_target.h"
#include "ai/teams/team_lists.h"
#include "ai/weapons/ai_weapon_inode.h"
#include "core/locks/recursive_lock.h"
#include "core/math/scalar/saturating_trunc.h"
#include "core/math/vector3d.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_base.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/damage/damage_services.h"
#include "resources/classes/mash_name_hash.h"

namespace slim {

namespace {

// The target slot that holds what the owner attacks; the attack chain, the engagement list and the
// team alert all read it.
constexpr int32_t attack_slot = 2;
// Teams 0 to 19 have a bit in a team query's mask. The bound also keeps the shift below the 32
// bits of the mask, past which its result would be undefined.
constexpr uint32_t team_count = 20;
// Names the timer started on alerted members. A timer shares its name with an AI flag that is set
// while it runs, so rules can test for it.
constexpr uint32_t team_support = mash_name_hash("team_support");
constexpr float team_support_seconds = 5.0f;
// Attackers the hero cannot see queue behind every one it can.
constexpr float off_screen_penalty = 500.0f;

// Option variables are floats even where a command needs a whole number, so the fraction is cut
// off toward zero: 2.9 gives 2 and -0.5 gives 0.
int32_t truncated(const float_option_var& v, slim_generic_controller* c) { return truncate_like_x86(v.get(c)); }

// The entity must not be null; callers test it first.
vector3d position_of(const entity_base* e) {
  vector3d p{0.0f, 0.0f, 0.0f};
  e->get_abs_position(p);
  return p;
}

// The owner's weapon module and the hash of the weapon its node names for
// the slot; false without the module or with an empty name.
bool slot_weapon(slim_generic_controller* c, const float_option_var& slot, ai_weapon_inode*& module,
                 uint32_t& name) {
  actor* owner = actor_controller_owner(c);
  if (owner == nullptr || c->owner_node == nullptr) return false;
  // The module is written before the last tests, so it may be set, or null, even when the result
  // is false. Callers may use either output only after true.
  module = ai_weapon_inode_of(owner->get_ai_core());
  const char* text = c->owner_node->get_weapon_name(truncated(slot, c));
  if (module == nullptr || text[0] == '\0') return false;
  name = compute_string_hash(text);
  return true;
}

// The combat-target modules of a hostile-list change: the hero's the
// target names, and the owner's own; false unless the second target holds
// an entity too.
bool hostile_modules(slim_generic_controller* c, uint32_t target, uint32_t second, combat_target_inode*& listed_on,
                     combat_target_inode*& own) {
  // The second target is only a condition: its entity is looked up and then not used. The first
  // must be an actor as well as a hero, because the module is reached through the actor's AI core.
  actor* owner = actor_controller_owner(c);
  if (owner == nullptr || entity_target_of(c, second) == nullptr) return false;
  actor* hero = as_actor(entity_target_of(c, target));
  if (hero == nullptr || !hero->is_hero()) return false;
  listed_on = combat_target_of(hero);
  own = combat_target_of(owner);
  return listed_on != nullptr && own != nullptr;
}

}  // namespace

// ---- lookups -------------------------------------------------------------------------------

actor* actor_controller_owner(slim_generic_controller* c) {
  // The kind is what makes the cast below valid, so it has to be tested first. A non-null owner
  // also proves that c itself is not null, which the execute methods rely on when they read
  // c->owner_node afterwards.
  if (c == nullptr || c->kind != SLIM_CONTROLLER_ACTOR) return nullptr;
  return static_cast<slim_actor_controller*>(c)->owner;
}

// Gives the entity in a target slot of the owner's node, or null when there is no controller, no
// node, or the slot holds a target of another kind. A non-null result therefore proves that
// c->owner_node exists.
entity_base* entity_target_of(slim_generic_controller* c, uint32_t type) {
  ai_root_inode* node = c != nullptr ? c->owner_node : nullptr;
  const int32_t t = static_cast<int32_t>(type);
  if (node == nullptr || node->get_target_type(t) != ai_target_entity) return nullptr;
  return node->get_target_entity(t);
}

// The is_actor test guards the static cast, which checks nothing itself. Null goes through, so the
// result of entity_target_of can be passed straight in.
actor* as_actor(entity_base* e) { return e != nullptr && e->is_actor() ? static_cast<actor*>(e) : nullptr; }

// Null in gives null out, so callers can look up the module of a target that may be missing and
// test only the module.
combat_target_inode* combat_target_of(const actor* a) {
  return a != nullptr ? ai_combat_target_of(a->get_ai_core()) : nullptr;
}

cpu_combat_inode* combat_brain_of(const actor* a) {
  return a != nullptr ? ai_cpu_combat_of(a->get_ai_core()) : nullptr;
}

// ---- attack queue ----------------------------------------------------------------------------

slim_add_attack_to_queue_command::slim_add_attack_to_queue_command(const mString& name, uint32_t phase_mask,
                                                                   const float_option_var& id, bool at_back,
                                                                   const flag_option_var& only_on_enter)
    : slim_command(name, phase_mask), attack_id(id), append(at_back ? 1 : 0), enter_only(only_on_enter) {}

const char* slim_add_attack_to_queue_command::get_class_name() const {
  return "slim::slim_add_attack_to_queue_command::cname";
}

void slim_add_attack_to_queue_command::execute(slim_generic_controller* c, float, uint32_t phase) const {
  if (actor_controller_owner(c) == nullptr || c->owner_node == nullptr) return;
  // The attack queue belongs to the basic node, so an owner node without that view has nowhere to
  // put the attack.
  ai_basic_inode* node = c->owner_node->as_basic();
  if (node == nullptr) return;
  // The phase mask may cover more than the enter phase. With this flag set, runs in the other
  // phases add nothing, so a command that also runs while the state lasts does not queue its
  // attack again each time.
  if (enter_only.get(c) && phase != SLIM_PHASE_ENTER) return;
  // Resolved only after the tests above, with the variable's value at this run. The end of the
  // queue was fixed at construction: with 5 waiting, adding 7 at the back gives 5, 7 and at the
  // front 7, 5.
  const int32_t id = truncated(attack_id, c);
  // A full queue takes nothing.
  if (append != 0)
    node->push_attack(id);
  else
    node->push_attack_front(id);
}

// ---- attack chain ----------------------------------------------------------------------------

slim_prepare_attack_combo_command::slim_prepare_attack_combo_command(const mString& name, uint32_t phase_mask,
                                                                     uint32_t chain, const flag_option_var& reset)
    : slim_command(name, phase_mask), chain_type(chain), reset_brain(reset) {}

const char* slim_prepare_attack_combo_command::get_class_name() const {
  return "slim::slim_prepare_attack_combo_command::cname";
}

void slim_prepare_attack_combo_command::execute(slim_generic_controller* c, float, uint32_t) const {
  actor* owner = actor_controller_owner(c);
  entity_base* target = owner != nullptr ? entity_target_of(c, attack_slot) : nullptr;
  cpu_combat_inode* brain = combat_brain_of(owner);
  // This covers a missing owner too: the target is then left null and the lookup of the brain
  // answers null.
  if (target == nullptr || brain == nullptr) return;
  // The brain's own preparation: without a chain from the script the
  // kind's default attack is queued.
  brain->fill_attack_chain(combat_target_of(owner), reset_brain.get(c), static_cast<int32_t>(chain_type),
                           target->handle, false);
}

// ---- weapons ---------------------------------------------------------------------------------

slim_enable_weapon_command::slim_enable_weapon_command(const mString& name, uint32_t phase_mask,
                                                       const float_option_var& slot, const flag_option_var& on,
                                                       const flag_option_var& extra)
    : slim_command(name, phase_mask), weapon_slot(slot), enable(on), enable_extra(extra) {}

const char* slim_enable_weapon_command::get_class_name() const { return "slim::slim_enable_weapon_command::cname"; }

void slim_enable_weapon_command::execute(slim_generic_controller* c, float, uint32_t) const {
  ai_weapon_inode* module = nullptr;
  uint32_t name = 0;
  // The slot only serves to find a name; the module is then addressed by the hash of that name. A
  // slot value of 1.7 reads slot 1.
  if (slot_weapon(c, weapon_slot, module, name)) module->enable_weapon_by_name(name, enable.get(c));
}

slim_draw_weapon_command::slim_draw_weapon_command(const mString& name, uint32_t phase_mask,
                                                   const float_option_var& slot, const flag_option_var& put_away,
                                                   const flag_option_var& interrupt_action,
                                                   const flag_option_var& extra)
    : slim_command(name, phase_mask),
      weapon_slot(slot),
      holster(put_away),
      interrupt(interrupt_action),
      draw_extra(extra) {}

const char* slim_draw_weapon_command::get_class_name() const { return "slim::slim_draw_weapon_command::cname"; }

void slim_draw_weapon_command::execute(slim_generic_controller* c, float, uint32_t) const {
  ai_weapon_inode* module = nullptr;
  uint32_t name = 0;
  // Past this line both module and name are filled. The same lookup serves drawing and putting
  // away, so both act on the weapon the node names for the slot at this moment.
  if (!slot_weapon(c, weapon_slot, module, name)) return;
  // One weapon, no second; an interrupt stops a weapon action under way.
  if (holster.get(c))
    module->unequip_weapons_by_name(name, 0, interrupt.get(c));
  else
    module->equip_weapons_by_name(name, 0, interrupt.get(c));
}

// ---- hostile list ----------------------------------------------------------------------------

slim_add_to_target_hostiles_list_command::slim_add_to_target_hostiles_list_command(
    const mString& name, uint32_t phase_mask, const float_option_var& threat_amount, uint32_t target,
    uint32_t second)
    : slim_command(name, phase_mask), hostile_target(target), hostile_second(second), threat(threat_amount) {}

const char* slim_add_to_target_hostiles_list_command::get_class_name() const {
  return "slim::slim_add_to_target_hostiles_list_command::cname";
}

void slim_add_to_target_hostiles_list_command::execute(slim_generic_controller* c, float, uint32_t) const {
  combat_target_inode* hero = nullptr;
  combat_target_inode* own = nullptr;
  if (!hostile_modules(c, hostile_target, hostile_second, hero, own)) return;
  const int32_t n = truncated(threat, c);
  // A threat that truncates to zero or less is stored on the owner's module but neither joins nor
  // leaves the hero's list, so the list's lock is not needed. For example, 0.9 stores 0 and -3.2
  // stores -3.
  if (n <= 0) {
    own->set_threat_value(n);
    return;
  }
  // Attackers on other jobs join the same list: the capacity test and the
  // joining are one step under the list's lock, or two of them could both
  // pass the test and overfill the hero's capacity.
  recursive_lock_guard hold(&hero->hostiles_lock);
  // Tested before anything is written, so an owner turned away keeps its earlier threat value.
  if (!hero->has_threat_capacity(n)) return;
  // Set before joining and under the same lock, so the owner is not listed with an outdated
  // threat: add_hostile receives the module, not the amount.
  own->set_threat_value(n);
  hero->add_hostile(own);
}

slim_remove_from_target_hostiles_list_command::slim_remove_from_target_hostiles_list_command(const mString& name,
                                                                                             uint32_t phase_mask,
                                                                                             uint32_t target,
                                                                                             uint32_t second)
    : slim_command(name, phase_mask), hostile_target(target), hostile_second(second) {}

const char* slim_remove_from_target_hostiles_list_command::get_class_name() const {
  return "slim::slim_remove_from_target_hostiles_list_command::cname";
}

// Uses the same tests as adding, so it must run while the slots are still filled: once the first
// holds no hero or the second no entity, the owner is not removed.
void slim_remove_from_target_hostiles_list_command::execute(slim_generic_controller* c, float, uint32_t) const {
  combat_target_inode* hero = nullptr;
  combat_target_inode* own = nullptr;
  // The threat the owner brought stays counted.
  if (hostile_modules(c, hostile_target, hostile_second, hero, own)) hero->remove_hostile(own);
}

// ---- engagement ------------------------------------------------------------------------------

slim_add_to_engagement_list_command::slim_add_to_engagement_list_command(const mString& name, uint32_t phase_mask)
    : slim_command(name, phase_mask) {}

const char* slim_add_to_engagement_list_command::get_class_name() const {
  return "slim::slim_add_to_engagement_list_command::cname";
}

void slim_add_to_engagement_list_command::execute(slim_generic_controller* c, float, uint32_t) const {
  actor* owner = actor_controller_owner(c);
  entity_base* target = owner != nullptr ? entity_target_of(c, attack_slot) : nullptr;
  // Only heroes keep engagers here; any other target ends the command before a module is looked
  // up.
  if (target == nullptr || !target->is_hero()) return;
  combat_target_inode* own = combat_target_of(owner);
  combat_target_inode* hero = combat_target_of(as_actor(target));
  if (own == nullptr || hero == nullptr) return;
  // The distance doubles as the place in the queue. An attacker 12 units away but off screen is
  // stored as 512 and so comes behind one on screen at 40.
  float d = vector3d_distance(position_of(target), position_of(owner));
  if (!own->is_on_screen()) d += off_screen_penalty;
  // The list knows its members by their modules, whose actor is the owner.
  own->set_target_distance(d);
  // Comes after the distance is stored, since the call passes only the module and no distance.
  hero->add_engager(own);
}

// ---- alert team ------------------------------------------------------------------------------

slim_alert_team_in_range_command::slim_alert_team_in_range_command(const mString& name, uint32_t phase_mask,
                                                                   const float_option_var& range,
                                                                   const flag_option_var& allies)
    : slim_command(name, phase_mask), alert_range(range), alert_allies(allies) {}

const char* slim_alert_team_in_range_command::get_class_name() const {
  return "slim::slim_alert_team_in_range_command::cname";
}

void slim_alert_team_in_range_command::execute(slim_generic_controller* c, float, uint32_t) const {
  actor* owner = actor_controller_owner(c);
  ai_core* core = owner != nullptr ? owner->get_ai_core() : nullptr;
  if (core == nullptr || c->owner_node == nullptr) return;
  // The range, the team and the attack target are read once before the loop, so every member is
  // measured against the same values.
  const float r = alert_range.get(c);
  const uint32_t team = ai_core_get_team(core);
  // With allies the query is built from the owner's core; otherwise from a mask with the single
  // bit of its team. Team 3 gives 8, and a team number of 20 or more gives 0, which selects no
  // team.
  team_lists::team_query query = alert_allies.get(c) ? team_lists::team_query(core, true)
                                                     : team_lists::team_query(team < team_count ? 1u << team : 0u);
  // What the owner attacks is handed to members that attack nothing.
  entity_base* attack = c->owner_node->get_target_type(attack_slot) != 0
                            ? c->owner_node->get_target_entity(attack_slot)
                            : nullptr;
  const vector3d here = position_of(owner);
  // Timers take their duration as an option variable, so the constant is wrapped once and reused
  // for each member. Being positive, it counts down.
  const float_option_var support_time(team_support_seconds);
  for (query.first(); !query.is_done(); query.next()) {
    ai_core* member = query.current();
    actor* a = member != nullptr ? member->get_actor() : nullptr;
    if (a == nullptr || !a->is_alive()) continue;
    // A member exactly at the range is left out: with a range of 10, one at 9.9 is alerted and one
    // at 10.0 is not. Written as a negated comparison, it also skips a member whose distance is
    // not a number. A range of zero or less alerts nobody.
    if (!(vector3d_distance(position_of(a), here) < r)) continue;
    ai_basic_inode* node = ai_get_basic_inode(member);
    // Tested before the timer is started, because the basic node holds the timer's flag and the
    // target slot.
    if (node == nullptr) continue;
    member->activate_timer(team_support, support_time, 0);
    // A member that already attacks something keeps it; the look and the
    // write are one hold of the member's slot lock.
    if (attack != nullptr) node->set_target_entity_if_kind(attack_slot, attack, ai_target_invalid);
  }
}

// ---- grapple ---------------------------------------------------------------------------------

slim_set_grapple_lock_command::slim_set_grapple_lock_command(const mString& name, uint32_t phase_mask,
                                                             const flag_option_var& take, uint32_t victim_type,
                                                             uint32_t grappler_type, bool drop)
    : slim_command(name, phase_mask), lock(take), victim(victim_type), grappler(grappler_type),
      drop_if_taken(drop ? 1 : 0) {}

const char* slim_set_grapple_lock_command::get_class_name() const {
  return "slim::slim_set_grapple_lock_command::cname";
}

void slim_set_grapple_lock_command::execute(slim_generic_controller* c, float, uint32_t) const {
  if (actor_controller_owner(c) == nullptr) return;
  actor* g = as_actor(entity_target_of(c, grappler));
  // When this is not null, c->owner_node is not null either, which the clearing of the target at
  // the end depends on.
  actor* v = as_actor(entity_target_of(c, victim));
  // The lock is kept on the victim's module, so different grapplers compete for one place.
  combat_target_inode* held = combat_target_of(v);
  if (g == nullptr || held == nullptr) return;
  const bool on = lock.get(c);
  // The holder is read back afterwards because taking the lock can fail. If A holds the victim and
  // B asks for it, the holder is still A; with drop_if_taken set, the owner of B's command then
  // clears its victim slot. A release skips that test.
  held->set_grapple_lock(g->handle, on);
  // Someone else holds the victim: the owner lets it go as its target.
  if (on && drop_if_taken != 0 && held->get_grapple_holder() != g->handle)
    c->owner_node->clear_target(static_cast<int32_t>(victim));
}

slim_set_global_grapple_cooldown_command::slim_set_global_grapple_cooldown_command(const mString& name,
                                                                                   uint32_t phase_mask,
                                                                                   const float_option_var& seconds,
                                                                                   uint32_t target)
    : slim_command(name, phase_mask), cooldown(seconds), cooldown_target(target) {}

const char* slim_set_global_grapple_cooldown_command::get_class_name() const {
  return "slim::slim_set_global_grapple_cooldown_command::cname";
}

void slim_set_global_grapple_cooldown_command::execute(slim_generic_controller* c, float, uint32_t) const {
  if (actor_controller_owner(c) == nullptr) return;
  // The cooldown goes to the brain of the actor in the chosen slot, which need not be the owner.
  // The seconds are resolved only when that brain exists.
  if (cpu_combat_inode* brain = combat_brain_of(as_actor(entity_target_of(c, cooldown_target))))
    brain->set_global_grapple_cooldown(cooldown.get(c));
}

// ---- hit points ------------------------------------------------------------------------------

slim_modify_hit_points_command::slim_modify_hit_points_command(const mString& name, uint32_t phase_mask,
                                                               const float_option_var& value, uint32_t target,
                                                               uint32_t op)
    : slim_command(name, phase_mask), amount(value), operation(op), hp_target(target) {}

const char* slim_modify_hit_points_command::get_class_name() const {
  return "slim::slim_modify_hit_points_command::cname";
}

void slim_modify_hit_points_command::execute(slim_generic_controller* c, float, uint32_t) const {
  if (actor_controller_owner(c) == nullptr) return;
  actor* a = as_actor(entity_target_of(c, hp_target));
  damage_interface* d = a != nullptr ? damage_interface_of(a) : nullptr;
  if (d == nullptr) return;
  // Resolved before the damage lock is taken, so the lock covers no more than the change of the
  // hit points.
  float v = amount.get(c);
  // The read and the write are one step, so damage dealt on another thread
  // in between is not undone.
  damage_lock_scope hold;
  // Adding works on the current points as a float; any other operation uses the amount as the new
  // total. With 80 points and an amount of -30.5 the sum is 49.5.
  if (operation == slim_mod_float_add) v = static_cast<float>(d->hit_points.current) + v;
  // The fraction is dropped here, after the sum, so 49.5 becomes 49. A value too large for the
  // integer stops at its limit instead of wrapping. A sum below zero is handed on as it is: 20
  // points and -50 pass -30.
  d->set_hit_points(saturating_trunc(v), false, nullptr, nullptr);
}

}  // namespace slim
