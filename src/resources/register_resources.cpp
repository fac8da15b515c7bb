#include "resources/register_resources.h"

#include <new>

#include "resources/handlers/resource_handler.h"
#include "resources/packs/partitions/resource_pack_slot_container.h"

void register_resources() { g_resource_pack_slot_container = new (std::nothrow) resource_pack_slot_container(); }

void unregister_resources() {
  delete g_resource_pack_slot_container;
  g_resource_pack_slot_container = nullptr;
  // The libraries above installed their handlers over the built-in ones;
  // with every pack slot gone, the next start installs them again.
  resource_handler_table_reset();
}
