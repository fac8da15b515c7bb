#pragma once
// The scripts' making, finding and destruction of entities. Made entities
// belong to the calling script's instance (owned kind 4): destroy_entity
// takes the record back, and an instance that ends destroys what it still
// holds (script_release_entities).

#include <cstdint>
#include <span>

#include "script/library/script_core_natives.h"
#include "script/vm/instances/script_instance.h"

class entity_base;

std::span<const script_core_native> entity_lookup_natives();

// The library's one entity spawner, which every entity-making native uses:
// the template of that name made under `id` through the world, parked out
// of the way at (-999, -999, -999) and marked script-made; `preregistered`
// also marks it moved. Null (and the id given back) when nothing was made.
entity_base* spawn_entity_of_type(uint32_t id, const char* type_name, bool preregistered);

// The next free id of the "SCRIPT_ENT" family; 0 when none can be had.
uint32_t next_script_entity_id();

// The release of owned kind 4: each recorded entity that still resolves is
// destroyed through the world, later records first; gone ones are passed
// over.
void script_release_entities(script_instance* owner, script_owned_list* list);
void install_script_entity_release_hook();
void remove_script_entity_release_hook();
