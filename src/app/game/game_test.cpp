#include "app/game/game.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/locomotion/loco_inode.h"
#include "app/game/game_data.h"
#include "app/game/game_test_support.h"
#include "app/world_frame/world.h"
#include "audio/game_sound.h"
#include "core/math/matrix4x4.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/actor/actor_services.h"
#include "entity/events/event_callback.h"
#include "entity/events/event_registry.h"
#include "entity/frame/moved_entity_list.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_test_support.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/physical/physical_interface_driver.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/standing_interface.h"
#include "hero/cameras/camera.h"
#include "hwospc/input/input_frame.h"
#include "hwospc/input/input_mgr.h"
#include "hwospc/input/rumble_request_table.h"
#include "natives/globals/global_value_natives.h"
#include "render/city/entity_sphere_region_job_type.h"
#include "physics/collision/static_world/region_lists.h"
#include "natives/player/time_dilation_natives.h"
#include "resources/packs/partitions/resource_pack_slot.h"
#include "world/missions/mission_manager.h"
#include "world/streaming/pack_entity_list.h"
#include "resources/packs/streaming/pack_streaming.h"

namespace {

using game_test::step;

class Game : public game_test::app_fixture {
 protected:
  void SetUp() override {
    app_fixture::SetUp();
    g = g_game;
    // The frame alone: no flow state does anything.
    g->flow_stack.clear();
  }
  // The smoothed frame time of one game frame, read from its frame step.
  float smoothed_after(float dt) {
    platform::call_log_clear();
    g->frame_advance(dt);
    for (const platform::call_record& r : platform::call_log_snapshot())
      if (r.call == "script_control_watchers_frame") return std::stof(r.args);
    ADD_FAILURE() << "no frame step";
    return 0.0f;
  }
  entity* make_hero(const vector3d& at) {
    auto* hero = new entity(string_hash("HERO"), entity_base::flag_visible);
    matrix4x4 po;
    matrix4x4_translation(po, at);
    hero->set_rel_po(po);
    g->world_object->entity_list.add(hero);
    g->world_object->hero = hero;
    return hero;
  }

  game* g = nullptr;
};

// ---- the game's life ----

TEST_F(Game, TheGameGivesThePackSlotsTheWorldsEntityListsWhileItLives) {
  EXPECT_EQ(pack_streaming().entity_list_step, &pack_entity_list_step);
  EXPECT_EQ(pack_streaming().take_entity_list, &pack_entity_list_take);
  app_test_stop();
  EXPECT_EQ(pack_streaming().entity_list_step, pack_streaming.defaults().entity_list_step);
  EXPECT_EQ(pack_streaming().take_entity_list, pack_streaming.defaults().take_entity_list);
}

// ---- the game frame ----

TEST_F(Game, TheSmoothedFrameTimeIsTheMeanOfTheLast15) {
  for (int i = 0; i < 15; ++i) smoothed_after(0.033f);
  EXPECT_FLOAT_EQ(smoothed_after(0.033f), 0.033f);
  // One longer frame raises the mean by its difference over 15.
  EXPECT_NEAR(smoothed_after(0.05f), 0.033f + (0.05f - 0.033f) / 15.0f, 1e-7);
  // It stays in the ring for exactly 15 frames.
  for (int i = 0; i < 14; ++i) smoothed_after(0.033f);
  EXPECT_FLOAT_EQ(smoothed_after(0.033f), 0.033f);
  EXPECT_EQ(g->last_frame_dt, 0.033f);
}

TEST_F(Game, TheRingCarriesOverToANewGame) {
  // The ring is the process's: a new game finds it as the last one left it.
  for (int i = 0; i < 15; ++i) smoothed_after(0.02f);
  app_test_stop();
  app_test_start();
  g = g_game;
  g->flow_stack.clear();
  EXPECT_FLOAT_EQ(smoothed_after(0.02f), 0.02f);
  for (float t : frame_time_ring) EXPECT_EQ(t, 0.02f);
}

// The region spawn manager and the upgrade manager wait while a change of
// mission is due; the frame step runs in full either way.
TEST_F(Game, AMissionChangeHoldsThePopulationAndTheUpgradesBack) {
  struct {
    bool world_running, between, pending;
    bool spawns, upgrades;
  } cases[] = {
      {true, false, false, true, true},  {true, true, false, true, true},  {true, false, true, true, true},
      {true, true, true, false, false},  {false, false, false, false, true}, {false, true, true, false, false},
  };
  for (const auto& c : cases) {
    g->world_running = c.world_running;
    g_mission_manager->state = (c.between) ? ms_between_missions : ms_in_mission;
    g_mission_manager->game_vars_reset = c.pending ? 1 : 0;
    platform::call_log_clear();
    g->frame_advance(0.03f);
    SCOPED_TRACE(std::to_string(c.world_running) + std::to_string(c.between) + std::to_string(c.pending));
    EXPECT_EQ(game_test::has_call("region_spawn_manager::frame_advance"), c.spawns);
    EXPECT_EQ(game_test::has_call("upgrade_manager::frame"), c.upgrades);
    EXPECT_TRUE(game_test::has_call("advertising_frame_step"));  // the frame step's last step
  }
  g->world_running = false;
}

TEST_F(Game, TheFrameStepRunsInOrderAndSwitchesTheCameraWhenTheWorldFrameDidNot) {
  camera view(string_hash("CHASE_CAM"), nullptr);
  g->current_camera = &view;
  g->frame_step(0.04f);  // sets the update point to the game frame's
  platform::call_log_clear();
  g->frame_step(0.04f);
  EXPECT_EQ(game_test::calls_named({"camera_render_data_update", "script_control_watchers_frame",
                                    "stream_act_sound_banks", "game_sound_wait_job", "game_sound_submit_job",
                                    "mission_manager::update", "quest_manager::frame", "switch_camera",
                                    "advertising_frame_step"}),
            (std::vector<std::string>{"camera_render_data_update 0", step("script_control_watchers_frame", 0.04f),
                                      step("stream_act_sound_banks", 0.04f), step("game_sound_wait_job", 0.04f),
                                      "game_sound_submit_job", step("mission_manager::update", 0.04f),
                                      step("quest_manager::frame", 0.04f), step("switch_camera", 0.04f),
                                      "advertising_frame_step"}));
  // Without a current camera its render data is left alone; the rest runs.
  g->current_camera = nullptr;
  platform::call_log_clear();
  g->frame_step(0.04f);
  EXPECT_FALSE(game_test::has_call("camera_render_data_update"));
  EXPECT_TRUE(game_test::has_call("switch_camera"));
}

// ---- pause ----

struct event_counts {
  int paused = 0;
  int unpaused = 0;
};
event_counts heard;
void count_paused(event*, uint32_t, uint32_t) { ++heard.paused; }
void count_unpaused(event*, uint32_t, uint32_t) { ++heard.unpaused; }

TEST_F(Game, PauseTogglesAndUnpauseRaisesTheGlobalUnpauseEvent) {
  heard = {};
  add_global_event_callback(compute_string_hash("GAME_PAUSED"), count_paused, 0, false);
  add_global_event_callback(compute_string_hash("GAME_UNPAUSED"), count_unpaused, 0, false);
  game_flow_push(g, "main");
  g->last_frame_dt = 0.05f;

  g->pause();
  EXPECT_TRUE(g->paused);
  EXPECT_EQ(game_flow_current_state(g), flow_state_pause);
  EXPECT_EQ(heard.paused, 1);
  EXPECT_EQ(g_input_mgr->rumble->suspend_count, 1);

  g->pause();  // a second pause unpauses
  EXPECT_FALSE(g->paused);
  EXPECT_EQ(heard.unpaused, 1);
  EXPECT_EQ(g->last_frame_dt, 0.0f);
  EXPECT_EQ(g_input_mgr->rumble->suspend_count, 0);
  // The pause flow's state advanced: it pops on the next frame.
  EXPECT_EQ(game_flow_current_state(g), flow_state_pop);

  platform::call_log_clear();
  g->unpause();  // not paused: nothing at all
  EXPECT_EQ(heard.unpaused, 1);
  EXPECT_TRUE(game_test::engine_calls().empty());
  EXPECT_EQ(game_test::calls_named({"sound_post_event"}), std::vector<std::string>{});
}

TEST_F(Game, TheSoundEventsFollowThePause) {
  g->pause();
  g->unpause();
  EXPECT_EQ(game_test::calls_named({"sound_post_event"}),
            (std::vector<std::string>{"sound_post_event PAUSE_GAME", "sound_post_event UNPAUSE_GAME"}));
}

// ---- time dilation ----

TEST_F(Game, ADilationAtTheFloorPausesTheGameAndALaterOneUnpausesIt) {
  world_clock& clock = g->world_object->clock;
  set_global_time_dilation(&clock, 0.0005f);
  EXPECT_EQ(clock.dilation, 0.001f);
  EXPECT_TRUE(g->paused);
  EXPECT_TRUE(g->paused_by_dilation);
  EXPECT_FLOAT_EQ(clock.sound_slowdown, 1.0f - 0.0005f);

  set_global_time_dilation(&clock, 0.5f);
  EXPECT_EQ(clock.dilation, 0.5f);
  EXPECT_FALSE(g->paused);
  EXPECT_FALSE(g->paused_by_dilation);

  // A pause of the player's own is not undone by the dilation.
  g->pause();
  set_global_time_dilation(&clock, 0.8f);
  EXPECT_TRUE(g->paused);
  EXPECT_EQ(clock.dilation, 0.8f);
}

TEST_F(Game, TheNativesReachTheWorldClockThroughTheGame) {
  world_clock& clock = g->world_object->clock;
  natives_game().set_global_time_dilation(0.25f);
  EXPECT_EQ(clock.dilation, 0.25f);
  EXPECT_EQ(natives_game().global_dilation(), 0.25f);
  EXPECT_EQ(natives_game().dilated_rate(), clock.global_time_scale());
  natives_game().set_global_time_dilation(0.0005f);
  EXPECT_EQ(clock.dilation, 0.001f);
  EXPECT_TRUE(g->paused_by_dilation);
}

// The scripts' option globals read the player's settings the game's
// storage keeps.
TEST_F(Game, TheNativesReadTheOptionSettingsOfTheGamesStorage) {
  ASSERT_NE(g->storage, nullptr);
  *g->storage->vibration_setting() = true;
  *g->storage->camera_ud_setting() = false;
  *g->storage->camera_lr_setting() = true;
  natives_option_settings o{};
  ASSERT_TRUE(natives_game().option_settings(&o));
  EXPECT_TRUE(o.vibration);
  EXPECT_FALSE(o.camera_ud_inverted);
  EXPECT_TRUE(o.camera_lr_inverted);
  *g->storage->vibration_setting() = false;
  ASSERT_TRUE(natives_game().option_settings(&o));
  EXPECT_FALSE(o.vibration);
}

// ---- the end of a session ----

TEST_F(Game, EndingASessionWithoutAWorldRunningLeavesTheWorldInPlace) {
  world* before = g->world_object;
  platform::call_log_clear();
  g->end_session();
  EXPECT_EQ(g->world_object, before);
  EXPECT_EQ(game_test::engine_calls(), std::vector<std::string>{"sound_end_session"});
}

TEST_F(Game, EndingASessionReplacesTheWorldAndClearsTheSession) {
  entity* hero = make_hero(vector3d(0, 0, 0));
  uint32_t hero_handle = hero->handle;
  camera view(string_hash("CHASE_CAM"), nullptr);
  g->world_running = true;
  world_started = true;
  g->current_camera = &view;
  g->chase_camera = &view;
  g->station_entity = hero;
  g->hero_freeze_count = 2;
  g_input_frame.scene_anim_active = true;
  platform::call_log_clear();

  g->end_session();
  EXPECT_FALSE(g->world_running);
  EXPECT_FALSE(world_started);
  EXPECT_FALSE(g->session_ending);
  EXPECT_EQ(g->hero_freeze_count, 0);
  EXPECT_EQ(g->current_camera, nullptr);
  EXPECT_EQ(g->chase_camera, nullptr);
  EXPECT_EQ(g->station_entity, nullptr);
  EXPECT_FALSE(g_input_frame.scene_anim_active);
  ASSERT_NE(g->world_object, nullptr);
  EXPECT_EQ(g_world, g->world_object);
  EXPECT_EQ(g->world_object->hero, nullptr);
  EXPECT_EQ(entity_from_handle(hero_handle), nullptr);  // destroyed with the old world
  EXPECT_EQ(game_test::calls_named({"summon_manager::clear",
                                    "script_controllers_release", "road_graph_end_session", "traffic_end_session",
                                    "material_anim_params_clear", "camera_director::reset_cameras",
                                    "sound_end_session", "entity_registries_clear", "tree_layer_end_session",
                                    "world::~world", "script_manager::end_session", "entity_search_statics_reset",
                                    "script_debugger_link_delete", "world::world", "material_animators_reset",
                                    "fake_ped_textures_reset", "collision_debug_draw_reset"}),
            (std::vector<std::string>{"summon_manager::clear",
                                      "script_controllers_release", "road_graph_end_session", "traffic_end_session",
                                      "material_anim_params_clear", "camera_director::reset_cameras",
                                      "sound_end_session", "entity_registries_clear", "tree_layer_end_session",
                                      "world::~world", "script_manager::end_session", "entity_search_statics_reset",
                                      "script_debugger_link_delete", "world::world", "material_animators_reset",
                                      "fake_ped_textures_reset", "collision_debug_draw_reset"}));
}

// The freeze count runs down to 0 and the hero is let go once, at 0.
TEST_F(Game, EndingASessionReleasesAFrozenHero) {
  entity* hero = make_hero(vector3d(0, 0, 0));
  game_test::give_interface(hero, interface_type_player);
  hero->flags2 |= 0x4000u;
  g->world_running = true;
  g->hero_freeze_count = 3;
  platform::call_log_clear();
  g->end_session();
  EXPECT_EQ(game_test::calls_named({"player_interface::set_controls_enabled"}),
            std::vector<std::string>{"player_interface::set_controls_enabled 1"});
}

// ---- the hero ----

// The sound job's snapshot carries the hero's reference position from his
// player interface (his own position without one) and the moved-entity
// handles as they stand at the submit.
TEST_F(Game, TheSoundSnapshotTakesThePlayerInterfacesReferenceAndTheMovedEntities) {
  entity* hero = make_hero(vector3d(1, 2, 3));
  sound_frame_inputs in = g->sound_frame_snapshot();
  EXPECT_TRUE(in.have_hero);
  EXPECT_EQ(in.hero_reference.x, 1.0f);
  EXPECT_EQ(in.hero_reference.z, 3.0f);

  auto* player = static_cast<player_interface*>(interface_table_get_or_create(
      hero, interface_type_player, []() -> generic_interface* { return new player_interface(); }));
  ASSERT_NE(player, nullptr);
  player->last_position = vector3d(7, 8, 9);
  moved_entity_list_process();
  entity_mark_moved(hero->handle);
  in = g->sound_frame_snapshot();
  EXPECT_EQ(in.hero_reference.x, 7.0f);
  EXPECT_EQ(in.hero_reference.y, 8.0f);
  EXPECT_EQ(in.hero_reference.z, 9.0f);
  ASSERT_EQ(in.moved_count, moved_entity_list_count());
  ASSERT_GE(in.moved_count, 1u);
  EXPECT_EQ(in.moved[0], hero->handle);
  moved_entity_list_process();
  EXPECT_EQ(g->sound_frame_snapshot().moved_count, 0u);
}

TEST_F(Game, TeleportingMovesTheHeroAndItsCamera) {
  entity* hero = make_hero(vector3d(1, 2, 3));
  camera* view = new camera(string_hash("CHASE_CAM"), nullptr);
  g->world_object->entity_list.add(view);
  g->world_object->camera_object = view;
  matrix4x4 camera_po;
  matrix4x4_translation(camera_po, vector3d(1, 5, -1));
  view->set_rel_po(camera_po);

  // With the camera: its offset from the hero stays.
  g->teleport_hero(g->world_object, vector3d(11, 2, 13), true, false);
  EXPECT_EQ(hero->world_po->m[3][0], 11.0f);
  EXPECT_EQ(hero->world_po->m[3][2], 13.0f);
  EXPECT_EQ(view->world_po->m[3][0], 11.0f);
  EXPECT_EQ(view->world_po->m[3][1], 5.0f);
  EXPECT_EQ(view->world_po->m[3][2], 9.0f);
  EXPECT_GE(view->dirty_frames, 1);

  // Without: 2 units above and 2 behind the hero (its forward axis is +z).
  g->teleport_hero(g->world_object, vector3d(-4, 0, 6), false, false);
  EXPECT_EQ(view->world_po->m[3][0], -4.0f);
  EXPECT_EQ(view->world_po->m[3][1], 2.0f);
  EXPECT_EQ(view->world_po->m[3][2], 4.0f);
  // The world keeps no cameras in its entity list: the test's is its own.
  g->world_object->camera_object = nullptr;
  delete view;
}

// The hero is filed in the district he lands in at once, not when the
// moved-entity pass next runs.
TEST_F(Game, TeleportingFilesTheHeroInTheDistrictHeLandsIn) {
  static test_district west, east;
  west = test_district{};
  east = test_district{};
  region_record_services s = region_records();
  s.regions_for_sphere = [](const vector3d& centre, float, region** out, uint32_t max) -> int32_t {
    if (max == 0) return 0;
    out[0] = centre.x < 100.0f ? &west : &east;
    return 1;
  };
  scoped_install<region_record_services> regions(region_records, s);
  // The districts are the entity model's stand-ins, filed as it files them.
  scoped_install<entity_region_services> filing(entity_regions, entity_test::region_services());
  entity* hero = make_hero(vector3d(0, 0, 0));
  hero->set_region(&west);
  g->teleport_hero(g->world_object, vector3d(300, 0, 0), false, false);
  ASSERT_EQ(hero->region_count, 1u);
  EXPECT_EQ(hero->regions[0], &east);
  EXPECT_TRUE(west.members.empty());
  hero->remove_from_all_regions(false);
}

TEST_F(Game, TeleportingKeepsTheHeroUnderItsParent) {
  entity* hero = make_hero(vector3d(0, 0, 0));
  entity* car = new entity(string_hash("CAR"), 0);
  g->world_object->entity_list.add(car);
  matrix4x4 car_po;
  matrix4x4_translation(car_po, vector3d(100, 0, 0));
  car->set_rel_po(car_po);
  hero->set_parent_rel(car);
  g->teleport_hero(g->world_object, vector3d(105, 1, 2), false, false);
  EXPECT_EQ(hero->parent, car);
  EXPECT_FLOAT_EQ(hero->local_po->m[3][0], 5.0f);
  EXPECT_FLOAT_EQ(hero->world_po->m[3][0], 105.0f);
}

// He lands with nothing under him and at rest: the floor he stood on and
// the speed he had stay where he was.
TEST_F(Game, TeleportingLeavesTheHerosFloorAndVelocityBehind) {
  entity* hero = make_hero(vector3d(0, 0, 0));
  entity* floor = new entity(string_hash("FLOOR"), 0);
  g->world_object->entity_list.add(floor);
  standing_interface* standing = create_standing_interface_on_demand(hero);
  ASSERT_NE(standing, nullptr);
  standing->flags |= standing_interface::flag_standing;
  standing->set_standing_parent(floor);
  auto* body = static_cast<physical_interface*>(interface_table_get_or_create(
      hero, interface_type_physical, [] { return static_cast<generic_interface*>(new physical_interface()); }));
  ASSERT_NE(body, nullptr);
  body->set_velocity(vector3d(4, -3, 2));
  vector3d v;
  body->get_velocity(v);
  ASSERT_EQ(v.x, 4.0f);

  g->teleport_hero(g->world_object, vector3d(7, 1, 7), false, false);
  EXPECT_EQ(hero->world_po->m[3][0], 7.0f);
  EXPECT_FALSE(standing->is_standing());
  EXPECT_EQ(standing->get_standing_parent(), nullptr);
  body->get_velocity(v);
  EXPECT_EQ(v.x, 0.0f);
  EXPECT_EQ(v.y, 0.0f);
  EXPECT_EQ(v.z, 0.0f);
}

// A hero whose ragdoll runs has it stopped for the move and started again:
// the start hands his body to a biped driver, which the stop had replaced.
// One whose ragdoll does not run is left with the driver he had.
TEST_F(Game, TeleportingRestartsTheHerosRunningRagdoll) {
  for (const bool running : {true, false}) {
    auto* hero = new actor(string_hash("HERO"), entity_base::flag_visible);
    g->world_object->entity_list.add(hero);
    g->world_object->hero = hero;
    physical_interface* body = create_physical_interface_on_demand(hero);
    ASSERT_NE(body, nullptr);
    if (running) body->flags |= physical_interface::flag_biped_running;
    ASSERT_FALSE(body->driver->owns_velocity());
    g->teleport_hero(g->world_object, vector3d(2, 0, 2), false, false);
    EXPECT_EQ(body->driver->owns_velocity(), running);
    body->stop_biped_physics(true);
  }
}

// A hero with AI: the teleport stops its locomotion and holds an AI-disable
// level only while it moves the hero.
TEST_F(Game, TeleportingAHeroWithAiStopsItsLocomotionAndDisablesItsAiMeanwhile) {
  struct layer : loco_inode {};
  auto* hero = new actor(string_hash("HERO"), entity_base::flag_visible);
  g->world_object->entity_list.add(hero);
  g->world_object->hero = hero;
  ai_holder holder{};
  ai_core core;
  holder.core = &core;
  hero->ai_holder = &holder;
  core.owner = hero;
  core.locomotion_layer = new layer();
  core.locomotion_request = 2;  // a navigation request waits for its machine
  event_callback_ref disabled, enabled;
  disabled.add(hero->handle, compute_string_hash("AI_DISABLED"), event_count_callback, 0);
  enabled.add(hero->handle, compute_string_hash("AI_ENABLED"), event_count_callback, 0);
  g->teleport_hero(g->world_object, vector3d(3, 0, 4), false, false);
  EXPECT_EQ(hero->world_po->m[3][0], 3.0f);
  EXPECT_EQ(core.locomotion_request, 0u);
  EXPECT_EQ(core.locomotion_result, 2u);
  EXPECT_EQ(disabled.count, 1u);
  EXPECT_EQ(enabled.count, 1u);
  EXPECT_EQ(core.disable_count, 0);
  disabled.remove(hero->handle, compute_string_hash("AI_DISABLED"));
  enabled.remove(hero->handle, compute_string_hash("AI_ENABLED"));
  delete core.locomotion_layer;
  core.locomotion_layer = nullptr;
  hero->ai_holder = nullptr;
}

// The steps that need a hero skip cleanly without one.
TEST_F(Game, HeroControlsAndTeleportsWithoutAHeroDoNothing) {
  platform::call_log_clear();
  g->teleport_hero(g->world_object, vector3d(1, 2, 3), false, true);
  g->set_hero_controls_enabled(false);
  EXPECT_TRUE(game_test::engine_calls().empty());
  entity* hero = make_hero(vector3d(0, 0, 0));
  game_test::give_interface(hero, interface_type_player);
  g->set_hero_controls_enabled(false);
  EXPECT_EQ(game_test::calls_named({"player_interface::set_controls_enabled"}),
            std::vector<std::string>{"player_interface::set_controls_enabled 0"});
}

// The user interface restores the default controls: whatever the player
// bound goes, the defaults come back once each.
TEST_F(Game, RestoringTheDefaultControlsDropsOtherBindings) {
  g_input_mgr->bind_control(1, input_mgr::keyboard_device, 3);
  g_input_mgr->bind_control(40, input_mgr::pad_device, 7);
  g->restore_default_controls();
  const control_slot& jump = g_input_mgr->control_slots[1];
  // One binding per present device (the keyboard's; the pad's when one is in).
  ASSERT_GE(jump.size(), 1u);
  for (const control_binding& b : jump) EXPECT_EQ(b.control_id, 12u);
  EXPECT_EQ(g_input_mgr->control_slots[40].size(), 0u);
}

// The menu and game slots lose their bindings; the others keep theirs. The
// player's device then takes the default table alone.
TEST_F(Game, ResettingThenBindingThePlayersControlsLeavesOneDevice) {
  g_input_mgr->bind_control(12, input_mgr::keyboard_device, 3);
  g_input_mgr->bind_control(25, input_mgr::keyboard_device, 3);
  g_input_mgr->bind_control(13, input_mgr::keyboard_device, 7);
  g->reset_control_bindings();
  EXPECT_EQ(g_input_mgr->control_slots[12].size(), 0u);
  EXPECT_EQ(g_input_mgr->control_slots[25].size(), 0u);
  EXPECT_EQ(g_input_mgr->control_slots[13].size(), 1u);
  g->bind_player_controls(input_mgr::keyboard_device);
  const control_slot& jump = g_input_mgr->control_slots[1];
  ASSERT_EQ(jump.size(), 1u);
  EXPECT_EQ(jump[0].device, static_cast<uint32_t>(input_mgr::keyboard_device));
  EXPECT_EQ(jump[0].control_id, 12u);
}

// ---- the hero's placement at the start of play ----

TEST_F(Game, TheHeroStartsUprightAtTheSavedPositionOrTheStartMarker) {
  entity* hero = make_hero(vector3d(0, 0, 0));
  g->saved_hero_position = vector3d(7, 8, 9);
  place_hero_at_start();
  EXPECT_TRUE(g->hero_placed);
  EXPECT_EQ(hero->world_po->m[3][0], 7.0f);
  EXPECT_EQ(hero->world_po->m[3][2], 9.0f);

  // A tilted marker: its position, upright.
  auto* marker = new entity(string_hash("HERO_START"), 0);
  marker->register_by_id();
  g->world_object->entity_list.add(marker);
  matrix4x4 tilted;
  matrix4x4_from_axis_angle(tilted, vector3d(1, 0, 0), 0.5f);
  tilted.m[3][0] = 20.0f;
  tilted.m[3][1] = 1.0f;
  tilted.m[3][2] = -3.0f;
  marker->set_rel_po(tilted);
  g->start_at_hero_start = true;
  place_hero_at_start();
  EXPECT_EQ(hero->world_po->m[3][0], 20.0f);
  EXPECT_EQ(hero->world_po->m[3][1], 1.0f);
  EXPECT_EQ(hero->world_po->m[1][1], 1.0f);
  EXPECT_EQ(hero->world_po->m[2][2], 1.0f);
  marker->unregister_by_id();
}

}  // namespace
