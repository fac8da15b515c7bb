#pragma once
// The container of the resource pack slots, created and deleted by the app:
// the pack-slot manager's questions over every partition's slots and
// requests. The slots themselves live in the partitions
// (resource_partition.h).
//
// TODO(resources): the manager's reset and clear of its two request tables,
// once the loader keeps requests beside its partitions' queues.

class resource_pack_slot_container {
 public:
  resource_pack_slot_container();
  ~resource_pack_slot_container();

  // Every slot of every partition is empty or loaded.
  static bool slots_settled();
  // Nothing is queued or being read by any partition's loader, and the
  // slots are settled.
  static bool manager_idle();
  // Every loader's queue is emptied, and every loaded slot is told event 4
  // and starts unloading.
  static void manager_release_requests();
};

extern resource_pack_slot_container* g_resource_pack_slot_container;
