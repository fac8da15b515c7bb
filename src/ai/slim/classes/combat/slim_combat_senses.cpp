/*
 * Each test follows the same path: it checks that the controller has an owning actor, looks up the
 * module or target node it needs, and compares a value only once every lookup has succeeded. The
 * target types, slots and flags given to the constructors are resolved again through the calling
 * controller on each evaluation, so one sense object can serve several controllers. The grapple
 * lock test differs in that it supplies compute to a caching base, while the others supply
 * evaluate and read live state.
 */
#include "ai/slim/classes/combat/slim_combat_senses.h"

#include "ai/behaviours/target_search/combat_target_inode.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/combat/cpu_combat_inode.h"
#include "ai/modules/ai_root_inode.h"
#include "ai/slim/classes/combat/slim_combat_commands.h"
#include "ai/slim/runtime/controllers.h"
#include "ai/weapons/ai_weapon_inode.h"
#include "core/math/scalar/saturating_trunc.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_base.h"

namespace slim {

namespace {

// Both the owner and the controller's node are required, so a non-null result also tells the
// caller that owner_node can be used.
ai_weapon_inode* owner_weapons(slim_generic_controller* c) {
  actor* owner = actor_controller_owner(c);
  return owner != nullptr && c->owner_node != nullptr ? ai_weapon_inode_of(owner->get_ai_core()) : nullptr;
}

}  // namespace

// ---- weapons ---------------------------------------------------------------------------------

slim_weapon_available_sense::slim_weapon_available_sense(const mString& name, const float_option_var& slot)
    : slim_sense(name, 37), weapon_slot(slot) {}

const char* slim_weapon_available_sense::get_class_name() const { return "slim::slim_weapon_available_sense::cname"; }

bool slim_weapon_available_sense::evaluate(slim_generic_controller* c, uint32_t, float) const {
  ai_weapon_inode* module = owner_weapons(c);
  if (module == nullptr) return false;
  // The slot is truncated, so 2.9 reads slot 2. No range check is made here: the lookup has to
  // return a string, not null, for any number, because its first character is read at once.
  const char* name = c->owner_node->get_weapon_name(truncate_like_x86(weapon_slot.get(c)));
  return name[0] != '\0' && module->is_weapon_available(compute_string_hash(name));
}

slim_weapon_status_sense::slim_weapon_status_sense(const mString& name, uint32_t state,
                                                   const float_option_var& which_hand)
    : slim_sense(name, 39), weapon_state(state), hand(which_hand) {}

const char* slim_weapon_status_sense::get_class_name() const { return "slim::slim_weapon_status_sense::cname"; }

bool slim_weapon_status_sense::evaluate(slim_generic_controller* c, uint32_t, float) const {
  ai_weapon_inode* module = owner_weapons(c);
  if (module == nullptr) return false;
  const int32_t h = truncate_like_x86(hand.get(c));
  // The range test must come before the cast, since -1 would turn into 4294967295 as an unsigned
  // hand. A value of 0.5 truncates to hand 0 and passes; 2.0 is refused.
  if (h != 0 && h != 1) return false;
  return module->get_hand_weapon_state(static_cast<uint32_t>(h)) == weapon_state;
}

// ---- grapple ---------------------------------------------------------------------------------

slim_grapple_lock_sense::slim_grapple_lock_sense(const mString& name, uint32_t victim_type, uint32_t grappler_type,
                                                 const flag_option_var& held)
    : slim_cached_sense(name, 40), victim(victim_type), grappler(grappler_type), held_by_grappler(held) {}

const char* slim_grapple_lock_sense::get_class_name() const { return "slim::slim_grapple_lock_sense::cname"; }

bool slim_grapple_lock_sense::compute(slim_generic_controller* c, uint32_t, float) const {
  if (actor_controller_owner(c) == nullptr) return false;
  entity_base* g_entity = entity_target_of(c, grappler);
  entity_base* v_entity = entity_target_of(c, victim);
  if (g_entity == nullptr || v_entity == nullptr) return false;
  combat_target_inode* held = combat_target_of(as_actor(v_entity));
  if (held == nullptr) return false;
  const entity_base* holder = entity_base_from_handle(held->get_grapple_holder());
  // A holder that is gone or dead holds nothing.
  if (holder == nullptr || !holder->is_alive()) return false;
  const actor* g = as_actor(g_entity);
  // Without this test a grappler that is not an actor would compare as different from the holder,
  // and the form that asks for another holder would wrongly be true.
  if (g == nullptr) return false;
  // With the flag set the holder must be the grappler; with it clear the holder must be some other
  // living entity. A free victim has already returned false, so the two forms are not opposites.
  return (holder == g) == held_by_grappler.get(c);
}

slim_grapple_cooldown_sense::slim_grapple_cooldown_sense(const mString& name, uint32_t target)
    : slim_sense(name, 41), cooldown_target(target) {}

const char* slim_grapple_cooldown_sense::get_class_name() const { return "slim::slim_grapple_cooldown_sense::cname"; }

bool slim_grapple_cooldown_sense::evaluate(slim_generic_controller* c, uint32_t, float) const {
  if (actor_controller_owner(c) == nullptr) return true;
  const cpu_combat_inode* brain = combat_brain_of(as_actor(entity_target_of(c, cooldown_target)));
  // True means that no cooldown stands in the way: 0.0 gives true and 0.5 gives false. A target
  // without a combat brain has no cooldown to wait for.
  return brain == nullptr || !(brain->get_global_grapple_cooldown() > 0.0f);
}

// ---- hostile list ----------------------------------------------------------------------------

slim_on_target_hostile_list_sense::slim_on_target_hostile_list_sense(const mString& name, uint32_t owner_type,
                                                                     uint32_t member_type)
    : slim_sense(name, 44), list_owner(owner_type), list_member(member_type) {}

// The question has a direction: the owner's node is asked about the member, so swapping the two
// types asks about a different list.
bool slim_on_target_hostile_list_sense::evaluate(slim_generic_controller* c, uint32_t, float) const {
  if (actor_controller_owner(c) == nullptr) return false;
  combat_target_inode* member = combat_target_of(as_actor(entity_target_of(c, list_member)));
  combat_target_inode* owner = combat_target_of(as_actor(entity_target_of(c, list_owner)));
  return member != nullptr && owner != nullptr && owner->is_on_hostile_list(member);
}

}  // namespace slim
