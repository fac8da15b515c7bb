#include "app/world_frame/world_frame_advance.h"

#include "ai/locomotion/walking/ai_avoidance.h"
#include "ai/framework/ai_frame.h"
#include "ai/mutation/mutation_bone_anims.h"
#include "ai/pathfinding/path_check.h"
#include "ai/tentacle/tentacle_state.h"
#include "ai/traffic/road/traffic_signals.h"
#include "ai/traffic/pool/traffic_pool.h"
#include "ai/traffic/traffic.h"
#include "anim/jobs/animation_frame.h"
#include "anim/jobs/ikcrawl_job_type.h"
#include "app/world_frame/frame_observers.h"
#include "app/world_frame/world_frame_step_times.h"
#include "app/game/game.h"
#include "interfaces/manip/manip_obj_interface.h"
#include "interfaces/morph/morph_interface.h"
#include "world/streaming/regions/region.h"
#include "app/world_frame/world.h"
#include "app/world_frame/world_hero.h"
#include "core/base/stub_log.h"
#include "core/memory/frame_scratch.h"
#include "entity/model/entity.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/services/entity_frame_steps.h"
#include "interfaces/runtime/interface_frames.h"
#include "interfaces/orbiters/tentacle_orbiter_manager.h"
#include "interfaces/tentacle_interface.h"
#include "hero/player_interface/player_interface_steps.h"
#include "entity/frame/moved_entity_list.h"
#include "entity/frame/simple_rotators.h"
#include "entity/kinds/fakir.h"
#include "entity/polytube/polytube.h"
#include "hero/cameras/camera_switch.h"
#include "hwospc/input/input_mgr.h"
#include "physics/moved_entities_trajectory.h"
#include "physics/game/physics_world.h"
#include "render/city/render_data/camera_render_data.h"
#include "render/city/entity_sphere_region_job_type.h"
#include "render/city/world_render_update.h"
#include "script/script_manager.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"
#include "world/effects/ise_manager.h"
#include "hero/progression/meter_manager.h"
#include "world/effects/particles/particle_job_type.h"
#include "world/peds/crowd/ped_frame.h"
#include "world/missions/quests/quest_giver_status.h"
#include "world/objects/triggers/trigger_enter_job_type.h"
#include "world/objects/web_wall.h"
#include "world/objects/beam.h"
#include "world/weapons/frame/weapon_frames.h"
#include "world/zombies/zombie_manager.h"
#include "world/peds/stored_entities.h"

namespace {

// Steps whose work has no call record of its own leave one here while the
// frame trace is on, so the order of the whole frame reads back from the call
// log in the tests that ask for it.
void mark(const char* step) { frame_trace(step); }
void mark(const char* step, float dt) { frame_trace(step, dt); }

// The step timers' stamp after step n (nothing unless they are on).
void step_end(uint32_t n) { world_frame_step_time_end(n); }

// Pins the hero to the traffic layer's placement override.
void pin_hero(world* w) {
  if (hero_placement_override == nullptr || w->hero == nullptr) return;
  mark("pin_hero");
  w->hero->unlink_from_parent();
  w->hero->set_rel_po(*hero_placement_override);
}

}  // namespace

float world_hero_time_step(const world* w, float dt) {
  float factor = entity_time_factor(w->hero, w->clock);
  return static_cast<float>(static_cast<double>(dt) * factor);
}

void world_frame_advance(world* w, float dt) {
  // The scaled step is worked out afresh at every use: a step that changes a
  // factor of the clock changes the steps after it.
  const world_clock& clock = w->clock;
  entity* hero = w->hero;
  frame_observers_notify(frame_point_world_frame_begin, w, dt);
  if (world_frame_step_times_enabled()) world_frame_step_times_clear();
  world_frame_step_times_restart();

  frame_scratch_reset();  // the frame's passes take their arrays afresh
  animation_step_done = false;  // 0
  mark("animation_step_done", 0.0f);
  step_end(0);

  mark("world_clock::frame_advance", dt);  // 1
  world_clock_advance(&w->clock, dt);
  step_end(1);

  mark("advance_delayed_destroys", dt);  // 2
  w->advance_delayed_destroys(dt);
  step_end(2);

  entity_sphere_regions_update(dt);  // 3
  step_end(3);

  mark("moved_entity_list_process");  // 4
  moved_entity_list_process();
  step_end(4);

  if (g_script_manager != nullptr) g_script_manager->frame_advance(dt, 0);  // 5
  step_end(5);

  ped_frame_advance(dt);  // 6
  step_end(6);

  if (g_zombie_manager != nullptr) g_zombie_manager->frame_advance(dt);  // 7
  step_end(7);

  animation_frame_advance(dt);  // 8
  step_end(8);
  frame_observers_notify(frame_point_after_animation, w, dt);
  world_frame_step_times_restart();

  animation_step_done = true;  // 9
  mark("animation_step_done", 1.0f);
  step_end(9);

  mocomp_frame_advance(dt);  // 10
  step_end(10);

  time_interfaces_frame_advance(dt);  // 11
  step_end(11);

  if (!w->scene_anims_by_id.empty()) {  // 12
    mark("world::advance_scene_anims", clock.scaled(dt));
    w->advance_scene_anims(clock.scaled(dt));
  }

  // The beams' lines and strips follow this frame's placements.
  // Each beam scales the frame time itself (its own time, else the world's).
  beam_list_frame_advance(dt);
  step_end(12);
  if (g_game != nullptr && g_game->current_camera != nullptr) {  // 13
    camera_render_data_update(render_data_caller_world_frame, g_game->current_camera);
  }
  step_end(13);

  mutation_pass_clear();  // 14
  path_check_regions();
  step_end(14);

  traffic_signals_update();  // 15
  traffic_density_update();
  traffic_frame_advance(dt);
  step_end(15);

  pending_variants_apply();  // 16
  step_end(16);

  // 17: a world in play has a hero; one that has none (or a hero without a
  // player interface) skips the step. The hero's meters advance once, at the
  // end of the interface's frame and on the hero's step, not again here.
  generic_interface* player = hero != nullptr ? entity_get_interface(hero, interface_type_player) : nullptr;
  if (player != nullptr) {
    if (player_interface_control_test(player)) {
      player_interface_frame_update(player, world_hero_time_step(w, dt));
    } else {
      player_interface_idle_frame_update(player, world_hero_time_step(w, dt));
    }
  }
  step_end(17);

  ai_frame_advance(dt);  // 18
  step_end(18);
  frame_observers_notify(frame_point_after_ai, w, dt);
  world_frame_step_times_restart();

  ise_interfaces_frame_advance(clock.scaled(dt));  // 19
  step_end(19);

  mark("simple_rotators_frame", dt);  // 20
  simple_rotators_frame(dt);
  physical_interfaces_frame_advance(dt);
  step_end(20);

  pin_hero(w);  // 21
  step_end(21);

  rigid_body_entities_frame_advance(dt);  // 22
  standing_interfaces_frame_advance(dt);
  step_end(22);

  Ise::Manager::instance()->update(clock.scaled(dt));  // 23
  step_end(23);

  ikcrawl_finish();  // 24
  step_end(24);

  moved_entities_trajectory_pass(dt);  // 25
  step_end(25);

  timed_entries_frame_advance(dt);  // 26
  step_end(26);

  physics_world_step(clock.scaled(dt));  // 27
  step_end(27);

  world_interface_frame_step(dt);  // 28
  manip_objects_frame_update(dt);  // inside it, the manipulable objects fly, land and prompt
  step_end(28);

  particles_frame_advance(clock.scaled(dt));  // 29
  step_end(29);

  fakir_frame_advance(dt);  // 30
  mark("polytube_list_frame_advance", dt);
  polytube_list_frame_advance(dt);
  step_end(30);

  damage_interfaces_frame_advance(dt);  // 31
  mark("morph_interfaces_frame_update", dt);
  morph_interfaces_frame_update(dt);
  mark("tentacle_orbiter_manager::frame_advance", dt);
  tentacle_orbiter_manager::instance().frame_advance(dt);
  step_end(31);

  grenades_frame_advance(dt);  // 32
  mark("web_walls_frame_update", dt);
  web_walls_frame_update(
      dt, [](const entity_base* wall, const void* c) { return entity_time_factor(wall, *static_cast<const world_clock*>(c)); },
      &clock);
  step_end(32);

  if (g_game != nullptr) {  // 33
    mark("switch_camera", dt);
    switch_camera(g_game, g_input_mgr, &dt);
  }
  step_end(33);

  // 34: the hero may have gone during the frame (the camera switch's
  // teleport keeps it, a script may not), so it is looked up again.
  hero = w->hero;
  player = hero != nullptr ? entity_get_interface(hero, interface_type_player) : nullptr;
  if (player != nullptr) {
    player_interface_post_camera_update(player, world_hero_time_step(w, dt));
    // The player interface's late step ends with the HUD's: the trackers'
    // icons and rings are placed for the camera that has just moved.
    if (UIFrontEnd* ui = fe_ui_root()) ui->LateUpdate();
  }
  step_end(34);

  tentacle_interfaces_frame_advance(clock.scaled(dt));  // 35
  // The tentacles move (each at its own entity's time scale), then are
  // written into their tubes.
  tentacle_frame_pass(dt);
  tentacle_render_pass();
  step_end(35);

  mutation_bone_anims_frame_advance(dt);  // 36
  mutation_bone_anims_finish();
  step_end(36);

  dynamic_entities_frame_advance(dt);  // 37
  thrown_weapons_frame_advance(dt);
  sound_emitters_frame_advance(dt);
  step_end(37);

  if (hero != nullptr && interface_table_has(hero, interface_type_combo)) {  // 38
    combo_interface_frame_advance(entity_get_interface(hero, interface_type_combo), clock.scaled(dt));
  }
  step_end(38);

  sound_requests_frame_advance(clock.scaled(dt));  // 39
  step_end(39);

  moved_entities_render_update(w, dt);  // 40
  step_end(40);

  particle_wait_jobs_once(0, 0);  // 41
  step_end(41);

  quest_giver_frame_advance(dt);  // 42
  step_end(42);

  trigger_frame_advance(hero);  // 43
  step_end(43);
  frame_observers_notify(frame_point_after_triggers, w, dt);
  world_frame_step_times_restart();

  region_table_frame_update(w->regions, dt);  // 44
  step_end(44);

  ped_spawn_search();  // 45
  step_end(45);

  spawn_frame_advance(dt);  // 46
  // The stored entities' sweep, conversions and delayed destroys, once the
  // scripts and city life of the frame have asked for them.
  if (g_stored_entity_manager != nullptr) g_stored_entity_manager->frame_advance(dt);
  step_end(46);

  ai_avoidance_frame_advance();  // 47
  step_end(47);

  pin_hero(w);  // 48
  step_end(48);
  frame_observers_notify(frame_point_world_frame_end, w, dt);
}
