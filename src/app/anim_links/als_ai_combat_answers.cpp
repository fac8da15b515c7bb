// The combat brain's place in its target's pie for the animation logic,
// apart from the rest of the AI answers: the brain's header and the logic's
// sources both name the module kinds.
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/combat/cpu_combat_inode.h"

// The pie's target, the membership's remaining lifetime and its ring.
bool als_ai_combat_pie_ring(ai_core* ai, uint32_t* target_handle, float* time, int32_t* ring) {
  if (ai == nullptr || !ai->has_inode(ai_inode_cpu_combat)) return false;
  info_node* module = ai->get_inode(ai_inode_cpu_combat);
  if (module == nullptr || !module->is_a(cpu_combat_inode::mash_class_hash)) return false;
  auto* brain = static_cast<cpu_combat_inode*>(module);
  recursive_lock_guard own(&brain->module_lock);
  *target_handle = brain->pie_member.get_pie_target();
  *time = brain->pie_member.lifetime;
  *ring = static_cast<int32_t>(brain->pie_member.ring);
  return true;
}
