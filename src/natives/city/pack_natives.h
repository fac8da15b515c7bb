#pragma once
// What scripts may ask of the packs: whether a pack of partition 3 is
// loaded, the size the table of contents records for a pack, and the free
// memory of the partitions that script-requested packs go to.

#include <cstdint>
#include <span>

#include "script/library/script_core_natives.h"

// A slot of partition 3 holds the named pack loaded (state 4).
bool pack_is_loaded(const char* name);
// The in-memory size of the pack's first part in the table of contents; 0
// when the pack is not listed or there is no table.
uint32_t pack_recorded_size(const char* name);
// Free memory for a pack kind: kinds 1 and 3 go to partition 3, 2 to 4, 4
// to 5; the largest free block of a heap pool, else what is left of the
// pool's stack; 0 for any other kind or a missing partition.
uint32_t pack_memory_available(int32_t kind);

std::span<const script_core_native> pack_natives();
