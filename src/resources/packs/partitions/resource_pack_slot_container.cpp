/*
 * Answers questions about the slots and loaders of all partitions together and passes one unload
 * order to them all. The container object itself holds no state: the methods are static and walk
 * resource_partition_list under resource_system_lock, skipping null entries.
 * manager_release_requests only starts the unloads, so manager_idle tells later whether they have
 * finished.
 */
#include "resources/packs/partitions/resource_pack_slot_container.h"

#include "common/call_log.h"
#include "core/locks/recursive_lock.h"
#include "resources/packs/resource_context.h"
#include "resources/packs/partitions/resource_partition.h"
#include "resources/packs/partitions/resource_pack_slot.h"

resource_pack_slot_container* g_resource_pack_slot_container = nullptr;

resource_pack_slot_container::resource_pack_slot_container() {
  platform::call_log_record("engine", "resource_pack_slot_container::resource_pack_slot_container");
}
resource_pack_slot_container::~resource_pack_slot_container() {
  platform::call_log_record("engine", "resource_pack_slot_container::~resource_pack_slot_container");
}

bool resource_pack_slot_container::slots_settled() {
  recursive_lock_guard guard(&resource_system_lock);
  for (const resource_partition* p : resource_partition_list) {
    if (p == nullptr) continue;
    for (const worldly_pack_slot* s : p->slots)
      if (s->state != pack_slot_empty && s->state != pack_slot_loaded) return false;
  }
  return true;
}

bool resource_pack_slot_container::manager_idle() {
  recursive_lock_guard guard(&resource_system_lock);
  // The loaders are asked as well as the slots, because a request still in a queue may not have
  // changed a slot's state yet.
  for (const resource_partition* p : resource_partition_list)
    if (p != nullptr && (p->streamer.queued() != 0 || p->streamer.state != pack_streamer_idle)) return false;
  // slots_settled takes the same lock again, which works only because the lock is recursive.
  return slots_settled();
}

void resource_pack_slot_container::manager_release_requests() {
  recursive_lock_guard guard(&resource_system_lock);
  for (resource_partition* p : resource_partition_list)
    if (p != nullptr) p->unload_all();
}
