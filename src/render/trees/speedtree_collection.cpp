/*
 * Ties a loaded collection of tree records to the tree manager and the world. Loading fixes up the
 * two record vectors and then refreshes the manager's instances; releasing detaches the collection
 * from the world before its records go. Ordering the regions is a separate pass that moves
 * pointers between slots and leaves the records where they are.
 */
#include "render/trees/speedtree_collection.h"

#include <cstring>

#include "core/debug/debug.h"
#include "render/trees/tree_manager.h"
#include "resources/mash/mash_memory.h"
#include "resources/mash/mash_info.h"

void speedtree_collection::unmash(mash_info& info, void* owner, uint32_t section) {
  unmash_record_vector(regions, info, section, 4);
  unmash_record_vector(trees, info, section, 2);
}

void speedtree_collection::post_unmash() {
  name = 0;
  speedtree_manager().refresh_instances();
}

void speedtree_collection::release_members() {
  // The world must not keep placing trees from released records.
  if (world_tree_collection() == this) {
    // Detach, rebuild, release: the rebuild must find the world without this collection, and the
    // records go last.
    tree_collection_set(nullptr);
    // The far trees were built from these records.
    speedtree_manager().rebuild_region_billboards();
  }
  release_record_vector(regions);
  release_record_vector(trees);
}

void speedtree_collection::order_by_region(uint32_t region_count, int32_t (*region_index)(uint32_t region_name)) {
  uint32_t stored = regions.count;
  if (stored < region_count) {
    auto** slots = static_cast<tree_region_record**>(mash_heap_alloc(region_count * sizeof(tree_region_record*)));
    if (slots == nullptr) return;
    std::memset(slots, 0, region_count * sizeof(tree_region_record*));
    if (stored != 0) std::memcpy(slots, regions.data, stored * sizeof(tree_region_record*));
    // An array lying in place is part of the loaded image, so only a separate one goes back to the
    // heap.
    if (regions.data != nullptr && !record_lies_in_place(regions, regions.data)) mash_heap_free(regions.data);
    regions.data = slots;
    regions.count = region_count;
    regions.capacity = region_count;
  }
  if (region_index == nullptr) return;
  // Slot i is looked at again after an exchange, since another record may have landed in it. Each
  // exchange brings one record home for good, so the loop ends. Names 5, 2 grown to seven slots: 5
  // goes to slot 5 and leaves slot 0 null, then 2 goes to slot 2.
  for (uint32_t i = 0; i < region_count || i < stored;) {
    tree_region_record* r = i < regions.count ? regions.data[i] : nullptr;
    if (r == nullptr || r->region_name == 0) {
      ++i;
      continue;
    }
    int32_t j = region_index(r->region_name);
    if (j < 0 || static_cast<uint32_t>(j) >= region_count || static_cast<uint32_t>(j) == i) {
      ++i;
      continue;
    }
    tree_region_record* there = regions.data[j];
    if (there != nullptr && there->region_name != 0 && region_index(there->region_name) == j) {
      // Exchanging two records of one region would never end; the second
      // one must not stand for the region of this slot either.
      debug_printf("tree collection: region 0x%08x has a second record in slot %u; it is dropped\n",
                   r->region_name, i);
      regions.data[i] = nullptr;
      ++i;
      continue;
    }
    regions.data[j] = r;
    regions.data[i] = there;
  }
}
