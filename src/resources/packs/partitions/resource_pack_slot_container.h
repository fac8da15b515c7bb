#pragma once
// The container of the resource pack slots, created and deleted by the app:
// the pack-slot manager's questions over every partition's slots and
// requests. The slots themselves live in the partitions
// (resource_partition.h).
//
// TODO(resources): what the manager's two request tables hold beside the
// partitions' queues is not known, so neither their reset nor their clear
// is kept.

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
