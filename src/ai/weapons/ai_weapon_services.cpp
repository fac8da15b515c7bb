#include "ai/weapons/ai_weapon_services.h"

#include "ai/combat/moves/move_weapon_fire.h"
#include "ai/weapons/ai_fire_weapon.h"
#include "ai/weapons/ai_weapon_inode.h"
#include "entity/actor/actor.h"
#include "ai/weapons/ai_weapon_interfaces.h"

const combat_weapon_item* ai_weapon_combat_item(actor* owner, uint32_t name) {
  ai_weapon_inode* module = ai_weapon_inode_of(owner);
  if (module == nullptr) return nullptr;
  recursive_lock_guard hold(&module->weapon_lock);
  const ai_weapon_entry* e = module->find_weapon(name);
  if (e == nullptr) return nullptr;
  combat_weapon_item* item = module->combat_item_for(name);
  item->weapon = entity_handle(e->entity);
  item->ready = e->enabled;
  item->shot_kind = static_cast<int32_t>(e->category);
  item->name = name;
  return item;
}

namespace {

combat_weapon_services module_weapons() {
  combat_weapon_services s{};
  s.has_weapon_module = [](actor* owner) { return ai_weapon_inode_of(owner) != nullptr; };
  s.find_weapon = ai_weapon_combat_item;
  s.has_gun = [](entity_base* w) { return weapon_has_gun(w); };
  s.has_thrown = [](entity_base* w) { return weapon_has_thrown(w); };
  // TODO(world): the gun's time until its next shot; every gun is ready
  // until the weapons keep their rate of fire.
  s.gun_cool_down = [](entity_base*) { return 0.0f; };
  s.fire_weapon = [](actor* owner, entity_base* weapon, int32_t kind, bool refill, uint32_t target,
                     const vector3d& point) {
    if (weapon != nullptr) fire_weapon(owner, weapon->handle, kind, refill, target, point);
  };
  s.holster_weapon = [](actor* owner, const combat_weapon_item* item) {
    ai_weapon_inode* module = ai_weapon_inode_of(owner);
    if (module == nullptr || item == nullptr) return;
    module->unequip_weapons(module->find_weapon(item->name), nullptr, false);
  };
  return s;
}

}  // namespace

void install_ai_weapon_services() { combat_weapons.install(module_weapons()); }

void remove_ai_weapon_services() { combat_weapons.reset(); }
