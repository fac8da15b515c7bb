// The jump flight's frame on the kit's test hero in the kit's arena, the
// hero high above open floor with nothing in reach: with a graph node that
// names every exit of the flight, every check is asked (and finds nothing)
// each frame; the reference is the same frame on a node that names none, so
// only the checks asked whatever the node says run. Both on the same arena
// in the same run: the figure is what offering the exits costs.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "entity_world_bench_scope.h"
#include "hero/interface/hero_globals.h"
#include "hero/states/ground/hero_ground_test_support.h"
#include "hero/states/air/plr_loco_jump_fly_state.h"

namespace {

constexpr float frame_time = 1.0f / 60.0f;

struct scene {
  explicit scene(const std::vector<std::string>& nodes) {
    hero_ground_test::bind_rig_classes();
    rig = std::make_unique<hero_ground_test::ground_rig>(nodes);
    rig->place(vector3d(0.0f, 40.0f, -30.0f), vector3d(-1.0f, 0.0f, 0.0f));
    rig->standing_on_floor(false);
    state = rig->enter<plr_loco_jump_fly_state>("jump_fly", nodes.size() > 1 ? "jump_launch" : nullptr);
    rig->stick(1.0f, vector3d(-1.0f, 0.0f, 0.0f));
    if (state != nullptr) state->frame_advance(frame_time);
  }
  ~scene() {
    rig.reset();
    reset_hero_globals();
  }
  // The hero held where he is: in the air, neither rising nor falling.
  void hold() {
    rig->hero->physical->velocity = vector3d(0.0f, 0.0f, 0.0f);
    rig->hero->physical->pending_velocity_change = vector3d(0.0f, 0.0f, 0.0f);
    state->flight_time = 0.5f;
  }
  entity_world_scope world;
  std::unique_ptr<hero_ground_test::ground_rig> rig;
  plr_loco_jump_fly_state* state = nullptr;
};

void run(benchmark::State& st, const std::vector<std::string>& nodes) {
  scene s(nodes);
  if (s.state == nullptr || !s.rig->ok()) {
    st.SkipWithError("the rig did not load");
    return;
  }
  for (auto _ : st) {
    s.hold();
    benchmark::DoNotOptimize(s.state->frame_advance(frame_time));
  }
}

void jump_fly_frame_ruvade(benchmark::State& st) {
  run(st, {"jump_fly", "standing", "jump_launch", "swing_launch", "falling", "crawl", "wall_sprint", "air_evade",
           "combat", "ranged_hit_switch", "wall_grind", "pole_swinging", "put_down_ai", "put_down_obj", "wallplant",
           "yoyo", "wounded"});
}
BENCHMARK(jump_fly_frame_ruvade)->Name("jump_fly_frame/ruvade");

void jump_fly_frame_none_named(benchmark::State& st) { run(st, {"jump_fly"}); }
BENCHMARK(jump_fly_frame_none_named)->Name("jump_fly_frame/none_named");

}  // namespace

int main(int argc, char** argv) { return bench_ratio_main(argc, argv, {"none_named"}); }
