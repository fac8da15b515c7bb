#include "world/objects/triggers/box_trigger_info.h"

#include "core/debug/debug.h"

#include "resources/handlers/mashable_resource_handler.h"
#include "resources/mash/mash_info.h"
#include "resources/packs/pack_format.h"
#include "world/objects/city_shape/anchor_collection.h"
#include "world/objects/triggers/box_trigger.h"

namespace {
constexpr uint32_t box_trigger_info_type = 88;
constexpr uint32_t anchor_collection_type = 90;
}  // namespace

void box_trigger_info::unmash(mash_info& info, void* owner, uint32_t section) {
  trigger_name.unmash(info, this, section);
}

void box_trigger_info::post_unmash() {
  name = 0;
  trigger_name.count_instance();
  made = nullptr;
}

void box_trigger_info::release_members() { trigger_name.finalize(); }

box_trigger* box_trigger_create(const mString& name, const vector3d& position, const vector3d* box_vectors) {
  auto* t = new box_trigger(string_hash(name.c_str()), position);
  // TODO(collision): the vectors go through the collision shape builder
  // (a box, kind 7) and the trigger is sized from what the built shape
  // gives back; until then they size it directly.
  t->set_frame(box_vectors);
  return t;
}

uint32_t box_trigger_resource_handler::process_entry(uint32_t unloading, resource_entry* entry, time_budget*) {
  if (!unloading) {
    box_trigger_info* info = unmash_resource<box_trigger_info>(entry);
    if (info == nullptr) return 0;
    // A trigger without a name still detects, but no script can find it.
    if (info->trigger_name.length() == 0)
      debug_printf("box trigger info %08x has no trigger name\n", static_cast<unsigned>(entry->name));
    info->made = box_trigger_create(info->trigger_name, info->position, info->box);
    return 0;
  }
  if (entry->data == nullptr || entry->get_object() == nullptr) return 0;
  if (reinterpret_cast<mash_header*>(entry->data)->in_use == 0) return 0;
  auto* info = static_cast<box_trigger_info*>(entry->get_object());
  delete info->made;
  info->made = nullptr;
  release_resource<box_trigger_info>(entry);
  return 0;
}

void install_world_object_resource_handlers() {
  resource_handler_table_set(box_trigger_info_type, &make_resource_handler<box_trigger_resource_handler>);
  resource_handler_table_set(anchor_collection_type, &make_resource_handler<anchor_collection_resource_handler>);
}
