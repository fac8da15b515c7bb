#include "entity/frame/moved_entity_list.h"

#include <cstddef>

#include "core/debug/debug.h"
#include "core/memory/prefetch.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_base.h"

uint32_t moved_entity_list[moved_entity_list_capacity];

namespace {

uint32_t g_moved_count = 0;
uint8_t g_overflow_reported = 0;

void report_overflow() {
  if (__atomic_load_n(&g_overflow_reported, __ATOMIC_RELAXED) == 0 &&
      __atomic_exchange_n(&g_overflow_reported, 1, __ATOMIC_ACQ_REL) == 0)
    debug_printf("moved entity list full (%u entities): later moves this frame are dropped\n",
                 moved_entity_list_capacity);
}

// Not stored: let a later frame record it instead of leaving it marked (and
// so never recorded again).
void drop_mark(entity_base* e) {
  __atomic_and_fetch(&e->flags2, ~entity_base::flags2_queued_moved, __ATOMIC_ACQ_REL);
  report_overflow();
}

// Slots for n more handles: the first index, or the capacity when the list
// is full. Once it is full every later mover of the frame lands here, from
// every worker at once: a plain look at the count keeps them off the shared
// line that the interlocked step would bounce.
uint32_t reserve(uint32_t n) {
  return __atomic_load_n(&g_moved_count, __ATOMIC_RELAXED) < moved_entity_list_capacity
             ? __atomic_fetch_add(&g_moved_count, n, __ATOMIC_ACQ_REL)
             : moved_entity_list_capacity;
}

struct run_buffer {
  static constexpr uint32_t size = 64;
  entity_base* entities[size];
  uint32_t count = 0;
  bool open = false;

  void flush() {
    if (count == 0) return;
    const uint32_t first = reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
      if (first + i < moved_entity_list_capacity)
        moved_entity_list[first + i] = entities[i]->handle;
      else
        drop_mark(entities[i]);
    }
    count = 0;
  }
};
thread_local run_buffer t_run;

}  // namespace

moved_entity_run::moved_entity_run() : opened(!t_run.open) { t_run.open = true; }

moved_entity_run::~moved_entity_run() {
  if (!opened) return;
  t_run.flush();
  t_run.open = false;
}

void entity_mark_moved(uint32_t handle) {
  entity_base* e = entity_base_from_handle(handle);
  if (!e) return;
  if (e->flags2 & entity_base::flags2_suspended) return;
  if (e->is_member()) {
    e = e->get_conglom_owner();
    if (!e) return;
  }
  if (!e->try_mark_queued()) return;
  __atomic_or_fetch(&e->flags2, entity_base::flags2_transform_changed, __ATOMIC_RELAXED);
  if (t_run.open) {
    if (t_run.count == run_buffer::size) t_run.flush();
    t_run.entities[t_run.count++] = e;
  } else {
    const uint32_t n = reserve(1);
    if (n < moved_entity_list_capacity)
      moved_entity_list[n] = e->handle;
    else
      drop_mark(e);
  }
  if (e->attached && e->attached->count > 0) e->mark_attached_moved();
}

uint32_t moved_entity_list_count() {
  uint32_t n = __atomic_load_n(&g_moved_count, __ATOMIC_ACQUIRE);
  return n < moved_entity_list_capacity ? n : moved_entity_list_capacity;
}

void moved_entity_list_process() {
  const uint32_t n = moved_entity_list_count();
  // The entities were marked on the threads that moved them, and each clear
  // is an interlocked step that waits for its line. So a block's lines are
  // asked for first, all at once and owned, from the handle table alone
  // (telling an entity from another object reads the entity's own line):
  // the clears then find them here instead of taking each over in turn.
  constexpr uint32_t block = 64;
  keld_base* objects[block];
  for (uint32_t first = 0; first < n; first += block) {
    const uint32_t count = n - first < block ? n - first : block;
    for (uint32_t i = 0; i < count; ++i) {
      objects[i] = entity_from_handle(moved_entity_list[first + i]);
      if (objects[i] == nullptr) continue;
      // Only a hint: an object that is no entity is left alone below.
      const char* at = reinterpret_cast<const char*>(objects[i]);
      prefetch_for_write(at);
      prefetch_for_write(at + offsetof(entity_base, flags2));
    }
    for (uint32_t i = 0; i < count; ++i) {
      keld_base* object = objects[i];
      if (object == nullptr || !object->is_entity_base()) continue;
      entity_base* e = static_cast<entity_base*>(object);
      __atomic_and_fetch(&e->flags2, ~entity_base::flags2_queued_moved, __ATOMIC_ACQ_REL);
      if (e->is_actor()) static_cast<actor*>(e)->reset_motion();
    }
  }
  g_moved_count = 0;
  g_overflow_reported = 0;
}

void moved_entity_list_discard() {
  __atomic_store_n(&g_moved_count, 0, __ATOMIC_RELEASE);
  g_overflow_reported = 0;
}
