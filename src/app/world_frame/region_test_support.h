// Shared by the game's tests: a region table built from a district graph
// written by the fixtures, as the level's ".dsg" would give it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "fixtures/city/districts/district_graph_writer.h"
#include "world/streaming/regions/district_graph.h"
#include "world/streaming/regions/region.h"

namespace game_test {

// A table of the graph's districts, the caller's to delete (null when the
// graph does not read back, which fails the test).
inline region_table* make_region_table(const district_graph_writer& graph_writer) {
  std::vector<uint8_t> bytes = graph_writer.build();
  district_graph graph;
  if (!district_graph_read(bytes.data(), static_cast<uint32_t>(bytes.size()), graph, "test")) {
    ADD_FAILURE() << "the district graph does not read back";
    return nullptr;
  }
  return new region_table(graph);
}

}  // namespace game_test
