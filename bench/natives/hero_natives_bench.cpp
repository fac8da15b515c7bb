// Two costs of the hero and controller natives, each against its floor in
// the same run:
//
// - 100,000 calls each of quellan_is_truly_on_the_ground and
//   quellan_get_pole_swing_speed through their native bodies, against the
//   steps they need in their cheapest form: the game's hero, his player
//   interface (and standing interface) from his table, the fields read and
//   the result pushed on the same script stack;
// - 10,000 frames of the script controller's update (25 buttons and the
//   sticks sampled, the events looked for), against the bare loop of
//   game_control::update over 25 controls bound to the same sources.

#include <benchmark/benchmark.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_test_support.h"
#include "hero/cameras/game_axis.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player_interface/controls/game_control.h"
#include "hero/player_interface/controls/game_control_test_support.h"
#include "hero/states/swing/plr_loco_pole_swinging_state.h"
#include "interfaces/effects/ise_effect_services.h"
#include "interfaces/standing_interface.h"
#include "natives/hero/hero_state_natives.h"
#include "natives/missions/script/script_controller_natives.h"
#include "script/library/script_native_test_support.h"
#include "script/vm/interpreter/script_value.h"
#include "script/script_controller.h"
#include "entity/model/services/game_state.h"

namespace {

constexpr int calls = 100000;
constexpr int frames = 10000;
constexpr float dt = 1.0f / 30.0f;

// A hero on the floor, on a pole, with his player and standing interfaces.
struct hero_world {
  hero_world() {
    entity_test::world_start();
    hero = std::make_unique<actor>(string_hash("bench_hero"), 0u);
    game_state_record with_hero = g_game_state;
    with_hero.hero = hero.get();
    game = std::make_unique<scoped_game_state>(with_hero);
    pi = static_cast<quellan_dvx_player_interface*>(interface_table_get_or_create(
        hero.get(), interface_type_player, []() -> generic_interface* { return new quellan_dvx_player_interface(); }));
    standing_interface* standing = create_standing_interface_on_demand(hero.get());
    standing->flags |= standing_interface::flag_standing;
    pi->state_id = hero_state_pole_swinging;
    pole_swing_params_of(pi)->current_spin_rate = 2.5f;
  }
  ~hero_world() {
    game.reset();
    hero.reset();
    entity_test::world_stop();
  }
  std::unique_ptr<scoped_game_state> game;
  std::unique_ptr<actor> hero;
  quellan_dvx_player_interface* pi = nullptr;
};

std::unique_ptr<script_library_function> body_of(const char* name) {
  for (const script_core_native& entry : hero_state_natives())
    if (std::string(entry.name) == name) return std::unique_ptr<script_library_function>(entry.make(nullptr));
  return nullptr;
}

void BM_hero_queries_natives(benchmark::State& state) {
  hero_world world;
  auto ground = body_of("slf__quellan_is_truly_on_the_ground__t");
  auto speed = body_of("slf__quellan_get_pole_swing_speed__t");
  native_test_thread t;
  for (auto _ : state) {
    float sum = 0.0f;
    for (int i = 0; i < calls; ++i) {
      t.call(ground.get());
      t.call(speed.get());
      sum += script_slot_read<float>(t.thread.stack.top - 4) + script_slot_read<float>(t.thread.stack.top - 8);
      t.thread.stack.top = t.thread.stack.base;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * calls * 2);
}

// The floor: each query's steps written out once, without the frame's
// argument handling or the natives' own checks beyond the ones that keep
// the reads safe.
void BM_hero_queries_floor(benchmark::State& state) {
  hero_world world;
  native_test_thread t;
  for (auto _ : state) {
    float sum = 0.0f;
    for (int i = 0; i < calls; ++i) {
      {
        entity_base* hero = game_hero();
        auto* pi = static_cast<player_interface*>(entity_get_interface(hero, interface_type_player));
        const bool on = pi->is_on_ground() &&
                        (standing_interface_flags_of(hero) & standing_interface::flag_standing) != 0 &&
                        !pi->is_wall_sprinting();
        script_stack_push_num(&t.thread.stack, on ? 1.0f : 0.0f);
      }
      {
        entity_base* hero = game_hero();
        auto* pi = static_cast<quellan_dvx_player_interface*>(entity_get_interface(hero, interface_type_player));
        float result = 0.0f;
        if (pi->get_state_id() == hero_state_pole_swinging) {
          const float lo = plr_loco_pole_swinging_state::min_spin_rate;
          const float hi = plr_loco_pole_swinging_state::max_spin_rate;
          result = (pole_swing_params_of(pi)->current_spin_rate - lo) / (hi - lo);
        }
        script_stack_push_num(&t.thread.stack, result);
      }
      sum += script_slot_read<float>(t.thread.stack.top - 4) + script_slot_read<float>(t.thread.stack.top - 8);
      t.thread.stack.top = t.thread.stack.base;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * calls * 2);
}

// ---- the script controller ----

void make_control(script_controller_control* bytes) { (new (bytes) game_control)->clear(); }
void unmake_control(script_controller_control* bytes) {
  std::launder(reinterpret_cast<game_control*>(bytes))->~game_control();
}
void make_axis(script_controller_axis* bytes) { new (bytes) game_axis; }
void unmake_axis(script_controller_axis* bytes) { std::launder(reinterpret_cast<game_axis*>(bytes))->~game_axis(); }

// Scripted pads whose buttons and sticks move every few frames, so that
// presses, releases and their events happen along the run.
void move_input(scripted_input& input, int frame) {
  for (uint32_t slot = 1; slot < 31; ++slot) {
    input.keyboard->previous[slot] = input.keyboard->levels[slot];
    input.keyboard->levels[slot] = ((frame + static_cast<int>(slot)) / 7) % 2 == 0 ? 0.0f : 0.8f;
  }
  input.manager().write_frame_record();  // as the frame's poll
}

void BM_controller_update_ruvade(benchmark::State& state) {
  entity_test::world_start();
  {
    script_hero_services s = script_hero();
    s.construct_control = make_control;
    s.destroy_control = unmake_control;
    s.construct_axis = make_axis;
    s.destroy_axis = unmake_axis;
    script_hero.install(s);
  }
  {
    scripted_input input;
    script_controller_create();
    for (auto _ : state) {
      for (int f = 0; f < frames; ++f) {
        move_input(input, f);
        script_controller_update(g_script_controller, dt);
      }
      benchmark::DoNotOptimize(g_script_controller);
    }
    script_controller_destroy();
  }
  script_hero.reset();
  entity_test::world_stop();
  state.SetItemsProcessed(state.iterations() * frames);
}

// The floor: 25 controls on the same sources, updated in a bare loop.
void BM_controller_update_floor(benchmark::State& state) {
  entity_test::world_start();
  {
    scripted_input input;
    std::vector<game_control> controls(script_controller::control_count);
    for (uint32_t i = 0; i < controls.size(); ++i) {
      controls[i].clear();
      controls[i].set_source(i);
      controls[i].set_device(game_control::any_device);
    }
    for (auto _ : state) {
      for (int f = 0; f < frames; ++f) {
        move_input(input, f);
        for (game_control& c : controls) c.update(dt, false, false);
      }
      benchmark::DoNotOptimize(controls.data());
    }
  }
  entity_test::world_stop();
  state.SetItemsProcessed(state.iterations() * frames);
}

}  // namespace

BENCHMARK(BM_hero_queries_natives)->Name("hero_queries/ruvade/natives")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_hero_queries_floor)->Name("hero_queries/floor/natives")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_controller_update_ruvade)->Name("controller_update/ruvade/frames")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_controller_update_floor)->Name("controller_update/floor/frames")->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) { return bench_ratio_interleaved_main(argc, argv, {"floor"}); }
