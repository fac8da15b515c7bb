#include "resources/register_resources.h"
#include "core/base/start_steps.h"

#include <new>

#include "resources/handlers/resource_handler.h"
#include "resources/packs/partitions/resource_pack_slot_container.h"

namespace {
void create_pack_slot_container() { g_resource_pack_slot_container = new (std::nothrow) resource_pack_slot_container(); }
void delete_pack_slot_container() {
  delete g_resource_pack_slot_container;
  g_resource_pack_slot_container = nullptr;
}

const start_step resources_steps[] = {
    // Whatever handlers a library above left installed go back to the
    // built-in ones when the last library is gone, so the next start
    // installs its own again.
    stop_only<resource_handler_table_reset>("resource handler table"),
    step<create_pack_slot_container, delete_pack_slot_container>("pack slot container"),
};
}  // namespace

const start_list resources_start = make_start_list("resources", resources_steps);
