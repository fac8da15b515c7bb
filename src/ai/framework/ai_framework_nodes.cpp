// The lookup of the action processor, the carry, puppet and combat-target modules as the
// player's controller uses them, and the access to the global core lists.

#include "ai/framework/ai_framework_nodes.h"

#include <algorithm>
#include <cstddef>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/actor_core/ai_core_internal.h"
#include "ai/framework/combat/combat_state.h"
#include "core/debug/debug.h"
#include "entity/model/entity_base.h"
#include "interfaces/base/interfaces_ai.h"
#include "interfaces/manip/manip_search.h"
#include "interfaces/player/player_interface.h"

// Finds a core's modules by kind and class, answers the player interface's questions from them,
// and keeps the handles of thrown objects. Lookups and answers pass a null core or module on as
// null or false, so they chain without checks of their own. Throws arrive through the hook that
// framework_node_answers sets and stay in one file-wide list until
// remove_ai_framework_node_services empties it.
bool ai_core_is_controlled(const ai_core* core) {
  return core != nullptr && static_cast<int32_t>(core->control_count) > 0;
}

// ---- lookups ------------------------------------------------------------------------------------

namespace {

// The kind only picks the slot; the class check is what makes the static_cast valid, so a module
// of another class under that kind gives null.
template <class T>
T* module_of(const ai_core* core, uint32_t kind) {
  if (core == nullptr) return nullptr;
  info_node* m = core->get_inode(kind);
  return m != nullptr && m->is_a(T::mash_class_hash) ? static_cast<T*>(m) : nullptr;
}

}  // namespace

ai_action_processor_inode* ai_action_processor_of(const ai_core* core) {
  return module_of<ai_action_processor_inode>(core, ai_inode_action_processor);
}
std_carry_inode* ai_carry_of(const ai_core* core) { return module_of<std_carry_inode>(core, ai_inode_carry); }
std_puppet_inode* ai_puppet_of(const ai_core* core) { return module_of<std_puppet_inode>(core, ai_inode_puppet); }
combat_target_inode* ai_combat_target_of(const ai_core* core) {
  return module_of<combat_target_inode>(core, ai_inode_combat_target);
}

// ---- the global lists ---------------------------------------------------------------------------

ai_core_list* ai_core_lists(uint32_t index) {
  return index == 0 ? &ai_active_list : index == 1 ? &ai_light_list : nullptr;
}

// ---- the player interface's questions -----------------------------------------------------------

namespace {

std::vector<uint32_t> thrown_objects;

}  // namespace

// This is the live list, not a copy: a later add may reallocate it, so iterators must not be held
// across one.
const std::vector<uint32_t>& ai_thrown_object_list() { return thrown_objects; }

void add_thrown_object(uint32_t handle) { thrown_objects.push_back(handle); }

void remove_thrown_object(uint32_t handle) {
  // With 41, 7, 41 in the list, removing 41 leaves 7; an absent handle changes nothing.
  thrown_objects.erase(std::remove(thrown_objects.begin(), thrown_objects.end(), handle), thrown_objects.end());
}

bool ai_puppet_control_allowed(entity_base* owner) {
  const ai_core* core = ai_core_of(owner);
  if (ai_core_is_controlled(core)) return true;
  const std_puppet_inode* puppet = ai_puppet_of(core);
  // Having a puppet module is not enough, it must be driving at this moment.
  return puppet != nullptr && puppet->is_driving();
}

// Only the hero's own combat state answers, by its class.
bool ai_in_combat_targets(entity_base* owner, entity_handle target) {
  static constexpr uint32_t hero_combat_state_class = mash_name_hash("plr_combat_state");
  const ai_core* core = ai_core_of(owner);
  const combat_state* state = core != nullptr ? core->get_combat_state() : nullptr;
  // The class hash must be equal, so even a class derived from the hero's state would answer
  // false.
  return state != nullptr && state->get_class_hash() == hero_combat_state_class && state->is_target(target);
}

void framework_node_answers(interfaces_ai_services& s) { s.ai_note_thrown = &add_thrown_object; }

// Leaves the hook alone: a throw noted through it afterwards would still be appended.
void remove_ai_framework_node_services() {
  thrown_objects.clear();
  thrown_objects.shrink_to_fit();
}
