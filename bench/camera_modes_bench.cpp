// The frame of each chase-derived camera mode against the chase mode's frame
// in the same scene and run: the hero at the origin facing +z on the camera
// kit's level, five hostiles gathered 20 ahead of him in the combat target
// list, the hero camera behind him and the renderer's view set from it.
// "<mode>/ruvade" runs that mode's frame (its chase steps and its own);
// "<mode>/chase" runs the chase mode's frame on the same hero and list.
// Goal: no mode above 1.5x of the chase.

#include <benchmark/benchmark.h>

#include <memory>

#include "bench_ratio.h"
#include "entity/actor/actor.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/model/entity_math.h"
#include "entity_world_bench_scope.h"
#include "fixtures/camera_kit.h"
#include "fixtures/hero_kit/camera_mode_scenes.h"
#include "fixtures/hero_kit/hero_kit.h"
#include "hero/cameras/camera.h"
#include "hero/cameras/modes/combat_camera_modes.h"
#include "hero/cameras/modes/webcast_camera_modes.h"
#include "hero/cameras/targets/combat_target_list.h"
#include "hero/interface/hero_globals.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "render/world/passes/world_view_setup.h"
#include "render/world/world_view.h"

namespace {

constexpr float dt = 1.0f / 30.0f;

// The approach toward the fight's first hostile.
class bench_approach : public camera_mode_webcast_approach {
 public:
  using camera_mode_webcast_approach::camera_mode_webcast_approach;
  entity_handle hero_attack_target() override { return enemy; }
  entity_handle enemy = 0;
};

struct scene {
  scene() {
    hero_kit_bind_classes();
    level = std::make_unique<camera_kit>();
    hero = make_test_hero();
    hero->entity->set_hero(true);
    kit = make_target_kit(camera_mode_fight(5));
    pi = hero->player;
    g_world_view.aspect = 0.75f;
    g_world_view.near_plane = 0.3f;
    g_world_view.far_plane = 1000.0f;
    camera = std::make_unique<quellan_camera>(string_hash("HERO_CAM"), hero->entity);
    const vector3d eye{0.0f, 2.0f, -6.0f}, target{0.0f, 1.0f, 0.0f};
    matrix4x4 m;
    m.set_from_facing_up(vector3d_unit(vector3d_sub(target, eye)), vector3d{0.0f, 1.0f, 0.0f}, eye);
    camera->set_abs_po(m);
    world_view_setup(eye, target, vector3d{0.0f, 1.0f, 0.0f});
    combat_target_list& list = combat_target_list::instance();
    list.clear();
    list.set_camera(camera.get());
    list.tracked_point = vector3d{0.0f, 1.0f, 0.0f};
    auto add = [&](actor* a) {
      auto* r = new combat_target_record(a->handle);
      r->set_kind(1, true);
      list.add(r);
      r->snap_score(1.0f);
    };
    for (actor* a : kit->hostiles) add(a);
    for (actor* a : kit->more_hostiles) add(a);
    approach = std::make_unique<bench_approach>(camera.get());
    approach->enemy = kit->hostiles[0]->handle;
  }
  ~scene() {
    combat_target_list::instance().clear();
    combat_target_list::instance().set_camera(nullptr);
    approach.reset();
    camera.reset();
    kit.reset();
    hero.reset();
    level.reset();
    reset_hero_globals();
  }

  // What each mode needs of the hero to keep working frame after frame.
  void hold(camera_mode_chase* m) {
    switch (m->get_mode_id()) {
      case camera_mode_id_focus_combat:
        pi->current_target = kit->hostiles[0]->handle;
        break;
      case camera_mode_id_webcast_attack: {
        pi->set_webcast_target(kit->hostiles[0]->handle);
        pi->set_webcast_blend(true);
        auto* a = static_cast<camera_mode_webcast_attack*>(m);
        a->phase = 0;
        break;
      }
      default:
        break;
    }
  }
  void run(benchmark::State& state, camera_mode_chase* m) {
    hold(m);
    m->activate(nullptr);
    for (auto _ : state) {
      hold(m);
      m->frame_advance(dt);
      benchmark::DoNotOptimize(m->camera_position);
    }
    // What the mode was doing, so a run that fell back to plain chasing shows.
    if (m->get_mode_id() == camera_mode_id_chase_combat)
      state.counters["framed"] = static_cast<camera_mode_chase_combat*>(m)->framed_count;
    if (m->get_mode_id() == camera_mode_id_focus_combat)
      state.counters["focus"] = static_cast<camera_mode_focus_combat*>(m)->focus_active ? 1 : 0;
    m->deactivate();
    state.SetItemsProcessed(state.iterations());
  }
  camera_mode_chase* mode(int32_t id) { return static_cast<camera_mode_chase*>(camera->mode(id)); }

  entity_world_scope world;
  std::unique_ptr<camera_kit> level;
  std::unique_ptr<test_hero> hero;
  std::unique_ptr<target_kit> kit;
  quellan_dvx_player_interface* pi = nullptr;
  std::unique_ptr<quellan_camera> camera;
  std::unique_ptr<bench_approach> approach;
};

scene& the_scene() {
  static scene s;
  return s;
}

void chase_reference(benchmark::State& state) {
  scene& s = the_scene();
  s.run(state, s.mode(camera_mode_id_chase));
}

void chase_combat_frame(benchmark::State& state) {
  scene& s = the_scene();
  s.run(state, s.mode(camera_mode_id_chase_combat));
}

void focus_combat_frame(benchmark::State& state) {
  scene& s = the_scene();
  s.run(state, s.mode(camera_mode_id_focus_combat));
}

void webcast_approach_frame(benchmark::State& state) {
  scene& s = the_scene();
  s.run(state, s.approach.get());
}

void webcast_attack_frame(benchmark::State& state) {
  scene& s = the_scene();
  s.run(state, s.mode(camera_mode_id_webcast_attack));
}

BENCHMARK(chase_combat_frame)->Name("chase_combat/ruvade");
BENCHMARK(chase_reference)->Name("chase_combat/chase");
BENCHMARK(focus_combat_frame)->Name("focus_combat/ruvade");
BENCHMARK(chase_reference)->Name("focus_combat/chase");
BENCHMARK(webcast_approach_frame)->Name("webcast_approach/ruvade");
BENCHMARK(chase_reference)->Name("webcast_approach/chase");
BENCHMARK(webcast_attack_frame)->Name("webcast_attack/ruvade");
BENCHMARK(chase_reference)->Name("webcast_attack/chase");

}  // namespace

int main(int argc, char** argv) { return bench_ratio_interleaved_main(argc, argv, {"chase"}); }
