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
#include "fixtures/render_data/camera_kit.h"
#include "fixtures/hero_kit/scenes/camera_mode_scenes.h"
#include "fixtures/hero_kit/hero_kit.h"
#include "hero/cameras/camera.h"
#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/als_stand_in_test_support.h"
#include "anim/controller/animation_controller.h"
#include "core/strings/string_hash.h"
#include "hero/cameras/modes/chase/combat_camera_modes.h"
#include "hero/cameras/modes/chase/ride_camera_modes.h"
#include "hero/cameras/modes/chase/sync_attack_camera_mode.h"
#include "hero/cameras/modes/chase/traversal_camera_modes.h"
#include "hero/cameras/modes/chase/webcast_camera_modes.h"
#include "hero/cameras/targets/combat_target_list.h"
#include "hero/interface/hero_globals.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "render/city/passes/world_view_setup.h"
#include "render/city/view/world_view.h"

namespace {

// Times one frame of each chase-derived camera mode, paired with a run of the plain chase mode.
// All benchmarks share one scene, built on first use, that holds the hero, the hostiles, the
// camera and the combat target list. Each benchmark picks a mode and passes it to run, which
// activates it, steps it by a fixed 1/30 s and deactivates it. Because the scene outlives each
// run, hold puts the hero back into the state the mode needs before activation and before every
// frame.
constexpr float dt = 1.0f / 30.0f;

// The approach toward the fight's first hostile.
class bench_approach : public camera_mode_webcast_approach {
 public:
  using camera_mode_webcast_approach::camera_mode_webcast_approach;
  // Hands back the handle the scene stored, so the approach has a target whatever the hero is
  // doing.
  entity_handle hero_attack_target() override { return enemy; }
  entity_handle enemy = 0;
};

// Owns everything the modes read and points several shared objects at its own members: the target
// list at the camera, the hero's als at the scripted system, and two animation controller slots at
// sync_handles. The destructor has to undo each of these before the members go away.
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
    // The camera looks from 2 up and 6 behind the hero to a point 1 above his feet: the difference
    // is (0, -1, 6), about (0, -0.16, 0.99) once made unit length, so it faces +z and slightly
    // down.
    m.set_from_facing_up(vector3d_unit(vector3d_sub(target, eye)), vector3d{0.0f, 1.0f, 0.0f}, eye);
    camera->set_abs_po(m);
    // Uses the same eye and target as the camera's own matrix, so the view and the camera agree
    // from the first frame.
    world_view_setup(eye, target, vector3d{0.0f, 1.0f, 0.0f});
    combat_target_list& list = combat_target_list::instance();
    list.clear();
    list.set_camera(camera.get());
    list.tracked_point = vector3d{0.0f, 1.0f, 0.0f};
    // Wraps an actor's handle in a record and adds it to the list; the score is snapped to 1 only
    // after the record is in the list.
    auto add = [&](actor* a) {
      auto* r = new combat_target_record(a->handle);
      r->set_kind(1, true);
      list.add(r);
      r->snap_score(1.0f);
    };
    for (actor* a : kit->hostiles) add(a);
    for (actor* a : kit->more_hostiles) add(a);
    approach = std::make_unique<bench_approach>(camera.get());
    // The kit must supply at least two entries in hostiles: the first serves as target and
    // animation partner, the second as the held prop.
    approach->enemy = kit->hostiles[0]->handle;
    hero->als->system = &als.system;
    // The hero and the first hostile play a synchronised animation, the
    // hostile leading.
    partner = kit->hostiles[0];
    // Both original controllers are kept so the destructor can put them back; otherwise the actors
    // would be left pointing into this scene's sync_handles.
    saved_handles[0] = hero->entity->anim_controller;
    saved_handles[1] = partner->anim_controller;
    // Both handles are created and installed on their actors before the hero's is linked to the
    // partner's as its master.
    sync_handles[0].create(hero->entity, nullptr, 0);
    sync_handles[1].create(partner, nullptr, 0);
    hero->entity->anim_controller = &sync_handles[0];
    partner->anim_controller = &sync_handles[1];
    sync_handles[0].set_sync_master(&sync_handles[1], 0);
    // A copy of the matrix, not a pointer, so it still holds the starting pose after a mode or
    // hold has moved the hero.
    standing_po = *hero->entity->world_po;
  }
  ~scene() {
    // The hero's handle is unlinked from its master before either is released, so it never refers
    // to a released one.
    sync_handles[0].set_sync_master(nullptr, 0);
    sync_handles[0].release();
    sync_handles[1].release();
    hero->entity->anim_controller = saved_handles[0];
    partner->anim_controller = saved_handles[1];
    hero->als->system = nullptr;
    // The list is emptied and loses its camera while the hostiles and the camera still exist; it
    // is a shared instance and would otherwise keep a pointer to a destroyed camera.
    combat_target_list::instance().clear();
    combat_target_list::instance().set_camera(nullptr);
    // The approach was built on the camera pointer, so it goes first, followed by the camera and
    // then the actors and the level.
    approach.reset();
    camera.reset();
    kit.reset();
    hero.reset();
    level.reset();
    reset_hero_globals();
  }

  // What each mode needs of the hero to keep working frame after frame.
  void hold(camera_mode_chase* m) {
    const int32_t id = m->get_mode_id();
    // Drops the flags a previous mode's run may have set, such as hold_anim, since the scripted
    // system is shared by all runs.
    als.base.ints.clear();
    pi->state_id = hero_state_standing;
    pi->set_vertical_jump_flag(false);
    // Returns the hero to his starting pose, which also undoes the wall pose left by an earlier
    // wallplant run. The wallplant mode is skipped because its case below sets a pose of its own.
    if (id != camera_mode_id_wallplant) hero->entity->set_abs_po(standing_po);
    switch (id) {
      case camera_mode_id_vert_cam:
        pi->state_id = hero_state_jump;
        pi->set_vertical_jump_flag(true);
        break;
      case camera_mode_id_wallplant:
        pi->state_id = hero_state_wall_plant;
        hero->entity->set_abs_po(camera_mode_planted_hero(vector3d{0.0f, 1.0f, 0.0f}, vector3d{-1.0f, 0.0f, 0.0f}));
        // Cleared before every frame so that no release time carries over from one frame to the
        // next.
        static_cast<camera_mode_wallplant*>(m)->release_time = 0.0f;
        break;
      case camera_mode_id_prop_throw:
        pi->state_id = hero_state_prop_throw;
        // A hostile stands in for the prop: the hero needs only a handle here.
        pi->held_prop = kit->hostiles[1]->handle;
        als.base.ints[compute_string_hash("hold_anim")] = 1;
        break;
      case camera_mode_id_brombo_ride:
        als.base.ints[compute_string_hash("cam_use_brombo_cam")] = 1;
        als.base.ints[compute_string_hash("cam_use_brombo_dash_cam")] = 1;
        break;
      default:
        break;
    }
    switch (id) {
      case camera_mode_id_focus_combat:
        pi->current_target = kit->hostiles[0]->handle;
        break;
      case camera_mode_id_webcast_attack: {
        pi->set_webcast_target(kit->hostiles[0]->handle);
        pi->set_webcast_blend(true);
        auto* a = static_cast<camera_mode_webcast_attack*>(m);
        // Forced back to 0 before every frame, so each timed frame starts in the same phase
        // instead of moving on through the attack.
        a->phase = 0;
        break;
      }
      default:
        break;
    }
  }
  // The library may call a benchmark several times while it settles on an iteration count, so each
  // call pairs its own activate with a deactivate and leaves the shared mode ready for the next.
  void run(benchmark::State& state, camera_mode_chase* m) {
    hold(m);
    m->activate(nullptr);
    for (auto _ : state) {
      // Runs inside the timed loop, so its cost is part of every figure, the chase reference's
      // included.
      hold(m);
      m->frame_advance(dt);
      benchmark::DoNotOptimize(m->camera_position);
    }
    // What the mode was doing, so a run that fell back to plain chasing shows.
    if (m->get_mode_id() == camera_mode_id_chase_combat)
      state.counters["framed"] = static_cast<camera_mode_chase_combat*>(m)->framed_count;
    if (m->get_mode_id() == camera_mode_id_focus_combat)
      state.counters["focus"] = static_cast<camera_mode_focus_combat*>(m)->focus_active ? 1 : 0;
    if (m->get_mode_id() == camera_mode_id_sync_attack)
      state.counters["partner"] = static_cast<camera_mode_sync_attack*>(m)->partner_resolves() ? 1 : 0;
    if (m->get_mode_id() == camera_mode_id_vert_cam)
      state.counters["vertical"] = static_cast<camera_mode_vert_cam*>(m)->vertical ? 1 : 0;
    if (m->get_mode_id() == camera_mode_id_prop_throw)
      state.counters["phase"] = static_cast<camera_mode_prop_throw*>(m)->phase;
    if (m->get_mode_id() == camera_mode_id_brombo_ride)
      state.counters["dash"] = static_cast<camera_mode_brombo_ride*>(m)->dash_blend();
    // Comes after the counters, which therefore show the mode as its last frame left it.
    m->deactivate();
    state.SetItemsProcessed(state.iterations());
  }
  // The cast is unchecked, so the id must belong to a mode derived from camera_mode_chase.
  camera_mode_chase* mode(int32_t id) { return static_cast<camera_mode_chase*>(camera->mode(id)); }

  // Declared first, so the entity world is set up before any other member and torn down after all
  // of them.
  entity_world_scope world;
  std::unique_ptr<camera_kit> level;
  std::unique_ptr<test_hero> hero;
  std::unique_ptr<target_kit> kit;
  quellan_dvx_player_interface* pi = nullptr;
  std::unique_ptr<quellan_camera> camera;
  std::unique_ptr<bench_approach> approach;
  als_stand_in::scripted_system als;
  actor* partner = nullptr;
  animation_controller_handle sync_handles[2] = {};
  animation_controller_handle* saved_handles[2] = {};
  matrix4x4 standing_po;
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

// Uses the scene's own approach object rather than the camera's, because only that one returns the
// stored enemy.
void webcast_approach_frame(benchmark::State& state) {
  scene& s = the_scene();
  s.run(state, s.approach.get());
}

void webcast_attack_frame(benchmark::State& state) {
  scene& s = the_scene();
  s.run(state, s.mode(camera_mode_id_webcast_attack));
}

void mode_frame(benchmark::State& state, int32_t id) {
  scene& s = the_scene();
  s.run(state, s.mode(id));
}

void sync_attack_frame(benchmark::State& state) { mode_frame(state, camera_mode_id_sync_attack); }
void vert_cam_frame(benchmark::State& state) { mode_frame(state, camera_mode_id_vert_cam); }
void wallplant_frame(benchmark::State& state) { mode_frame(state, camera_mode_id_wallplant); }
void corner_trans_frame(benchmark::State& state) { mode_frame(state, camera_mode_id_corner_trans); }
void prop_throw_frame(benchmark::State& state) { mode_frame(state, camera_mode_id_prop_throw); }
void brombo_ride_frame(benchmark::State& state) { mode_frame(state, camera_mode_id_brombo_ride); }

BENCHMARK(chase_combat_frame)->Name("chase_combat/ruvade");
// The same chase function is registered again under each mode's prefix, giving every "/ruvade"
// entry a "/chase" partner to be compared with.
BENCHMARK(chase_reference)->Name("chase_combat/chase");
BENCHMARK(focus_combat_frame)->Name("focus_combat/ruvade");
BENCHMARK(chase_reference)->Name("focus_combat/chase");
BENCHMARK(webcast_approach_frame)->Name("webcast_approach/ruvade");
BENCHMARK(chase_reference)->Name("webcast_approach/chase");
BENCHMARK(webcast_attack_frame)->Name("webcast_attack/ruvade");
BENCHMARK(chase_reference)->Name("webcast_attack/chase");
BENCHMARK(sync_attack_frame)->Name("sync_attack/ruvade");
BENCHMARK(chase_reference)->Name("sync_attack/chase");
BENCHMARK(vert_cam_frame)->Name("vert_cam/ruvade");
BENCHMARK(chase_reference)->Name("vert_cam/chase");
BENCHMARK(wallplant_frame)->Name("wallplant/ruvade");
BENCHMARK(chase_reference)->Name("wallplant/chase");
BENCHMARK(corner_trans_frame)->Name("corner_trans/ruvade");
BENCHMARK(chase_reference)->Name("corner_trans/chase");
BENCHMARK(prop_throw_frame)->Name("prop_throw/ruvade");
BENCHMARK(chase_reference)->Name("prop_throw/chase");
BENCHMARK(brombo_ride_frame)->Name("brombo_ride/ruvade");
BENCHMARK(chase_reference)->Name("brombo_ride/chase");

}  // namespace

int main(int argc, char** argv) { return bench_ratio_interleaved_main(argc, argv, {"chase"}); }
