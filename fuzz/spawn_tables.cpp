// The population's spawn resources through their handlers' steps: the
// input's first byte picks the type, the rest is the resource's bytes loaded
// in place as a pack entry and released again.
//   0: a region's spawn interface (type 53), completed from itself;
//   1: the global spawn table (60);
//   2: a neighbourhood's spawn table (61);
//   3: spawn point lists (62);
//   4: the neighbourhood sets (63), each set asked for the kit's regions;
//   5: spawn items (66).
// A refused image keeps no object; a loaded one gives back every string it
// counted.
#include <cstdint>

#include "ai/pathfinding/navmesh/region_points.h"
#include "core/strings/string_hash.h"
#include "fuzz_support.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/handlers/mashable_resource_handler.h"
#include "world/peds/spawn_tables/regions/neighborhood_info.h"
#include "world/peds/spawn_tables/regions/region_spawn_interface.h"
#include "world/peds/spawn_tables/spawn_records.h"
#include "world/peds/spawn_tables/tables/spawn_table_images.h"

namespace {

template <class T, class Use>
void load_and_release(fuzz_buffer& buf, Use use) {
  resource_entry entry = fuzz_mashed_entry(buf, 0x5350u);
  if (T* object = unmash_resource<T>(&entry)) use(*object);
  release_resource<T>(&entry);
}

void ask_neighborhoods(const neighborhood_interface& hoods) {
  for (uint32_t i = 0; i < hoods.sets.count; ++i) {
    const neighborhood_set* set = hoods.sets.data[i];
    if (set == nullptr) continue;
    for (const char* region : {"D1", "d1", "Kit Avenue", ""}) {
      neighborhood_set_find_neighborhood(set, region, compute_string_hash(region));
      neighborhood_set_find_meta_neighborhood(set, region, compute_string_hash(region));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_quiet();
  bind_region_point_mash_classes();
  bind_spawn_record_mash_classes();
  bind_spawn_table_mash_classes();
  register_mash_classes();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  fuzz_buffer buf(data + 1, size - 1);
  auto nothing = [](auto&) {};
  switch (data[0] % 6) {
    case 0:
      load_and_release<region_spawn_interface>(buf, [](region_spawn_interface& r) {
        region_spawn_interface_complete(&r, &r, nullptr);
      });
      break;
    case 1: load_and_release<spawn_table_interface>(buf, nothing); break;
    case 2: load_and_release<spawn_item_collection>(buf, nothing); break;
    case 3: load_and_release<spawn_point_list_collection>(buf, nothing); break;
    case 4: load_and_release<neighborhood_interface>(buf, ask_neighborhoods); break;
    default: load_and_release<static_spawn_item_collection>(buf, nothing); break;
  }
  return 0;
}
