/*
 * Loads and unloads packs in partitions 3 and 10 and counts the work under way. Pushes and pops
 * reach load_pack and unload_pack directly and start at once, while request_load and
 * request_unload keep records that update_step starts one at a time when in_flight is 0.
 * Completion comes back as slot events through the free callback, which finds the manager by the
 * global pointer; that pointer has to be set while work runs, or the count does not come down.
 * Pending marks are separate from the queues and only steer is_pack_pushed.
 */
#include "world/peds/mission_memory_manager.h"

#include <algorithm>
#include <cstring>

#include "common/call_log.h"
#include "core/debug/debug.h"
#include "core/locks/recursive_lock.h"
#include "core/strings/string_hash.h"
#include "resources/packs/pack_format.h"
#include "resources/packs/partitions/resource_pack_slot.h"
#include "resources/packs/partitions/resource_partition.h"
#include "resources/packs/resource_context.h"
#include "resources/packs/resource_system.h"
#include "resources/packs/streaming/pack_streamer.h"
#include "resources/packs/streaming/pack_streaming.h"

mission_memory_manager* g_mission_memory_manager = nullptr;

const char* const mission_ped_packs[] = {"city_pedmale", "city_pedfemale", nullptr};

namespace {

constexpr uint32_t page = 4096;

uint32_t hash_of(const char* name) { return compute_string_hash(name != nullptr ? name : ""); }

// Null when the table of contents is not there yet as well as for an unlisted name, so callers
// treat both as an unknown pack.
const pack_toc_entry* toc_entry_of(const char* name) {
  if (g_ruvade_toc == nullptr || name == nullptr) return nullptr;
  return ruvade_toc_find(g_ruvade_toc, compute_string_hash(name));
}

// Sizes are compared as the slots would take them, whole pages.
uint64_t rounded(uint32_t size) { return (static_cast<uint64_t>(size) + page - 1) & ~static_cast<uint64_t>(page - 1); }

// The free room of one pool of a partition: its heap's largest piece, or
// what its base has left.
uint32_t pool_free(const pack_pool& pool) { return pool.heap ? pool.arena.largest_free() : pool.size - pool.used; }

// The loaded slot of a pack in a partition, or null.
worldly_pack_slot* loaded_slot(uint32_t partition, const char* name) {
  resource_partition* p = resource_partition_get(partition);
  return p != nullptr && name != nullptr ? p->find_loaded_slot(compute_string_hash(name)) : nullptr;
}

// Matches by name hash, and by number too unless `number` is null. The queues are filled at the
// front, so the first match is the newest record.
template <typename Queue>
auto find_record(Queue& queue, const char* name, const int32_t* number) {
  const uint32_t hash = hash_of(name);
  for (auto it = queue.begin(); it != queue.end(); ++it)
    if (compute_string_hash(it->name.c_str()) == hash && (number == nullptr || it->number == *number)) return it;
  return queue.end();
}

}  // namespace

mission_memory_manager::mission_memory_manager() {
  platform::call_log_record("engine", "mission_memory_manager::mission_memory_manager");
}

mission_memory_manager::~mission_memory_manager() {
  platform::call_log_record("engine", "mission_memory_manager::~mission_memory_manager");
}

bool mission_memory_manager::claim_current_name(const mString& name, int32_t) {
  // A claim does not displace a name already set; push_pack and pop_pack overwrite it without
  // asking.
  if (!current_name.empty()) return false;
  current_name = name;
  current_name.to_lower();
  return true;
}

bool mission_memory_manager::is_pack_held(const char* name) const {
  return loaded_slot(spawn_partition, name) != nullptr || loaded_slot(mission_partition, name) != nullptr;
}

bool mission_memory_manager::holds_mission_packs() const {
  resource_partition* p = resource_partition_get(mission_partition);
  if (p == nullptr) return false;
  // Held for the whole walk over the slot list and released on either return.
  recursive_lock_guard guard(&resource_system_lock);
  for (const worldly_pack_slot* s : p->slots)
    if (s->state != pack_slot_empty) return true;
  return false;
}

// On false `sizes` is left unwritten, so test the answer before reading them, as update_step does.
bool mission_memory_manager::pack_sizes(const char* name, uint32_t sizes[2]) const {
  const pack_toc_entry* entry = toc_entry_of(name);
  if (entry == nullptr) {
    debug_printf("mission memory: pack %s is not in the table of contents\n", name != nullptr ? name : "");
    return false;
  }
  sizes[0] = entry->part_size[0];
  sizes[1] = entry->part_size[1];
  return true;
}

uint32_t mission_memory_manager::free_space(int32_t slot) const {
  resource_partition* p = resource_partition_get(mission_partition);
  if (p == nullptr) return 0;
  const pack_pool& pool = p->pools[0];
  if (slot < 0) return pool_free(pool);
  if (slot >= static_cast<int32_t>(pack_pool::region_arena_count)) return 0;
  return pool.region_arenas[slot].largest_free();
}

bool mission_memory_manager::apply_slot_layout(const uint32_t* list) { return pack_partition_set_blocks(list); }

int32_t mission_memory_manager::get_pack_status(const char* name, int32_t* number) const {
  // Stays -1 when no queue or list has a record of the pack, for example one loaded by push_pack
  // alone.
  if (number != nullptr) *number = -1;
  // The queues are asked before the slot, so a pack that is still loaded but has an unload waiting
  // answers queued_unload, not loaded.
  auto queued = find_record(to_load, name, nullptr);
  if (queued != to_load.end()) {
    if (number != nullptr) *number = queued->number;
    return mission_pack_queued_load;
  }
  auto leaving = find_record(to_unload, name, nullptr);
  if (leaving != to_unload.end()) {
    if (number != nullptr) *number = leaving->number;
    return mission_pack_queued_unload;
  }
  auto held = find_record(loaded, name, nullptr);
  if (held != loaded.end() && number != nullptr) *number = held->number;
  resource_partition* p = resource_partition_get(mission_partition);
  const worldly_pack_slot* s = p != nullptr ? p->find_slot(hash_of(name)) : nullptr;
  // Without a slot in partition 3 the `loaded` record decides between loading and unknown.
  // Partition 10 is not looked at, so a pack held only there can answer unknown.
  if (s == nullptr) return held != loaded.end() ? mission_pack_loading : mission_pack_unknown;
  if (s->state == pack_slot_loaded) return mission_pack_loaded;
  if (s->state == pack_slot_unloading) return mission_pack_unloading;
  return mission_pack_loading;
}

void mission_memory_manager::push_pack(const char* owner, const char* pack, int32_t count) {
  current_name = owner != nullptr ? owner : "";
  current_name.to_lower();
  load_pack(pack, -1, mission_partition);
  // The mark is dropped even when load_pack refuses the pack; otherwise is_pack_pushed would go on
  // answering true for a push that is over.
  end_pending(true, {hash_of(pack), count});
}

void mission_memory_manager::pop_pack(const char* owner, const char* pack, int32_t count) {
  current_name = owner != nullptr ? owner : "";
  current_name.to_lower();
  // any_tag lets the pop find the pack in partition 3's common heap or in any of its blocks.
  unload_pushed_or_mission_pack(pack, any_tag);
  end_pending(false, {hash_of(pack), count});
}

bool mission_memory_manager::push_pack_and_settle(const char* owner, const char* pack, int32_t count) {
  push_pack(owner, pack, count);
  // push_pack gives no result, so true here means the partition settled, not that the pack was
  // loaded.
  return settle_mission_partition(pack);
}

bool mission_memory_manager::pop_pack_and_settle(const char* owner, const char* pack, int32_t count) {
  pop_pack(owner, pack, count);
  return settle_mission_partition(pack);
}

bool mission_memory_manager::settle_mission_partition(const char* pack) const {
  resource_partition* p = resource_partition_get(mission_partition);
  // A missing partition has nothing to wait for and counts as settled.
  if (p == nullptr || streamer_run_until_settled_within(&p->streamer, settle_limit_seconds, settle_pass_limit))
    return true;
  debug_printf("mission memory: partition 3 did not settle after pack %s; going on without it\n",
               pack != nullptr ? pack : "");
  return false;
}

void mission_memory_manager::mark_pending(bool push, const char* pack, int32_t count, const void* waiter) {
  // The count is part of the key: marks for the same pack with counts 1 and 2 are separate.
  const std::pair<uint32_t, int32_t> mark{hash_of(pack), count};
  (push ? pending_push : pending_pop).insert(mark);
  // Two waiters on the same pack and count share one entry in the set but have a record each here.
  // The pointer serves only as an identity and is not followed.
  if (waiter != nullptr) pending_waiters.push_back({waiter, push, mark});
}

// The push or pop started: the mark goes, and no waiter holds it any more.
void mission_memory_manager::end_pending(bool push, std::pair<uint32_t, int32_t> mark) {
  (push ? pending_push : pending_pop).erase(mark);
  std::erase_if(pending_waiters, [&](const pending_waiter& w) { return w.push == push && w.mark == mark; });
}

void mission_memory_manager::mark_push_pending(const char* pack, int32_t count, const void* waiter) {
  mark_pending(true, pack, count, waiter);
}

void mission_memory_manager::mark_pop_pending(const char* pack, int32_t count, const void* waiter) {
  mark_pending(false, pack, count, waiter);
}

void mission_memory_manager::forget_waiter(const void* waiter) {
  if (waiter == nullptr) return;
  for (auto it = pending_waiters.begin(); it != pending_waiters.end();) {
    if (it->waiter != waiter) {
      ++it;
      continue;
    }
    // Copied because the erase below destroys the record, while its mark is still needed.
    const pending_waiter gone = *it;
    it = pending_waiters.erase(it);
    // The record is already out of the list, so this sees only the remaining holders. If two
    // threads wait on the same push, the end of the first keeps the mark and the end of the second
    // removes it.
    const bool still_held = std::any_of(pending_waiters.begin(), pending_waiters.end(), [&](const pending_waiter& w) {
      return w.push == gone.push && w.mark == gone.mark;
    });
    if (!still_held) (gone.push ? pending_push : pending_pop).erase(gone.mark);
  }
}

bool mission_memory_manager::is_pack_pushed(const char* pack, int32_t count) const {
  const std::pair<uint32_t, int32_t> key{hash_of(pack), count};
  // A pending push wins over a pending pop of the same key. Without either mark the slot in
  // partition 3 decides, and the count plays no part.
  if (pending_push.count(key) != 0) return true;
  if (pending_pop.count(key) != 0) return false;
  return loaded_slot(mission_partition, pack) != nullptr;
}

bool mission_memory_manager::load_pack(const char* name, int32_t tag, uint32_t partition) {
  const char* shown = name != nullptr ? name : "";
  // Refused before anything is made: the streamer keeps 31 characters, and
  // a slot cut for a request it then refuses would lie empty.
  if (std::strlen(shown) > pack_streamer::max_name_length) {
    debug_printf("mission memory: pack name %s is %u characters; at most %u are kept, nothing is requested\n",
                 shown, static_cast<uint32_t>(std::strlen(shown)), pack_streamer::max_name_length);
    return false;
  }
  const pack_toc_entry* entry = toc_entry_of(name);
  if (entry == nullptr) {
    debug_printf("mission memory: pack %s is not in the table of contents; nothing is requested\n", shown);
    return false;
  }
  resource_partition* p = resource_partition_get(partition);
  if (p == nullptr) {
    debug_printf("mission memory: pack %s: partition %u does not exist in this memory layout\n", shown, partition);
    return false;
  }
  const uint32_t sizes[2] = {entry->part_size[0], entry->part_size[1]};
  // A slot left by an earlier pack is taken first, so that repeated pushes and pops do not
  // lengthen the slot list each time.
  worldly_pack_slot* slot = p->reusable_slot(tag, sizes);
  if (slot == nullptr) slot = p->create_pack_slot(sizes, tag);
  for (uint32_t j = 0; j < 2; ++j) {
    // A part of size 0 needs no buffer; a null buffer for any other part means the partition had
    // no room.
    if (sizes[j] != 0 && slot->part_buffer[j] == nullptr) {
      debug_printf("mission memory: pack %s: partition %u has no room for part %u of %u bytes (slot %d)\n", shown,
                   partition, j, sizes[j], tag);
      return false;
    }
  }
  // A refused request, or one whose pack could not be opened, gives the
  // count back, whatever events it raised on the way.
  const int32_t before = in_flight;
  // Raised before the request, because events can arrive inside queue_request, and at a count of 0
  // on_slot_event would report them as uncounted.
  ++in_flight;
  if (!p->streamer.queue_request(name, p->slot_index(slot), &mission_memory_manager_pack_slot_event)) {
    // Set back to the saved value, not lowered by one: from 2 the count goes to 3, a cancel event
    // may already have made it 2, and another decrement would give 1.
    in_flight = before;
    debug_printf("mission memory: the request of pack %s was refused\n", shown);
    return false;
  }
  return true;
}

// True means the unload has begun, not that the memory is free. Only a loaded slot is found, so a
// pack still loading or already unloading gives false.
bool mission_memory_manager::unload_pack(const char* name, int32_t tag, uint32_t partition) {
  resource_partition* p = resource_partition_get(partition);
  worldly_pack_slot* s = loaded_slot(partition, name);
  if (p == nullptr || s == nullptr) return false;
  if (tag != any_tag && p->arena_of_slot(s) != tag) return false;
  // This event reaches on_slot_event through the slot's callback and raises in_flight; the later
  // unloaded event lowers it again.
  s->notify(pack_event_unload_requested, &p->streamer, nullptr);
  s->state = pack_slot_unloading;
  return true;
}

bool mission_memory_manager::unload_pushed_or_mission_pack(const char* name, int32_t tag) {
  // Stops at the first success: a pack held in both partitions loses only its copy in partition 10
  // and needs a second call for the other. The tag applies to partition 3 alone.
  return unload_pack(name, -1, spawn_partition) || unload_pack(name, tag, mission_partition);
}

bool mission_memory_manager::push_pack_to_spawn_partition(const char* name) {
  return load_pack(name, -1, spawn_partition);
}

bool mission_memory_manager::release_next_pack() {
  resource_partition* p = resource_partition_get(mission_partition);
  if (p == nullptr) return false;
  // The loop walks a copy of the list, and copies each name, so it does not depend on what an
  // unload does to the originals.
  const std::vector<worldly_pack_slot*> slots = p->slots;
  for (const worldly_pack_slot* s : slots) {
    if (s->state != pack_slot_loaded) continue;
    const mString name = s->name;
    // Tag -1 passes over packs in numbered blocks. One pack is started per call, so a caller
    // repeats until false.
    if (unload_pack(name.c_str(), -1, spawn_partition) || unload_pack(name.c_str(), -1, mission_partition)) return true;
  }
  return false;
}

void mission_memory_manager::request_load(const char* name, int32_t number) {
  int32_t known = -1;
  get_pack_status(name, &known);
  to_load.push_front({mString(name != nullptr ? name : ""), number});
  // The zero step starts the load at once if nothing is in flight and keeps advance_ped_cycle from
  // running. That matters because the cycle itself calls this method while ped_cycle is still 1,
  // and would otherwise enter itself again without end.
  update(0.0f);
}

void mission_memory_manager::request_unload(const char* name, int32_t number) {
  // Name and number must both match. A load that has not started is simply withdrawn, and no
  // unload is queued for it.
  auto queued = find_record(to_load, name, &number);
  if (queued != to_load.end()) {
    to_load.erase(queued);
    return;
  }
  auto held = find_record(loaded, name, &number);
  if (held != loaded.end()) loaded.erase(held);
  to_unload.push_front({mString(name != nullptr ? name : ""), number});
  update_step();
}

void mission_memory_manager::update(float dt) {
  update_step();
  if (dt > 0.0f) advance_ped_cycle();
}

void mission_memory_manager::update_step() {
  // One operation at a time: direct pushes and pops count here too, so they also hold the queues
  // back.
  if (in_flight != 0) return;
  // Unloads go before loads, so the memory they give back is there when the next load is measured.
  // Records enter at the front and leave at the back, oldest first.
  if (!to_unload.empty()) {
    const mission_pack_record r = to_unload.back();
    to_unload.pop_back();
    // The record's number serves as the slot tag in partition 3: -1 for the common heap, 0 and up
    // for a block.
    if (!unload_pack(r.name.c_str(), any_tag, spawn_partition)) unload_pack(r.name.c_str(), r.number, mission_partition);
    return;
  }
  if (to_load.empty()) return;
  const mission_pack_record r = to_load.back();
  to_load.pop_back();
  uint32_t sizes[2];
  if (!pack_sizes(r.name.c_str(), sizes)) return;
  resource_partition* p = resource_partition_get(mission_partition);
  bool fits = p != nullptr;
  // Both parts have to fit, each in its own pool and in whole pages: 6145 bytes count as 8192. An
  // empty part fits even in a full pool.
  for (uint32_t j = 0; fits && j < 2; ++j) fits = sizes[j] == 0 || rounded(sizes[j]) <= pool_free(p->pools[j]);
  if (!fits) {
    debug_printf("mission memory: pack %s does not fit partition 3's free memory; it is dropped\n", r.name.c_str());
    return;
  }
  // Recorded before the load starts, so get_pack_status can give the number while the pack is
  // still being read.
  loaded.push_front(r);
  load_pack(r.name.c_str(), r.number, mission_partition);
}

// Takes at most one step of the cycle per call. Steps 2 and 4 only poll, so they last as many
// frames as the queues need.
void mission_memory_manager::advance_ped_cycle() {
  auto every = [](auto&& test) {
    for (const char* const* n = mission_ped_packs; *n != nullptr; ++n)
      if (!test(*n)) return false;
    return true;
  };
  switch (ped_cycle) {
    case 1:
      // With nothing in flight the first pack starts inside this loop and the second stays queued
      // until a later update_step.
      for (const char* const* n = mission_ped_packs; *n != nullptr; ++n) request_load(*n, -1);
      ped_cycle = 2;
      break;
    case 2:
      if (every([this](const char* n) { return get_pack_status(n, nullptr) == mission_pack_loaded; })) ped_cycle = 3;
      break;
    case 3:
      for (const char* const* n = mission_ped_packs; *n != nullptr; ++n) request_unload(*n, -1);
      ped_cycle = 4;
      break;
    case 4:
      // Unknown means that no queue, record or slot of partition 3 has the pack any more, so the
      // cycle goes idle only when both unloads are complete.
      if (every([this](const char* n) { return get_pack_status(n, nullptr) == mission_pack_unknown; })) ped_cycle = 0;
      break;
    default:
      break;
  }
}

// A load raises the count in load_pack and an unload raises it here; both come down here. A push
// followed by a pop runs 0, 1, 0, 1, 0.
void mission_memory_manager::on_slot_event(uint32_t event) {
  switch (event) {
    case pack_event_loaded:
    case pack_event_cancelled:
    case pack_event_unloaded:
      if (in_flight > 0) {
        --in_flight;
      } else {
        debug_printf("mission memory: a pack slot ended work the manager did not count (event %u)\n", event);
      }
      break;
    case pack_event_unload_requested:
      ++in_flight;
      break;
    default:
      break;
  }
}

bool mission_memory_manager_pack_slot_event(uint32_t event, pack_streamer*, resource_pack_slot*, time_budget*) {
  // With no manager the event is dropped, so slots may still finish work after the pointer is
  // cleared.
  if (g_mission_memory_manager != nullptr) g_mission_memory_manager->on_slot_event(event);
  return false;
}

void mission_memory_advance(float dt) {
  if (g_mission_memory_manager != nullptr) g_mission_memory_manager->update(dt);
}
