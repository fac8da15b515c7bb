// The session start on a level that carries the demo's scripts: the master
// variable files load and the variable set-up executables run once.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "ai/framework/actor_core/ai_core.h"
#include "app/game/game_test_support.h"
#include "app/world_frame/entity_template_test_support.h"
#include "app/world_frame/world_hero.h"
#include "app/world_frame/region_test_support.h"
#include "hero/cameras/camera.h"
#include "hero/cameras/modes/camera_mode.h"
#include "hero/cameras/scripted/animated_camera.h"
#include "hero/cameras/scripted/tavik_camera.h"
#include "core/files/nfl.h"
#include "core/jobs/job_queue.h"
#include "core/memory/heap.h"
#include "core/strings/string_hash.h"
#include "fixtures/pack_reading.h"
#include "fixtures/support/data_root.h"
#include "fixtures/support/debug_capture.h"
#include "resources/packs/resource_context.h"
#include "fixtures/scripts/demo_scripts.h"
#include "fixtures/city/districts/district_graph_writer.h"
#include "fixtures/city/districts/district_info_writer.h"
#include "fixtures/entities/hero_template_writer.h"
#include "fixtures/game_data/level_descriptor_writer.h"
#include "fixtures/missions/mission_pack_kit.h"
#include "fixtures/missions/mission_world_writer.h"
#include "fixtures/packs/pack_writer.h"
#include "resources/packs/resource_system.h"
#include "entity/actor/actor.h"
#include "app/game/game_packs.h"
#include "resources/packs/partitions/resource_partition.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity.h"
#include "script/script_controller.h"
#include "script/script_manager.h"
#include "entity/events/event.h"
#include "entity/events/event_registry.h"
#include "world/missions/achievement_tracker.h"
#include "world/missions/mission_header.h"
#include "world/missions/mission_manager.h"
#include "world/streaming/regions/region.h"

namespace {

// The world of the mission run: the start-point mission "m_test" (script
// index 120, radius 5 at (20, 0, 20), counted by the tally) whose child is a
// map mission that requires the parent's success.
mission_world_def mission_run_world() {
  mission_world_def def;
  mission_header_def start;
  start.instance_name = "m_test_start";
  start.name = "m_test";
  start.position[0] = 20.0f;
  start.position[2] = 20.0f;
  start.script_index = 120.0f;
  start.flags = (1u << 4) | (1u << 30);
  start.radius = 5.0f;
  start.child = "m_test_next";
  mission_header_def next;
  next.instance_name = "m_test_next";
  next.name = "m_test_next";
  next.position[0] = 60.0f;
  next.script_index = 124.0f;
  next.flags = 1u << 3;  // requires gv_missions[120]: the parent done
  next.requirements[0] = 120.0f;
  def.headers = {start, next};
  return def;
}

class SessionScripts : public game_test::app_fixture {
 protected:
  void SetUp() override {
    root.toc.layouts.push_back(simple_layout({1, 1, 1, 0, 0, 0, 1}, 0x10000));
    root.toc.pool_size[0] = layout_pool_size(root.toc.layouts[0]);
    level_descriptor_writer levels;
    level_descriptor_entry level;
    level.name = "rovuvura";  // the level the boot picks by default
    levels.levels.push_back(level);
    pack_writer game_pack;
    game_pack.add("level.DESC", 1, levels.finish());
    root.add_pack("game", game_pack.build());
    pack_writer level_pack;
    level_pack.add("level.TXT", 3, text_resource_image("a level with scripts"));
    if (with_scripts) add_demo_scripts(level_pack);
    if (with_hero) add_hero_template(level_pack);
    if (with_missions) level_pack.add("_rovuvura.PCSX", 9, mission_world_image(mission_kit_world()));
    if (with_mission_run) {
      // The mission kit's level scripts and a world whose start-point
      // mission "m_test" has a follow-up on the map.
      add_mission_kit_level_scripts(level_pack);
      level_pack.add("_rovuvura.PCSX", 9, mission_world_image(mission_run_world()));
      add_mission_kit_packs(root);
      root.toc.layouts[0] = simple_layout({1, 1, 1, 1, 0, 0, 1}, 0x10000);
      root.toc.pool_size[0] = layout_pool_size(root.toc.layouts[0]);
    }
    if (with_districts) {
      level_pack.add(district_graph_file_name("rovuvura"), 6, district_grid(2, 1, 100, 40, "d").build());
      district_info_desc a;
      a.name = "d_0_0";
      district_info_desc b;
      b.name = "d_1_0";
      level_pack.add(district_info_file_name("rovuvura"), 6, district_info_image({a, b}));
    }
    root.add_pack("rovuvura", level_pack.build(), 6);
    ASSERT_TRUE(root.write_toc());
    root.make_current();
    // The packs are read through the job queue and the file library, as
    // the shell starts them.
    ASSERT_TRUE(reading.start());
    app_fixture::SetUp();
  }
  void TearDown() override {
    app_fixture::TearDown();
    resource_system_stop();
    reading.stop();
  }
  void play() {
    // The packs are read on worker threads: each frame leaves them a moment,
    // so a loaded machine does not run out of frames before they arrive.
    for (int frames = 0; frames < 400 && !g_game->world_running; ++frames) {
      tick(50);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(g_game->world_running);
  }
  static float var(const uint8_t* at) {
    float f = -1.0f;
    if (at != nullptr) std::memcpy(&f, at, 4);
    return f;
  }

  debug_capture capture;
  pack_reading reading;
  bool with_scripts = true;
  bool with_hero = false;
  bool with_missions = false;
  bool with_mission_run = false;
  bool with_districts = false;
  data_root root;
};

TEST_F(SessionScripts, TheSessionStartRunsTheVariableSetUpScriptsOnce) {
  play();
  script_manager* m = g_script_manager;
  ASSERT_NE(m, nullptr);
  ASSERT_TRUE(m->master_vars_loaded()) << capture.text() << " level " << (g_game->level != nullptr) << " depth " << resource_context_depth();
  // Both start at 0 in the master files: 1 means each set-up ran.
  EXPECT_EQ(var(m->find_game_var("gv_demo_started")), 1.0f);
  EXPECT_EQ(var(m->find_shared_var("sv_demo_ready")), 1.0f);
  // And both were unloaded again.
  EXPECT_FALSE(m->is_loaded(resource_key(compute_string_hash("init_gv"), script_executable_type)));
  EXPECT_FALSE(m->is_loaded(resource_key(compute_string_hash("init_sv"), script_executable_type)));
  // The session's end forgets the master files.
  g_game->end_session();
  EXPECT_FALSE(m->master_vars_loaded());
}

// The session hands its level to the mission manager, which finds the
// world's mission executable in the level's pack and fixes its headers up.
class SessionMissions : public SessionScripts {
 protected:
  void SetUp() override {
    with_missions = true;
    SessionScripts::SetUp();
  }
};

TEST_F(SessionMissions, TheSessionLoadsTheWorldsMissionHeaders) {
  play();
  const mission_manager* missions = g_mission_manager;
  ASSERT_NE(missions, nullptr);
  ASSERT_NE(missions->world_executable, nullptr) << capture.text();
  EXPECT_EQ(missions->world_executable_key.value, compute_string_hash("_rovuvura"));
  script_instance* parent = missions->world_executable->find_instance(compute_string_hash(mission_header_class_name),
                                                                      compute_string_hash("m_map"));
  script_instance* child = missions->world_executable->find_instance(compute_string_hash(mission_header_class_name),
                                                                     compute_string_hash("m_map_child"));
  ASSERT_NE(parent, nullptr);
  EXPECT_EQ(mission_header_of(parent)->child, child);
  EXPECT_NE(missions->marker_clone_pool, nullptr);
}

TEST_F(SessionScripts, TheWorldKeepsBusyTeachingAndTheNamedObjectsResolveThroughTheirClasses) {
  play();
  script_manager* m = g_script_manager;
  ASSERT_NE(m, nullptr);
  ASSERT_NE(m->find_var("busy_teaching"), nullptr);
  EXPECT_EQ(g_game->world_object->busy_teaching, m->find_var("busy_teaching"));

  // The entity class answers by entity name, the controller class with the
  // game's one controller; a name nothing carries is 0.
  entity marker(string_hash("HERO_START"), 0);
  marker.register_by_id();
  const session_named_objects named = resolve_session_named_objects();
  EXPECT_EQ(named.hero_start, marker.handle);
  EXPECT_NE(named.hero_start, 0u);
  EXPECT_EQ(named.controller_1, script_controller_resolve_constant("CONTROLLER_1"));
  EXPECT_EQ(named.controller_1 != 0, g_script_controller != nullptr);
  // The session made its two debug cameras, which answer by name too.
  ASSERT_NE(g_game->world_object->debug_cameras.tavik, nullptr);
  EXPECT_EQ(named.tavik_cam, g_game->world_object->debug_cameras.tavik->handle);
  EXPECT_EQ(named.animated_cam, g_game->world_object->debug_cameras.animated->handle);
  marker.unregister_by_id();
}

class SessionWithoutScripts : public SessionScripts {
 protected:
  void SetUp() override {
    with_scripts = false;
    SessionScripts::SetUp();
  }
};

TEST_F(SessionWithoutScripts, ALevelWithoutScriptsStillPlays) {
  play();
  EXPECT_FALSE(g_script_manager->master_vars_loaded());
  EXPECT_EQ(g_game->world_object->busy_teaching, nullptr);
}

class SessionWithHero : public SessionScripts {
 protected:
  void SetUp() override {
    with_scripts = false;
    with_hero = true;
    SessionScripts::SetUp();
  }
};

TEST_F(SessionWithHero, TheHeroIsMadeWithItsChaseCameraAndPlacedAtTheStart) {
  g_game->saved_hero_position = vector3d(7.0f, 0.5f, 9.0f);
  play();
  world* w = g_game->world_object;
  ASSERT_NE(w->hero, nullptr);
  EXPECT_EQ(w->hero->id, compute_string_hash("ch_quellan"));
  // Made from the level's pack, he keeps it as his own: his skeleton and
  // the clips his animation logic plays are found in it.
  ASSERT_TRUE(w->hero->is_actor());
  EXPECT_NE(static_cast<actor*>(w->hero)->pack_slot, nullptr);
  EXPECT_EQ(static_cast<actor*>(w->hero)->pack_slot, resource_partition_first_slot(level_partition));
  vector3d at;
  w->hero->get_abs_position(at);
  EXPECT_EQ(at.x, 7.0f);
  EXPECT_EQ(at.y, 0.5f);
  EXPECT_EQ(at.z, 9.0f);
  ASSERT_NE(w->hero_camera, nullptr);
  EXPECT_EQ(g_game->chase_camera, w->hero_camera);
  EXPECT_EQ(g_game->current_camera, w->hero_camera);
  ASSERT_NE(w->debug_cameras.tavik, nullptr);

  const uint32_t hero = w->hero->handle;
  g_game->end_session();
  EXPECT_EQ(entity_from_handle(hero), nullptr);
  EXPECT_EQ(g_game->current_camera, nullptr);
}

// A mission offered, launched and ended in the game: the world's headers
// load from the level, the first refresh offers each once, the hero walks
// into the start point and the manager runs the launch in the mission's act,
// the mission script ends it with a success, the count goes into
// gv_missions, the follow-up is offered and the tally awards the achievement
// for all missions done.
std::vector<std::string>* g_run_events = nullptr;
void note_run_event(event* e, uint32_t, uint32_t) {
  if (g_run_events == nullptr) return;
  for (const char* name : {"MISSION_ELIGIBLE", "MISSION_LAUNCHED", "MISSION_TERMINATED"})
    if (e->name == compute_string_hash(name)) g_run_events->push_back(name);
}

class SessionMissionRun : public SessionScripts {
 protected:
  void SetUp() override {
    with_scripts = false;
    with_hero = true;
    with_mission_run = true;
    SessionScripts::SetUp();
  }
};

TEST_F(SessionMissionRun, AStartPointMissionRunsFromItsHeaderToItsSuccessAndOffersItsChild) {
  g_game->saved_hero_position = vector3d(-50.0f, 0.5f, -50.0f);
  play();
  mission_manager* mm = g_mission_manager;
  ASSERT_NE(mm, nullptr);
  ASSERT_NE(mm->world_executable, nullptr) << capture.text();
  std::vector<std::string> events;
  g_run_events = &events;
  for (const char* name : {"MISSION_ELIGIBLE", "MISSION_LAUNCHED", "MISSION_TERMINATED"})
    add_global_event_callback(compute_string_hash(name), note_run_event, 0, false);
  std::vector<int32_t> states{mm->get_state()};
  auto run_frames = [&](int frames) {
    for (int f = 0; f < frames; ++f) {
      tick(33);
      if (mm->get_state() != states.back()) states.push_back(mm->get_state());
    }
  };
  // Past the start-up wait into free roam, away from the start point.
  run_frames(60);
  ASSERT_TRUE(mm->is_between_missions()) << capture.text();
  EXPECT_EQ(std::count(events.begin(), events.end(), "MISSION_ELIGIBLE"), 1) << "the child waits for its parent";
  // Into the start point's radius.
  g_game->teleport_hero(g_world, vector3d(21.0f, 0.5f, 20.0f), false, false);
  for (int f = 0; f < 600 && !(states.size() > 2 && mm->is_between_missions()); ++f) run_frames(1);
  const std::vector<int32_t> expected{ms_between_missions, ms_launch_prepare, ms_launch_load, ms_in_mission,
                                      ms_success_pause,    ms_success_report, ms_in_mission,  ms_teardown,
                                      ms_unload_wait,      ms_between_missions};
  ASSERT_GE(states.size(), expected.size()) << capture.text();
  EXPECT_EQ(std::vector<int32_t>(states.end() - static_cast<long>(expected.size()), states.end()), expected);
  EXPECT_EQ(mm->get_act_index(), 1) << "the act of the mission's pack, act2_pack";
  EXPECT_EQ(mm->mission_count_at(120), 1.0f);
  EXPECT_EQ(std::count(events.begin(), events.end(), "MISSION_LAUNCHED"), 1);
  EXPECT_EQ(std::count(events.begin(), events.end(), "MISSION_TERMINATED"), 1);
  // The follow-up is offered once, the first in the refresh after the success.
  EXPECT_EQ(std::count(events.begin(), events.end(), "MISSION_ELIGIBLE"), 2);
  const bool child_offered = std::any_of(mm->eligible_list.begin(), mm->eligible_list.end(), [](const mission_entry& e) {
    return e.header != nullptr && e.header->name_hash == compute_string_hash("m_test_next");
  });
  EXPECT_TRUE(child_offered);
  ASSERT_NE(achievement_tracker::get(), nullptr);
  EXPECT_TRUE(achievement_tracker::get()->is_awarded(66)) << "every counted mission is done";
  g_run_events = nullptr;
}

class SessionWithDistricts : public SessionScripts {
 protected:
  void SetUp() override {
    with_scripts = false;
    with_districts = true;
    SessionScripts::SetUp();
  }
};

TEST_F(SessionWithDistricts, WithoutAHeroToStreamAroundPlayStillStarts) {
  play();
  region_table* table = g_game->world_object->regions;
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->regions.size(), 2u);
  // The district info made both stream.
  EXPECT_NE(table->regions[0]->flags & region_flag_streamable, 0u);
  EXPECT_EQ(table->regions[1]->district_id, compute_string_hash("d_1_0"));
  EXPECT_EQ(g_game->world_object->hero, nullptr);
  EXPECT_TRUE(capture.contains("made no hero")) << capture.text();
}

TEST_F(SessionWithoutScripts, TheWorldsRegionTableLivesWithTheWorldAndALevelWithoutDistrictsStillStarts) {
  play();
  region_table* table = g_game->world_object->regions;
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(world_region_table(), table);
  EXPECT_TRUE(table->regions.empty());
  // Nothing would ever stream, so the hero was placed at once, with a word.
  EXPECT_TRUE(g_game->hero_placed);
  EXPECT_TRUE(capture.contains("has no districts that stream")) << capture.text();
  EXPECT_TRUE(capture.contains("rovuvura_info.dsg")) << capture.text();

  g_game->end_session();
  EXPECT_EQ(g_game->world_object->regions, nullptr);
  EXPECT_EQ(world_region_table(), nullptr);
}

// ---- the hero's placement at the start of play ----

class HeroPlacement : public game_test::app_fixture {
 protected:
  void SetUp() override {
    app_fixture::SetUp();
    w = g_game->world_object;
    w->fallback_entity = &placed;
    g_game->saved_hero_position = vector3d(4.0f, 5.0f, 6.0f);
  }
  void TearDown() override {
    w->fallback_entity = nullptr;
    start_region_name = mString();
    app_fixture::TearDown();
  }
  const matrix4x4& placement() const { return *placed.world_po; }

  world* w = nullptr;
  entity placed{string_hash("PLACED"), 0};
  debug_capture capture;
};

// A marker turned a quarter about the up axis (upright) or leaning over.
matrix4x4 marker_transform(bool tilted) {
  matrix4x4 po;
  po.set_identity();
  if (tilted) {
    po.m[1][0] = 0.6f;
    po.m[1][1] = 0.8f;
    po.m[2][0] = -0.8f;
    po.m[2][1] = 0.6f;
    po.m[2][2] = 0.0f;
    po.m[0][2] = 1.0f;
    po.m[0][0] = 0.0f;
  } else {
    po.m[0][0] = 0.0f;
    po.m[0][2] = -1.0f;
    po.m[2][0] = 1.0f;
    po.m[2][2] = 0.0f;
  }
  po.m[3][0] = 10.0f;
  po.m[3][1] = 20.0f;
  po.m[3][2] = 30.0f;
  return po;
}

TEST_F(HeroPlacement, TheHeroStartsAtTheMarkerUprightOrAtTheSavedPositionWithAReport) {
  const struct {
    const char* what;
    bool marker;
    bool tilted;
    bool at_hero_start;
    const char* region_name;
    vector3d position;
    bool marker_rotation;  // else the identity
    bool reported;
  } cases[] = {
      {"the marker as it stands", true, false, true, "", {10, 20, 30}, true, false},
      {"a leaning marker keeps only its position", true, true, true, "", {10, 20, 30}, false, false},
      {"a start region the table does not know", true, false, true, "NOWHERE", {10, 20, 30}, true, false},
      {"no marker in the level", false, false, true, "", {4, 5, 6}, false, true},
      {"the marker is not asked for", true, false, false, "", {4, 5, 6}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<entity> marker;
    if (c.marker) {
      marker = std::make_unique<entity>(string_hash("HERO_START"), 0);
      marker->set_rel_po(marker_transform(c.tilted));
      marker->register_by_id();
    }
    g_game->start_at_hero_start = c.at_hero_start;
    g_game->hero_placed = false;
    start_region_name = mString(c.region_name);
    debug_capture::text().clear();

    place_hero_at_start();

    EXPECT_TRUE(g_game->hero_placed);
    EXPECT_EQ(placement().m[3][0], c.position.x);
    EXPECT_EQ(placement().m[3][1], c.position.y);
    EXPECT_EQ(placement().m[3][2], c.position.z);
    matrix4x4 rotation = c.marker_rotation ? marker_transform(false) : matrix4x4();
    if (!c.marker_rotation) rotation.set_identity();
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < 3; ++col) EXPECT_EQ(placement().m[row][col], rotation.m[row][col]) << row << col;
    EXPECT_EQ(capture.contains("no HERO_START marker"), c.reported) << debug_capture::text();
    if (marker != nullptr) marker->unregister_by_id();
  }
}

TEST_F(HeroPlacement, AStartRegionTheTableKnowsComesFirst) {
  district_graph_writer grid = district_grid(2, 1, 100, 40, "d");
  w->regions = game_test::make_region_table(grid);  // the world's: it goes with the world
  ASSERT_NE(w->regions, nullptr);
  entity marker(string_hash("HERO_START"), 0);
  marker.set_rel_po(marker_transform(false));
  marker.register_by_id();
  g_game->start_at_hero_start = true;
  start_region_name = mString("d_1_0");

  place_hero_at_start();
  const vector3d at = w->regions->regions[1]->reference_point;
  EXPECT_EQ(placement().m[3][0], at.x);
  EXPECT_EQ(placement().m[3][1], at.y);
  EXPECT_EQ(placement().m[3][2], at.z);
  EXPECT_EQ(placement().m[0][0], 1.0f);  // upright, unturned
  EXPECT_EQ(placement().m[2][2], 1.0f);
  marker.unregister_by_id();
}

TEST_F(HeroPlacement, WithNeitherHeroNorFallbackNothingMovesButTheHeroCountsAsPlaced) {
  w->fallback_entity = nullptr;
  g_game->hero_placed = false;
  place_hero_at_start();
  EXPECT_TRUE(g_game->hero_placed);
}

TEST_F(HeroPlacement, TheHeroCameraStartsInTheFreeStaticModeBehindAndAboveThePlacedHero) {
  quellan_camera view(string_hash("CHASE_CAM"), &placed);
  w->hero_camera = &view;
  g_game->start_at_hero_start = false;
  place_hero_at_start();
  w->hero_camera = nullptr;
  ASSERT_NE(view.pending_mode, nullptr);
  EXPECT_EQ(view.pending_mode->get_mode_id(), camera_mode_id_freestatic);
  EXPECT_EQ(view.autocorrect_count, 1);
  // The saved position (4, 5, 6) facing +z: 2 up and 2 back.
  vector3d eye;
  view.get_abs_position(eye);
  EXPECT_FLOAT_EQ(eye.x, 4.0f);
  EXPECT_FLOAT_EQ(eye.y, 7.0f);
  EXPECT_FLOAT_EQ(eye.z, 4.0f);
}

// ---- the costume swap ----

class CostumeSwap : public game_test::app_fixture {
 protected:
  void SetUp() override {
    app_fixture::SetUp();
    w = g_game->world_object;
    ASSERT_NE(heroes.slot.directory, nullptr);
    resource_context_push(&heroes.slot);
    g_game->saved_hero_position = vector3d(4.0f, 5.0f, 6.0f);
    g_game->start_at_hero_start = false;
  }
  void TearDown() override {
    world_remove_hero(w, false);
    resource_context_pop();
    app_fixture::TearDown();
  }
  static void expect_transform(const entity* hero, const matrix4x4& expected) {
    ASSERT_NE(hero->world_po, nullptr);
    for (int row = 0; row < 4; ++row)
      for (int col = 0; col < 3; ++col) EXPECT_EQ(hero->world_po->m[row][col], expected.m[row][col]) << row << col;
  }
  world* w = nullptr;
  game_test::template_pack heroes{{{"HERO", compute_string_hash("hero_template")}}};
  debug_capture capture;
};

TEST_F(CostumeSwap, TheNewHeroTakesTheOldOnesPlaceOrTheStart) {
  matrix4x4 start;
  start.set_identity();
  start.m[3][0] = 4.0f;
  start.m[3][1] = 5.0f;
  start.m[3][2] = 6.0f;
  const struct {
    const char* what;
    bool keep_place;
    bool standing_hero;  // else no hero before the swap
    bool at_start;
  } cases[] = {
      {"kept in place", true, true, false},
      {"sent to the start", false, true, true},
      {"no hero to keep the place of", true, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    world_remove_hero(w, false);
    uint32_t old_handle = 0;
    if (c.standing_hero) {
      world_start_hero(w, mString("ch_quellan"), 0);
      ASSERT_NE(w->hero, nullptr);
      w->hero->set_rel_po(marker_transform(false));  // upright, turned, at (10, 20, 30)
      old_handle = w->hero->handle;
    }
    g_game->swap_hero_costume("ch_suit", c.keep_place);
    ASSERT_NE(w->hero, nullptr);
    EXPECT_EQ(w->hero->id, compute_string_hash("ch_suit"));
    EXPECT_TRUE(w->hero->is_hero());
    if (old_handle != 0) {
      EXPECT_EQ(entity_from_handle(old_handle), nullptr);
    }
    expect_transform(w->hero, c.at_start ? start : marker_transform(false));
  }
}

TEST_F(CostumeSwap, AnEmptyNameIsReportedAndTheHeroStays) {
  world_start_hero(w, mString("ch_quellan"), 0);
  ASSERT_NE(w->hero, nullptr);
  const uint32_t handle = w->hero->handle;
  g_game->swap_hero_costume("", true);
  g_game->swap_hero_costume(nullptr, false);
  EXPECT_EQ(w->hero->handle, handle);
  EXPECT_TRUE(capture.contains("swap_hero_costume"));
}

// ---- the hero freeze ----

class counting_hero : public entity {
 public:
  counting_hero() : entity(string_hash("HERO"), 0) {}
  void suspend(uint32_t) override { ++suspends; }
  void unsuspend(uint32_t) override { ++unsuspends; }
  int suspends = 0;
  int unsuspends = 0;
};

class HeroFreeze : public game_test::app_fixture {
 protected:
  void SetUp() override {
    app_fixture::SetUp();
    g_game->world_object->hero = &hero;
  }
  void TearDown() override {
    g_game->world_object->hero = nullptr;
    app_fixture::TearDown();
  }
  bool controls_frozen() const { return (hero.flags2 & 0x4000u) != 0; }
  counting_hero hero;
};

TEST_F(HeroFreeze, OnlyTheFirstFreezeAndTheLastReleaseAct) {
  g_game->set_hero_frozen(true);
  g_game->set_hero_frozen(true);
  EXPECT_EQ(g_game->hero_freeze_count, 2);
  EXPECT_TRUE(controls_frozen());
  EXPECT_EQ(hero.suspends, 1);

  g_game->set_hero_frozen(false);  // one request still holds it
  EXPECT_EQ(g_game->hero_freeze_count, 1);
  EXPECT_TRUE(controls_frozen());
  EXPECT_EQ(hero.unsuspends, 0);

  g_game->set_hero_frozen(false);
  EXPECT_EQ(g_game->hero_freeze_count, 0);
  EXPECT_FALSE(controls_frozen());
  EXPECT_EQ(hero.unsuspends, 1);

  g_game->set_hero_frozen(false);  // none outstanding: the count stays at 0
  EXPECT_EQ(g_game->hero_freeze_count, 0);
  EXPECT_EQ(hero.unsuspends, 1);

  g_game->set_hero_frozen(true);  // and the next freeze acts again
  EXPECT_EQ(g_game->hero_freeze_count, 1);
  EXPECT_EQ(hero.suspends, 2);
  g_game->set_hero_frozen(false);
}

// A hero with AI: the freeze holds one AI-disable level beside the one its
// suspension holds, and the release gives both back.
TEST_F(HeroFreeze, AHeroWithAiIsKeptDisabledWhileFrozen) {
  actor hero_actor(string_hash("HERO"), actor::flag_active);
  ai_holder holder{};
  ai_core core;
  holder.core = &core;
  hero_actor.ai_holder = &holder;
  g_game->world_object->hero = &hero_actor;
  g_game->set_hero_frozen(true);
  EXPECT_EQ(core.disable_count, 2);
  g_game->set_hero_frozen(false);
  EXPECT_EQ(core.disable_count, 0);
  g_game->world_object->hero = &hero;
  hero_actor.ai_holder = nullptr;
}

TEST_F(HeroFreeze, AWorldWithoutAHeroTakesNoRequests) {
  g_game->world_object->hero = nullptr;
  g_game->set_hero_frozen(true);
  EXPECT_EQ(g_game->hero_freeze_count, 0);
  EXPECT_EQ(hero.suspends, 0);
}

}  // namespace
