/*
 * Runs the callbacks filed for events: a code callback calls its function with the stored data
 * word, a script callback starts a thread on its instance. Data words carry pointers, hence the
 * 32-bit assertion. A script callback registers for its instance's death when built and
 * unregisters when destroyed; once the instance has died, run does nothing.
 */
#include "entity/events/event_callback.h"

#include <cstring>

#include "core/memory/heap.h"
#include "entity/actor/actor_services.h"

static_assert(sizeof(void*) == 4, "callback data words hold 32-bit pointers");

namespace {

uint32_t g_callback_id_counter = 0;

}  // namespace

// Incremented under the registry lock; 0 is never an id.
uint32_t event_callback_next_id() {
  // After 0xFFFFFFFF the first increment wraps to 0 and the second gives 1.
  if (++g_callback_id_counter == 0) ++g_callback_id_counter;
  return g_callback_id_counter;
}

event_callback::event_callback(uint32_t data_word, bool once_mark)
    : data(data_word), callback_id(event_callback_next_id()), once(once_mark ? 1 : 0) {}

void code_event_callback::run(event* e, uint32_t recipient) {
  if (function) function(e, recipient, data);
}

void event_count_callback(event*, uint32_t, uint32_t data) {
  if (data) ++*reinterpret_cast<uint32_t*>(data);
}

script_event_callback::script_event_callback(script_instance* inst, script_function* fn, const void* argument_block,
                                             bool once_mark)
    : event_callback(reinterpret_cast<uint32_t>(argument_block), once_mark), instance(inst), function(fn) {
  uint32_t size = actor_script().argument_size(fn);
  if (size > 0 && argument_block) {
    // The callback keeps its own copy, so the caller's block need not outlive the constructor. If
    // the allocation fails, data becomes 0 and no references are taken.
    void* copy = heap_alloc(size);
    if (copy) {
      std::memcpy(copy, argument_block, size);
      actor_script().add_argument_refs(fn, copy);
    }
    data = reinterpret_cast<uint32_t>(copy);
  } else {
    data = 0;
  }
  if (instance) actor_script().register_death(instance, this);
}

script_event_callback::~script_event_callback() {
  void* block = reinterpret_cast<void*>(data);
  // References are released only while instance is set, since on_instance_died has already
  // released them otherwise. The block itself is freed either way.
  if (actor_script().game_world_exists() && instance) {
    actor_script().unregister_death(instance, this);
    if (block) actor_script().release_argument_refs(function, block);
  }
  heap_free(block);
  data = 0;
}

void script_event_callback::on_instance_died(uint32_t reason) {
  if (reason != 0 || !instance) return;
  void* block = reinterpret_cast<void*>(data);
  if (block) actor_script().release_argument_refs(function, block);
  // Keeps the block for the destructor to free, but stops later runs and a second release.
  instance = nullptr;
}

void script_event_callback::run(event* e, uint32_t) {
  if (!instance) return;
  actor_script().start_thread(instance, function, reinterpret_cast<void*>(data),
                                  data ? actor_script().argument_size(function) : 0, e);
}
