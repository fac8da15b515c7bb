// A pack's part 0 in a slot as the streamer drives it, for the targets that
// load whole packs: fixed up, loaded through every type's handler, unloaded
// again. A load or an unload that has not ended after more steps than any
// pack of fuzz size can ask for hangs, and traps.
#pragma once

#include <cstdint>

#include "core/strings/string_hash.h"
#include "resources/packs/pack_format.h"
#include "resources/packs/partitions/resource_pack_slot.h"

inline constexpr int fuzz_pack_step_limit = 100000;

// Fixes the directory up in the slot and runs the load; false (nothing
// loaded) for a directory the fix-up refuses.
inline bool fuzz_pack_slot_load(worldly_pack_slot& slot, uint8_t* part, uint32_t size, const char* name) {
  slot.part_buffer[0] = part;
  slot.part_capacity[0] = size;
  slot.name = name;
  slot.key = resource_key(compute_string_hash(name), packfile_type);
  slot.directory = pack_directory_fix_up(part, size, &slot, name);
  if (slot.directory == nullptr) return false;
  slot.state = pack_slot_read;
  int steps = 0;
  while (slot.load_step(nullptr))
    if (++steps > fuzz_pack_step_limit) __builtin_trap();
  slot.state = pack_slot_loaded;
  return true;
}

// Runs the unload of a loaded slot and empties it.
inline void fuzz_pack_slot_unload(worldly_pack_slot& slot) {
  slot.state = pack_slot_unloading;
  int steps = 0;
  while (slot.unload_step(nullptr))
    if (++steps > fuzz_pack_step_limit) __builtin_trap();
  slot.state = pack_slot_empty;
  slot.part_buffer[0] = nullptr;
}
