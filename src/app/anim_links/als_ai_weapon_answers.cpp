// The weapon module's hands for the animation logic, apart from the rest of
// the AI answers: the module's header and the logic's sources both name the
// module's kind.
#include "ai/framework/actor_core/ai_core.h"
#include "ai/weapons/ai_weapon_entry.h"
#include "ai/weapons/ai_weapon_inode.h"

bool als_ai_hand_weapon(ai_core* ai, uint32_t hand, uint32_t* state, uint32_t* weapon_handle) {
  if (ai == nullptr || hand > 1 || !ai->has_inode(ai_inode_weapon)) return false;
  info_node* module = ai->get_inode(ai_inode_weapon);
  if (module == nullptr || !module->is_a(ai_weapon_inode::mash_class_hash)) return false;
  auto* weapons = static_cast<ai_weapon_inode*>(module);
  const ai_weapon_entry* entry = weapons->get_hand_weapon(hand);
  *state = weapons->get_hand_weapon_state(hand);
  *weapon_handle = entry != nullptr ? entry->entity : 0u;
  return true;
}
