// What the game answers the pack streaming with, as the game installs it:
// a level pack waited on lands in the save data and reaches the timers the
// app tick counts down, and the waits let go of the device's bindings still
// held, the world load's wait also putting the frame lights' callbacks in
// place.

#include "app/game/game_packs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/game/game.h"
#include "app/game/game_data.h"
#include "app/game/game_flow.h"
#include "app/game/game_test_support.h"
#include "fixtures/pack_reading.h"
#include "fixtures/packs/pack_writer.h"
#include "fixtures/support/data_root.h"
#include "render/lights/frame_lights.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/device/ngl_state_cache.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/postprocess/post_process.h"
#include "resources/packs/resource_system.h"
#include "resources/packs/streaming/pack_streaming.h"

namespace {

class GamePacks : public game_test::app_fixture {
 protected:
  void SetUp() override {
    // Partition 1 takes the level packs, 9 the optional ones.
    root.toc.layouts.push_back(simple_layout({1, 1, 1, 1, 0, 0, 1, 0, 0, 1}, 0x10000));
    root.toc.pool_size[0] = layout_pool_size(root.toc.layouts[0]);
    pack_writer game_pack;
    game_pack.add("readme.TXT", 3, text_resource_image("game"));
    root.add_pack("game", game_pack.build());
    pack_writer level_pack;
    level_pack.add("level.TXT", 3, text_resource_image("level"));
    root.add_pack("lvl", level_pack.build(), 1);
    pack_writer extra_pack;
    extra_pack.add("extra.TXT", 3, text_resource_image("extra"));
    root.add_pack("extra", extra_pack.build(), 9);
    ASSERT_TRUE(root.write_toc());
    root.make_current();
    ASSERT_TRUE(reading.start());
    app_fixture::SetUp();
    g = g_game;
    ASSERT_NE(g->storage, nullptr);
    kept_timers = g_post_process_timers;
  }
  void TearDown() override {
    g_post_process_timers = kept_timers;
    app_fixture::TearDown();
    resource_system_stop();
    reading.stop();
  }

  data_root root;
  pack_reading reading;
  game* g = nullptr;
  post_process_timers kept_timers{};
};

TEST_F(GamePacks, ALevelPackWaitedOnIsSavedAndItsLoadEndsThePendingMark) {
  {
    recursive_lock_guard guard(&g_post_process_timers.lock);
    g_post_process_timers.pending_pack = 1;
    g_post_process_timers.pending_owner = 77;
    g_post_process_timers.countdowns[0] = 2.0f;
    g_post_process_timers.countdowns[1] = 3.0f;
  }
  // Something the last frame left bound.
  nglStateCache.textures[3] = 0x1234;
  const uint32_t presents = ngl_present_counter();
  request_pack_and_wait("lvl");
  ASSERT_TRUE(partition_pack_loaded(1, "lvl"));
  EXPECT_STREQ(g->storage->state.last_level_pack, "lvl");
  EXPECT_EQ(g_post_process_timers.pending_pack, -1);
  EXPECT_EQ(g_post_process_timers.pending_owner, 0u);
  EXPECT_EQ(g_post_process_timers.countdowns[1], 0.0f);
  // Only the second countdown ends with a load.
  EXPECT_EQ(g_post_process_timers.countdowns[0], 2.0f);
  // The wait's first pass unbound the device twice; the passes after it
  // found nothing bound and left the device alone.
  EXPECT_EQ(nglStateCache.textures[3], 0u);
  EXPECT_EQ(ngl_present_counter(), presents + 4);
}

TEST_F(GamePacks, ALoadWithoutAPendingMarkLeavesTheMarkAlone) {
  g_post_process_timers.pending_pack = 0;
  g_post_process_timers.pending_owner = 5;
  g_post_process_timers.countdowns[1] = 3.0f;
  // Nothing bound: the wait's passes leave the device alone.
  nglUnbindDeviceState();
  const uint32_t presents = ngl_present_counter();
  request_pack_and_wait("lvl");
  EXPECT_EQ(ngl_present_counter(), presents);
  EXPECT_EQ(g_post_process_timers.pending_pack, 0);
  EXPECT_EQ(g_post_process_timers.pending_owner, 5u);
  EXPECT_EQ(g_post_process_timers.countdowns[1], 0.0f);
}

// The save block holds 32 bytes: a longer name keeps its first 31
// characters and the terminator, and a shorter one after it leaves no tail
// of the longer behind.
TEST_F(GamePacks, TheSavedLevelPackNameIsCutToItsBlock) {
  const std::string long_name(40, 'q');
  pack_streaming().remember_level_pack(long_name.c_str());
  EXPECT_EQ(std::string(g->storage->state.last_level_pack), long_name.substr(0, 31));
  pack_streaming().remember_level_pack("ab");
  EXPECT_STREQ(g->storage->state.last_level_pack, "ab");
  for (size_t i = 2; i < sizeof(g->storage->state.last_level_pack); ++i)
    EXPECT_EQ(g->storage->state.last_level_pack[i], '\0') << i;
}

// An optional pack waited on during the world load (state 8, load wait
// mode) takes the second callback, which sets scene callbacks 0 and 4;
// outside the world load the first callback only unbinds.
TEST_F(GamePacks, OnlyTheWorldLoadsWaitPutsTheFrameLightCallbacksInPlace) {
  nglSetSceneCallback(0, nullptr, nullptr);
  nglSetSceneCallback(4, nullptr, nullptr);
  request_pack_optional_wait("extra", true);
  ASSERT_TRUE(partition_pack_loaded(9, "extra"));
  EXPECT_EQ(nglGetSceneCallback(0), nullptr);
  EXPECT_EQ(nglGetSceneCallback(4), nullptr);

  reload_partition(9);
  g->flow_stack.clear();
  game_flow_push(g, "main");
  ASSERT_EQ(game_flow_current_state(g), flow_state_world_load);
  g->load_wait_mode = true;
  request_pack_optional_wait("extra", true);
  g->load_wait_mode = false;
  ASSERT_TRUE(partition_pack_loaded(9, "extra"));
  EXPECT_EQ(nglGetSceneCallback(0), frame_light_rebuild);
  EXPECT_EQ(nglGetSceneCallback(4), light_grids_release);
}

}  // namespace
