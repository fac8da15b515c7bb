// The hero's death and respawn through the real start-up: the app's UI
// links answer the UI root, which runs the respawn dialog on the hero's
// fade-out and brings him back when it closes.

#include "app/story_links/ui_game_link.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/game/game.h"
#include "app/game/game_flow.h"
#include "app/game/game_test_support.h"
#include "app/world_frame/debug_camera_set.h"
#include "app/world_frame/world.h"
#include "hero/cameras/camera.h"
#include "core/base/service_table_list.h"
#include "core/strings/string_hash.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity.h"
#include "fixtures/scripts/script_machine.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/player/player_interface.h"
#include "script/calls/script_calls.h"
#include "script/script_manager.h"
#include "script/vm/instances/script_instance.h"
#include "ui/dialogs/dialog_widget.h"
#include "ui/front_end.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"
#include "ui/root/ui_game_links.h"
#include "ui/loading_screen.h"
#include "hero/cameras/scripted/tavik_camera.h"
#include "ui/zoommap/igo_zoom_map.h"
#include "world/missions/mission_manager.h"
#include "world/peds/spawn_tables/regions/region_pack_manager.h"
#include "world/peds/spawn_tables/tables/spawn_table_manager.h"
#include "world/streaming/regions/region.h"

namespace {

// The global script object's "clean_up_random_details(num)" counts its
// calls in the game variable gv_respawn_calls and keeps the number it was
// given in gv_respawn_number (the source follows the "executable" line and
// the variable declarations).
const char* const respawn_script_body = R"asm(
object world global size=4
function world(uint) args=4 ctor
  return
function clean_up_random_details(num) args=8
  push.1 var gv_respawn_calls
  push.1 num 1
  add
  pop_store.1 var gv_respawn_calls
  push.1 local -4
  pop_store.1 var gv_respawn_number
  return
globals world
)asm";

float game_var(const char* name) {
  float f = -1.0f;
  if (const uint8_t* at = g_script_manager->find_game_var(name)) std::memcpy(&f, at, 4);
  return f;
}

class HeroRespawn : public game_test::app_environment_fixture {
 protected:
  void SetUp() override {
    app_environment_fixture::SetUp();
    make_app();
    ASSERT_NE(g_world, nullptr);
    // The UI root as the game makes it once its boot packs are in.
    fe_manager_start();
    fe_manager_create_front_end();
    root = fe_ui_root();
    ASSERT_NE(root, nullptr);
    hero = new entity(string_hash("HERO"), entity_base::flag_visible);
    g_world->entity_list.add(hero);
    g_world->hero = hero;
    damage = create_damage_interface_on_demand(hero);
    ASSERT_NE(damage, nullptr);
    damage->set_owner(hero);
    damage->hit_points.maximum = 150;
    damage->hit_points.current = 150;
    player = static_cast<player_interface*>(interface_table_get_or_create(
        hero, interface_type_player, [] { return static_cast<generic_interface*>(new player_interface()); }));
    ASSERT_NE(player, nullptr);
  }
  void TearDown() override {
    script_clear_global_object();
    machine.reset();
    g_world->hero = nullptr;
    app_environment_fixture::TearDown();
  }
  // The level's global script object, as the game's world script gives it.
  script_instance* load_global_script() {
    machine = std::make_unique<script_machine>();
    machine->game_vars.num("gv_respawn_calls", 0.0f);
    machine->game_vars.num("gv_respawn_number", -1.0f);
    machine->game_vars.num("gv_game_clock_timer", 0.0f);
    machine->load_master_vars();
    std::string error;
    const std::string source = "executable respawn_world\n" + machine->var_declarations() + respawn_script_body;
    EXPECT_NE(machine->load_source(source, &error), nullptr) << error;
    script_object* world_object = machine->object("world", "respawn_world");
    if (world_object == nullptr) return nullptr;
    script_set_global_object(world_object, world_object->global_instance);
    return world_object->global_instance;
  }

  UIFrontEnd* root = nullptr;
  entity* hero = nullptr;
  damage_interface* damage = nullptr;
  player_interface* player = nullptr;
  std::unique_ptr<script_machine> machine;
};

TEST_F(HeroRespawn, TheFallenHeroComesBackWithFullHealthAndTheCityStartsOver) {
  ASSERT_NE(load_global_script(), nullptr);
  root->RegisterHeroFadedOutCallback(hero);
  // A life's worth of state on the hero's interface and the spawn tables.
  player->state_id = hero_state_death;
  player->actor_target = 77;
  player->set_control_blend_time(1.5f);
  ASSERT_NE(g_spawn_table_manager, nullptr);
  g_spawn_table_manager->spawn_min_distance = 5.0f;
  g_spawn_table_manager->collectibles_disabled = 1;
  vector3d where(12.0f, 0.5f, -4.0f);
  hero->set_abs_position(where);
  // Where the level puts him back: its hero start (no quest giver stands
  // nearer).
  entity hero_start(string_hash("HERO_START"), 0);
  const vector3d start_at(40.0f, 2.0f, -30.0f);
  hero_start.set_abs_position(start_at);
  // What the region packs hold for the old neighbourhood.
  ASSERT_NE(g_region_pack_manager, nullptr);
  auto* held = new extra_pack_record();
  held->pack_name = mString("old_street_pack");
  g_region_pack_manager->optional_loaded.push_back(held);
  g_region_pack_manager->table_requests = 2;
  g_region_pack_manager->swap_request = 0;

  // The script call itself, with its number.
  ASSERT_TRUE(ui_game_links().call_script_function("clean_up_random_details(num)", 5.0f));
  machine->frames(1);
  ASSERT_EQ(game_var("gv_respawn_calls"), 1.0f);
  ASSERT_EQ(game_var("gv_respawn_number"), 5.0f);
  EXPECT_FALSE(ui_game_links().call_script_function("no_such_function(num)", 0.0f));

  damage->hit_points.current = 0;
  EXPECT_TRUE(ui_game_links().hero_dead());
  // The death fade's end.
  hero->raise_event(compute_string_hash("FADED_OUT"));
  machine->frames(1);
  EXPECT_EQ(game_var("gv_respawn_calls"), 2.0f) << "the respawn script ran";
  EXPECT_EQ(game_var("gv_respawn_number"), 0.0f) << "with the number 0";
  EXPECT_EQ(root->respawn_dialog_open, 1);
  ASSERT_TRUE(root->objectives_dialog->IsVisible());
  EXPECT_EQ(damage->hit_points.current, 0) << "nothing comes back before the player confirms";

  // The player confirms: once the dialog has gone the update respawns him.
  root->objectives_dialog->Close();
  for (int frame = 0; frame < 60 && root->respawn_dialog_open != 0; ++frame) root->Update(1.0f / 30.0f);
  EXPECT_EQ(root->respawn_dialog_open, 0);
  EXPECT_EQ(damage->hit_points.current, 150);
  EXPECT_FALSE(ui_game_links().hero_dead());
  EXPECT_TRUE(root->loading_screen->Shows()) << "the screen goes black over the respawn";
  EXPECT_EQ(player->get_state_id(), hero_state_none);
  EXPECT_EQ(player->actor_target, 0u);
  EXPECT_EQ(player->get_control_blend_time(), 0.0f);
  EXPECT_EQ(player->last_position.x, where.x) << "his next frame measures from where he stands";
  EXPECT_EQ(player->last_position.z, where.z);
  EXPECT_EQ(g_spawn_table_manager->spawn_min_distance, 90.0f) << "the spawn tables start over";
  EXPECT_EQ(g_spawn_table_manager->collectibles_disabled, 0);
  EXPECT_EQ(game_var("gv_respawn_calls"), 2.0f) << "the script runs on the fade-out only";
  // The region packs let the old neighbourhood's packs go and choose again.
  EXPECT_TRUE(g_region_pack_manager->optional_loaded.empty());
  EXPECT_NE(std::find(g_region_pack_manager->to_unload.begin(), g_region_pack_manager->to_unload.end(), held),
            g_region_pack_manager->to_unload.end());
  EXPECT_EQ(g_region_pack_manager->table_requests, 0u);
  EXPECT_EQ(g_region_pack_manager->swap_request, 1);

  // He has not moved yet: the mission manager's frames take him to the
  // hero start under the black screen, not where he fell.
  ASSERT_NE(g_mission_manager, nullptr);
  EXPECT_NE(g_mission_manager->flags & mf_restart_pending, 0u) << "the restart check found the hero start";
  vector3d now;
  hero->get_abs_position(now);
  EXPECT_EQ(now.x, where.x);
  // The manager runs in play, its game clock bound.
  const std::vector<game_flow_entry> flows = g_game->flow_stack;
  static const int32_t in_game[] = {flow_state_in_game};
  g_game->flow_stack = {game_flow_entry{"test", in_game, 1, 0, 0.0f}};
  g_mission_manager->bind_game_vars();
  for (int frame = 0; frame < 90 && !g_mission_manager->is_restarting(); ++frame)
    g_mission_manager->update(1.0f / 30.0f);
  ASSERT_TRUE(g_mission_manager->is_restarting());
  g_mission_manager->update(1.0f / 30.0f);
  g_game->flow_stack = flows;
  hero->get_abs_position(now);
  EXPECT_EQ(now.x, start_at.x);
  EXPECT_EQ(now.y, start_at.y);
  EXPECT_EQ(now.z, start_at.z);
}

// A conversation raises the hero's in-conversation flag (bit 0x4000 of his
// second flag word) and its end lowers it, leaving his other bits alone.
TEST_F(HeroRespawn, AConversationRaisesAndLowersTheHerosConversationFlag) {
  // The word's other bits say how the hero's memory is owned, which his
  // tear-down reads: only the conversation bit may change.
  const uint32_t before = hero->flags2 & ~0x4000u;
  hero->flags2 = before;
  ui_game_links().hero_conversation_mode(true);
  EXPECT_EQ(hero->flags2, before | 0x4000u);
  ui_game_links().hero_conversation_mode(false);
  EXPECT_EQ(hero->flags2, before);
}

TEST_F(HeroRespawn, WithoutTheRespawnScriptTheDialogStillOpens) {
  root->RegisterHeroFadedOutCallback(hero);
  damage->hit_points.current = 0;
  hero->raise_event(compute_string_hash("FADED_OUT"));
  EXPECT_FALSE(ui_game_links().call_script_function("clean_up_random_details(num)", 0.0f));
  EXPECT_EQ(root->respawn_dialog_open, 1);
}

// The questions the UI root asks of the hero's player interface.
TEST_F(HeroRespawn, TheHerosInterfaceAnswersThePauseBlockAndTakesTheControlBlend) {
  const ui_game_services& ui = ui_game_links();
  EXPECT_FALSE(ui.hero_pause_blocked());
  player->pause_blocked = 1;
  EXPECT_TRUE(ui.hero_pause_blocked());
  ui.hero_control_blend(0.75f);
  EXPECT_EQ(player->get_control_blend_time(), 0.75f);
  ui.hero_respawn_interface();
  EXPECT_FALSE(ui.hero_pause_blocked()) << "a respawn lowers it";
  g_world->hero = nullptr;
  EXPECT_FALSE(ui.hero_pause_blocked()) << "no hero";
  ui.hero_control_blend(1.0f);  // nothing to take it
}

// A cut scene's start makes the next streaming step measure afresh.
TEST_F(HeroRespawn, TheCutScenesStartForgetsTheRegionTablesLastViewpoint) {
  ASSERT_EQ(world_region_table(), nullptr) << "no level loaded";
  ui_game_links().position_cache_invalidate();  // nothing to forget
  region_table table("city");
  set_world_region_table(&table);
  const vector3d unknown = table.last_viewpoint;
  table.last_viewpoint = vector3d(10.0f, 0.0f, 20.0f);
  ui_game_links().position_cache_invalidate();
  EXPECT_EQ(table.last_viewpoint.x, unknown.x);
  EXPECT_EQ(table.last_viewpoint.z, unknown.z);
  set_world_region_table(nullptr);
}

// The zoom map holds the world's free camera while it shows the city.
TEST_F(HeroRespawn, TheZoomMapHoldsAndReleasesTheWorldsFreeCamera) {
  const ui_game_services& zoom = ui_game_links();
  debug_cameras_create(g_world);
  camera* free_camera = zoom.free_camera();
  ASSERT_NE(free_camera, nullptr);
  EXPECT_EQ(free_camera, g_world->director.tavik_camera);
  EXPECT_FALSE(zoom.free_camera_hold());
  zoom.set_free_camera_hold(true);
  EXPECT_TRUE(free_camera->is_held());
  EXPECT_TRUE(zoom.free_camera_hold());
  zoom.set_free_camera_hold(false);
  EXPECT_FALSE(free_camera->is_held());

  // The map's own open and close: the game's map flag follows it, and the
  // hero's controls blend back in over the close's fade.
  IGO3DZoomMap* map = root->zoom_map;
  ASSERT_NE(map, nullptr);
  EXPECT_FALSE(g_game->zoom_map_shown);
  map->BeginOpen();
  EXPECT_TRUE(g_game->zoom_map_shown);
  EXPECT_TRUE(free_camera->is_held());
  EXPECT_EQ(player->get_control_blend_time(), 0.0f);
  map->BeginClose();
  EXPECT_FALSE(g_game->zoom_map_shown);
  EXPECT_FLOAT_EQ(player->get_control_blend_time(), map->fade_time);
  EXPECT_GT(map->fade_time, 0.0f);
  if (g_game->paused) g_game->unpause();
}

// The free camera's override is its own switch and vector: the map turns
// it off while it shows the city and gives it back on close only when the
// free camera was already on before the map opened.
TEST_F(HeroRespawn, TheZoomMapSwitchesTheFreeCamerasOverrideOffAndGivesItBack) {
  const ui_game_services& zoom = ui_game_links();
  debug_cameras_create(g_world);
  ASSERT_NE(g_world->director.tavik_camera, nullptr);
  ASSERT_TRUE(g_world->director.tavik_camera->is_tavik_camera());
  tavik_camera& cam = static_cast<tavik_camera&>(*g_world->director.tavik_camera);
  EXPECT_FALSE(zoom.free_camera_override());

  zoom.set_free_camera_override(true, vector3d(1.0f, 2.0f, 3.0f));
  EXPECT_TRUE(zoom.free_camera_override());
  EXPECT_TRUE(cam.override_on);
  EXPECT_EQ(cam.override_vector.y, 2.0f);
  // Switching off keeps the vector it had.
  zoom.set_free_camera_override(false, vector3d(7.0f, 7.0f, 7.0f));
  EXPECT_FALSE(zoom.free_camera_override());
  EXPECT_EQ(cam.override_vector.x, 1.0f);

  IGO3DZoomMap* map = root->zoom_map;
  ASSERT_NE(map, nullptr);
  const struct {
    bool free_camera_on;
    bool override_after;
  } rows[] = {{false, false}, {true, true}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.free_camera_on);
    if (r.free_camera_on) zoom.enable_free_camera();
    else zoom.disable_free_camera();
    ASSERT_EQ(zoom.free_camera_enabled(), r.free_camera_on);
    zoom.set_free_camera_override(true, vector3d(1.0f, 2.0f, 3.0f));
    map->BeginOpen();
    EXPECT_FALSE(zoom.free_camera_override());
    map->BeginClose();
    EXPECT_EQ(zoom.free_camera_override(), r.override_after);
    if (g_game->paused) g_game->unpause();
  }
  zoom.disable_free_camera();
}

}  // namespace
