/*
 * Runs the natives' permission check against the debug cameras of the fixture's world. Two threads
 * differ in their inherited stamp, and each script stack names its thread as owner, which ties a
 * stack to a stamp.
 */
#include "app/entity_links/script_debug_camera_link.h"

#include <gtest/gtest.h>

#include "app/game/game_test_support.h"
#include "app/world_frame/debug_camera_set.h"
#include "app/world_frame/world.h"
#include "hero/cameras/camera_switch.h"
#include "hero/cameras/scripted/animated_camera.h"
#include "hero/cameras/scripted/tavik_camera.h"
#include "script/library/script_native_frame.h"
#include "script/vm/interpreter/script_stack.h"
#include "script/vm/interpreter/vm_thread.h"
#include "app/entity_links/script_controller_link.h"

namespace {

class ScriptDebugCameraLink : public game_test::app_fixture {
 protected:
  void SetUp() override {
    game_test::app_fixture::SetUp();
    // The cameras are made in the fixture's world, so its set-up has to run first.
    debug_cameras_create(g_game->world_object);
    install_script_hero_services();
  }
  void TearDown() override {
    remove_script_hero_services();
    game_test::app_fixture::TearDown();
  }
};

// The thread whose stamp enabled the free camera may move it; another
// thread, and every thread once the camera is released, may not; any
// other entity is never held back.
TEST_F(ScriptDebugCameraLink, OnlyTheThreadWhoseStampEnabledTheCameraMayMoveIt) {
  tavik_camera* camera = g_game->world_object->debug_cameras.tavik;
  ASSERT_NE(camera, nullptr);
  vm_thread holder{};
  holder.inherited_float = 5.0f;
  vm_thread other{};
  other.inherited_float = 2.0f;
  script_stack holder_stack{};
  holder_stack.owner = &holder;
  script_stack other_stack{};
  other_stack.owner = &other;

  // Enabling records the holder's stamp, 5, as the control priority. The holder's stack leads to 5
  // as well and is let through; the other leads to 2 and is refused.
  set_tavik_camera_enabled(g_game, true, false, holder.inherited_float, 0.0f);
  EXPECT_EQ(camera->control_priority, 5.0f);
  EXPECT_TRUE(script_native_debug_camera_allows(&holder_stack, static_cast<entity_base*>(camera)));
  EXPECT_FALSE(script_native_debug_camera_allows(&other_stack, static_cast<entity_base*>(camera)));
  // The animated camera is a different entity from the held one, so the stamp of 2 refused above
  // does not matter here.
  EXPECT_TRUE(script_native_debug_camera_allows(&other_stack, static_cast<entity_base*>(g_game->world_object->debug_cameras.animated)));

  // The holder's stamp is still 5 after the release, yet it is now refused: a stamp counts only
  // while the camera is enabled.
  set_tavik_camera_enabled(g_game, false, false, holder.inherited_float, 0.0f);
  EXPECT_FALSE(script_native_debug_camera_allows(&holder_stack, static_cast<entity_base*>(camera)));
}

}  // namespace
