#include "world/weapons/fx_cache.h"

#include "entity/containers/scene_entity_container.h"
#include "entity/model/entity_base.h"
#include "resources/mash/mash_memory.h"

void fx_cache_entry_release(mash_ptr_vector<fx_cache_entry>& list, fx_cache_entry*& slot) {
  fx_cache_entry* entry = slot;
  if (entry != nullptr) {
    if (entity_base* e = entity_base_from_handle(entry->handle)) scene_entity_world().destroy_entity(e);
    entry->handle = 0;
    if (!list.lies_in_place(entry)) mash_heap_free(entry);
  }
  slot = nullptr;
}

void fx_cache::release_members() {
  resource = nullptr;
  if (entries.owns_elements && entries.data != nullptr) {
    while (entries.count > 0) {
      fx_cache_entry_release(entries, entries.data[entries.count - 1]);
      --entries.count;
    }
  }
  if (entries.data != nullptr && !entries.lies_in_place(entries.data)) mash_heap_free(entries.data);
  entries.in_place_extent = 0;
  entries.count = 0;
  entries.data = nullptr;
  entries.capacity = 0;
}
