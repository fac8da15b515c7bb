#include "resources/handlers/resource_handler.h"

#include "resources/packs/pack_format.h"
#include "resources/packs/partitions/resource_pack_slot.h"

static_assert(sizeof(resource_handler_base) == 20, "table word, state, owner, type, cursor");

namespace {

// Slots load on the streamer's thread; a handler's report of a refused
// entry names the slot of its own thread's walk, and a refusal of a part of
// an entry (resource_load_refused) names the entry being processed.
thread_local worldly_pack_slot* slot_in_walk = nullptr;
thread_local resource_entry* entry_in_walk = nullptr;

// Restores the slot of an enclosing walk (a handler may load another pack).
struct slot_in_walk_scope {
  explicit slot_in_walk_scope(worldly_pack_slot* slot) : saved(slot_in_walk) { slot_in_walk = slot; }
  ~slot_in_walk_scope() { slot_in_walk = saved; }
  worldly_pack_slot* saved;
};

struct entry_in_walk_scope {
  explicit entry_in_walk_scope(resource_entry* entry) : saved(entry_in_walk) { entry_in_walk = entry; }
  ~entry_in_walk_scope() { entry_in_walk = saved; }
  resource_entry* saved;
};

}  // namespace

worldly_pack_slot* resource_handler_current_slot() { return slot_in_walk; }
resource_entry* resource_handler_current_entry() { return entry_in_walk; }

pack_directory* resource_handler_base::directory() const { return owner != nullptr ? owner->directory : nullptr; }

bool resource_handler_base::step(uint32_t unloading, time_budget* timer, budget_sampler* sampler) {
  if (state == progress_finished) return false;
  // The clock is read once every few checks (see budget_sampler).
  budget_sampler own(timer);
  budget_sampler& budget = sampler != nullptr ? *sampler : own;
  pack_directory* d = directory();
  if (state == progress_not_started) {
    state = progress_running;
    cursor = d != nullptr ? d->first_index[type] : 0;
    if (unloading && d != nullptr) d->type_flag[type] = 0;
    begin_pass(unloading);
    // What the passes of empty types cost says nothing of this type's entries.
    if (d != nullptr && d->count[type] != 0) budget.restart();
    if (budget.spent()) return true;
  }
  if (d != nullptr) {
    // The directory was checked when it was fixed up: first + count lies
    // within the entries.
    uint32_t end = d->first_index[type] + d->count[type];
    slot_in_walk_scope walk(owner);
    while (cursor < end) {
      entry_in_walk_scope processing(d->entries[cursor]);
      uint32_t r = process_entry(unloading, d->entries[cursor], timer);
      if (r == 0) ++cursor;
      if (r != 0) return true;
      if (budget.spent()) return true;
    }
  }
  state = progress_finished;
  return false;
}
