#pragma once
// A generated grid city's road network loaded and its traffic lanes built
// for a benchmark's life, with the traffic started on it.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ai/traffic/pool/traffic_pool.h"
#include "ai/traffic/road/road_network.h"
#include "ai/traffic/road/traffic_lanes.h"
#include "fixtures/roads/road_network_builder.h"
#include "resources/mash/mash_object.h"

struct bench_road_city {
  bench_road_city(uint32_t columns, uint32_t rows) : bench_road_city(grid_of(columns, rows), true) {}
  // The grid as described; the traffic is started only when asked.
  bench_road_city(const road_grid_desc& desc, bool start_traffic) : traffic(start_traffic) {
    image = road_map_image(road_grid(desc));
    bytes = static_cast<uint8_t*>(std::aligned_alloc(16, (image.size() + 15) / 16 * 16));
    std::memcpy(bytes, image.data(), image.size());
    map = mash_fixup_resource<gb_map>(bytes, static_cast<uint32_t>(image.size()));
    ok = map != nullptr && road_network_use(map, "bench", static_cast<uint32_t>(image.size())) != nullptr;
    if (ok) build_traffic_lanes();
    ok = ok && g_traffic_lanes_ready;
    if (traffic) traffic_start();
  }
  ~bench_road_city() {
    if (traffic) traffic_clear_all();
    release_traffic_lanes();
    unload_road_network();
    if (map != nullptr) map->release_members();
    std::free(bytes);
  }
  bench_road_city(const bench_road_city&) = delete;
  bench_road_city& operator=(const bench_road_city&) = delete;

  std::vector<uint8_t> image;
  uint8_t* bytes = nullptr;
  gb_map* map = nullptr;
  bool ok = false;  // the network is in use and its lanes are built
  bool traffic;

 private:
  static road_grid_desc grid_of(uint32_t columns, uint32_t rows) {
    road_grid_desc desc;
    desc.columns = columns;
    desc.rows = rows;
    return desc;
  }
};
