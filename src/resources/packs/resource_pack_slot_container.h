#pragma once
// The container of the resource pack slots, created and deleted by the app.
//
// TODO(resources): the slots it holds and their handler table.

class resource_pack_slot_container {
 public:
  resource_pack_slot_container();
  ~resource_pack_slot_container();
};

extern resource_pack_slot_container* g_resource_pack_slot_container;
