#include "app/demo/drives/demo_walk.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/game/game_test_support.h"
#include "core/base/service_table.h"
#include "hero/cameras/game_axis.h"
#include "hero/player_interface/player_interface_frame.h"
#include "hwospc/input/pad_script.h"
#include "interfaces/player/player_interface.h"
#include "xinput/xinput.h"

namespace {

matrix4x4 walk_test_camera;

// A world with a hero whose player interface is active, seen by a camera
// the test turns, and a walk that steers him.
class DemoWalk : public game_test::app_fixture {
 protected:
  void SetUp() override {
    app_fixture::SetUp();
    w = g_world;
    ASSERT_NE(w, nullptr);
    ASSERT_NE(g_game, nullptr);
    hero = new entity(string_hash("HERO"), entity_base::flag_visible);
    w->entity_list.add(hero);
    w->hero = hero;
    interface_table_get_or_create(hero, interface_type_player,
                                  [] { return static_cast<generic_interface*>(new player_interface()); });
    pi = player_interface_of(hero);
    ASSERT_NE(pi, nullptr);
    pi->set_active(true);
    pi->state_id = hero_state_standing;
    saved_placed = g_game->hero_placed;
    g_game->hero_placed = true;
    walk_test_camera.set_identity();
    hero_world_services f = hero_world();
    f.camera_transform = []() -> const matrix4x4* { return &walk_test_camera; };
    camera_on = std::make_unique<scoped_install<hero_world_services>>(hero_world, f);
    refreshes = 0;
    demo_walk_set_pad_refresh(&count_refresh);
  }
  void TearDown() override {
    demo_walk_set({}, demo_walk_mode::steer);
    demo_walk_set_pad_refresh(nullptr);
    camera_on.reset();
    g_game->hero_placed = saved_placed;
    app_fixture::TearDown();
  }
  static void count_refresh() { ++refreshes; }
  // A camera standing behind the hero and turned `yaw` radians from +z
  // about the up axis, looking a little down.
  static void look_along(float yaw) {
    const vector3d facing(std::sin(yaw), -0.3f, std::cos(yaw));
    walk_test_camera.set_from_facing_up(facing, vector3d(0.0f, 1.0f, 0.0f), vector3d(0.0f, 0.0f, 0.0f));
  }
  // Where the walk's stick sends the hero under the current camera, as his
  // axis control turns it into a ground direction.
  static vector3d steered_direction() {
    const pad_script_frame f = demo_walk_steered(pad_script_frame{});
    const float stick[2] = {f.left_x / 32767.0f, -f.left_y / 32767.0f};
    matrix4x4 owner;
    owner.set_identity();
    vector3d d;
    stick_world_direction(&d, walk_test_camera, owner, stick);
    return d;
  }
  void place(float x, float y, float z) { hero->set_rel_position(vector3d(x, y, z)); }
  std::string line() const {
    char text[512];
    demo_walk_line(text, sizeof text);
    return text;
  }

  static int refreshes;
  world* w = nullptr;
  entity* hero = nullptr;
  player_interface* pi = nullptr;
  bool saved_placed = false;
  std::unique_ptr<scoped_install<hero_world_services>> camera_on;
};
int DemoWalk::refreshes = 0;

// Whichever way the camera looks, the stick the walk pushes sends the hero
// toward the next point, pushed all the way, and the runner's pad hears of
// each change of the stick.
TEST_F(DemoWalk, TheStickSteersTowardTheNextPointUnderAnyCamera) {
  struct steering_case {
    float yaw;           // the camera's turn from +z
    float to_x, to_z;    // the point, from the hero at the origin
  };
  const steering_case cases[] = {
      {0.0f, 0.0f, 40.0f},   {0.0f, 40.0f, 0.0f},    {0.0f, -30.0f, -30.0f}, {1.5708f, 0.0f, 40.0f},
      {3.1416f, 25.0f, 10.0f}, {-2.2f, -10.0f, 35.0f}, {0.7854f, 50.0f, 50.0f},
  };
  for (const steering_case& c : cases) {
    SCOPED_TRACE("camera yaw " + std::to_string(c.yaw) + ", point " + std::to_string(c.to_x) + ":" +
                 std::to_string(c.to_z));
    place(0.0f, 1.0f, 0.0f);
    look_along(c.yaw);
    demo_walk_set({vector3d(c.to_x, 0.0f, c.to_z), vector3d(c.to_x + 10.0f, 0.0f, c.to_z)}, demo_walk_mode::steer);
    const int before = refreshes;
    demo_walk_step(w, 1.0f / 60.0f);
    EXPECT_GT(refreshes, before);
    const pad_script_frame f = demo_walk_steered(pad_script_frame{});
    EXPECT_TRUE(std::abs(f.left_x) == 32767 || std::abs(f.left_y) == 32767) << f.left_x << " " << f.left_y;
    const vector3d d = steered_direction();
    const float length = std::sqrt(c.to_x * c.to_x + c.to_z * c.to_z);
    const float cosine = (d.x * c.to_x + d.z * c.to_z) / length;
    EXPECT_GT(cosine, 0.999f) << "steered along " << d.x << " " << d.z;
  }
}

// The walk keeps the script's buttons and right stick and takes only the
// left stick; past its last point the stick is the script's again.
TEST_F(DemoWalk, OnlyTheLeftStickIsTheWalksAndOnlyUntilItsEnd) {
  place(0.0f, 1.0f, 0.0f);
  demo_walk_set({vector3d(0.0f, 0.0f, 10.0f), vector3d(0.0f, 0.0f, 20.0f)}, demo_walk_mode::steer);
  demo_walk_step(w, 1.0f / 60.0f);
  pad_script_frame script{};
  script.buttons = XINPUT_GAMEPAD_X;
  script.left_x = -5;
  script.right_x = 1234;
  script.right_trigger = 200;
  pad_script_frame steered = demo_walk_steered(script);
  EXPECT_EQ(steered.buttons, XINPUT_GAMEPAD_X);
  EXPECT_EQ(steered.right_x, 1234);
  EXPECT_EQ(steered.right_trigger, 200);
  EXPECT_EQ(steered.left_y, 32767) << "straight ahead of the camera";
  EXPECT_EQ(steered.left_x, 0);
  place(0.0f, 1.0f, 9.0f);
  demo_walk_step(w, 1.0f / 60.0f);
  EXPECT_EQ(demo_walk_tally_get().reached, 1u);
  EXPECT_EQ(demo_walk_tally_get().last_frame, 0u);
  place(0.3f, 1.0f, 19.2f);
  demo_walk_step(w, 1.0f / 60.0f);
  EXPECT_EQ(demo_walk_tally_get().reached, 2u);
  EXPECT_EQ(demo_walk_tally_get().last_frame, 3u);
  steered = demo_walk_steered(script);
  EXPECT_EQ(steered.left_x, -5) << "the walk is over";
  EXPECT_EQ(steered.left_y, 0);
}

// A hero who pushes on and makes no way presses jump for a few frames, once
// for each stall, as a player climbing a kerb would; a hero making way does not.
TEST_F(DemoWalk, AStalledHeroJumps) {
  place(0.0f, 1.0f, 0.0f);
  demo_walk_set({vector3d(0.0f, 0.0f, 30.0f), vector3d(0.0f, 0.0f, 40.0f)}, demo_walk_mode::steer);
  float z = 0.0f;
  for (int i = 0; i < 120; ++i) {
    z += 0.1f;  // six metres a second
    place(0.0f, 1.0f, z);
    demo_walk_step(w, 1.0f / 60.0f);
    ASSERT_EQ(demo_walk_steered(pad_script_frame{}).buttons & XINPUT_GAMEPAD_A, 0) << "frame " << i;
  }
  uint32_t jump_frames = 0;
  for (int i = 0; i < 60; ++i) {
    demo_walk_step(w, 1.0f / 60.0f);
    if ((demo_walk_steered(pad_script_frame{}).buttons & XINPUT_GAMEPAD_A) != 0) ++jump_frames;
  }
  EXPECT_EQ(demo_walk_tally_get().jumps, 1u);
  EXPECT_GE(jump_frames, 2u);
  EXPECT_LE(jump_frames, 4u);
}

// The distance counts only frames he stands or fights on the ground, and
// the height is his highest above where he last stood.
TEST_F(DemoWalk, TheLineGivesTheGroundDistanceAndTheHighestAboveTheGround) {
  place(0.0f, 1.0f, 0.0f);
  demo_walk_set({vector3d(0.0f, 0.0f, 100.0f), vector3d(0.0f, 0.0f, 110.0f)}, demo_walk_mode::steer);
  struct frame_case {
    int32_t state;
    float y, z;
  };
  const frame_case frames[] = {{hero_state_standing, 1.0f, 0.0f}, {hero_state_standing, 1.0f, 3.0f},
                               {hero_state_combat, 1.0f, 4.0f},   {hero_state_jump, 3.5f, 6.0f},
                               {hero_state_jump, 4.2f, 9.0f},     {hero_state_falling, 2.0f, 11.0f},
                               {hero_state_standing, 2.0f, 12.0f}, {hero_state_jump, 3.0f, 13.0f}};
  for (const frame_case& f : frames) {
    pi->state_id = f.state;
    place(0.0f, f.y, f.z);
    demo_walk_step(w, 1.0f / 60.0f);
  }
  // 3 + 1 on the ground, then 1 from the fall's end to the standing frame.
  EXPECT_NEAR(demo_walk_tally_get().ground_distance, 5.0f, 1e-4f);
  EXPECT_NEAR(demo_walk_tally_get().highest_above, 3.2f, 1e-4f);
  EXPECT_EQ(line(), "hero walk: 0 of 2 points reached on foot, 5.0 m walked on the ground, highest 3.20 m above it, "
                    "0 stall jumps");
}

// The placing walk sets the hero's place along the path at its speed and
// leaves the stick alone; no walk, no line.
TEST_F(DemoWalk, APlacingWalkSetsThePlaceAndNotTheStick) {
  EXPECT_EQ(line(), "");
  demo_walk_set({vector3d(0.0f, 10.0f, 0.0f), vector3d(10.0f, 10.0f, 0.0f), vector3d(10.0f, 10.0f, 10.0f)},
                demo_walk_mode::place, 60.0f);
  for (int i = 0; i < 15; ++i) demo_walk_step(w, 1.0f / 60.0f);
  vector3d at;
  hero->get_abs_position(at);
  EXPECT_NEAR(at.x, 10.0f, 1e-4f);
  EXPECT_NEAR(at.y, 10.0f, 1e-4f);
  EXPECT_NEAR(at.z, 5.0f, 1e-4f);
  pad_script_frame script{};
  script.left_y = 77;
  EXPECT_EQ(demo_walk_steered(script).left_y, 77);
  EXPECT_EQ(line(), "hero walk: placed along 3 points");
}

}  // namespace
