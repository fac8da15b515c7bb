#pragma once
// The weapon module's answers to the combat states' weapon fire (the
// module's items by name, their interfaces, the fire entry and the
// holster), installed at start-up beside the other AI services.

#include <cstdint>

class actor;
struct combat_weapon_item;

void install_ai_weapon_services();
void remove_ai_weapon_services();

// The combat item of a weapon of the actor's module: its entity, enabled
// byte, category as its own fire type and name. Null without a module or a
// weapon of that name. The item stays with the module.
const combat_weapon_item* ai_weapon_combat_item(actor* owner, uint32_t name);
