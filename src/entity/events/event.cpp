/*
 * Gives events their memory and manages their life from construction or unpacking to deletion.
 * Small objects come from per-class pools and larger ones from the heap, and both directions
 * choose by the same size test. The from_pack mark separates unpacked events from those built in
 * code, whose anim_event records are a heap array that the destructor frees.
 */
#include "entity/events/event.h"

#include "core/memory/heap.h"
#include "entity/model/services/entity_world_services.h"
#include "entity/model/services/game_state.h"


entity_pool event::pool("event", sizeof(event), 256, true);
entity_pool anim_event::pool("anim_event", sizeof(anim_event), 64, false);
entity_pool indirect_event::pool("indirect_event", sizeof(indirect_event), 4, false);

// A class whose objects outgrow the pool it inherits gets heap memory; the
// sized delete tells the two apart again.
void* event_pool_take(entity_pool& pool, std::size_t size) {
  if (size <= pool.element_size()) return pool.take();
  return heap_alloc(static_cast<uint32_t>(size));
}

void event_pool_give_back(entity_pool& pool, void* memory, std::size_t size) {
  if (!memory) return;
  // Must mirror the test in event_pool_take. The virtual destructor makes delete pass the size of
  // the real class, so with 16-byte elements a 32-byte subclass goes back to the heap it came
  // from.
  if (size <= pool.element_size())
    pool.give_back(memory);
  else
    heap_free(memory);
}

void event::init(uint32_t from_pack_request, string_hash event_name, bool is_default) {
  if (from_pack_request != 0) {
    from_pack = 1;
    // Leaves name, default_flag and raise_frame as they are, so values already loaded are not
    // overwritten.
    return;
  }
  name = event_name.value;
  default_flag = is_default ? 1 : 0;
  from_pack = 0;
  raise_frame = 0;
}

void event::post_unmash() {
  mash_virtual_base::post_unmash();
  from_pack = 1;
}

// The name is a plain word of the image; nothing else to fix.
void event::unmash(mash_info& info, void* owner, uint32_t section) {}

void event::stamp_raise_frame() { raise_frame = game_frame(); }


void* event::operator new(std::size_t size) noexcept { return event_pool_take(pool, size); }
void event::operator delete(void* memory, std::size_t size) { event_pool_give_back(pool, memory, size); }

anim_event::anim_event(string_hash event_name, uint32_t v, uint32_t count, float f)
    : event(event_name, true), value(v), records(nullptr), record_count(count), fvalue(f) {
  if (count > 0) {
    // Three records take 24 bytes. With a count of 0 nothing is allocated and records stays null.
    records = static_cast<record*>(heap_alloc(count * sizeof(record)));
    if (!records) {
      // After a failed allocation the count drops to 0, so a loop over the records never touches
      // the null pointer.
      record_count = 0;
    } else {
      for (uint32_t i = 0; i < count; ++i) {
        records[i].name = string_hash();
        records[i].value = 0;
      }
    }
  }
}

anim_event::~anim_event() {
  if (!from_pack) heap_free(records);
  records = nullptr;
}

void anim_event::post_unmash() {
  event::post_unmash();
  // The image's record pointer means nothing here.
  records = nullptr;
}

void anim_event::release_members() {
  heap_free(records);
  // Cleared so that a destructor running later does not free the array a second time.
  records = nullptr;
  event::release_members();
}

void* anim_event::operator new(std::size_t size) noexcept { return event_pool_take(pool, size); }
void anim_event::operator delete(void* memory, std::size_t size) { event_pool_give_back(pool, memory, size); }

void* indirect_event::operator new(std::size_t size) noexcept { return event_pool_take(pool, size); }
void indirect_event::operator delete(void* memory, std::size_t size) { event_pool_give_back(pool, memory, size); }
