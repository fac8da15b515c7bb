#include "render/trees/speedtree_collection.h"

#include "render/trees/tree_manager.h"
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
  if (world_tree_collection() == this) tree_collection_set(nullptr);
  release_record_vector(regions);
  release_record_vector(trees);
}
