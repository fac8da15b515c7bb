// The tentacle frame and render passes over 200 script tentacles (ten control
// points each, collide off, drawn by their own polytube of twelve points)
// with a follow engine stepping its rope, against the same tentacles with no
// engine, whose passes do only the bookkeeping and the tube writes, in the
// same run. Goal: engines <= 3x the bare passes. Figures: tentacles per
// second through both passes.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "ai/tentacle/engines/ai_tentacle_engine.h"
#include "ai/tentacle/tentacle_state.h"
#include "bench_ratio.h"
#include "entity/polytube/polytube.h"
#include "entity_world_bench_scope.h"

namespace {

constexpr int tentacle_count = 200;
constexpr int control_points = 10;
constexpr float frame = 1.0f / 60.0f;

int fake_region = 0;

struct tentacle_scene {
  entity_world_scope world;
  std::vector<std::unique_ptr<polytube>> tubes;
  std::vector<std::unique_ptr<tentacle_state>> tentacles_made;
  float t = 0.0f;

  explicit tentacle_scene(bool with_engines) {
    for (int i = 0; i < tentacle_count; ++i) {
      auto tube = std::make_unique<polytube>(string_hash(static_cast<uint32_t>(0x7e000000u + i)), 0u);
      for (int k = 0; k < control_points + 2; ++k)
        tube->add_control_pt(vector3d(static_cast<float>(i), static_cast<float>(k) * 0.5f, 0.0f));
      tube->regions[0] = reinterpret_cast<region*>(&fake_region);
      tube->region_count = 1;
      tube->set_visible(true, false);
      auto state = std::make_unique<tentacle_state>();
      state->attach_polytube(tube.get());
      state->flags &= ~tentacle_state::flag_collide;
      state->set_end_position(vector3d(static_cast<float>(i) + 3.0f, 0.0f, 0.0f));
      if (with_engines) {
        auto* follow = new ai_tentacle_follow();
        follow->configure(0.2f, 1.0f, vector3d(0.0f, -9.8f, 0.0f), 0, true, false);
        state->add_engine(follow);
      }
      tubes.push_back(std::move(tube));
      tentacles_made.push_back(std::move(state));
    }
  }
  ~tentacle_scene() {
    tentacles_made.clear();
    for (auto& tube : tubes) tube->region_count = 0;
  }

  // The ends sway so the ropes never settle.
  void step() {
    t += frame;
    const float sway = t - static_cast<float>(static_cast<int>(t));
    for (int i = 0; i < tentacle_count; ++i)
      tentacles_made[i]->set_end_position(vector3d(static_cast<float>(i) + 3.0f, sway, 0.0f));
    tentacle_frame_pass(frame);
    tentacle_render_pass();
  }
};

void passes(benchmark::State& state, bool with_engines) {
  tentacle_scene s(with_engines);
  if (tentacles().count < static_cast<uint32_t>(tentacle_count)) {
    state.SkipWithError("the tentacles were not listed");
    return;
  }
  for (auto _ : state) s.step();
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * tentacle_count);
}

void with_follow_engines(benchmark::State& state) { passes(state, true); }
void without_engines(benchmark::State& state) { passes(state, false); }

BENCHMARK(with_follow_engines)->Name("tentacle_passes/ruvade");
BENCHMARK(without_engines)->Name("tentacle_passes/bare");

}  // namespace

int main(int argc, char** argv) { return bench_ratio_main(argc, argv, {"bare"}); }
