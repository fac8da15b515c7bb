// The swift locomotion state against the biped goto: 200 swift actors of
// the locomotion kit, each on its swift surface layer with the swift
// locomotion state following the core's path request, and 200 walkers on
// their biped layer with the pathed goto following their path module's
// request, in the same world and the same run. Both paths are the kit's
// scripted requests (the next point ahead, the goal far away) and both
// actors are moved by the kit's kinematic mover, so the two actor-frames
// differ only by their layers and states: the swift layer's frame (the crawl
// layer's gravity decision, the permissions, the surface class, the
// stalled-fall watch) and the swift state's (surface normal refresh, the
// obstacle probe, point handling) against the biped layer's and the pathed
// goto's. The goal is within 3x.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/states/state_machine.h"
#include "ai/locomotion/loco_kit_test_support.h"
#include "ai/locomotion/swift/swift_locomotion_state.h"
#include "ai/locomotion/swift/swift_surface_layer_inode.h"
#include "ai/modules/ai_basic_inode.h"
#include "ai/pathfinding/ai_path.h"
#include "bench_ratio.h"
#include "entity_world_bench_scope.h"
#include "resources/classes/mash_name_hash.h"

namespace {

constexpr int actors = 200;
constexpr float frame_time = 1.0f / 30.0f;

struct scene {
  loco_world world;
  std::vector<std::unique_ptr<ai_path>> paths;
  std::vector<std::unique_ptr<loco_walker>> swift;
  std::vector<std::unique_ptr<loco_walker>> bipeds;
  int swift_running = 0;

  scene() {
    world.path_route = {vector3d(0.0f, 0.0f, 50000.0f)};
    loco_kit_options o;
    o.keep_animation_writes = false;
    for (int i = 0; i < actors; ++i) {
      o.start = vector3d(static_cast<float>(i % 20) * 3.0f, 0.0f, static_cast<float>(i / 20) * 3.0f);
      const vector3d goal(o.start.x, 0.0f, 100000.0f);

      o.with_biped_layer = true;
      bipeds.push_back(std::make_unique<loco_walker>(o));
      loco_walker& b = *bipeds.back();
      b.navigate_to(goal);
      // The machine is built, then the straight goto hands over to the
      // pathed one.
      b.frame(frame_time);
      b.frame(frame_time);

      o.with_biped_layer = false;
      swift.push_back(std::make_unique<loco_walker>(o));
      loco_walker& s = *swift.back();
      auto* layer = new swift_surface_layer_inode();
      s.core->add_inode(layer);
      layer->set_owner(s.core);
      s.core->locomotion_layer = layer;
      layer->make_active();
      auto* basic = static_cast<ai_basic_inode*>(s.core->add_inode(new ai_basic_inode()));
      basic->params().set_int(mash_name_hash("currently_controlling_ai"), 1);
      paths.push_back(std::make_unique<ai_path>());
      s.core->path = paths.back().get();
      s.navigate_to(goal);
      // Built, then planned once the layer's repath wait comes round.
      for (int f = 0; f < 10; ++f) s.frame(frame_time);
      const state_machine* m = s.core->locomotion_machine;
      if (m != nullptr && m->get_current_state() != nullptr &&
          m->get_current_state()->is_a(swift_locomotion_state::mash_class_hash))
        ++swift_running;
    }
  }
  ~scene() {
    for (auto& s : swift) s->core->path = nullptr;
    swift.clear();
    bipeds.clear();
    paths.clear();
  }
};

scene* current = nullptr;

void run(benchmark::State& state, std::vector<std::unique_ptr<loco_walker>>& crowd) {
  for (auto _ : state) {
    for (auto& w : crowd) w->frame(frame_time);
  }
  state.counters["us_per_actor_frame"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * actors, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  benchmark::DoNotOptimize(crowd.front()->position());
}

void swift_frame(benchmark::State& state) {
  run(state, current->swift);
  state.counters["swift_states_running"] = current->swift_running;
}
BENCHMARK(swift_frame)->Name("swift_locomotion/ruvade")->Unit(benchmark::kMicrosecond);

void biped_frame(benchmark::State& state) { run(state, current->bipeds); }
BENCHMARK(biped_frame)->Name("swift_locomotion/biped_goto")->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return entity_world_bench_main(argc, argv, current, {"biped_goto"}); }
