#pragma once
// The weapon module's side of the combat states' weapon fire: the module's
// items by name and their holster.

#include <cstdint>

class actor;
struct combat_weapon_item;

// The combat item of a weapon of the actor's module: its entity, enabled
// byte, category as its own fire type and name. Null without a module or a
// weapon of that name. The item stays with the module.
const combat_weapon_item* ai_weapon_combat_item(actor* owner, uint32_t name);
// Holsters the item's weapon (its hand let go when it holds it); nothing
// without a module or an item.
void ai_weapon_holster_combat_item(actor* owner, const combat_weapon_item* item);
