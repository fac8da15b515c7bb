/*
 * Cuts slots from pack memory, finds packs by name hash and starts unloads. A slot made by
 * create_pack_slot stays in its partition while packs come and go, until the partition is deleted.
 * Starting an unload only sends event 4 and sets the state; the slot can be taken again once later
 * steps have emptied it. resource_partition_list is shared by the free functions, and a lookup
 * that misses may go on along resource_partition_fallback. Most slot walks hold
 * resource_system_lock, but slot_index and unload_all leave that to their caller.
 */
#include "resources/packs/partitions/resource_partition.h"

#include <cstring>

#include "core/debug/debug.h"
#include "core/locks/recursive_lock.h"
#include "core/strings/string_hash.h"
#include "resources/packs/pack_format.h"
#include "resources/packs/resource_context.h"
#include "resources/packs/partitions/resource_pack_slot.h"

std::vector<resource_partition*> resource_partition_list;

namespace {
constexpr uint32_t slot_rounding = 4096;

// Sizes above 4,294,963,200 would wrap when rounded: they give 0.
uint32_t round_to_page(uint32_t size) {
  // Worked in 64 bits so that the sum cannot wrap: 5000 + 4095 = 9095, masked down to 8192, while
  // 4096 stays 4096 and 0 stays 0.
  uint64_t r = (static_cast<uint64_t>(size) + slot_rounding - 1) & ~static_cast<uint64_t>(slot_rounding - 1);
  return r > 0xFFFFFFFFu ? 0 : static_cast<uint32_t>(r);
}
}  // namespace

pack_pool::pack_pool() : base(nullptr), used(0), size(0), heap(0), slot_count(0) {}

// Picks one of three sources. A heap_number of 0 or more goes to that region arena whatever the
// pool's heap flag says, and is not counted in slot_count. Otherwise a heap pool allocates from
// its arena, and a plain pool hands out base in order by moving used forward, with no way here to
// give a block back.
uint8_t* pack_pool::take(uint32_t rounded, int32_t heap_number) {
  if (heap_number >= 0) {
    if (heap_number >= static_cast<int32_t>(region_arena_count)) {
      debug_printf("pack pool: region arena %d does not exist\n", heap_number);
      return nullptr;
    }
    return region_arenas[heap_number].alloc(rounded);
  }
  uint8_t* p = nullptr;
  if (heap) {
    p = arena.alloc(rounded);
  } else if (base != nullptr && static_cast<uint64_t>(used) + rounded <= size) {
    p = base + used;
    used += rounded;
  } else {
    debug_printf("pack pool: %u bytes asked, %u of %u left\n", rounded, size - used, size);
    return nullptr;
  }
  if (p != nullptr) ++slot_count;
  return p;
}

resource_partition::resource_partition(uint32_t partition_kind, uint32_t partition_index)
    : kind(partition_kind), index(partition_index), frame_callback(nullptr) {
  // The streamer keeps pointers into this object, so a partition must stay at one address; the
  // header deletes copying.
  streamer.slots = &slots;
  streamer.partition = this;
}

resource_partition::~resource_partition() {
  // The streamer works on the slots through its pointer to the array, so it is stopped and its
  // queue emptied before the slots are deleted.
  streamer.cancel();
  streamer.clear_queue();
  {
    recursive_lock_guard guard(&resource_system_lock);
    for (worldly_pack_slot* s : slots) delete s;
    slots.clear();
  }
}

worldly_pack_slot* resource_partition::create_pack_slot(const uint32_t sizes[2], int32_t heap_number) {
  worldly_pack_slot* slot = new worldly_pack_slot();
  slot->partition = this;
  {
    recursive_lock_guard guard(&resource_system_lock);
    slots.push_back(slot);
  }
  for (uint32_t j = 0; j < 2; ++j) {
    // A size of 0 takes nothing from that part's pool.
    if (sizes[j] == 0) continue;
    uint32_t rounded = round_to_page(sizes[j]);
    uint8_t* address = rounded == 0 ? nullptr : pools[j].take(rounded, heap_number);
    // A slot without memory keeps no capacity, so no pack is read into it.
    slot->part_capacity[j] = address != nullptr ? rounded : 0;
    slot->part_buffer[j] = address;
  }
  return slot;
}

// Returns the first slot that fits, not the tightest. With sizes {5000, 0} the first part needs a
// capacity of at least 8192, and the second part is not looked at.
worldly_pack_slot* resource_partition::reusable_slot(int32_t heap_number, const uint32_t sizes[2]) const {
  recursive_lock_guard guard(&resource_system_lock);
  for (uint32_t i = 0; i < slots.size(); ++i) {
    worldly_pack_slot* s = slots[i];
    // The streamer's current slot is passed over even while its state is still empty, since a load
    // may be about to use it.
    if (s->state != pack_slot_empty || s == streamer.slot || arena_of_slot(s) != heap_number) continue;
    bool named = false;
    // A queued request refers to its slot by index, so giving that slot away would put two packs
    // in the same memory.
    for (const pack_request& r : streamer.queue) named = named || r.slot_index == static_cast<int32_t>(i);
    if (named) continue;
    bool fits = true;
    for (uint32_t j = 0; j < 2; ++j) {
      if (sizes[j] == 0) continue;
      const uint32_t wanted = round_to_page(sizes[j]);
      // A wanted value of 0 means the size could not be rounded, and then no slot fits.
      fits = fits && wanted != 0 && s->part_buffer[j] != nullptr && s->part_capacity[j] >= wanted;
    }
    if (fits) return s;
  }
  return nullptr;
}

int32_t resource_partition::slot_index(const worldly_pack_slot* slot) const {
  for (uint32_t i = 0; i < slots.size(); ++i)
    if (slots[i] == slot) return static_cast<int32_t>(i);
  return -1;
}

worldly_pack_slot* resource_partition::find_slot(uint32_t name_hash) const {
  recursive_lock_guard guard(&resource_system_lock);
  // The state is tested as well as the hash, so the cleared key of an empty slot cannot match a
  // hash of 0.
  for (worldly_pack_slot* s : slots)
    if (s->state != pack_slot_empty && s->key.name == name_hash) return s;
  return nullptr;
}

worldly_pack_slot* resource_partition::find_loaded_slot(uint32_t name_hash) const {
  recursive_lock_guard guard(&resource_system_lock);
  for (worldly_pack_slot* s : slots)
    if (s->state == pack_slot_loaded && s->key.name == name_hash) return s;
  return nullptr;
}

// Slots in states 1 and 2 are passed over by unload_slot, so a load already under way is not
// turned into an unload here.
void resource_partition::unload_all() {
  streamer.clear_queue();
  for (worldly_pack_slot* s : slots) unload_slot(s);
}

void resource_partition::unload_slot(worldly_pack_slot* s) {
  if (s == nullptr || s->state != pack_slot_loaded) return;
  // The callback runs before the state changes and so still sees a loaded slot. It gets a null
  // timer, and its answer is not used.
  s->notify(pack_event_unload_requested, &streamer, nullptr);
  s->state = pack_slot_unloading;
}

// The returned slot is not free yet: it has only started unloading, and a caller must wait for it
// to become empty.
int32_t resource_partition::choose_slot_to_reuse() {
  recursive_lock_guard guard(&resource_system_lock);
  auto wanted = [this](const worldly_pack_slot* s) {
    for (const pack_request& r : streamer.queue)
      if (compute_string_hash(r.name) == s->key.name) return true;
    return false;
  };
  int32_t chosen = -1;
  for (uint32_t i = 0; i < slots.size(); ++i) {
    const worldly_pack_slot* s = slots[i];
    if (s->state != pack_slot_loaded || (s->flags & resource_pack_slot::flag_locked) != 0 || wanted(s)) continue;
    // The strict comparison keeps the earlier slot on a tie, and the test for no choice yet lets a
    // first candidate in even with a negative priority.
    if (chosen < 0 || s->priority > slots[static_cast<uint32_t>(chosen)]->priority) chosen = static_cast<int32_t>(i);
  }
  // TODO(resources): the manager's mode 1 with its single current slot (and
  // the override that may ignore its lock), the second place to look, is not
  // known: what selects the mode and the slot is not described.
  if (chosen < 0) return -1;
  worldly_pack_slot* s = slots[static_cast<uint32_t>(chosen)];
  s->notify(pack_event_unload_requested, &streamer, nullptr);
  s->state = pack_slot_unloading;
  return chosen;
}

// Only the first part's buffer is asked, so -1 covers both a slot outside the region arenas and a
// slot with no first buffer.
int32_t resource_partition::arena_of_slot(const resource_pack_slot* slot) const {
  if (slot == nullptr || slot->part_buffer[0] == nullptr) return -1;
  for (uint32_t i = 0; i < pack_pool::region_arena_count; ++i)
    if (pools[0].region_arenas[i].contains(slot->part_buffer[0])) return static_cast<int32_t>(i);
  return -1;
}

int32_t resource_partition::arena_of_address(const resource_entry* entry) const {
  if (entry == nullptr || entry->data == nullptr) return -1;
  const pack_pool& pool = pools[0];
  bool regions = false;
  for (uint32_t i = 0; i < pack_pool::region_arena_count; ++i) {
    if (pool.region_arenas[i].start == nullptr) continue;
    regions = true;
    if (pool.region_arenas[i].contains(entry->data)) return static_cast<int32_t>(i);
  }
  // Once one region arena has memory, the pool's whole range no longer counts: an address in the
  // pool but between the arenas gives -1, not 0.
  if (regions) return -1;
  return pool.base != nullptr && entry->data >= pool.base && entry->data < pool.base + pool.size ? 0 : -1;
}

resource_partition* resource_partition_get(uint32_t index) {
  return index < resource_partition_list.size() ? resource_partition_list[index] : nullptr;
}

resource_partition* resource_partition_of_slot(const resource_pack_slot* slot) {
  recursive_lock_guard guard(&resource_system_lock);
  for (resource_partition* p : resource_partition_list) {
    if (p == nullptr) continue;
    for (worldly_pack_slot* s : p->slots)
      if (s == slot) return p;
  }
  return nullptr;
}

worldly_pack_slot* resource_partition_first_slot(uint32_t index) {
  recursive_lock_guard guard(&resource_system_lock);
  resource_partition* p = resource_partition_get(index);
  if (p == nullptr || p->slots.empty()) return nullptr;
  // Partition 3 also holds slots cut from its region arenas, so its first slot in order may be one
  // of those.
  if (index == 3) {
    for (worldly_pack_slot* s : p->slots)
      if (p->arena_of_slot(s) < 0) return s;
  }
  return p->slots.front();
}

pack_directory* partition_current_pack() {
  recursive_lock_guard guard(&resource_system_lock);
  const resource_partition* p = resource_partition_get(1);
  if (p == nullptr || p->slots.empty()) return nullptr;
  const worldly_pack_slot* slot = p->slots.front();
  // States 1 to 4 all pass, so a pack still being read can be returned here, unlike with
  // find_loaded_slot.
  if (slot == nullptr || slot->state == pack_slot_empty) return nullptr;
  return slot->directory;
}

// The longest chains start at 3 and 10: 3 leads to 9, then 6, then 0, where it ends. Partitions 0
// and 5 have no next one.
int32_t resource_partition_fallback(uint32_t index) {
  switch (index) {
    case 1:
    case 2:
    case 6:
      return 0;
    case 3:
    case 10:
      return 9;
    case 4:
    case 7:
    case 8:
    case 9:
    case 11:
      return 6;
    default:
      return -1;
  }
}

worldly_pack_slot* find_loaded_pack(resource_key key, uint32_t partition) {
  int32_t p = static_cast<int32_t>(partition);
  // The chain has no cycle; the bound only guards the walk.
  for (uint32_t hops = 0; p >= 0 && hops < partition_count; ++hops) {
    // An absent partition is stepped over and the walk goes on to its fall-back. Only the key's
    // name is compared, not its type.
    if (resource_partition* part = resource_partition_get(static_cast<uint32_t>(p)))
      if (worldly_pack_slot* s = part->find_loaded_slot(key.name)) return s;
    p = resource_partition_fallback(static_cast<uint32_t>(p));
  }
  return nullptr;
}

worldly_pack_slot* find_named_pack(const char* name) {
  if (name == nullptr) return nullptr;
  const uint32_t hash = compute_string_hash(name);
  // These two are asked directly, in this order, without their fall-back chains.
  for (uint32_t index : {3u, 10u})
    if (resource_partition* part = resource_partition_get(index))
      if (worldly_pack_slot* s = part->find_loaded_slot(hash)) return s;
  return nullptr;
}

bool pack_partition_set_blocks(const uint32_t* list) {
  resource_partition* p = resource_partition_get(3);
  if (p == nullptr) {
    debug_printf("pack_partition_set_blocks: there is no partition 3 in this memory layout\n");
    return false;
  }
  pack_pool& pool = p->pools[0];
  if (!pool.heap) {
    // A pool that is not a heap has no blocks, so an empty list leaves it
    // as it should be.
    if (list == nullptr || static_cast<int32_t>(list[0]) < 1) return true;
    debug_printf("pack_partition_set_blocks: partition 3's pool is not a heap; its blocks stay as they are\n");
    return false;
  }
  recursive_lock_guard guard(&resource_system_lock);
  // All slots are checked before anything is changed, so a refusal leaves every block and buffer
  // as it was.
  for (worldly_pack_slot* s : p->slots) {
    if (s->state != pack_slot_empty && p->arena_of_slot(s) >= 0) {
      debug_printf("pack_partition_set_blocks: pack %s still lies in block %d; its blocks stay as they are\n",
                   s->name.c_str(), p->arena_of_slot(s));
      return false;
    }
  }
  // Empty slots cut from a block lose their memory with it.
  for (worldly_pack_slot* s : p->slots) {
    // This must come before the blocks are cleared: arena_of_slot finds a slot by its block's
    // range, and without it the slot would keep pointers into freed memory.
    if (p->arena_of_slot(s) < 0) continue;
    for (uint32_t j = 0; j < 2; ++j) {
      s->part_buffer[j] = nullptr;
      s->part_capacity[j] = 0;
    }
  }
  for (pack_arena& block : pool.region_arenas) {
    // All old blocks go back first, so the new sizes can use the memory they held.
    if (block.base != nullptr) pool.arena.free(block.base);
    block.clear_bins();
  }
  // The count is read as signed, so one with the top bit set is treated like an empty list; by now
  // the old blocks are already gone.
  if (list == nullptr || static_cast<int32_t>(list[0]) < 1) return true;
  uint32_t n = list[0];
  if (n > pack_pool::region_arena_count) {
    debug_printf("pack_partition_set_blocks: %u blocks asked, partition 3 has %u\n", n, pack_pool::region_arena_count);
    n = pack_pool::region_arena_count;
  }
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t size = list[1 + i];
    if (size == 0) continue;
    uint32_t rounded = round_to_page(size);
    uint8_t* memory = rounded == 0 ? nullptr : pool.arena.alloc(rounded);
    if (memory == nullptr) {
      debug_printf("pack_partition_set_blocks: block %u of %u bytes does not fit partition 3's heap (%u free)\n", i,
                   size, pool.arena.largest_free());
      // A failed block does not stop the later ones, so a true result does not mean that every
      // block got its memory.
      continue;
    }
    pool.region_arenas[i].init(memory, rounded, 0, slot_rounding);
  }
  return true;
}
