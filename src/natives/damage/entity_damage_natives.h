#pragma once
// The entity natives that hurt an entity and tune how it takes damage.
// Every hurting native builds one damage request and hands it to the
// entity's damage interface (apply_damage, which scales the points by the
// attacker; the web forms go straight to receive_damage), so the scaling,
// hit points, reactions and events stay the interface's work.

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> entity_damage_natives();
