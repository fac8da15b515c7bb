// Recomputing the wanted districts over a city of 30 x 30 districts: the
// breadth-first walk from the hero's district, the item map with its
// parents, the sort by distance and the request list's selection — one
// stream-set pass per iteration, the hero a little farther along each time.
#include <benchmark/benchmark.h>

#include <cfloat>
#include <memory>
#include <vector>

#include "core/base/service_table.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity.h"
#include "entity/model/services/game_state.h"
#include "fixtures/city/districts/district_graph_writer.h"
#include "world/streaming/regions/district_graph.h"
#include "world/streaming/district_streaming.h"
#include "world/streaming/regions/region.h"

namespace {

struct city {
  explicit city(uint32_t side, float cell, uint32_t slots) {
    std::vector<uint8_t> bytes = district_grid(side, side, cell, 50.0f).build();
    district_graph graph;
    district_graph_read(bytes.data(), static_cast<uint32_t>(bytes.size()), graph, "bench");
    table = std::make_unique<region_table>(graph);
    std::vector<district_info_entry> info(table->regions.size());
    for (size_t i = 0; i < info.size(); ++i) {
      snprintf(info[i].name, sizeof info[i].name, "%s", table->regions[i]->name.c_str());
      info[i].ground_height = FLT_MAX;
    }
    set_world_region_table(table.get());
    table->apply_district_info(info.data(), static_cast<uint32_t>(info.size()));
    // Stream items as start-up makes them, without packs to load.
    descriptor.slot_count = slots;
    table->stream_set.clear();
    table->stream_set.collect = district_wanted_list_callback;
    table->stream_set.add_group(&descriptor, nullptr);
    for (region* r : table->regions) {
      const uint32_t key[2] = {stream_request_district, static_cast<uint32_t>(r->index)};
      r->stream_item = table->stream_set.add_node(r->name.c_str(), key, &descriptor);
    }
    table->stream_set.built = 1;
  }
  ~city() {
    table->stream_set.clear();
    set_world_region_table(nullptr);
  }
  partition_descriptor descriptor{};
  std::unique_ptr<region_table> table;
};

void BM_WantedDistrictRecompute(benchmark::State& state) {
  entity_handle_table_init();
  {
    entity hero;
    world_game_services s = world_game();
    s.world_exists = [] { return true; };
    s.hero_placed = [] { return true; };
    scoped_install<world_game_services> installed(world_game, s);
    game_state_record game = g_game_state;
    game.hero = &hero;
    scoped_game_state with_hero(game);
    const float cell = 100.0f;
    city c(30, cell, 9);
    float x = 1450.0f;
    size_t wanted = 0;
    for (auto _ : state) {
      x += 5.0f;
      if (x > 1600.0f) x = 1400.0f;
      hero.set_rel_position(vector3d(x, 10.0f, 1450.0f));
      c.table->stream_set.run_pass();
      wanted = c.table->stream_set.groups[0]->selection.size();
      benchmark::DoNotOptimize(wanted);
    }
    // The time per iteration is the time of one update; the counter shows
    // the walk found the districts it should.
    state.counters["wanted"] = static_cast<double>(wanted);
  }
  entity_handle_table_free();
}
BENCHMARK(BM_WantedDistrictRecompute)->Unit(benchmark::kMicrosecond);

}  // namespace
