#pragma once
// A road network in a loaded pack: the map image goes into the pack "game"
// as the level "level"'s block map, and load_road_network runs in that
// pack's context. Regions are boxes along x that tests may set.

#include <gtest/gtest.h>

#include <vector>

#include "ai/traffic/road/road_network.h"
#include "ai/framework/ai_world_services.h"
#include "ai/traffic/road/traffic_lanes.h"
#include "core/base/service_table.h"
#include "fixtures/packs/pack_writer.h"
#include "fixtures/roads/road_network_builder.h"
#include "render/world_data/world_data.h"
#include "resources/packs/pack_test_support.h"
#include "resources/packs/resource_context.h"
#include "resources/packs/partitions/resource_partition.h"

namespace road_test {

struct box {
  vector3d min, max;
  std::vector<uint32_t> connections{};
};
inline std::vector<box>& regions() {
  static std::vector<box> r;
  return r;
}
inline uint32_t region_count() { return static_cast<uint32_t>(regions().size()); }
inline bool region_contains(uint32_t i, const vector3d& p) {
  const box& b = regions().at(i);
  return p.x >= b.min.x && p.x <= b.max.x && p.z >= b.min.z && p.z <= b.max.z;
}
inline uint32_t region_connection_count(uint32_t i) { return static_cast<uint32_t>(regions().at(i).connections.size()); }
inline uint32_t region_connected(uint32_t i, uint32_t c) { return regions().at(i).connections.at(c); }
inline bool region_bounds(uint32_t i, vector3d* min, vector3d* max) {
  *min = regions().at(i).min;
  *max = regions().at(i).max;
  return true;
}

class road_network_test : public pack_test::system_test {
 protected:
  void SetUp() override {
    system_test::SetUp();
    install_world_data_resource_handlers();
    regions().clear();
  }
  void TearDown() override {
    release_traffic_lanes();
    unload_road_network();
    if (loaded_) {
      resource_partition_get(0)->unload_all();
      resource_partition_get(0)->streamer.wait_until_settled(nullptr, 0.02f);
    }
    system_test::TearDown();
  }

  // Loads the pack as "game" (it stays until the tear-down).
  void load_pack(pack_writer& w) {
    root_.add_pack("game", w.build());
    start({1}, 0x100000);
    EXPECT_TRUE(resource_partition_get(0)->streamer.queue_request("game", 0));
    resource_partition_get(0)->streamer.wait_until_settled(nullptr, 0.02f);
    loaded_ = true;
  }
  // Loads the image as the level's map; true when load_road_network took it.
  bool load_image(const std::vector<uint8_t>& image) {
    pack_writer w;
    w.add("level", gb_map_resource_type, image);
    load_pack(w);
    resource_context_scope scope(slot());
    return load_road_network("level") != nullptr;
  }
  bool load(const road_map_desc& desc) { return load_image(road_map_image(desc)); }
  bool load_and_build(const road_map_desc& desc) {
    if (!load(desc)) return false;
    build_traffic_lanes();
    return g_traffic_lanes_ready;
  }

  const traffic_lane& lane_of(uint16_t segment, uint32_t direction, uint32_t i) {
    const road_segment* s = g_road_network->segments.data[segment];
    return g_traffic_lanes[s->lists[direction][i]];
  }
  uint32_t lane_index(uint16_t segment, uint32_t direction, uint32_t i) {
    return g_road_network->segments.data[segment]->lists[direction][i];
  }

  scoped_install<ai_world_services> region_services{ai_world, [] {
    ai_world_services s = ai_world();
    s.region_count = region_count;
    s.region_contains = region_contains;
    s.region_connection_count = region_connection_count;
    s.region_connected = region_connected;
    s.region_bounds = region_bounds;
    return s;
  }()};
  bool loaded_ = false;
};

// n isolated straight segments along x (no intersections, no nodes), 10
// apart in z, each with the given profile.
inline road_map_desc isolated_segments(uint32_t n, const road_map_desc::profile& profile) {
  road_map_desc m;
  m.profiles = {profile};
  for (uint32_t i = 0; i < n; ++i) {
    const float z = 40.0f * static_cast<float>(i);
    m.points.push_back({0.0f, 0.0f, z});
    m.points.push_back({100.0f, 0.0f, z});
    road_map_desc::segment s;
    s.point_a = static_cast<uint16_t>(2 * i);
    s.point_b = static_cast<uint16_t>(2 * i + 1);
    m.segments.push_back(s);
  }
  return m;
}

}  // namespace road_test
