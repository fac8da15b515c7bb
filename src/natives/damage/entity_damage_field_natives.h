#pragma once
// The entity natives that read and change the fields of an entity's damage
// interface: hit points and armour, damage bookkeeping, death immunity, the
// stun and web-subdue records, the life bar and the webcast settings. Each
// acts only on a live entity with a damage interface; otherwise a getter
// answers 0 (the damage lock threshold -1) and a setter does nothing.

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> entity_damage_field_natives();
