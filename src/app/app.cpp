#include "app/app.h"

#include <algorithm>
#include <new>

#include "ai/probes/ai_entity_filters.h"
#include "ai/services/ai_script_services.h"
#include "ai/targets/ai_simple_target.h"
#include "ai/slim/build/slim_builder_driver.h"
#include "ai/slim/build/slim_real_builder.h"
#include "ai/slim/text/slim_predeclared.h"
#include "ai/core/ai_core.h"
#include "ai/core/ai_framework_nodes.h"
#include "ai/civilian/items/ai_item_holder_inode.h"
#include "ai/locomotion/ai_avoidance.h"
#include "ai/slim/ai_flag_dictionary.h"
#include "ai/framework/ai_statics.h"
#include "ai/framework/fight_director.h"
#include "ai/pathfinding/navmesh/navmesh_obstacle_manager.h"
#include "ai/pathfinding/path_graph.h"
#include "ai/traffic/depot/vehicle_model_depot.h"
#include "ai/resources/ai_resource_handlers.h"
#include "anim/als/als_definition_handler.h"
#include "ai/pathfinding/pathfinder_obstacle_manager.h"
#include "ai/slim/slim_system.h"
#include "audio/game_sound.h"
#include "audio/sound_engine_statics.h"
#include "common/call_log.h"
#include "app/biped_physics_link.h"
#include "app/ai_weapons_link.h"
#include "app/combat_state_link.h"
#include "physics/actor_collision_services.h"
#include "app/combat_collision_link.h"
#include "app/crawl_collision_link.h"
#include "app/damage_receive_link.h"
#include "app/game.h"
#include "app/game_render.h"
#include "app/challenge_game_link.h"
#include "app/hero_senses_link.h"
#include "app/hero_meters_link.h"
#include "hero/progression/meter_data_file.h"
#include "app/hero_block_link.h"
#include "app/hero_upgrades_link.h"
#include "hero/challenges/controller_button_pattern_detector_service.h"
#include "app/health_screen_effect_link.h"
#include "hero/player/hero_attack_classes.h"
#include "hero/player/hero_queries_link.h"
#include "hero/progression/combo_move_type_file.h"
#include "hero/player_interface/player_interface_setup.h"
#include "app/player_frame_link.h"
#include "hero/player_interface/plr_combat_attack.h"
#include "hero/player_interface/player_tunable_hooks.h"
#include "hero/player_interface/target_list_search.h"
#include "app/water_link.h"
#include "app/manip_link.h"
#include "app/input_game_link.h"
#include "app/pathfinder_collision_link.h"
#include "app/script_controller_link.h"
#include "app/world.h"
#include "core/base/process_flags.h"
#include "core/base/render_skip.h"
#include "core/debug/host_file.h"
#include "core/files/nfl.h"
#include "core/memory/heap.h"
#include "core/options/ini_file.h"
#include "core/time/busy_timers.h"
#include "entity/events/event_registry.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/effects/ise_interface.h"
#include "interfaces/morph/viseme_stream.h"
#include "interfaces/interface_contract.h"
#include "interfaces/interface_statics.h"
#include "interfaces/time/time_interface.h"
#include "interfaces/physical/physical_interface_physics.h"
#include "interfaces/standing/standing_interface.h"
#include "interfaces/sound/sound_interface.h"
#include "world/weapons/guidance_system.h"
#include "hero/player_interface/trick_events.h"
#include "hwospc/input/dinput_mgr.h"
#include "hwospc/input/input_game_services.h"
#include "hwospc/input/input_mgr.h"
#include "physics/collision_frame.h"
#include "physics/collision_geometry.h"
#include "physics/game/physics_world.h"
#include "render/lights/light_services.h"
#include "render/ngl/ngl.h"
#include "render/postprocess/post_process.h"
#include "render/world/passes/world_scene.h"
#include "render/world/render_data.h"
#include "render/world/render_setup.h"
#include "render/world_data/world_data.h"
#include "script/hooks/script_resource_handlers.h"
#include "resources/packs/pack_streaming.h"
#include "resources/params/param_values.h"
#include "resources/packs/resource_pack_slot_container.h"
#include "resources/packs/resource_system.h"
#include "natives/mission_memory_manager.h"
#include "ui/igo_interface_list.h"
#include "ui/movie_manager.h"
#include "world/effects/efx.h"
#include "world/objects/advertising_client.h"
#include "world/missions/cut_scene_player.h"
#include "world/objects/box_trigger_info.h"
#include "world/objects/glass_house.h"
#include "world/objects/trigger_manager.h"
#include "hero/progression/meter_manager.h"
#include "world/missions/mission_manager.h"
#include "world/peds/ped_manager_statics.h"
#include "world/missions/quest_giver_status.h"
#include "world/missions/quest_manager.h"
#include "world/missions/quest_statics.h"
#include "world/peds/ped_spawn_search.h"
#include "world/peds/region_spawn_manager.h"
#include "world/peds/summon_manager.h"
#include "world/peds/upgrade_manager.h"
#include "world/peds/rpg_upgrades.h"
#include "world/zombies/zombie_manager.h"

app* g_app = nullptr;
app_frame_stats app_stats = {0, 0, 0.0};

namespace {
// Code below the app hides frames through core/base; the counter is ours.
app* render_skip_owner = nullptr;
void add_render_skip_frames(int32_t frames) {
  if (render_skip_owner != nullptr) render_skip_owner->render_skip_frames += frames;
}

// Deletes the object behind a process-wide pointer and clears the pointer; a
// manager whose allocation failed is skipped.
template <typename T>
void delete_and_clear(T*& pointer) {
  delete pointer;
  pointer = nullptr;
}
}  // namespace

void app_create() {
  platform::call_log_record("engine", "app_create");
  // The app comes from the default heap (its keld_base part says so).
  g_app = new app();
}

app::app() : game_object(nullptr), render_skip_frames(0) {
  frame_timer.restart();
  jobs_enabled = true;

  // Developer settings of this machine, when the file is there.
  mString host_ini(get_host_root_path(), "DEBUG\\HOST.INI");
  if (host_file_exists(host_ini.c_str())) ini_load_file(host_ini.c_str());

  event_registry_setup();
  // Before the resource system makes its pack slots, which take their
  // handlers from the table.
  install_script_resource_handlers();
  install_world_object_resource_handlers();
  install_world_data_resource_handlers();
  install_path_graph_resource_handler();
  install_vehicle_model_depot_resource_handler();
  install_ai_resource_handlers();
  install_slim_predeclared_vocabulary();
  install_slim_builder_driver();
  slim::parser::install_real_builder();
  install_als_definition_resource_handler();
  install_combo_move_resource_handler();
  install_meter_resource_handlers();
  install_viseme_stream_resource_handler();
  install_upgrade_resource_handler();
  // Path graphs join the live world's registry as their packs load.
  path_graph_world.install({[]() -> path_graph_ref* {
    return g_world != nullptr ? &g_world->path_graphs : nullptr;
  }});
  resource_system_start();
  g_glass_house = new (std::nothrow) glass_house();
  if (g_glass_house != nullptr) g_glass_house->level = 1;
  trigger_manager_create();
  g_cut_scene_player = new (std::nothrow) cut_scene_player();
  physical_interface_statics_init();
  ise_interface_services_install();
  damage_interface_services_install();
  interface_contract_install();
  time_interface_world.install({[]() -> const world_clock* { return g_world != nullptr ? &g_world->clock : nullptr; }});
  trick_events.install({[] { return g_world != nullptr ? g_world->clock.get_scaled_time() : 0.0f; }});

  region_spawn.install({[]() -> entity* { return g_world != nullptr ? g_world->hero : nullptr; }, nullptr, nullptr});
  g_region_spawn_manager = new (std::nothrow) region_spawn_manager();
  g_zombie_manager = new (std::nothrow) zombie_manager();
  // Left unconstructed on purpose: the session start gives it its level.
  g_spawn_data_persistence = static_cast<spawn_data_persistence*>(heap_alloc(sizeof(spawn_data_persistence)));
  g_quest_giver_status = new (std::nothrow) quest_giver_status();
  ai_flag_dictionary::instance();
  g_mission_manager = new (std::nothrow) mission_manager();
  g_quest_manager = new (std::nothrow) quest_manager();
  g_meter_manager = new (std::nothrow) meter_manager();
  g_upgrade_manager = new (std::nothrow) upgrade_manager();
  g_summon_manager = new (std::nothrow) summon_manager();
  g_igo_interface_list = new (std::nothrow) igo_interface_list();

  frame_timer.restart();
  render_skip_frames = 0;
  render_skip_owner = this;
  render_skip.install({add_render_skip_frames});
  // The light grids span the world's regions.
  // TODO(world): the mission manager's game time for the light records.
  light_world.install({nullptr, [](vector3d& lo, vector3d& hi) {
                         if (g_world == nullptr || g_world->regions == nullptr) return false;
                         world_bounds(lo, hi);
                         return true;
                       }});

  if (!pack_mode) {
    render_setup();
    efx_set_sort_callback(render_data_effect_sort);
    // Effect meshes take the lights of the district they stand in.
    efx_set_mesh_add_hook(mesh_add_with_district_lights);
    install_camera_render_services();
  }

  g_mission_memory_manager = new (std::nothrow) mission_memory_manager();
  g_resource_pack_slot_container = new (std::nothrow) resource_pack_slot_container();
  install_input_game_services();
  g_dinput_mgr = new (std::nothrow) dinput_mgr();
  g_input_mgr = new (std::nothrow) input_mgr();
  if (!pack_mode) g_pathfinder_obstacle_manager = new (std::nothrow) pathfinder_obstacle_manager();

  game_sound_init();
  g_movie_manager = new (std::nothrow) movie_manager();
  sound_engine_statics_init();
  damage_statics_init(0);
  register_entity_event_handlers();
  quest_name_tables_init();
  g_navmesh_obstacle_manager = new (std::nothrow) navmesh_obstacle_manager();
  collision_geometry_init();
  physics_world_setup();
  physical_interface_install_services();
  standing_interface_install_services();
  sound_interface_install_actor_services();
  guidance_system_install_physical_services();
  install_actor_collision_services();
  install_crawl_collision_services();
  install_biped_physics_services();
  install_combat_collision_services();
  install_combat_state_services();
  install_pathfinder_collision_services();
  install_hero_senses_services();
  install_challenge_game_services();
  install_player_interface_setup_services();
  install_player_frame_services();
  install_water_services();
  install_manip_services();
  install_script_controller_input();  // before the game makes the controller
  install_actor_ai_services();
  install_ai_probe_services();
  install_damage_receive_services();
  install_plr_combat_attack_services();
  install_player_tunable_services();
  bind_plr_combat_attack_mash_class();
  install_target_list_search_services();
  install_ai_framework_node_services();
  install_ped_navmesh_services();
  install_item_holder_services();
  install_carry_services();
  install_ai_weapons_link();
  install_hero_upgrade_services();
  install_hero_block_services();
  install_health_screen_effect_services();
  bind_hero_attack_mash_classes();
  // The challenges' shared detectors, one of each kind, live as long as the app.
  challenge_detectors_create();
  install_hero_meter_services();
  install_hero_query_services();

  game_object = new (std::nothrow) game();
  g_game = game_object;
}

app::~app() {
  ai_avoidance_wait_jobs_once(0, 0);
  render_skip.reset();
  render_skip_owner = nullptr;
  light_world.reset();
  remove_crawl_collision_services();
  remove_biped_physics_services();
  remove_actor_collision_services();
  remove_combat_collision_services();
  remove_combat_state_services();
  remove_pathfinder_collision_services();
  remove_hero_senses_services();
  remove_challenge_game_services();
  remove_plr_combat_attack_services();
  remove_water_services();
  remove_ai_probe_services();
  slim_system_term();
  destroy_hero_target();
  ai_script_services_term();
  delete game_object;
  game_object = nullptr;
  // The world and its packs went with the game: what their tear-down asked
  // of these (the hero's controls, the manipulable objects' lists) is done.
  remove_player_interface_setup_services();
  remove_player_frame_services();
  remove_player_tunable_services();
  remove_target_list_search_services();
  remove_carry_services();
  remove_ai_framework_node_services();
  remove_ai_weapons_link();
  remove_hero_upgrade_services();
  remove_hero_block_services();
  remove_hero_meter_services();
  remove_hero_query_services();
  remove_health_screen_effect_services();
  remove_manip_services();
  remove_script_controller_input();
  path_graph_world.reset();
  g_game = nullptr;
  if (!pack_mode) {
    remove_camera_render_services();
    render_teardown();
  }
  quest_giver_locations_release();
  delete_and_clear(g_navmesh_obstacle_manager);
  delete_and_clear(g_quest_giver_status);

  // The managers, in this order: later ones may still be reached while the
  // earlier ones go.
  delete_and_clear(g_cut_scene_player);
  delete_and_clear(g_glass_house);
  trigger_manager_destroy();
  sound_engine_statics_term();
  game_sound_term();
  delete_and_clear(g_input_mgr);
  if (!pack_mode) delete_and_clear(g_pathfinder_obstacle_manager);
  delete_and_clear(g_movie_manager);
  delete_and_clear(g_dinput_mgr);
  input_game.reset();  // no game left to answer the input devices
  delete_and_clear(g_resource_pack_slot_container);
  delete_and_clear(g_mission_memory_manager);
  ped_manager_statics_term();
  event_registry_shutdown();

  ai_statics_term();
  advertising_client_shutdown();
  delete_and_clear(g_quest_manager);
  delete_and_clear(g_mission_manager);
  entity_interface_statics_term();
  ise_interface_services_remove();
  damage_interface_services_remove();
  remove_damage_receive_services();
  interface_contract_remove();
  time_interface_world.reset();
  trick_events.reset();
  delete_and_clear(g_fight_director);
  collision_geometry_term();
  physics_world_shutdown();
  g_phys_interface_services = phys_interface_services{};
  // What the constructor made besides, in the reverse order of their making.
  challenge_detectors_destroy();
  delete_and_clear(g_igo_interface_list);
  delete_and_clear(g_summon_manager);
  delete_and_clear(g_upgrade_manager);
  delete_and_clear(g_meter_manager);
  heap_free(g_spawn_data_persistence);  // never constructed: its memory only
  g_spawn_data_persistence = nullptr;
  delete_and_clear(g_zombie_manager);
  delete_and_clear(g_region_spawn_manager);
  // The pack system the constructor started first: its partitions, slots,
  // table of contents and pack memory.
  resource_system_stop();
  // The keld_base part releases the entity handle last.
}

void app::tick() {
  jobs_enabled = true;
  float cap = (g_cut_scene_player != nullptr && g_cut_scene_player->is_playing()) ? cut_scene_dt_cap : dt_cap;

  hires_timer tick_timer;
  collision_frame_begin();
  tick_timer.restart();
  event_registry_frame_purge();
  if (g_input_mgr != nullptr) g_input_mgr->poll_devices();

  // No lower bound and no waiting: the frame takes as long as it takes.
  float dt = frame_timer.elapsed_seconds();
  if (dt > cap) dt = cap;
  frame_timer.restart();
  g_busy_timers().advance(dt);

  ai_avoidance_wait_jobs_once(0, 0);
  param_texts_frame_purge();
  nflUpdate();
  post_process_advance(dt);
  pack_streaming_step(dt, streaming_budget);
  memory_heap::refresh_marks(false);
  game_object->frame_advance(dt);

  ++app_stats.ticks;
  app_stats.simulated_seconds += dt;

  if (render_skip_frames != 0) {
    --render_skip_frames;
    if (render_skip_frames < 0) render_skip_frames = 0;
    game_sound_wait_jobs_once(0, 1);
    return;
  }

  game_object->render();
  hires_timer present_timer;
  game_object->present_seconds = present_timer.elapsed_seconds();
  nglPresent();
  advertising_client_update();
  game_sound_wait_jobs_once(0, 1);
  game_object->last_tick_seconds = tick_timer.elapsed_seconds();
  game_object->spare_timing_seconds = 0.0f;
  ++app_stats.renders;
}
