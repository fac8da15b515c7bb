// The crawl layer's corner tests in a typical room, each crawler asking the
// inner test and, when it finds nothing, the outer one (as the crawl gotos
// do), their probes going to the engine's line checks; against as many raw
// line checks (line_info::check_collision through the same filters) in the
// same run. The probes are counted once before the run, through the real
// line check: each check visits the room's one region of static collision
// once, and those visits are counted, crawler by crawler. The raw reference
// checks, for each crawler, the line its corner probe was last given (a
// probe of that crawler's own) as many times as its tests checked lines.
//
// The room, of real static collision on the crowd kit's floor (top y = 0):
// a crawler 1.5 before a wall (an inner corner), one on a ledge 2 high 0.5
// short of its edge (an outer edge onto its face), one on the open floor
// (nothing: the cheap rejections), one on a wall 0.3 below its top (over
// the top onto it) and one on a wall facing into a slab in its way (inner
// refused by the room above the slab).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "ai/locomotion/crawl/crawl_corner_test_support.h"
#include "ai/locomotion/crawl/crawl_layer_inode.h"
#include "bench_ratio.h"
#include "entity_world_bench_scope.h"
#include "fixtures/crowd_kit/loco_rooms.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/queries/line_info.h"
#include "physics/collision/static_world/region_lists.h"

namespace {

struct pose {
  vector3d at, up, facing;
};

// The region records of the room with their static roots counted.
region_record_services g_room_records{};
uint32_t g_visits = 0;
const void* counted_root(const void* region) {
  ++g_visits;
  return g_room_records.static_root(region);
}

struct scene {
  scene() {
    const std::vector<static_box_leaf_desc> leaves = {
        loco_room::box(vector3d(-25, 0, 1.5f), vector3d(-15, 4, 2.5f)),    // the wall ahead
        loco_room::box(vector3d(-5, 0, -5), vector3d(5, 2, 0.5f)),         // the ledge
        loco_room::box(vector3d(15, 0, 20), vector3d(25, 3, 24)),          // the wall with a top
        loco_room::box(vector3d(-25, 0, 20), vector3d(-15, 8, 21)),        // the tall wall
        loco_room::box(vector3d(-25, 3.5f, 19), vector3d(-15, 3.7f, 20)),  // a slab on its face
    };
    room = std::make_unique<loco_room>(leaves, 60.0f);
    const vector3d world_up(0, 1, 0), ahead(0, 0, 1), on_wall(0, 0, -1);
    const pose poses[] = {
        {{-20, 0.1f, 0}, world_up, ahead},
        {{0, 2.05f, 0}, world_up, ahead},
        {{20, 0.1f, -20}, world_up, ahead},
        {{20, 2.7f, 19.95f}, on_wall, world_up},
        {{-20, 2.0f, 19.95f}, on_wall, world_up},
    };
    for (const pose& p : poses) {
      auto c = std::make_unique<crawl_corner_test::crawler_actor>();
      c->place(p.at, p.up, p.facing);
      c->moving();
      crawlers.push_back(std::move(c));
    }
    crawl_corner_test::recording = nullptr;  // the animation writes go unrecorded
    // One round counted: the line checks of each crawler, and how many
    // transitions it starts; then each crawler's last corner probe line as
    // many times.
    g_room_records = region_records();
    region_record_services counting = g_room_records;
    counting.static_root = &counted_root;
    {
      scoped_install<region_record_services> counted(region_records, counting);
      for (auto& c : crawlers) {
        g_visits = 0;
        found += turns(*c->layer) ? 1 : 0;
        checks += g_visits;
        const line_info& last = c->layer->transition_line;
        for (uint32_t i = 0; i < g_visits; ++i) raw.emplace_back(last.start, last.end);
      }
    }
  }
  ~scene() {
    raw.clear();
    crawlers.clear();
    room.reset();
  }
  static bool turns(crawl_layer_inode& layer) {
    return layer.try_internal_corner(false, false, false) || layer.try_external_corner(false, false, false);
  }
  int round() {
    int n = 0;
    for (auto& c : crawlers) n += turns(*c->layer) ? 1 : 0;
    return n;
  }

  std::unique_ptr<loco_room> room;
  std::vector<std::unique_ptr<crawl_corner_test::crawler_actor>> crawlers;
  std::vector<line_info> raw;
  uint32_t checks = 0;
  int found = 0;
};

scene* g_scene = nullptr;

void corner_tests(benchmark::State& state) {
  scene& s = *g_scene;
  int found = 0;
  for (auto _ : state) found += s.round();
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(s.crawlers.size()));
  state.counters["probes_per_round"] = static_cast<double>(s.checks);
  state.counters["transitions_per_round"] = s.found;
}
BENCHMARK(corner_tests)->Name("crawl_corners/ruvade")->Unit(benchmark::kMicrosecond);

void raw_line_checks(benchmark::State& state) {
  scene& s = *g_scene;
  const local_collision::entfilter_base* entities =
      local_collision::shared_entfilter(local_collision::shared_entfilter_entity_no_capsules);
  const local_collision::static_colgeom_filter_base* statics =
      local_collision::shared_static_filter(local_collision::shared_static_filter_line_segment_test);
  int hits = 0;
  for (auto _ : state) {
    for (line_info& line : s.raw) {
      hits += line.check_collision(entities, statics) ? 1 : 0;
      line.remove_from_check_list();
    }
  }
  benchmark::DoNotOptimize(hits);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(s.crawlers.size()));
}
BENCHMARK(raw_line_checks)->Name("crawl_corners/raw_lines")->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return entity_world_bench_main(argc, argv, g_scene, {"raw_lines"}); }
