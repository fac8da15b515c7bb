#include "app/register_app.h"
#include "render/render_game_services.h"

#include <gtest/gtest.h>

#include "app/game/game_data.h"

#include <algorithm>
#include <string>
#include <vector>

#include "ai/framework/fight_director.h"
#include "ai/pathfinding/navmesh/navmesh_obstacle_manager.h"
#include "ai/pathfinding/pathfinder_obstacle_manager.h"
#include "app/app.h"
#include "app/game/game.h"
#include "app/game/game_flow.h"
#include "app/game/game_test_support.h"
#include "app/seams/service_table_registry.h"
#include "app/world_frame/world.h"
#include "audio/sound_banks.h"
#include "core/base/service_table_list.h"
#include "core/saves/storage.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity.h"
#include "interfaces/damage/damage_interface.h"
#include "hero/cameras/camera.h"
#include "hero/progression/meter_manager.h"
#include "hwospc/input/devices/dinput_mgr.h"
#include "hwospc/input/input_mgr.h"
#include "hwospc/input/devices/input_device.h"
#include "hwospc/input/devices/keyjoy_device.h"
#include "resources/packs/streaming/pack_streaming.h"
#include "world/peds/mission_memory_manager.h"
#include "natives/presentation_natives.h"
#include "physics/engine/phys_world.h"
#include "render/lights/frame_lights.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/postprocess/post_process_chain.h"
#include "resources/handlers/resource_handler.h"
#include "resources/packs/partitions/resource_pack_slot_container.h"
#include "resources/packs/resource_system.h"
#include "resources/resource_type_table.h"
#include "ui/igo_interface_list.h"
#include "ui/movies/movie_manager.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"
#include "ui/root/ui_game_links.h"
#include "ui/scrapbook/igo_scrapbook.h"
#include "world/effects/particles/efx.h"
#include "world/missions/cutscenes/cut_scene_player.h"
#include "world/missions/mission_manager.h"
#include "world/missions/mission_manager_hooks.h"
#include "world/missions/mission_state.h"
#include "world/missions/quests/quest_giver_status.h"
#include "world/missions/quests/quest_manager.h"
#include "world/objects/city_shape/glass_house.h"
#include "world/objects/triggers/trigger_manager.h"
#include "world/peds/spawn_tables/regions/region_spawn_manager.h"
#include "world/peds/summon_manager.h"
#include "world/peds/upgrades/upgrade_manager.h"
#include "world/zombies/zombie_manager.h"
#include "entity/model/services/game_state.h"
#include "app/start_list.h"

namespace {

struct named_global {
  const char* name;
  const void* value;
};

// The process-wide objects that start-up makes, as they stand now.
std::vector<named_global> process_globals() {
  return {
      {"g_game", g_game},
      {"g_world", g_world},
      {"g_resource_pack_slot_container", g_resource_pack_slot_container},
      {"g_ruvade_toc", g_ruvade_toc},
      {"g_phys_world", g_phys_world},
      {"g_dinput_mgr", g_dinput_mgr},
      {"g_input_mgr", g_input_mgr},
      {"g_pathfinder_obstacle_manager", g_pathfinder_obstacle_manager},
      {"g_navmesh_obstacle_manager", g_navmesh_obstacle_manager},
      {"g_fight_director", g_fight_director},
      {"g_meter_manager", g_meter_manager},
      {"g_glass_house", g_glass_house},
      {"g_trigger_manager", g_trigger_manager},
      {"g_cut_scene_player", g_cut_scene_player},
      {"g_region_spawn_manager", g_region_spawn_manager},
      {"g_zombie_manager", g_zombie_manager},
      {"g_spawn_data_persistence", g_spawn_data_persistence},
      {"g_quest_giver_status", g_quest_giver_status},
      {"g_mission_manager", g_mission_manager},
      {"g_quest_manager", g_quest_manager},
      {"g_upgrade_manager", g_upgrade_manager},
      {"g_summon_manager", g_summon_manager},
      {"g_igo_interface_list", g_igo_interface_list},
      {"g_movie_manager", g_movie_manager},
      {"g_mission_memory_manager", g_mission_memory_manager},
      // The hooks the renderer lends the effects.
      {"efx sort callback", reinterpret_cast<const void*>(efx_get_sort_callback())},
      {"efx mesh add hook", reinterpret_cast<const void*>(efx_get_mesh_hook())},
      // The renderer's idle step the sound layer's bank wait runs.
      {"sound bank idle step", reinterpret_cast<const void*>(sound_bank_idle_step)},
  };
}

std::vector<std::string> globals_held() {
  std::vector<std::string> held;
  for (const named_global& g : process_globals())
    if (g.value != nullptr) held.push_back(g.name);
  return held;
}

// The handler factory of every resource type.
std::vector<resource_handler_factory> resource_handlers() {
  std::vector<resource_handler_factory> factories;
  for (uint32_t type = 0; type < resource_type_count; ++type) factories.push_back(resource_handler_table_get(type));
  return factories;
}

class LibraryRegistration : public game_test::app_environment_fixture {};

// Start-up and shut-down, twice over, with frames played in between: every
// service table an install touched is back at its defaults, the resource
// handler table holds its built-in handlers again and every process-wide
// object is gone, so a second start begins where the first did.
TEST_F(LibraryRegistration, StartAndStopTwiceLeavesEveryTableAtItsDefaultAndEveryGlobalReleased) {
  // What tests run before this one in the process left installed is not
  // start-up's to take back.
  service_tables_reset_all();
  resource_handler_table_reset();
  const std::vector<resource_handler_factory> built_in = resource_handlers();
  ASSERT_EQ(globals_held(), std::vector<std::string>{});
  for (int round = 0; round < 2; ++round) {
    make_app();
    ASSERT_NE(g_game, nullptr) << round;
    EXPECT_TRUE(resource_system_started()) << round;
    // The game's streaming install hands over the world's step of the pack
    // memory service with its own.
    EXPECT_EQ(pack_streaming().mission_memory_advance, &mission_memory_advance) << round;
    // Start-up made what it owns, so the check below sees each of them go:
    // all but the table of contents (this test's data folder has none) and
    // the fight director (made by the first fight).
    std::vector<std::string> made;
    for (const named_global& g : process_globals())
      if (std::string(g.name) != "g_ruvade_toc" && std::string(g.name) != "g_fight_director") made.push_back(g.name);
    EXPECT_EQ(globals_held(), made) << round;
    // Start-up answers all but the few tables only tests install.
    EXPECT_GT(service_tables_not_at_default().size(), service_table_rows().size() * 3 / 4) << round;
    EXPECT_NE(resource_handlers(), built_in) << round;
    for (int frame = 0; frame < 5; ++frame) tick(1000.0 / 60.0);
    app_test_stop();
    EXPECT_EQ(service_tables_not_at_default(), std::vector<std::string>{}) << round;
    EXPECT_EQ(globals_held(), std::vector<std::string>{}) << round;
    EXPECT_FALSE(resource_system_started()) << round;
    EXPECT_EQ(resource_handlers(), built_in) << round;
  }
}

// The mission manager answers the objective records and the crowd, and the
// game answers the mission manager's questions of its pause and flow.
TEST_F(LibraryRegistration, TheMissionStateAndTheMissionManagersGameQuestionsAreAnsweredByTheirOwners) {
  service_tables_reset_all();
  make_app();
  ASSERT_NE(g_mission_manager, nullptr);
  g_mission_manager->running.script_index = 120;
  g_mission_manager->state = ms_in_mission;
  EXPECT_TRUE(mission_is_in_mission());
  EXPECT_EQ(mission_running_script_index(), 120u);
  g_mission_manager->state = ms_between_missions;
  EXPECT_FALSE(mission_is_in_mission());
  EXPECT_EQ(mission_running_script_index(), 0u);
  for (bool paused : {true, false}) {
    g_game->paused = paused;
    EXPECT_EQ(game_paused(), paused);
  }
  EXPECT_EQ(mission_game().in_play(), game_flow_current_state(g_game) == flow_state_in_game);
  app_test_stop();
}

// The game's facts every area reads come from the game and its world: the
// world's hero, clock and frame, the game's current camera and pause flag;
// with the app gone they read as no game's would.
TEST_F(LibraryRegistration, TheGamesFactsAnswerFromTheGameAndItsWorld) {
  service_tables_reset_all();
  make_app();
  ASSERT_NE(g_game, nullptr);
  ASSERT_NE(g_world, nullptr);
  EXPECT_EQ(game_hero(), nullptr) << "no hero yet";
  auto* hero = new entity(string_hash("HERO"), entity_base::flag_visible);
  g_world->entity_list.add(hero);
  g_world->hero = hero;
  EXPECT_EQ(game_hero(), static_cast<entity_base*>(hero));
  EXPECT_EQ(g_game_state.hero, hero) << "the world's hero is the record's";
  EXPECT_EQ(game_hero_entity(), hero);
  EXPECT_EQ(game_current_camera(), static_cast<entity_base*>(g_game->get_current_camera()));
  EXPECT_EQ(game_clock(), &g_world->clock);
  for (uint32_t frame : {0u, 1u, 4096u}) {
    g_world->clock.frame_count = frame;
    EXPECT_EQ(game_frame(), frame);
  }
  for (bool paused : {true, false}) {
    g_game->paused = paused;
    EXPECT_EQ(game_paused(), paused);
    EXPECT_EQ(g_game_state.paused, paused) << "the game's flag is the record's";
  }
  // The game's camera and pause flags are the game state record's: a write
  // the game makes is read there at once, and the game going takes them back
  // to no game's, whatever it held last.
  camera* const held = g_game->current_camera;
  camera* const other = reinterpret_cast<camera*>(0x1000);  // never dereferenced
  g_game->current_camera = other;
  EXPECT_EQ(g_game_state.current_camera, other);
  EXPECT_EQ(game_current_camera(), static_cast<entity_base*>(other));
  g_game->current_camera = held;
  g_game->paused = true;
  g_game->paused_by_dilation = true;
  EXPECT_TRUE(g_game_state.paused_by_dilation);
  g_world->hero = nullptr;
  app_test_stop();
  EXPECT_EQ(g_game_state.hero, nullptr);
  EXPECT_EQ(g_game_state.clock, nullptr);
  EXPECT_EQ(g_game_state.frame_count, nullptr);
  EXPECT_EQ(g_game_state.current_camera, nullptr);
  EXPECT_FALSE(g_game_state.paused);
  EXPECT_FALSE(g_game_state.paused_by_dilation);
  EXPECT_EQ(game_hero(), nullptr);
  EXPECT_EQ(game_current_camera(), nullptr);
  EXPECT_FALSE(game_paused());
  EXPECT_EQ(game_clock(), nullptr);
  EXPECT_EQ(game_frame(), 0u);
}

// The UI root's questions of the hero's hit points are answered from its
// damage interface: dead at 0 or less, and the respawn's restore fills it to
// its maximum; without a hero, or a hero without one, it is not dead and the
// restore does nothing. The animated camera is the world director's switch.
TEST_F(LibraryRegistration, TheUiRootReadsTheHerosHitPointsAndTheAnimatedCamera) {
  service_tables_reset_all();
  make_app();
  ASSERT_NE(g_world, nullptr);
  const ui_game_services& ui = ui_game_links();
  EXPECT_FALSE(ui.hero_dead());
  float fraction = -1.0f;
  EXPECT_FALSE(ui.hero_health_fraction(&fraction)) << "no hero";
  ui.hero_restore_hit_points();

  auto* hero = new entity(string_hash("HERO"), entity_base::flag_visible);
  g_world->entity_list.add(hero);
  g_world->hero = hero;
  EXPECT_FALSE(ui.hero_dead()) << "no damage interface";
  damage_interface* damage = create_damage_interface_on_demand(hero);
  ASSERT_NE(damage, nullptr);
  damage->set_owner(hero);
  damage->hit_points.maximum = 150;
  struct row {
    int32_t current;
    bool dead;
  } rows[] = {{150, false}, {1, false}, {0, true}, {-5, true}};
  for (const row& r : rows) {
    damage->hit_points.current = r.current;
    EXPECT_EQ(ui.hero_dead(), r.dead) << r.current;
    // Widgets bound to the hero's health read the same hit points.
    ASSERT_TRUE(ui.hero_health_fraction(&fraction));
    EXPECT_FLOAT_EQ(fraction, static_cast<float>(r.current) / 150.0f);
  }
  ui.hero_restore_hit_points();
  EXPECT_EQ(damage->hit_points.current, 150);
  EXPECT_FALSE(ui.hero_dead());
  // The animated camera as the world's camera director has it switched.
  EXPECT_FALSE(ui.animated_camera_on());
  g_world->director.animated_enabled = true;
  EXPECT_TRUE(ui.animated_camera_on());
  g_world->director.animated_enabled = false;
  g_world->hero = nullptr;
  app_test_stop();
}

// The presentation switches scripts set are the app's: the natives reach
// them through the app's hooks, the pause gate and the HUD read the two
// bytes and the post-process the blur amount.
TEST_F(LibraryRegistration, ThePresentationSwitchesAreTheAppsAndTheirReadersReadThem) {
  service_tables_reset_all();
  make_app();
  const natives_game_services& natives = natives_game();
  ASSERT_EQ(natives.pause_disabled(), &g_app->pause_disabled);
  ASSERT_EQ(natives.interface_disabled(), &g_app->interface_disabled);
  ASSERT_EQ(natives.blur_amount(), &g_app->blur_amount);
  const ui_game_services& ui = ui_game_links();
  EXPECT_FALSE(ui.pause_disabled());
  EXPECT_FALSE(ui.interface_off());
  EXPECT_EQ(render_game().blur_amount(), 0.0f);
  *natives.pause_disabled() = 1;
  EXPECT_TRUE(ui.pause_disabled());
  EXPECT_FALSE(ui.interface_off());
  *natives.interface_disabled() = 1;
  EXPECT_TRUE(ui.interface_off());
  *natives.blur_amount() = 2.5f;
  EXPECT_EQ(render_game().blur_amount(), 2.5f);
  app_test_stop();
  EXPECT_EQ(natives_game().pause_disabled(), nullptr) << "no app, nothing to set";
  EXPECT_FALSE(ui_game_links().pause_disabled());
  EXPECT_EQ(render_game().blur_amount(), 0.0f);
}

// The save indicator reads the storage's phases from the game's storage:
// idle until it was checked, then busy, in its second phase once it was
// found present.
TEST_F(LibraryRegistration, TheUiReadsTheStoragePhasesFromTheGamesStorage) {
  service_tables_reset_all();
  make_app();
  ASSERT_NE(g_game, nullptr);
  ASSERT_NE(g_game->storage, nullptr);
  const ui_game_services& ui = ui_game_links();
  save_state& state = g_game->storage->state;
  struct row {
    bool checked, present, busy, second;
  } rows[] = {{false, false, false, false}, {true, false, true, false}, {true, true, true, true}};
  for (const row& r : rows) {
    state.storage_checked = r.checked;
    state.storage_present = r.present;
    EXPECT_EQ(ui.storage_busy(), r.busy) << r.checked << r.present;
    EXPECT_EQ(ui.storage_second_phase(), r.second) << r.checked << r.present;
  }
  app_test_stop();
}

// The main menu's storage-changed flag is the storage service's own: set
// there, the menu sees it, and its clearing clears the service's.
TEST_F(LibraryRegistration, TheMenusStorageChangedFlagIsTheStorageServices) {
  service_tables_reset_all();
  make_app();
  ASSERT_NE(g_game, nullptr);
  const ui_game_services& menu = ui_game_links();
  soap::storage* storage = soap::storage::get();
  storage->set_flag_a(true);
  EXPECT_TRUE(menu.storage_changed());
  menu.clear_storage_changed();
  EXPECT_FALSE(storage->get_flag_a());
  EXPECT_FALSE(menu.storage_changed());
  app_test_stop();
}

// The game's own control set-up binds the keyboard's start to the UI root's
// pause control (input slot 11) and back to its skills control (slot 12):
// start pressed through the input manager opens the scrapbook once, and not
// while the game is paused (the keyboard's start reads 0 then).
TEST_F(LibraryRegistration, TheGamesControlsBindStartToTheUiRootsPause) {
  service_tables_reset_all();
  make_app();
  ASSERT_NE(g_input_mgr, nullptr);
  auto* keyboard = dynamic_cast<keyjoy_device*>(g_input_mgr->get_device(input_mgr::keyboard_device));
  ASSERT_NE(keyboard, nullptr);
  struct row {
    int slot;
    uint32_t control;
  } rows[] = {{11, pad_controls::start}, {12, pad_controls::back}};
  for (const row& r : rows) {
    const control_slot& slot = g_input_mgr->control_slots[r.slot];
    EXPECT_TRUE(std::any_of(slot.begin(), slot.end(), [&](const control_binding& b) {
      return b.device == input_mgr::keyboard_device && b.control_id == r.control;
    })) << r.slot;
  }

  FEManager* const before = g_fe_manager;
  FEManager manager;
  g_fe_manager = &manager;
  manager.CreateFrontEnd();
  UIFrontEnd* root = manager.ui;
  ASSERT_NE(root, nullptr);
  root->Update(0.016f);
  EXPECT_FALSE(root->scrapbook->IsOpen());
  keyboard->current_values[pad_controls::start] = 1.0f;
  g_input_mgr->write_frame_record();  // as the poll writes it
  root->Update(0.016f);
  EXPECT_TRUE(root->scrapbook->IsOpen());
  root->scrapbook->Close();
  root->Update(0.016f);
  EXPECT_FALSE(root->scrapbook->IsOpen()) << "held, not pressed again";

  keyboard->current_values[pad_controls::start] = 0.0f;

  g_input_mgr->write_frame_record();  // as the poll writes it
  root->Update(0.016f);
  g_game->paused = true;
  keyboard->current_values[pad_controls::start] = 1.0f;
  g_input_mgr->write_frame_record();  // as the poll writes it
  root->Update(0.016f);
  EXPECT_FALSE(root->scrapbook->IsOpen()) << "the keyboard's start is silent while paused";
  g_game->paused = false;
  keyboard->current_values[pad_controls::start] = 0.0f;
  g_input_mgr->write_frame_record();  // as the poll writes it

  manager.ui = nullptr;
  delete root;
  g_fe_manager = before;
  app_test_stop();
}

// The sound layer's wait for its common banks runs the renderer's idle step
// between passes: the light callbacks go in on the first pass only (a
// callback the frame put in place since is kept), the device state is
// unbound on every pass.
TEST_F(LibraryRegistration, TheSoundBankWaitRunsTheRenderersIdleStep) {
  service_tables_reset_all();
  make_app();
  ASSERT_NE(sound_bank_idle_step, nullptr);
  nglSetSceneCallback(0, nullptr, nullptr);
  nglSetSceneCallback(4, nullptr, nullptr);
  sound_bank_idle_step();
  EXPECT_EQ(nglGetSceneCallback(0), &frame_light_rebuild);
  EXPECT_EQ(nglGetSceneCallback(4), &light_grids_release);
  nglSetSceneCallback(0, nullptr, nullptr);
  sound_bank_idle_step();
  EXPECT_EQ(nglGetSceneCallback(0), nullptr);
  app_test_stop();
  EXPECT_EQ(sound_bank_idle_step, nullptr);
}

// The list runs the layers bottom up, each library once.
TEST(LibraryRegistrationList, RunsTheLayersBottomUp) {
  std::vector<std::string> order;
  for (uint32_t i = 0; i < library_start_list_count; ++i) order.push_back(library_start_lists[i]->level);
  const std::vector<std::string> layers = {"core",   "resources",  "entity", "script", "physics", "render",
                                           "anim",   "audio",      "hwospc", "interfaces", "ai", "hero",
                                           "world",  "ui",         "natives", "app"};
  EXPECT_EQ(order, layers);
}

}  // namespace
