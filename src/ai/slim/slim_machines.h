#pragma once
// What the AI asks of the behaviour-scripting runtime: the loaded behaviour
// machines by name and the dictionary of cached senses. The controllers are
// ai/slim/runtime/controllers.h.

#include <cstdint>
#include <string>

class info_node;
struct ai_core;

namespace slim {
struct slim_machine;
}
using slim_machine = slim::slim_machine;

// Adds an empty loaded machine of that name (a second of the same name is
// kept behind the first, which lookups find), for callers that need a
// machine to name before any behaviour text is built. The registry owns it.
slim_machine* slim_register_machine(const char* name);
// The first loaded machine of that name hash; null for 0 or none.
slim_machine* slim_find_machine_by_hash(uint32_t name_hash);
// By text: null for the empty text or none loaded.
slim_machine* slim_find_machine(const char* name);
// Registers a cached sense name; answers its index (an existing name keeps
// its index).
uint32_t slim_register_cached_sense(const char* name);
// Registers a cached sense object; answers its slot (the same object keeps
// its slot). Objects and names share the one table.
uint32_t slim_register_cached_sense_object(const void* sense);
// How many cached senses are registered.
uint32_t slim_cached_sense_count();
// Forgets every loaded machine and sense (tests, shut-down), freeing the
// machines slim_register_machine made.
void slim_machines_reset();
