#include "world/peds/small_images.h"

#include "core/locks/recursive_lock.h"
#include "resources/handlers/mashable_resource_handler.h"
#include "resources/handlers/resource_handler.h"
#include "resources/mash/mash_info.h"
#include "resources/packs/record_vector_unmash.h"

void sin_container::unmash(mash_info& info, void* owner, uint32_t section) {
  first_name.unmash(info, this, section);
  second_name.unmash(info, this, section);
  unmash_record_vector(records, info, section, 4, [&](sin_record& r) { r.name.unmash(info, &r, section); });
}

void sin_container::post_unmash() {
  name_word = 0;
  first_name.count_instance();
  second_name.count_instance();
  for (uint32_t i = 0; i < records.count; ++i)
    if (records.data[i] != nullptr) records.data[i]->name.count_instance();
}

void sin_container::release_members() {
  release_record_vector(records, [](sin_record& r) { r.name.finalize(); });
  second_name.finalize();
  first_name.finalize();
}

void terrain_types_set::unmash(mash_info& info, void* owner, uint32_t section) {
  // Its strings lie in the pack's bytes; the release destroys them there.
  names.owns_elements = 1;
  names.unmash_count(info, this, section);
  names.unmash(info, this, section);
  // A walk that ran out leaves the block unloaded, and no release follows:
  // the strings placed so far go now.
  if (!info.ok()) names.clear();
}

namespace {

// The set the terrain names are read from. The sound frame reads it on the
// job threads while the streaming step may release it: both hold the lock.
recursive_lock terrain_types_lock = {};
const terrain_types_set* current_terrain_types = nullptr;

}  // namespace

// The list's strings were counted live as the list placed them.
void terrain_types_set::post_unmash() {
  name_word = 0;
  recursive_lock_guard guard(&terrain_types_lock);
  current_terrain_types = this;
}

void terrain_types_set::release_members() {
  recursive_lock_guard guard(&terrain_types_lock);
  if (current_terrain_types == this) current_terrain_types = nullptr;
  names.clear();
}

const char* terrain_type_name(int32_t index) {
  if (index < 0) return nullptr;
  recursive_lock_guard guard(&terrain_types_lock);
  const terrain_types_set* set = current_terrain_types;
  if (set == nullptr || static_cast<uint32_t>(index) >= set->names.count || set->names.data == nullptr) return nullptr;
  const mString* name = set->names[static_cast<uint32_t>(index)];
  return name != nullptr && !name->empty() ? name->c_str() : nullptr;
}

void install_small_image_resource_handlers() {
  resource_handler_table_set(sin_container_resource_type,
                             &make_resource_handler<mashable_resource_handler<sin_container>>);
  resource_handler_table_set(terrain_types_set_resource_type,
                             &make_resource_handler<mashable_resource_handler<terrain_types_set>>);
}
