// The mission manager's eligibility refresh in free roam over a world of 300
// mission headers, 10,000 frames per iteration, against the same walk of the
// world executable with a header visitor that does nothing (the script
// machine's walk alone). A third of the headers are plain map missions, a
// third carry two requirements on "gv_missions", and a third have a clock
// window that the clock lies outside (rejected on every frame). After the
// first frames every offered header is filed, so a frame is the walk, the
// rules and the skip of filed headers: the steady cost of state 1.
// Before the run the offered count is checked.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "core/strings/string_hash.h"
#include "entity/events/event_registry.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity.h"
#include "entity/model/services/game_state.h"
#include "fixtures/missions/mission_world_writer.h"
#include "fixtures/scripts/script_machine.h"
#include "world/missions/mission_header.h"
#include "world/missions/mission_manager.h"
#include "world/missions/mission_manager_hooks.h"
#include "world/peds/spawn_tables/regions/region_spawn_manager.h"

namespace {

constexpr int header_count = 300;
constexpr int frames_per_iteration = 10000;

class empty_header_visitor final : public mission_header_visitor {
 public:
  using mission_header_visitor::mission_header_visitor;
  uint32_t visit(script_instance* instance) override {
    benchmark::DoNotOptimize(instance);
    return 0;
  }
};

struct world {
  world() {
    entity_handle_table_init();
    event_registry_setup();
    hero = std::make_unique<entity>(string_hash("hero"), 0);
    hero->set_abs_position(vector3d(0.0f, 0.0f, 0.0f));
    g_game_state.hero = hero.get();
    machine.load_master_vars();
    mission_world_def def;
    def.world = "benchworld";
    for (int i = 0; i < header_count; ++i) {
      mission_header_def h;
      h.instance_name = "h" + std::to_string(i);
      h.name = h.instance_name;
      h.script_index = static_cast<float>(i % 300);
      switch (i % 3) {
        case 0:
          break;
        case 1:
          h.flags = 1u << 3;  // requirements on gv_missions: 1 done, 2 not
          h.requirements[0] = 1.0f;
          h.requirements[1] = -2.0f;
          break;
        case 2:
          h.flags = 1u << 12;  // 01:00 to 02:00, the clock is at 12:00
          h.window_start = 3600;
          h.window_end = 7200;
          break;
      }
      def.headers.push_back(h);
    }
    std::string error;
    if (machine.add_image(mission_world_executable_name(def), mission_world_image(def, &error), &error) == nullptr) {
      std::fprintf(stderr, "mission_eligibility_bench: %s\n", error.c_str());
      std::abort();
    }
    missions.assign(303, 0.0f);
    missions[1] = 1.0f;
    manager = std::make_unique<mission_manager>();
    manager->missions_var = missions.data();
    manager->missions_count = static_cast<uint32_t>(missions.size());
    manager->load_world_missions(def.world.c_str(), nullptr);
    manager->state = ms_between_missions;
    manager->clock_seconds = 43200;
    manager->refresh_eligibility_fully();
    const size_t offered = manager->eligible_list.size();
    if (manager->world_executable == nullptr || offered != 200) {
      std::fprintf(stderr, "mission_eligibility_bench: %zu headers offered, 200 expected\n", offered);
      std::abort();
    }
  }
  script_machine machine;
  std::unique_ptr<entity> hero;
  std::vector<float> missions;
  std::unique_ptr<mission_manager> manager;
  scoped_game_state with_hero{g_game_state};  // the game: the world's hero
};

world& the_world() {
  static world* w = new world();  // lives for the run
  return *w;
}

void BM_refresh(benchmark::State& state) {
  world& w = the_world();
  for (auto _ : state)
    for (int f = 0; f < frames_per_iteration; ++f) w.manager->refresh_eligibility();
  state.SetItemsProcessed(state.iterations() * frames_per_iteration);
}

void BM_walk(benchmark::State& state) {
  world& w = the_world();
  for (auto _ : state)
    for (int f = 0; f < frames_per_iteration; ++f) {
      empty_header_visitor v(*w.manager);
      v.walk(w.manager->world_executable);
    }
  state.SetItemsProcessed(state.iterations() * frames_per_iteration);
}

BENCHMARK(BM_refresh)->Name("eligibility/ruvade/300_headers_10000_frames")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_walk)->Name("eligibility/walk/300_headers_10000_frames")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench_ratio_main(argc, argv, {"walk"}); }
