#include "resources/register_resources.h"

#include <new>

#include "resources/packs/resource_pack_slot_container.h"

void register_resources() { g_resource_pack_slot_container = new (std::nothrow) resource_pack_slot_container(); }

void unregister_resources() {
  delete g_resource_pack_slot_container;
  g_resource_pack_slot_container = nullptr;
}
