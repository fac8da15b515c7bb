#pragma once
// The game's side of the script machine: the hooks through which the VM,
// which knows nothing of packs, entities or events, finds its executables
// and variable files among the loaded resources, runs each executable's
// threads inside its own pack's resource context, resolves pair operands,
// drops the handle shadows of dying instances, and raises events and keeps
// event callbacks for scripts.

#include <cstdint>

// Installs every set once, before the first executable loads (the game's
// constructor): the script manager's hooks, the instance hooks, the link's
// pair resolution and the interpreter's event hooks. (The pack handlers of
// the script resources come earlier: script_resource_handlers.h.)
void install_script_vm_hooks();
// Takes back the service tables install_script_vm_hooks installed.
void remove_script_vm_hooks();

// The link hooks the machine keeps without calling. The id of an event
// name: the string_hash of the text after its last ":" (the whole text
// without one), also through *out_id when given.
uint32_t script_event_id_of_text(const char* text, uint32_t* out_id);
// The library signature: a CRC-32 over a fixed list of 35 words (the
// registry's class and native totals, each class's native count as the
// handed tables name them, and the format of the list), started from all
// bits set, with bit 0 then forced so it is never 0. Computed on the first
// call and kept while no table names further places.
uint32_t script_library_signature();
