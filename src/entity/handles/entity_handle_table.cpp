#include "entity/handles/entity_handle.h"

#include <cstring>

#include "core/debug/debug.h"
#include "core/memory/heap.h"
#include "entity/model/entity_lock.h"

entity_handle_table g_entity_handle_table = {};

namespace {

// The block covers every index the 15-bit mask can name, so a corrupt handle
// (a script slot holding a number, a stale word in loaded data) still reads
// inside the block; slots past the issued range stay free forever and
// resolve to null.
constexpr uint32_t block_slot_count = entity_handle_index_mask + 1;

void ring_push(entity_handle_table& t, uint32_t index) {
  if (t.count == 0) {
    t.head = 0;
    t.tail = 0;
  } else {
    t.tail = static_cast<int16_t>((t.tail + 1) % entity_handle_ring_size);
  }
  t.ring[t.tail] = index;
  ++t.count;
}

}  // namespace

void entity_handle_table_reset() {
  entity_handle_table& t = g_entity_handle_table;
  entity_lock_scope guard(t.lock);
  if (t.slots) {
    for (uint32_t i = 0; i < block_slot_count; ++i) {
      t.slots[i].object = nullptr;
      t.slots[i].handle = i;
    }
  }
  t.head = -1;
  t.tail = -1;
  t.count = 0;
}

void entity_handle_table_init() {
  entity_handle_table& t = g_entity_handle_table;
  {
    entity_lock_scope guard(t.lock);
    if (!t.slots) {
      t.slots = static_cast<entity_handle_slot*>(heap_alloc(block_slot_count * sizeof(entity_handle_slot)));
      if (!t.slots) debug_printf("entity handle table: out of memory\n");
    }
  }
  entity_handle_table_reset();
}

void entity_handle_table_free() {
  entity_handle_table& t = g_entity_handle_table;
  entity_lock_scope guard(t.lock);
  heap_free(t.slots);
  t.slots = nullptr;
  t.head = -1;
  t.tail = -1;
  t.count = 0;
}

void entity_handle_refill_free_ring() {
  entity_handle_table& t = g_entity_handle_table;
  entity_lock_scope guard(t.lock);
  if (!t.slots) return;
  for (uint32_t i = 0; i < entity_handle_slot_count && t.count < static_cast<int16_t>(entity_handle_ring_size); ++i) {
    if (t.slots[i].object == nullptr) ring_push(t, i);
  }
}

uint32_t entity_handle_take_free_index() {
  entity_handle_table& t = g_entity_handle_table;
  entity_lock_scope guard(t.lock);
  if (t.count == 0) entity_handle_refill_free_ring();
  if (t.count == 0) return entity_handle_slot_count;  // every slot is in use
  uint32_t index = t.ring[t.head];
  t.head = static_cast<int16_t>((t.head + 1) % entity_handle_ring_size);
  --t.count;
  if (t.count == 0) {
    t.head = -1;
    t.tail = -1;
  }
  return index;
}

uint32_t entity_handle_alloc(keld_base* object) {
  entity_handle_table& t = g_entity_handle_table;
  entity_lock_scope guard(t.lock);
  if (!t.slots) {
    debug_printf("entity_handle_alloc: the handle table is not initialised\n");
    return 0;
  }
  uint32_t index = entity_handle_take_free_index();
  if (index >= entity_handle_slot_count) {
    debug_printf("entity_handle_alloc: all %u entity handles are in use\n", entity_handle_slot_count);
    return 0;
  }
  entity_handle_slot& slot = t.slots[index];
  slot.handle += entity_handle_generation_step;
  // Slot 0's generation wraps to the value 0 after 131,072 reuses; 0 means
  // "no object", so that generation is skipped.
  if (slot.handle == 0) slot.handle += entity_handle_generation_step;
  slot.object = object;
  return slot.handle;
}

void entity_handle_release(const uint32_t* handle_word) {
  entity_handle_table& t = g_entity_handle_table;
  entity_lock_scope guard(t.lock);
  if (!t.slots || !handle_word) return;
  uint32_t handle = *handle_word;
  if (handle == 0) return;
  uint32_t index = handle & entity_handle_index_mask;
  entity_handle_slot& slot = t.slots[index];
  // Only the current holder may free the slot: a stale or repeated release
  // must not take the slot away from the object it was reissued to, nor put
  // its index in the ring twice.
  if (index >= entity_handle_slot_count || slot.handle != handle || slot.object == nullptr) return;
  slot.object = nullptr;
  if (t.count < static_cast<int16_t>(entity_handle_ring_size)) ring_push(t, index);
}
