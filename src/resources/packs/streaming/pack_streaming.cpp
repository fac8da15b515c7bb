/*
 * Turns requests for packs by name into loads queued on a partition's streamer, and drives the
 * streamers either one step per tick or in a blocking wait until they settle. A request looks up
 * its partition, queues nothing when a slot already holds the name, and hands the partition back
 * so that the waiting variants can run that same streamer. What the code needs from the game goes
 * through the pack_streaming table, whose defaults stand in until the game installs its own.
 */
#include "resources/packs/streaming/pack_streaming.h"

#include "core/debug/debug.h"
#include "core/locks/recursive_lock.h"
#include "core/strings/string_hash.h"
#include "resources/packs/resource_context.h"
#include "resources/packs/partitions/resource_partition.h"
#include "resources/packs/pack_format.h"
#include "resources/packs/resource_system.h"

namespace {

bool answer_yes() { return true; }

constexpr pack_streaming_services defaults = [] {
  pack_streaming_services s = answering_nothing<pack_streaming_services>();
  // Both callbacks are passed on as pointers, so null has to mean "none"; a filler function would
  // reach the waits as a real callback.
  s.wait_callback = nullptr;
  s.loading_wait_callback = nullptr;
  // With yes as the default, a started world with no interface installed still gets the raised
  // budget.
  s.front_end_black = answer_yes;
  return s;
}();

}  // namespace

constinit service_table<pack_streaming_services> pack_streaming{defaults};

namespace {
bool busy = false;
constexpr float loading_budget = 0.03f;
constexpr float settle_step = 0.02f;

// The service is asked only for partitions 9 and 11. Partition 11 gets here only through
// reload_partition, because request_region_pack does not wait.
bool (*wait_callback_for(uint32_t partition))() {
  bool loading = (partition == 9 || partition == 11) && pack_streaming().use_loading_wait();
  return loading ? pack_streaming().loading_wait_callback : pack_streaming().wait_callback;
}

// Queues the pack for slot 0 of the partition unless one of its slots holds it.
resource_partition* request_into(uint32_t index, const char* name) {
  resource_partition* p = resource_partition_get(index);
  if (p == nullptr) {
    debug_printf("pack %s: partition %u does not exist in this memory layout\n", name != nullptr ? name : "", index);
    return nullptr;
  }
  // A null name is not hashed and goes straight to queue_request. A pack found here may still be
  // loading, so the partition is returned for the caller to wait on.
  if (name != nullptr && p->find_slot(compute_string_hash(name)) != nullptr) return p;
  p->streamer.queue_request(name, 0);
  return p;
}
}  // namespace

// While loading, 0.01 becomes 0.03 and 0.05 stays 0.05; during play both pass through unchanged.
float pack_streaming_budget(float budget) {
  bool playing = pack_streaming().world_started() && !pack_streaming().front_end_black();
  if (playing) return budget;
  return budget > loading_budget ? budget : loading_budget;
}

bool pack_streaming_busy() { return busy; }

void pack_streaming_step(float dt, float budget) {
  // Set only during the tick's step; the blocking waits leave it alone.
  busy = true;
  // One timer serves the whole step: the time spent in mission_memory_advance and in earlier
  // partitions comes off what later ones have left.
  time_budget timer(pack_streaming_budget(budget));
  pack_streaming().mission_memory_advance(dt);
  for (resource_partition* p : resource_partition_list)
    if (p != nullptr) p->streamer.step(dt, &timer);
  busy = false;
}

void streamer_run_until_settled(pack_streamer* streamer) {
  if (streamer != nullptr) streamer->wait_until_settled(nullptr, settle_step);
}

bool streamer_run_until_settled_within(pack_streamer* streamer, float limit_seconds, uint32_t pass_limit) {
  return streamer == nullptr || streamer->wait_until_settled_within(nullptr, settle_step, limit_seconds, pass_limit);
}

void request_region_pack(const char* name) { request_into(11, name); }

void request_pack_and_wait(const char* name) {
  resource_partition* p = request_into(1, name);
  if (p == nullptr) return;
  // Runs before the wait, and also when the pack was already held.
  pack_streaming().remember_level_pack(name);
  p->streamer.wait_until_settled(wait_callback_for(1), settle_step);
}

void request_pack_optional_wait(const char* name, bool wait) {
  resource_partition* p = request_into(9, name);
  if (p != nullptr && wait) p->streamer.wait_until_settled(wait_callback_for(9), settle_step);
}

namespace {
constexpr uint32_t script_pack_partition = 3;

// A heap partition (kind 2) has no fixed slots: the pack gets an empty slot
// of its sizes, taken again or cut from the heap. Null (reported) when the
// table of contents does not list it or the heap has no room.
resource_partition* request_into_heap(resource_partition* p, const char* name) {
  if (p->find_slot(compute_string_hash(name)) != nullptr) return p;
  const pack_toc_entry* entry =
      g_ruvade_toc != nullptr ? ruvade_toc_find(g_ruvade_toc, compute_string_hash(name)) : nullptr;
  if (entry == nullptr) {
    debug_printf("pack %s is not in the table of contents\n", name);
    return nullptr;
  }
  const uint32_t sizes[2] = {entry->part_size[0], entry->part_size[1]};
  worldly_pack_slot* slot = p->reusable_slot(-1, sizes);
  if (slot == nullptr) slot = p->create_pack_slot(sizes, -1);
  for (uint32_t j = 0; j < 2; ++j) {
    // A part of size 0 needs no buffer, so sizes {4096, 0} test part 0 alone.
    if (sizes[j] != 0 && slot->part_buffer[j] == nullptr) {
      debug_printf("pack %s: partition %u has no room for part %u of %u bytes\n", name, p->index, j, sizes[j]);
      return nullptr;
    }
  }
  p->streamer.queue_request(name, p->slot_index(slot));
  return p;
}

}  // namespace

void request_script_pack_and_wait(const char* name) {
  resource_partition* p = resource_partition_get(script_pack_partition);
  // A null name or a missing partition takes the other branch, where request_into reports the
  // missing partition.
  if (p != nullptr && p->kind == 2 && name != nullptr)
    p = request_into_heap(p, name);
  else
    p = request_into(script_pack_partition, name);
  if (p != nullptr) p->streamer.wait_until_settled(wait_callback_for(script_pack_partition), settle_step);
}

void release_script_pack_and_wait(const char* name) {
  resource_partition* p = resource_partition_get(script_pack_partition);
  if (p == nullptr || name == nullptr) return;
  worldly_pack_slot* s = p->find_loaded_slot(compute_string_hash(name));
  if (s == nullptr) return;
  p->unload_slot(s);
  p->streamer.wait_until_settled(wait_callback_for(script_pack_partition), settle_step);
}

// The first wait lets earlier requests finish before the unload, the second lets the streamer
// settle after it. Nothing is requested again here.
void reload_partition(uint32_t index) {
  resource_partition* p = resource_partition_get(index);
  if (p == nullptr) return;
  p->streamer.wait_until_settled(wait_callback_for(index), settle_step);
  p->unload_all();
  p->streamer.wait_until_settled(wait_callback_for(index), settle_step);
}

bool load_game_pack(const game_pack_load_steps& steps) {
  if (steps.before_request != nullptr) steps.before_request();
  resource_partition* p = resource_partition_get(0);
  if (p == nullptr) {
    debug_printf("load_game_pack: there is no partition 0 to load \"game\" into\n");
    return false;
  }
  // Set before the request so that it is in place when the load runs; it stays set afterwards.
  p->streamer.slot_callback = steps.slot_callback;
  bool queued = p->streamer.queue_request("game", 0);
  p->streamer.wait_until_settled(steps.wait_callback, settle_step);
  // Taken in the same order as in world_push_pack; opposite orders could deadlock two threads.
  recursive_lock_enter(&resource_system_lock);
  recursive_lock_enter(&resource_context_lock);
  worldly_pack_slot* first = resource_partition_first_slot(0);
  if (first != nullptr) resource_context_push(first);
  // Runs even when the slot is null or its pack did not load, so the step must cope with both.
  if (steps.inside_context != nullptr) steps.inside_context(first);
  if (first != nullptr) resource_context_pop();
  recursive_lock_release(&resource_context_lock);
  recursive_lock_release(&resource_system_lock);
  bool loaded = first != nullptr && first->state == pack_slot_loaded;
  if (!queued || !loaded) debug_printf("load_game_pack: the pack \"game\" did not load\n");
  // A refused request gives false even if slot 0 already holds a loaded pack.
  return queued && loaded;
}
