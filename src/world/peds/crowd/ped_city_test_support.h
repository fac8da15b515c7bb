#pragma once
// A generated grid city made the current road network for a test's life
// (no pack: the image is fixed up in place and handed to the network), and
// a floor of navmesh cells all marked for ped spawning.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ai/traffic/road/road_network.h"
#include "fixtures/physics_data/qp_writer.h"
#include "fixtures/roads/road_network_builder.h"
#include "resources/mash/mash_object.h"

struct ped_test_city {
  explicit ped_test_city(const road_grid_desc& desc = road_grid_desc{}) : ped_test_city(road_grid(desc)) {}
  explicit ped_test_city(const road_map_desc& desc) {
    image = road_map_image(desc);
    bytes = static_cast<uint8_t*>(std::aligned_alloc(16, (image.size() + 15) / 16 * 16));
    std::memcpy(bytes, image.data(), image.size());
    map = mash_fixup_resource<gb_map>(bytes, static_cast<uint32_t>(image.size()));
    ok = map != nullptr && road_network_use(map, "test", static_cast<uint32_t>(image.size())) != nullptr;
  }
  ~ped_test_city() {
    unload_road_network();
    if (map != nullptr) map->release_members();
    std::free(bytes);
  }
  ped_test_city(const ped_test_city&) = delete;
  ped_test_city& operator=(const ped_test_city&) = delete;

  std::vector<uint8_t> image;
  uint8_t* bytes = nullptr;
  gb_map* map = nullptr;
  bool ok = false;
};

// A w x h floor of 10-unit quads at the origin (two cells a quad), every
// cell with the ped spawn mark.
inline qp_graph marked_cell_floor(uint32_t w, uint32_t h) {
  qp_graph g;
  qp_navmesh floor = qp_grid_floor(w, h, 10.0f, {0, 0, 0}, 0, 0);
  for (qp_cell& c : floor.cells) c.kind = 0x10;
  g.navmeshes.push_back(floor);
  return g;
}
