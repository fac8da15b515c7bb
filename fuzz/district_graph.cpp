// District graphs (".dsg") and district info: the input is a resource block
// read by the real readers; a graph that reads is built into a region table
// and queried, so every count, offset and neighbour index it carries is
// exercised.
#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "world/streaming/regions/district_graph.h"
#include "world/streaming/regions/district_info.h"
#include "world/streaming/regions/region.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_quiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_buffer buf(data, size);
  std::vector<district_info_entry> info;
  district_info_read(buf.data(), buf.size(), info, "fuzz");
  district_graph graph;
  if (!district_graph_read(buf.data(), buf.size(), graph, "fuzz")) return 0;
  if (graph.nodes.size() > 64) return 0;  // the table's limit is tested on its own
  region_table table(graph);
  if (table.region_count > 0 && !info.empty())
    table.apply_district_info(info.data(), static_cast<uint32_t>(info.size()));
  std::vector<region*> found;
  for (region* r : table.regions) {
    for (uint16_t c : r->connections)
      if (c >= table.regions.size()) __builtin_trap();
    table.collect_districts_at_point(r->centre, found);
    if (found.size() > 10) __builtin_trap();
  }
  return 0;
}
