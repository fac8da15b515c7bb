/*
 * Gives combat code a named weapon of an actor's module as a combat item, and holsters a weapon
 * through such an item.
 */
#include "ai/weapons/ai_weapon_services.h"

#include "ai/combat/moves/move_weapon_fire.h"
#include "ai/weapons/ai_weapon_inode.h"
#include "entity/actor/actor.h"
#include "ai/weapons/ai_weapon_interfaces.h"

const combat_weapon_item* ai_weapon_combat_item(actor* owner, uint32_t name) {
  ai_weapon_inode* module = ai_weapon_inode_of(owner);
  if (module == nullptr) return nullptr;
  // Held through the lookup and the filling of the item, and released on return.
  recursive_lock_guard hold(&module->weapon_lock);
  const ai_weapon_entry* e = module->find_weapon(name);
  if (e == nullptr) return nullptr;
  // The module's item for this name is refilled from the entry on each successful call, so a
  // fetched item shows the state at the last fetch.
  combat_weapon_item* item = module->combat_item_for(name);
  item->weapon = entity_handle(e->entity);
  item->ready = e->enabled;
  item->shot_kind = static_cast<int32_t>(e->category);
  item->name = name;
  return item;
}

void ai_weapon_holster_combat_item(actor* owner, const combat_weapon_item* item) {
  ai_weapon_inode* module = ai_weapon_inode_of(owner);
  if (module == nullptr || item == nullptr) return;
  module->unequip_weapons(module->find_weapon(item->name), nullptr, false);
}
