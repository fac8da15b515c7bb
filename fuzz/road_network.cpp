// Road networks: the block map image fixed up, made the current road network
// (its index check), its traffic lanes built with their successors and
// links, then released. No index of the input may reach outside its tables.
#include <cstdint>

#include "ai/traffic/road/road_network.h"
#include "ai/traffic/road/traffic_lanes.h"
#include "fuzz_support.h"
#include "resources/mash/mash_object.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_quiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_buffer buf(data, size);
  gb_map* map = mash_fixup_resource<gb_map>(buf.data(), buf.size());
  if (map == nullptr) return 0;
  if (road_network_use(map, "fuzz", buf.size()) != nullptr) {
    build_traffic_lanes();
    for (uint32_t i = 0; i < g_traffic_lane_count && i < 256; ++i) {
      lane_link_list out{};
      lane_neighbours(static_cast<int32_t>(i), 1, out, true, true, false, false, false);
      lane_neighbours(static_cast<int32_t>(i), 0, out, true, true, true, false, false);
      lane_links(static_cast<int32_t>(i), 1, out, true, true, true);
    }
    release_traffic_lanes();
    unload_road_network();
  }
  map->release_members();
  return 0;
}
