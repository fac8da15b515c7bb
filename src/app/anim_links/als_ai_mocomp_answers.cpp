// The AI's answers to the motion compensators, apart from the rest of the
// AI answers: the framework's module header and the logic's sources both
// name the module kinds.
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_framework_nodes.h"
#include "ai/locomotion/teleporting_layer_inode.h"
#include "core/locks/recursive_lock.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_base.h"

// The other party of the entity's carry link: the carrier while it is
// carried, else the first actor it carries.
entity_base* als_ai_carry_partner(entity_base* e) {
  if (e == nullptr || !e->is_actor()) return nullptr;
  std_carry_inode* carry = ai_carry_of(static_cast<actor*>(e)->get_ai_core());
  if (carry == nullptr) return nullptr;
  std_carry_inode* partner = nullptr;
  {
    recursive_lock_guard hold(&carry->lock);
    partner = carry->carried_by != nullptr ? carry->carried_by : carry->carried_actors.front();
  }
  return partner != nullptr ? partner->get_actor() : nullptr;
}

// The AI keeps its pole in the layer that sits its actor on poles.
uint32_t als_ai_pole_handle(actor* owner) {
  ai_core* core = owner != nullptr ? owner->get_ai_core() : nullptr;
  const teleporting_layer_inode* layer = core != nullptr ? find_teleporting_layer(core) : nullptr;
  return layer != nullptr ? layer->pole : 0u;
}
