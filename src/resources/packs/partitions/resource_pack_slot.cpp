/*
 * Carries one pack through its life in a slot: begin_load() names the pack and marks the slot as
 * reading, and once the state is set to read, update() runs load steps until the slot is loaded.
 * When the state is set to unloading, update() runs unload steps until it is empty. A step returns
 * true while work remains, so the work can spread over many ticks. The worldly slot adds one
 * handler per resource type, and these keep their own progress between steps.
 */
#include "resources/packs/partitions/resource_pack_slot.h"

#include <new>

#include "core/memory/heap.h"
#include "core/strings/string_hash.h"
#include "resources/handlers/resource_handler.h"
#include "resources/mash/mash_vector.h"
#include "resources/packs/pack_format.h"
#include "resources/packs/resource_context.h"
#include "resources/packs/partitions/resource_partition.h"
#include "resources/packs/streaming/pack_streaming.h"

// ---- resource_pack_slot ------------------------------------------------------

resource_pack_slot::resource_pack_slot()
    : key(),
      name(),
      state(pack_slot_empty),
      part_capacity{0, 0},
      part_buffer{nullptr, nullptr},
      directory(nullptr),
      toc_value(0),
      release_progress(progress_not_started),
      partition(nullptr),
      callback(nullptr),
      priority(0.0f),
      flags(0) {
  resource_pack_slot::clear();
}

resource_pack_slot::~resource_pack_slot() { resource_pack_slot::clear(); }

// The plain slot has nothing to load, so it is done at the first step that still has budget.
bool resource_pack_slot::load_step(time_budget* timer) { return budget_exhausted(timer); }

// Releases the directory in one go, whatever the budget. Later calls do nothing until clear() sets
// release_progress back.
bool resource_pack_slot::unload_step(time_budget* timer) {
  if (release_progress != progress_finished) {
    release_progress = progress_running;
    release_directory();
    release_progress = progress_finished;
  }
  return false;
}

// Unlike clear(), this also lets go of the buffers and the callback. The buffers are not freed
// here, and the state is left as it is.
void resource_pack_slot::reset() {
  part_capacity[0] = part_capacity[1] = 0;
  part_buffer[0] = part_buffer[1] = nullptr;
  callback = nullptr;
  clear();
}

void resource_pack_slot::clear() {
  key.set(0, 0);
  name.clear();
  directory = nullptr;
  name_index.clear();
  toc_value = 0;
  release_progress = progress_not_started;
}

// Without a callback the answer is false, which update() reads as no objection to unloading.
bool resource_pack_slot::notify(uint32_t event, pack_streamer* streamer, time_budget* timer) {
  return callback != nullptr && callback(event, streamer, this, timer);
}

void resource_pack_slot::begin_load(const char* pack_name, uint32_t value, pack_slot_callback slot_callback,
                                    pack_streamer* streamer) {
  clear();
  name = pack_name;
  key.set(compute_string_hash(pack_name), packfile_type);
  toc_value = value;
  // The callback and state are set before the notification, so the new callback hears of the start
  // and finds the slot reading.
  callback = slot_callback;
  state = pack_slot_reading;
  notify(pack_event_read_started, streamer, nullptr);
}

// Acts only on slots in the read or unloading state; a slot in any other state is left alone.
void resource_pack_slot::update(float dt, time_budget* timer) {
  pack_streamer* streamer = partition != nullptr ? &partition->streamer : nullptr;
  if (state == pack_slot_read) {
    bool more;
    {
      resource_context_scope scope(this);
      more = load_step(timer);
    }
    // The context scope has ended by now, so the loaded event is sent outside it, whereas the
    // unload event below is sent within it.
    if (!more) {
      state = pack_slot_loaded;
      notify(pack_event_loaded, streamer, timer);
    }
  } else if (state == pack_slot_unloading) {
    bool more = true;
    {
      resource_context_scope scope(this);
      // A callback that returns true holds back the release for this tick and is asked again on
      // the next. Once it returns false, the unload step runs in the same tick.
      if (!notify(pack_event_unload_step, streamer, timer)) more = unload_step(timer);
    }
    if (!more) state = pack_slot_empty;
  }
}

// Must run while the directory's memory is still valid, since it writes into the directory. The
// directory itself is let go, not freed.
void resource_pack_slot::release_directory() {
  pack_directory* d = directory;
  if (d != nullptr) {
    mash_record_vector<resource_entry>& list = d->entries;
    // Tells memory inside the pack's block, which must not go to heap_free, from memory allocated
    // separately.
    auto in_place = [&list](const void* p) { return mash_lies_in_place(&list, list.in_place_extent, p); };
    if (list.owns_elements && list.data != nullptr) {
      while (list.count > 0) {
        resource_entry* entry = list.data[list.count - 1];
        // Entries inside the block are the pack's; others were made at run time.
        if (entry != nullptr && !in_place(entry)) heap_free(entry);
        list.data[list.count - 1] = nullptr;
        --list.count;
      }
    }
    // The array goes after its elements, because the loop above reads the entries through it.
    if (list.data != nullptr && !in_place(list.data)) heap_free(list.data);
    // Cleared only now: in_place() reads this extent at each call, and the tests above depend on
    // it.
    list.in_place_extent = 0;
    list.count = 0;
    list.data = nullptr;
    list.capacity = 0;
    d->extra = nullptr;
    d->unused[1] = 0;
  }
  directory = nullptr;
  name_index.clear();
}

void* resource_pack_slot::get_resource(resource_key k, uint32_t* size, resource_pack_slot** found) const {
  // Set before the early return, so a caller never reads a stale slot when there is no directory.
  if (found != nullptr) *found = nullptr;
  if (directory == nullptr) return nullptr;
  recursive_lock_guard guard(&resource_system_lock);
  return directory->get_resource(k, size, found);
}

// ---- worldly_pack_slot -------------------------------------------------------

worldly_pack_slot::worldly_pack_slot() : load_progress(0), unload_progress(0), handlers{}, entity_list(nullptr) {
  // Handlers are indexed by resource type. The step functions call each one without a null test,
  // so every type needs a handler.
  for (uint32_t t = 0; t < resource_type_count; ++t) handlers[t] = resource_handler_create(this, t);
  entity_list = new pack_entity_list{progress_not_started, 0, nullptr};
  part_capacity[0] = part_capacity[1] = 0;
  part_buffer[0] = part_buffer[1] = nullptr;
  callback = nullptr;
  clear();
  clear();
}

worldly_pack_slot::~worldly_pack_slot() {
  // A slot that goes with its pack still loaded (the resource system
  // stopping with the game's packs in) first releases what the resources
  // hold outside the pack's memory, which goes with the slot: a state
  // graph's index, say. The pack's entities went with the world.
  if (load_progress == progress_finished && directory != nullptr) {
    // Runs the handlers' unload operation in the same descending type order as unload_step().
    for (uint32_t t = resource_type_count; t-- > 0;) {
      if (handlers[t] == nullptr) continue;
      handlers[t]->state = progress_not_started;
      // With no timer the handler gets no time limit from here; the cap of 1000 passes keeps one
      // that never finishes from hanging the destructor.
      for (int pass = 0; pass < 1000 && handlers[t]->step(1, nullptr, nullptr); ++pass) {
      }
    }
    load_progress = progress_not_started;
  }
  part_capacity[0] = part_capacity[1] = 0;
  part_buffer[0] = part_buffer[1] = nullptr;
  callback = nullptr;
  clear();
  clear();
  // Deleted after clear(), which still writes to the entity list and the handlers.
  delete entity_list;
  entity_list = nullptr;
  for (resource_handler_base*& h : handlers) {
    delete h;
    h = nullptr;
  }
}

void worldly_pack_slot::reset() {
  part_capacity[0] = part_capacity[1] = 0;
  part_buffer[0] = part_buffer[1] = nullptr;
  callback = nullptr;
  clear();
}

// Leaves the buffers, the callback and the fetched entity list in place, so the slot can take
// another pack.
void worldly_pack_slot::clear() {
  resource_pack_slot::clear();
  load_progress = progress_not_started;
  unload_progress = progress_not_started;
  for (resource_handler_base* h : handlers)
    if (h != nullptr) h->state = progress_not_started;
  if (entity_list != nullptr) entity_list->state = progress_not_started;
}

void* worldly_pack_slot::get_entity_list() {
  if (entity_list == nullptr) return nullptr;
  // Fetched on first use and then kept. A null answer is not remembered, so the next call asks
  // again.
  if (entity_list->list == nullptr) entity_list->list = pack_streaming().take_entity_list(this);
  return entity_list->list;
}

// Loading and unloading share the handlers' state fields, so these go back to not started after
// either pass for the next one to begin afresh.
void worldly_pack_slot::finish_pass() {
  for (resource_handler_base* h : handlers) h->state = progress_not_started;
  if (entity_list != nullptr) entity_list->state = progress_not_started;
}

bool worldly_pack_slot::load_step(time_budget* timer) {
  // Tested before the progress, so a spent budget gives true even when loading has finished.
  if (budget_exhausted(timer)) return true;
  if (load_progress == progress_finished) return false;
  if (load_progress == progress_not_started) load_progress = progress_running;
  budget_sampler budget(timer);
  // Every call starts again at type 0, so a handler that has finished must keep returning false
  // until finish_pass(). If type 3 runs out of time, the next call steps 0, 1 and 2 again before
  // resuming 3. No type starts before all lower ones are done.
  for (uint32_t t = 0; t < resource_type_count; ++t)
    if (handlers[t]->step(0, timer, &budget)) return true;
  load_progress = progress_finished;
  unload_progress = progress_not_started;
  finish_pass();
  return false;
}

bool worldly_pack_slot::unload_step(time_budget* timer) {
  if (unload_progress == progress_finished) return false;
  if (unload_progress == progress_not_started) unload_progress = progress_running;
  // The entity list has to finish before any handler starts to unload its resources.
  if (entity_list != nullptr && pack_streaming().entity_list_step(entity_list, this, timer)) return true;
  budget_sampler budget(timer);
  // The reverse of the load order, so the types loaded last are unloaded first.
  for (uint32_t t = resource_type_count; t-- > 0;)
    if (handlers[t]->step(1, timer, &budget)) return true;
  // The directory is released only once every handler reports that it is done.
  resource_pack_slot::unload_step(timer);
  unload_progress = progress_finished;
  // Each pass resets the other's progress, so the slot can be loaded and unloaded repeatedly.
  load_progress = progress_not_started;
  finish_pass();
  return false;
}
