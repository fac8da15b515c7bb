/*
 * Both the constructor and the destructor just record their names in the call log; the global
 * pointer starts null and is not set here.
 */
#include "resources/packs/resource_pack_slot_container.h"

#include "common/call_log.h"

resource_pack_slot_container* g_resource_pack_slot_container = nullptr;

resource_pack_slot_container::resource_pack_slot_container() {
  platform::call_log_record("engine", "resource_pack_slot_container::resource_pack_slot_container");
}
resource_pack_slot_container::~resource_pack_slot_container() {
  platform::call_log_record("engine", "resource_pack_slot_container::~resource_pack_slot_container");
}
