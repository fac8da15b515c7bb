// The session start on a level that carries the demo's scripts: the master
// variable files load and the variable set-up executables run once.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "app/game_test_support.h"
#include "hero/cameras/camera.h"
#include "core/files/nfl.h"
#include "core/jobs/job_queue.h"
#include "core/memory/heap.h"
#include "core/strings/string_hash.h"
#include "fixtures/data_root.h"
#include "fixtures/debug_capture.h"
#include "resources/packs/resource_context.h"
#include "fixtures/demo_scripts.h"
#include "fixtures/level_descriptor_writer.h"
#include "fixtures/pack_writer.h"
#include "resources/packs/resource_system.h"
#include "entity/model/entity.h"
#include "script/script_controller.h"
#include "script/script_manager.h"

namespace {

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
    root.add_pack("rovuvura", level_pack.build(), 6);
    ASSERT_TRUE(root.write_toc());
    root.make_current();
    // The packs are read through the job queue and the file library, as
    // the shell starts them.
    jq_init();
    jq_set_job_capacity(1024);
    jq_set_job_type_capacity(64);
    jq_set_worker_count(2);
    nflInitParams params = {16, 16, 64, 3, 0};
    nfl_block = heap_alloc(nflInit(&params));
    ASSERT_TRUE(nfl_start(nfl_block));
    app_fixture::SetUp();
  }
  void TearDown() override {
    app_fixture::TearDown();
    resource_system_stop();
    nflShutdown();
    heap_free(nfl_block);
    jq_stop();
    jq_shutdown();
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
  void* nfl_block = nullptr;
  bool with_scripts = true;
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

}  // namespace
