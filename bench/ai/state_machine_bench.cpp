// The AI ticks every actor's state machines each frame. Ours: 2,000 machines
// on a three-state graph whose states keep four default transitions each,
// ticked for 1,000 frames (the machine's dispatch, the state's frame, the
// four conditions and the time-out test), against a plain loop over an array
// of objects making the same virtual calls (one state frame and four
// conditions per machine) in the same run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/states/enhanced_state.h"
#include "ai/framework/states/state_factory.h"
#include "ai/framework/states/state_machine.h"
#include "ai/data/state_graph.h"
#include "bench_ratio.h"
#include "core/strings/string_hash.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/anim_graphs/state_graph_builder.h"
#include "fixtures/anim_graphs/state_machine_graphs.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/mash/mash_info.h"
#include "resources/params/param_values.h"

namespace {

constexpr int machine_count = 2000;
constexpr int frame_count = 1000;
constexpr float dt = 1.0f / 60.0f;

// The graph's state: the base frame alone (transitions, time-out).
class bench_state : public enhanced_state {
  MASH_CLASS(bench_state, "machine_bench_state", enhanced_state)

 public:
  bench_state() {}
};

struct ring {
  ring() {
    bind_param_mash_classes();
    register_mash_classes();
    bind_test_state_class<bench_state>();
    buffer = new fixture_buffer(state_graph_image_from_text(machine_graphs::bench_ring));
    mash_info info(2, buffer->data(), buffer->size(), true);
    graph = reinterpret_cast<state_graph*>(info.take(0, 4, sizeof(state_graph)));
    graph->unmash(info, nullptr, 0);
    graph->post_load();
    core = new ai_core();
    for (int i = 0; i < machine_count; ++i) {
      machines.push_back(
          std::make_unique<state_machine>(core, graph, resource_key(compute_string_hash("RING"), 85)));
      machines.back()->tick(dt);  // started: four transitions kept
    }
  }
  fixture_buffer* buffer;
  state_graph* graph;
  ai_core* core;
  std::vector<std::unique_ptr<state_machine>> machines;
};

ring& fixture() {
  static ring r;
  return r;
}

void tick_machines(benchmark::State& state) {
  ring& r = fixture();
  if (r.machines.front()->get_current_state()->get_transitions()->size() != 4) {
    state.SkipWithError("the ring's states did not keep four transitions");
    return;
  }
  for (auto _ : state)
    for (int frame = 0; frame < frame_count; ++frame)
      for (auto& m : r.machines) m->tick(dt);
  state.SetItemsProcessed(state.iterations() * machine_count * frame_count);
}

// The reference: the same calls through plain virtual objects: a state
// frame and the conditions of three classes, as the ring keeps them, kept out
// of line so that each stays a call through the object's table.
struct plain_condition {
  virtual ~plain_condition() = default;
  [[gnu::noinline]] virtual bool condition(float step) { return false; }
  uint8_t active = 1;
};
struct plain_condition_b : plain_condition {
  [[gnu::noinline]] bool condition(float step) override { return step < 0.0f; }
};
struct plain_condition_c : plain_condition {
  [[gnu::noinline]] bool condition(float step) override {
    pending = 106;
    return false;
  }
  uint32_t pending = 106;
};
struct plain_state {
  virtual ~plain_state() = default;
  [[gnu::noinline]] virtual uint32_t frame(float step) {
    hand_over = 0;
    time += step;
    for (plain_condition* c : conditions)
      if (c->active && c->condition(step)) return 1;
    return 106;
  }
  float time = 0.0f;
  uint32_t hand_over = 0;
  std::vector<plain_condition*> conditions;
};

plain_condition* make_plain_condition(int which) {
  plain_condition* made = which == 1 ? new plain_condition_b() : which == 2 ? new plain_condition_c() : new plain_condition();
  benchmark::DoNotOptimize(made);
  return made;
}

void tick_plain(benchmark::State& state) {
  std::vector<std::unique_ptr<plain_condition>> pool;
  std::vector<std::unique_ptr<plain_state>> states;
  for (int i = 0; i < machine_count; ++i) {
    states.push_back(std::make_unique<plain_state>());
    for (int c = 0; c < 4; ++c) {
      pool.emplace_back(make_plain_condition(c % 3));  // as the ring's nodes list them
      states.back()->conditions.push_back(pool.back().get());
    }
  }
  for (auto _ : state)
    for (int frame = 0; frame < frame_count; ++frame)
      for (auto& s : states) benchmark::DoNotOptimize(s->frame(dt));
  state.SetItemsProcessed(state.iterations() * machine_count * frame_count);
}

}  // namespace

BENCHMARK(tick_machines)->Name("state_machine_tick/ruvade/2000x1000")->Unit(benchmark::kMillisecond);
BENCHMARK(tick_plain)->Name("state_machine_tick/plain_virtual/2000x1000")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return bench_ratio_main(argc, argv, {"plain_virtual"}); }
