// Missions and their cut scenes in a game booted on fixture data, through
// the real installers: a failed mission's dialog retried and quit with the
// black screen going and coming, and a mission's cut scene playing with its
// fades, the HUD hidden and its soundtrack posted.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "app/game/game_test_support.h"
#include "app/world_frame/cut_scene_link.h"
#include "common/call_log.h"
#include "core/strings/string_hash.h"
#include "fixtures/city/districts/district_graph_writer.h"
#include "fixtures/city/districts/district_info_writer.h"
#include "fixtures/city/districts/district_pack_writer.h"
#include "fixtures/entities/hero_template_writer.h"
#include "fixtures/game_data/level_descriptor_writer.h"
#include "fixtures/missions/mission_pack_kit.h"
#include "fixtures/missions/mission_world_writer.h"
#include "fixtures/pack_reading.h"
#include "fixtures/packs/pack_writer.h"
#include "fixtures/sound/sound_resource_writers.h"
#include "fixtures/support/data_root.h"
#include "fixtures/support/debug_capture.h"
#include "resources/packs/resource_system.h"
#include "ui/dialogs/dialog_widget.h"
#include "ui/radar/igo_radar_widget.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"
#include "ui/loading_screen.h"
#include "world/missions/cutscenes/cut_scene_player.h"
#include "world/missions/mission_manager.h"

namespace {

constexpr float start_x = 70.0f, start_z = 50.0f;
constexpr uint32_t track_id = 3;  // the soundtrack's id in the fixture's sound index

// A level of one district round the hero, whose start-point mission (script
// index 120, radius 5) is the kit mission of the test's choice.
class MissionStory : public game_test::app_fixture {
 protected:
  void boot(const char* mission) {
    root.toc.layouts.push_back(simple_layout({1, 1, 1, 2, 0, 0, 1, 2}, 0x20000));
    root.toc.pool_size[0] = layout_pool_size(root.toc.layouts[0]);
    level_descriptor_writer levels;
    level_descriptor_entry level;
    level.name = "rovuvura";
    levels.levels.push_back(level);
    pack_writer game_pack;
    game_pack.add("level.DESC", 1, levels.finish());
    sound_index_writer sounds;
    sounds.add("event", "cutscene_start", 1);
    sounds.add("event", "cutscene_stop", 2);
    sounds.add("event", mission_kit_cut_scene_track, track_id);
    game_pack.add("sound.sndids", 100, sounds.finish());
    root.add_pack("game", game_pack.build());

    pack_writer level_pack;
    level_pack.add("level.TXT", 3, text_resource_image("a level with a mission"));
    add_hero_template(level_pack);
    add_mission_kit_level_scripts(level_pack);
    mission_world_def world;
    mission_header_def start;
    start.instance_name = "story_start";
    start.name = mission;
    start.position[0] = start_x;
    start.position[2] = start_z;
    start.script_index = 120.0f;
    start.flags = (1u << 4) | (1u << 30);
    start.radius = 5.0f;
    world.headers = {start};
    level_pack.add("_rovuvura.PCSX", 9, mission_world_image(world));
    level_pack.add(district_graph_file_name("rovuvura"), 6, district_grid(1, 1, 100, 40, "d").build());
    district_info_desc district;
    district.name = district_grid_name("d", 0, 0);
    level_pack.add(district_info_file_name("rovuvura"), 6, district_info_image({district}));
    root.add_pack("rovuvura", level_pack.build(), 6);
    add_mission_kit_packs(root);
    mission_kit_add_cut_scene_pack(root);
    // A failing mission that lifts the black screen of its launch first.
    root.add_pack("m_fail_lit", mission_kit_pack("m_fail_lit", false, true).build(), mission_kit_pack_partition,
                  mission_kit_parent_pack);
    add_district_packs(root, {district.name}, "rovuvura");
    ASSERT_TRUE(root.write_toc());
    root.make_current();
    ASSERT_TRUE(reading.start());
    app_fixture::SetUp();
    g_game->saved_hero_position = vector3d(40.0f, 0.5f, 50.0f);
    for (int frames = 0; frames < 400 && !g_game->world_running; ++frames) pump();
    ASSERT_TRUE(g_game->world_running) << capture.text();
    ASSERT_NE(g_mission_manager, nullptr);
    ASSERT_NE(fe_ui_root(), nullptr);
  }
  void SetUp() override {}
  void TearDown() override {
    if (g_app != nullptr) app_fixture::TearDown();
    resource_system_stop();
    reading.stop();
  }
  // One frame of 1/30 s; the packs are read on worker threads, which get a
  // moment each frame.
  void pump() {
    tick(1000.0 / 30.0);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  template <class F>
  bool pump_until(F done, int limit) {
    for (int i = 0; i < limit; ++i) {
      if (done()) return true;
      pump();
    }
    return done();
  }
  void walk_into_the_start_point() {
    ASSERT_TRUE(pump_until([] { return g_mission_manager->is_between_missions(); }, 300)) << capture.text();
    g_game->teleport_hero(g_world, vector3d(start_x + 1.0f, 0.5f, start_z), false, false);
  }
  static IGO3DLoadingScreen* black_screen() { return fe_ui_root()->loading_screen; }
  static IGO3DPauselessDialogWidget* dialog() { return fe_ui_root()->objectives_dialog; }
  // The failure dialog open and taking buttons: the option chosen and
  // confirmed.
  void answer_failure_dialog(int32_t option) {
    ASSERT_TRUE(pump_until([] { return dialog()->IsOpen() && dialog()->IsActive() && dialog()->IsIdle(); }, 900))
        << "state " << g_mission_manager->get_state() << "\n" << capture.text();
    dialog()->SelectOption(option);
    dialog()->OnConfirm();
  }

  debug_capture capture;
  pack_reading reading;
  data_root root;
};

// The mission lifts its launch's black screen and fails at once; its dialog
// offers retry (option 1) and quit.
// A retry turns the screen black at once and starts the mission again from
// its checkpoint, which fails again and lifts the black screen to ask
// again; a quit turns it black, and once the mission is torn down the
// screen comes back to free roam.
TEST_F(MissionStory, AFailedMissionIsRetriedAndQuitBehindTheBlackScreen) {
  boot("m_fail_lit");
  g_mission_manager->is_quitable = 1;
  walk_into_the_start_point();
  answer_failure_dialog(1);
  EXPECT_FALSE(black_screen()->Shows()) << "the mission lifted its cover before it failed";
  EXPECT_EQ(g_mission_manager->running.retry_count, 0);
  ASSERT_TRUE(pump_until([] { return black_screen()->Shows(); }, 60)) << "the retry turns the screen black";
  // The second failure's dialog asks over the screen lifted again.
  answer_failure_dialog(2);
  EXPECT_EQ(g_mission_manager->running.retry_count, 1) << "the mission ran again";
  EXPECT_FALSE(black_screen()->Shows()) << "the dialog came with the screen lifted";
  ASSERT_TRUE(pump_until([] { return black_screen()->Shows(); }, 60)) << "the quit turns the screen black";
  ASSERT_TRUE(pump_until([] { return g_mission_manager->is_between_missions() && !black_screen()->Shows(); }, 900))
      << "state " << g_mission_manager->get_state() << "\n" << capture.text();
  EXPECT_EQ(g_mission_manager->mission_count_at(120), 0.0f) << "a quit mission is not counted done";
}

// The cut-scene mission plays its scene to its end: the cover fades in at
// its start and its end, the radar goes while it plays and comes back, and
// its soundtrack reaches the sound kit.
TEST_F(MissionStory, AMissionsCutScenePlaysWithItsFadesHudAndSound) {
  boot(mission_kit_cut_scene_mission);
  IGO3DRadarWidget::instance().SetVisible(true);
  cut_scene_tally_reset();
  const uint32_t started = cut_scene_player::scenes_started();
  platform::call_log_clear();
  walk_into_the_start_point();
  ASSERT_TRUE(pump_until([] { return g_cut_scene_player->is_playing(); }, 300)) << capture.text();
  bool covered = false, radar_hidden = false;
  ASSERT_TRUE(pump_until(
      [&] {
        covered = covered || black_screen()->Shows();
        radar_hidden = radar_hidden || !IGO3DRadarWidget::instance().IsVisible();
        return !g_cut_scene_player->is_playing();
      },
      300));
  EXPECT_TRUE(covered);
  EXPECT_TRUE(radar_hidden);
  EXPECT_TRUE(IGO3DRadarWidget::instance().IsVisible()) << "the HUD is back";
  EXPECT_FALSE(black_screen()->Shows());
  EXPECT_EQ(cut_scene_player::scenes_started(), started + 1);
  const cut_scene_tally& tally = cut_scene_tally_get();
  EXPECT_EQ(tally.fades, 2u) << "into the scene and out of it";
  EXPECT_EQ(tally.hud_hidden, 1u);
  EXPECT_EQ(tally.sounds, 1u);
  // The sound kit stand-in's own record of the soundtrack's post.
  int track_posts = 0;
  char id[16];
  std::snprintf(id, sizeof id, "%08x ", track_id);
  for (const platform::call_record& r : platform::call_log_snapshot())
    if (r.channel == "wwise" && r.call == "PostEvent" && r.args.rfind(id, 0) == 0) ++track_posts;
  EXPECT_EQ(track_posts, 1);
  ASSERT_TRUE(pump_until([] { return g_mission_manager->is_between_missions(); }, 600));
  EXPECT_EQ(g_mission_manager->mission_count_at(120), 1.0f) << "the mission succeeds once its scene has played";
}

}  // namespace
