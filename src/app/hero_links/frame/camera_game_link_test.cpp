// The cameras' questions as the app answers them in a running game: the
// view of the game's fields, the world's running byte the camera modes read,
// the script's animated-camera inhibit, the teleported hero's velocity and
// the renderer's view of a camera made current.

#include "app/hero_links/frame/camera_game_link.h"

#include <gtest/gtest.h>

#include "app/game/game_test_support.h"
#include "app/world_frame/world.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity.h"
#include "hero/cameras/camera.h"
#include "hero/cameras/camera_game_services.h"
#include "hero/cameras/modes/camera_mode_services.h"
#include "interfaces/physical/physical_interface.h"
#include "render/city/view/world_view.h"

namespace {

class CameraGameLink : public game_test::app_fixture {};

TEST_F(CameraGameLink, ACameraModeAsksTheRunningGameForItsView) {
  ASSERT_NE(g_world, nullptr);
  camera_game_view v{};
  ASSERT_TRUE(hero_world().view(g_game, &v));
  EXPECT_EQ(v.world_running, &g_game->world_running);
  EXPECT_EQ(v.current_camera, &g_game_state.current_camera);  // the game's camera is the record's
  EXPECT_EQ(v.hero, &g_world->hero);
  EXPECT_EQ(v.tavik_enabled, &g_world->director.tavik_enabled);
  EXPECT_FALSE(hero_world().view(nullptr, &v));

  // The hero camera's frame asks whether the world runs: the game's byte.
  const bool was_running = g_game->world_running;
  for (bool running : {true, false}) {
    g_game->world_running = running;
    EXPECT_EQ(hero_world().world_running(), running);
  }
  g_game->world_running = was_running;

  // The script's inhibit byte is the one the cameras read.
  for (bool inhibited : {true, false}) {
    g_game->animated_camera_suppressed = inhibited;
    EXPECT_EQ(hero_world().animated_cameras_inhibited(), inhibited);
  }
}

TEST_F(CameraGameLink, ATeleportedHeroArrivesStill) {
  entity hero(string_hash("HERO"), 0);
  auto* body = new physical_interface();
  body->set_owner(&hero);
  hero.interfaces = new entity_interface_table();
  interface_table_insert(hero.interfaces, body);
  body->velocity = vector3d(3.0f, -2.0f, 5.0f);
  hero_world().cancel_hero_velocity(&hero);
  EXPECT_FLOAT_EQ(body->velocity.length(), 0.0f);
  // No hero, or one without a body: nothing to stop, and no fault.
  hero_world().cancel_hero_velocity(nullptr);
  entity bodiless(string_hash("BODILESS"), 0);
  hero_world().cancel_hero_velocity(&bodiless);
}

TEST_F(CameraGameLink, TheMainViewAndTheAspectAreTheRenderers) {
  const vector3d eye(10.0f, 2.0f, -4.0f);
  hero_world().set_main_view(eye, vector3d(10.0f, 2.0f, 6.0f), vector3d(0.0f, 1.0f, 0.0f));
  // Looking along +z from the eye: the view carries the eye to the origin.
  const matrix4x4& view = g_world_view.view;
  const float x = eye.x * view.m[0][0] + eye.y * view.m[1][0] + eye.z * view.m[2][0] + view.m[3][0];
  const float z = eye.x * view.m[0][2] + eye.y * view.m[1][2] + eye.z * view.m[2][2] + view.m[3][2];
  EXPECT_NEAR(x, 0.0f, 1e-4f);
  EXPECT_NEAR(z, 0.0f, 1e-4f);
  EXPECT_FLOAT_EQ(hero_world().aspect(), g_world_view.aspect);
}

}  // namespace
