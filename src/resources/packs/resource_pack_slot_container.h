#pragma once
// The container of the resource pack slots, created and deleted by the app.
//
// TODO(resources): the pack-slot manager's queries and reuse choice (the
// settled and idle tests, the release of its requests, the choice of a
// loaded slot to reuse) once a caller needs them; the slots themselves live
// in the partitions (resource_partition.h).

class resource_pack_slot_container {
 public:
  resource_pack_slot_container();
  ~resource_pack_slot_container();
};

extern resource_pack_slot_container* g_resource_pack_slot_container;
