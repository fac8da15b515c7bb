#pragma once
// Partitions of pack memory: twelve per memory layout, each with its pack
// slots (fixed at creation for kinds 0 and 1, cut from a heap on demand for
// kind 2), its streamer and its two pools (main memory and "VRML").

#include <cstdint>
#include <vector>

#include "resources/packs/partitions/pack_arena.h"
#include "resources/packs/streaming/pack_streamer.h"

class worldly_pack_slot;
class resource_pack_slot;
struct pack_directory;
struct resource_entry;

struct pack_pool {
  static constexpr uint32_t region_arena_count = 8;
  uint8_t* base;
  uint32_t used;  // bytes handed out from base so far
  uint32_t size;
  uint8_t heap;   // 1: blocks come from the arena
  uint32_t slot_count;
  pack_arena arena;
  pack_arena region_arenas[region_arena_count];  // the world's region packs

  pack_pool();
  // A block of `rounded` bytes by the rules of slot creation; null when it
  // does not fit (reported).
  uint8_t* take(uint32_t rounded, int32_t heap_number);
};

using partition_frame_callback = void (*)(resource_partition* partition, std::vector<worldly_pack_slot*>& slots);

class resource_partition {
 public:
  resource_partition(uint32_t kind, uint32_t index);
  ~resource_partition();
  resource_partition(const resource_partition&) = delete;
  resource_partition& operator=(const resource_partition&) = delete;

  // A new slot owned by the partition, with buffers of sizes[0] and
  // sizes[1] rounded up to 4096: from the numbered region arena when
  // heap_number >= 0, from the pool's arena when it is a heap pool, else
  // from the pool in order.
  worldly_pack_slot* create_pack_slot(const uint32_t sizes[2], int32_t heap_number);
  // A slot that no pack occupies, that no queued request names, cut from
  // the same memory (region arena `heap_number`, or -1 the rest) and large
  // enough for sizes[0] and sizes[1]: a load takes it again instead of
  // cutting a new one. Null when there is none.
  worldly_pack_slot* reusable_slot(int32_t heap_number, const uint32_t sizes[2]) const;
  // The slot's index in the slot array, or -1.
  int32_t slot_index(const worldly_pack_slot* slot) const;
  // First slot not empty whose key names the hash; or null.
  worldly_pack_slot* find_slot(uint32_t name_hash) const;
  // The same among loaded slots.
  worldly_pack_slot* find_loaded_slot(uint32_t name_hash) const;
  // Empties the queue; every loaded slot gets event 4 and starts unloading.
  void unload_all();
  // Starts the unload of one loaded slot (its unload-requested notice first).
  void unload_slot(worldly_pack_slot* slot);
  // A loaded slot to make room with: among loaded slots that are not locked
  // and whose pack no queued request names, the one of the largest priority
  // (the first on equal ones). It gets event 4 and starts unloading; its
  // index, or -1 when none may go.
  int32_t choose_slot_to_reuse();
  // Index 0-7 of the region arena that holds the slot's first buffer, or -1.
  int32_t arena_of_slot(const resource_pack_slot* slot) const;
  // The memory arena that holds an entry's data: with the region packs'
  // eight arenas the index 0-7 of the one whose [start, end) holds it, else
  // 0 when the main pool's [base, base + size) does; -1 outside them all.
  int32_t arena_of_address(const resource_entry* entry) const;

  uint32_t kind;
  uint32_t index;
  std::vector<worldly_pack_slot*> slots;
  pack_streamer streamer;
  pack_pool pools[2];
  partition_frame_callback frame_callback;
};

// 12 entries once a layout is applied; null where a partition is absent.
extern std::vector<resource_partition*> resource_partition_list;

// The partition of an index, or null.
resource_partition* resource_partition_get(uint32_t index);
// The partition whose slot array holds the slot, or null.
resource_partition* resource_partition_of_slot(const resource_pack_slot* slot);
// The partition's first slot; for partition 3 the first slot whose memory
// lies in none of its region arenas (the first slot when there is none).
worldly_pack_slot* resource_partition_first_slot(uint32_t index);
// The pack loaded in partition 1's first slot (the level's act packs ask
// it): null when the partition has no slot, its first slot is null or
// empty (state 0); otherwise that slot's directory (null while it has none).
pack_directory* partition_current_pack();
// The next partition of the fall-back chain, or -1 where it ends.
int32_t resource_partition_fallback(uint32_t index);
// The loaded slot of the key's pack in the partition or along its chain.
worldly_pack_slot* find_loaded_pack(resource_key key, uint32_t partition);

// Cuts the block memory of partition 3 (the mission and script packs) anew:
// every block is given back to the partition's heap, then with a list
// (a count n and n sizes in bytes) block i becomes a heap of size i, 4096-
// aligned (size 0: no memory). A count above 8 is cut at 8 (reported). False
// (reported, nothing changed) without partition 3, when its pool is not a
// heap, or while a slot in a block still holds a pack; a block that does
// not fit gets no memory (reported).
bool pack_partition_set_blocks(const uint32_t* list);

// The loaded pack of that name among the mission and script packs
// (partition 3), then among the packs that spawning pushed (partition 10);
// null in neither (or for a null name).
// TODO(world): asked by the spawners and the mission scripts' loading,
// which are not built yet.
worldly_pack_slot* find_named_pack(const char* name);
