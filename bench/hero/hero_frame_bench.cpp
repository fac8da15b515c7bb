// The hero's frame: the hero interface's frame_advance and late_frame_advance
// on the kit's test hero, against the base player interface's frame alone
// (player_interface::frame_advance, which the hero's frame runs among its
// steps) on the same hero in the same run. The hero flies (a jump), so the
// air, gravity and web steps take their working branches, and the states
// ask for the web shot and the ground avoidance every frame.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench_ratio.h"
#include "core/base/service_table.h"
#include "entity_world_bench_scope.h"
#include "fixtures/hero_kit/hero_kit.h"
#include "hero/interface/hero_globals.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player_interface/player_interface_frame.h"
#include "hero/player_interface/player_interface_setup.h"

namespace {

constexpr float frame_time = 1.0f / 60.0f;

struct scene {
  scene() {
    hero_kit_bind_classes();
    hero = make_test_hero();
    pi = hero->player;
    pi->state_id = pi->last_frame_state_id = hero_state_jump;
  }
  ~scene() {
    hero.reset();
    reset_hero_globals();
  }
  entity_world_scope world;
  scoped_install<player_interface_setup_services> setup{player_interface_setup, player_interface_setup_answers()};
  std::unique_ptr<test_hero> hero;
  quellan_dvx_player_interface* pi = nullptr;
};

scene& the_scene() {
  static scene s;
  return s;
}

void hero_frame_ruvade(benchmark::State& state) {
  quellan_dvx_player_interface& pi = *the_scene().pi;
  for (auto _ : state) {
    pi.frame_advance(frame_time);
    // The swing states' requests of this frame.
    pi.set_frame_action_bits(0x3, true);
    pi.late_frame_advance(frame_time);
    // The frame moves the hero's state on; keep him flying.
    pi.last_frame_state_id = hero_state_jump;
    benchmark::DoNotOptimize(pi.travel_heading);
  }
}
BENCHMARK(hero_frame_ruvade)->Name("hero_world/ruvade");

void hero_frame_base(benchmark::State& state) {
  quellan_dvx_player_interface& pi = *the_scene().pi;
  for (auto _ : state) {
    player_interface_frame_advance(pi, frame_time);
    pi.last_frame_state_id = hero_state_jump;
    benchmark::DoNotOptimize(pi.frame_velocity);
  }
}
BENCHMARK(hero_frame_base)->Name("hero_world/base");

}  // namespace

int main(int argc, char** argv) { return bench_ratio_main(argc, argv, {"base"}); }
