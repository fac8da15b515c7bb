#include "hero/cameras/scripted/tavik_camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "entity/model/entity_math.h"
#include "entity/model/entity_test_support.h"
#include "hero/cameras/camera_switch.h"
#include "interfaces/effects/ise_listener.h"
#include "physics/collision/static_world/static_world_test_support.h"

namespace {

using static_world_test::box_leaf;

constexpr float pi = 3.14159265f;

matrix4x4 placed(const vector3d& p) {
  matrix4x4 m;
  m.set_identity();
  po_set_position(m, p);
  return m;
}

vector3d position(const entity_base& e) { return po_position(*e.world_po); }
vector3d local_position(const entity_base& e) { return po_position(*e.local_po); }

void expect_near(const vector3d& got, const vector3d& want, float tolerance, const char* what) {
  EXPECT_NEAR(got.x, want.x, tolerance) << what;
  EXPECT_NEAR(got.y, want.y, tolerance) << what;
  EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

class TavikCamera : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    entity_test::world_fixture::SetUp();
    cam = std::make_unique<tavik_camera>(string_hash("TAVIK_CAM"));
  }
  void TearDown() override {
    cam.reset();
    entity_test::world_fixture::TearDown();
  }
  std::unique_ptr<tavik_camera> cam;
};

TEST_F(TavikCamera, MoveTowardCoversAStepOfAtLeastSevenTenthsAndLandsExactly) {
  // Goals along +x from the origin; the look point and roll already at their
  // goals unless a case moves them.
  const struct {
    float distance;
    float steps;
    float moved;       // along x after one call
    float look_share;  // of the way to the goal look point
    bool reached;
  } cases[] = {
      {5.0f, 10.0f, 0.7f, 0.1f, false},      // 5 x 0.1 is below the shortest step
      {0.5f, 10.0f, 0.5f, 0.1f, false},      // the shortest step ends at the goal
      {9.0f, 3.0f, 3.0f, 1.0f / 3, false},   // a third of the way
      {9.0f, 0.5f, 9.0f, 1.0f, true},        // fewer than one step: land now
      {9.0f, 0.0f, 9.0f, 1.0f, true},
      {9.0f, -2.0f, 9.0f, 1.0f, true},
      {9.0f, NAN, 9.0f, 1.0f, true},
  };
  for (const auto& c : cases) {
    cam->set_rel_po(placed(vector3d(0, 0, 0)));
    cam->look_target = vector3d(0, 0, 0);
    cam->roll = 0.0f;
    const vector3d goal(c.distance, 0, 0);
    const bool reached = cam->move_toward(goal, vector3d(0, 0, 3), 0.3f, c.steps);
    EXPECT_EQ(reached, c.reached) << c.distance << " / " << c.steps;
    EXPECT_FLOAT_EQ(local_position(*cam).x, c.moved) << c.distance << " / " << c.steps;
    EXPECT_FLOAT_EQ(cam->look_target.z, 3.0f * c.look_share) << c.steps;
    EXPECT_FLOAT_EQ(cam->roll, 0.3f * c.look_share) << c.steps;
  }
}

TEST_F(TavikCamera, TheLastStepLandsOnTheGoalBitForBit) {
  const vector3d start(1.1f, -2.3f, 7.7f), goal(1.3f, -2.1f, 7.9f);
  cam->set_rel_po(placed(start));
  cam->look_target = vector3d(4, 4, 4);
  EXPECT_TRUE(cam->move_toward(goal, vector3d(4, 4, 4), 0.0f, 10.0f));
  EXPECT_EQ(local_position(*cam).x, goal.x);
  EXPECT_EQ(local_position(*cam).y, goal.y);
  EXPECT_EQ(local_position(*cam).z, goal.z);
}

TEST_F(TavikCamera, AtTheGoalOnlyTheLookPointAndRollBlend) {
  cam->set_rel_po(placed(vector3d(2, 0, 0)));
  cam->look_target = vector3d(0, 0, 0);
  EXPECT_FALSE(cam->move_toward(vector3d(2, 0, 0), vector3d(0, 0, 10), 1.0f, 4.0f));
  EXPECT_FLOAT_EQ(local_position(*cam).x, 2.0f);
  EXPECT_FLOAT_EQ(cam->look_target.z, 2.5f);
  EXPECT_FLOAT_EQ(cam->roll, 0.25f);
}

TEST(OrbitPoint, YawTurnsAboutUpAndPitchLifts) {
  const vector3d c(1, 2, 3);
  const struct {
    float yaw, pitch;
    vector3d want;
  } cases[] = {
      {0.0f, 0.0f, {5, 2, 3}},
      {pi / 2, 0.0f, {1, 2, -1}},    // right-handed about +y: +x goes to -z
      {0.0f, pi / 2, {1, 6, 3}},     // pitch raises
      {pi, pi / 4, {1 - 4 * 0.70710678f, 2 + 4 * 0.70710678f, 3}},
  };
  for (const auto& k : cases) expect_near(orbit_point(c, 4.0f, k.yaw, k.pitch), k.want, 1e-5f, "orbit");
}

TEST_F(TavikCamera, OrbitsAboutACentreThatDoesNotTurnWithTheParent) {
  entity holder(string_hash("HOLDER"), 0);
  matrix4x4 turned;
  matrix4x4_from_axis_angle(turned, vector3d(0, 1, 0), pi / 2);
  po_set_position(turned, vector3d(10, 0, 0));
  holder.set_rel_po(turned);
  cam->set_parent(&holder);

  cam->orbit_set(vector3d(10, 0, 5), 2.0f, 0.0f, 0.0f);
  expect_near(local_position(*cam), vector3d(2, 0, 5), 1e-5f, "offset by the parent's position only");
  expect_near(cam->look_target, vector3d(0, 0, 5), 1e-5f, "looks at the centre");

  cam->roll = 0.4f;
  EXPECT_TRUE(cam->orbit_toward(vector3d(10, 0, 5), 3.0f, 0.0f, 0.0f, 1.0f));
  expect_near(local_position(*cam), vector3d(3, 0, 5), 1e-5f, "orbit_toward");
  EXPECT_FLOAT_EQ(cam->roll, 0.4f) << "keeps its roll";
  cam->unlink_from_parent();
}

TEST_F(TavikCamera, LooksAtItsTargetAndRollsAboutTheViewAxis) {
  const struct {
    float roll;
    vector3d x, y;
  } cases[] = {
      {0.0f, {1, 0, 0}, {0, 1, 0}},
      {0.0005f, {1, 0, 0}, {0, 1, 0}},     // below 0.001 it is not applied
      {pi / 2, {0, -1, 0}, {1, 0, 0}},     // right-handed about (0, 0, -1)
  };
  for (const auto& k : cases) {
    cam->set_rel_po(placed(vector3d(0, 0, 0)));
    cam->look_target = vector3d(0, 0, 5);
    cam->roll = k.roll;
    cam->frame_advance(0.033f);
    expect_near(po_axis(*cam->world_po, 0), k.x, 1e-5f, "x");
    expect_near(po_axis(*cam->world_po, 1), k.y, 1e-5f, "y");
    expect_near(po_axis(*cam->world_po, 2), vector3d(0, 0, 1), 1e-5f, "z");
    if (k.roll == 0.0005f) {
      EXPECT_EQ(cam->world_po->m[0][0], 1.0f);
    }
  }
}

TEST_F(TavikCamera, SideAxisModeAndLockedOrientation) {
  cam->set_rel_po(placed(vector3d(0, 0, 0)));
  cam->look_target = vector3d(0, 0, 5);
  cam->set_side_axis_mode(true, 3, 3, 0);
  cam->frame_advance(0.033f);
  const float h = 0.70710678f;
  expect_near(po_axis(*cam->world_po, 0), vector3d(h, h, 0), 1e-6f, "x is the side axis");
  expect_near(po_axis(*cam->world_po, 1), vector3d(-h, h, 0), 1e-6f, "y");
  expect_near(po_axis(*cam->world_po, 2), vector3d(0, 0, 1), 1e-6f, "z toward the target");
  expect_near(cam->side_axis, vector3d(h, h, 0), 1e-6f, "stored normalised");

  cam->set_side_axis_mode(true, 0, 0, 0);
  cam->frame_advance(0.033f);
  expect_near(po_axis(*cam->world_po, 0), vector3d(1, 0, 0), 1e-6f, "a zero side axis");

  cam->set_side_axis_mode(false, 9, 9, 9);
  EXPECT_FALSE(cam->side_axis_mode);
  expect_near(cam->side_axis, vector3d(1, 0, 0), 0.0f, "the vector is kept when turned off");

  cam->set_orientation_locked(true);
  matrix4x4 tilted;
  matrix4x4_from_axis_angle(tilted, vector3d(1, 0, 0), 0.3f);
  po_set_position(tilted, vector3d(0, 0, 0));
  cam->set_rel_po(tilted);
  cam->frame_advance(0.033f);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(cam->world_po->m[r][c], tilted.m[r][c]) << "locked";
}

TEST_F(TavikCamera, AShakeTurnsTheAimAndLeavesTheEye) {
  cam->set_rel_po(placed(vector3d(1, 2, 3)));
  cam->aim_with_offset(vector3d(0.01f, 0, 0));  // |offset|^2 = 0.0001: too small
  EXPECT_EQ(cam->world_po->m[2][0], 0.0f);

  cam->aim_with_offset(vector3d(0.5f, 0, 0));
  EXPECT_EQ(position(*cam).x, 1.0f) << "a shake of the debug camera rotates, it does not translate";
  EXPECT_EQ(position(*cam).y, 2.0f);
  EXPECT_EQ(position(*cam).z, 3.0f);
  const vector3d z = po_axis(*cam->world_po, 2);
  EXPECT_NEAR(z.x / z.z, 0.5f, 1e-6f);
  EXPECT_NEAR(z.length(), 1.0f, 1e-6f);
  expect_near(po_axis(*cam->world_po, 1), vector3d(0, 1, 0), 1e-6f, "up");
}

// The debug camera's own shakes turn its aim through the effect offset
// step and leave the eye; with none active it stays as it was.
TEST_F(TavikCamera, ItsActiveShakesTurnItsAimThroughTheEffectOffset) {
  cam->set_rel_po(placed(vector3d(1, 2, 3)));
  game_camera_apply_effect_offset(*cam, 0.25f);
  EXPECT_EQ(po_axis(*cam->world_po, 2).x, 0.0f) << "no shake, no turn";
  Ise::cam_shake_params p{};
  p.values[0] = 1.0f;  // amplitude
  p.values[1] = 1.0f;  // frequency
  p.direction[0] = 1.0f;
  ASSERT_NE(cam->add_effect(p), 0u);
  game_camera_apply_effect_offset(*cam, 0.25f);  // the sine starts at 0
  game_camera_apply_effect_offset(*cam, 0.25f);
  expect_near(position(*cam), vector3d(1, 2, 3), 0.0f, "the eye stays");
  EXPECT_GT(std::fabs(po_axis(*cam->world_po, 2).x), 0.01f) << "the aim turned along the shake";
}

TEST_F(TavikCamera, HeldItDoesNotAdvance) {
  cam->set_rel_po(placed(vector3d(0, 0, 0)));
  cam->look_target = vector3d(5, 0, 0);
  cam->dirty_frames = 2;
  cam->set_held(true);
  cam->frame_advance(0.033f);
  EXPECT_EQ(cam->dirty_frames, 2);
  EXPECT_EQ(cam->world_po->m[2][2], 1.0f) << "not turned toward the target";
  cam->apply_view(cam.get());
  EXPECT_EQ(cam->look_target.x, 5.0f) << "a held camera takes no view";
}

TEST_F(TavikCamera, AnAcceptedOwnerRequestStartsWithoutRoll) {
  bool enabled = false;
  camera_blend_record record{cam.get(), 0, &enabled};
  cam->roll = 1.0f;
  camera_blend_request(record, true, 5.0f);
  EXPECT_EQ(cam->roll, 0.0f);
  EXPECT_EQ(cam->control_priority, 5.0f);
  cam->roll = 1.0f;
  camera_blend_request(record, true, 4.0f);  // below the owner: refused
  EXPECT_EQ(cam->roll, 1.0f);
  EXPECT_EQ(cam->control_priority, 5.0f);
  camera_blend_request(record, false, 4.0f);  // not the owner: refused
  EXPECT_EQ(cam->roll, 1.0f);
  EXPECT_TRUE(enabled);
  camera_blend_request(record, false, 5.0f);
  EXPECT_EQ(cam->roll, 0.0f);
  EXPECT_EQ(cam->control_priority, tavik_camera::no_owner);
}

// A wall across z from -3 to -2 (x and y -10 to 10) and a floor far below.
class TavikCameraCollision : public TavikCamera {
 protected:
  void SetUp() override {
    TavikCamera::SetUp();
    world = std::make_unique<static_world_test::loaded_world>(
        std::vector<static_box_leaf_desc>{box_leaf(vector3d(-10, -10, -3), vector3d(10, 10, -2)),
                                          box_leaf(vector3d(-20, -21, -20), vector3d(20, -20, 20))});
    ASSERT_TRUE(world->ok());
    cam->set_collide(true);
  }
  void TearDown() override {
    world.reset();
    TavikCamera::TearDown();
  }
  std::unique_ptr<static_world_test::loaded_world> world;
};

TEST_F(TavikCameraCollision, AMoveThroughAWallStopsAClearanceShortOfIt) {
  cam->set_rel_po(placed(vector3d(0, 1, 0)));
  cam->look_target = vector3d(0, 1, 5);
  cam->frame_advance(0.033f);
  expect_near(cam->last_safe_position, vector3d(0, 1, 0), 0.0f, "free");

  cam->set_rel_position(vector3d(0, 1, -5));
  cam->frame_advance(0.033f);
  // The sweep from (0, 1, 0) hits the wall's face at z = -2; the camera is
  // put 0.3 back along the way it came.
  expect_near(position(*cam), vector3d(0, 1, -1.7f), 1e-3f, "held in front of the wall");
  expect_near(cam->last_safe_position, position(*cam), 0.0f, "kept as the safe position");

  cam->set_collide(false);
  cam->set_rel_position(vector3d(0, 1, -5));
  cam->frame_advance(0.033f);
  expect_near(position(*cam), vector3d(0, 1, -5), 0.0f, "without collision it goes anywhere");
}

TEST_F(TavikCameraCollision, AfterACutTheSweepStartsAtTheLookTarget) {
  // The camera was last safe behind the wall; a view is then copied in
  // front of it. Sweeping from the old safe position would stop the camera
  // at the wall; after the cut the sweep runs from one unit in front of the
  // copied view, and the camera lands on the view.
  cam->last_safe_position = vector3d(0, 1, -5);
  entity view(string_hash("VIEW"), 0);
  view.set_rel_po(placed(vector3d(0, 1, 0)));
  cam->apply_view(&view);
  EXPECT_EQ(cam->dirty_frames, 1);
  expect_near(cam->look_target, vector3d(0, 1, 1), 0.0f, "one unit ahead of the view");
  cam->frame_advance(0.033f);
  expect_near(position(*cam), vector3d(0, 1, 0), 1e-6f, "lands on the copied view");
  EXPECT_EQ(cam->dirty_frames, 0);
}

TEST_F(TavikCameraCollision, ACameraTooCloseToTheWallIsPushedOut) {
  cam->set_rel_po(placed(vector3d(0, 1, -1.9f)));
  cam->last_safe_position = vector3d(0, 1, -1.9f);
  cam->look_target = vector3d(0, 1, 5);
  cam->frame_advance(0.033f);
  EXPECT_NEAR(position(*cam).z, -1.7f, 1e-3f) << "0.3 clear of the face at z = -2";
}

TEST_F(TavikCameraCollision, ALinkedCameraSweepsInTheWorldAndKeepsItsPlaceUnderTheParent) {
  // The parent stands at z = -5 turned half round: local +z is world -z.
  entity holder(string_hash("HOLDER"), 0);
  matrix4x4 turned;
  matrix4x4_from_axis_angle(turned, vector3d(0, 1, 0), pi);
  po_set_position(turned, vector3d(0, 0, -5));
  holder.set_rel_po(turned);
  cam->set_parent(&holder);
  cam->set_rel_po(placed(vector3d(0, 1, -5)));  // world (0, 1, 0), in front of the wall
  expect_near(position(*cam), vector3d(0, 1, 0), 1e-5f, "world place");

  // After a cut the sweep starts at the look target carried into the world,
  // (0, 1, -1): clear of the wall. Taken as it lies, (0, 1, -4) is behind
  // the wall and the camera would be stopped there.
  cam->look_target = vector3d(0, 1, -4);
  cam->last_safe_position = vector3d(0, 1, -8);
  cam->dirty_frames = 1;
  cam->frame_advance(0.033f);
  expect_near(position(*cam), vector3d(0, 1, 0), 1e-4f, "world place kept");
  expect_near(local_position(*cam), vector3d(0, 1, -5), 1e-4f, "stored back in the parent's frame");
  cam->unlink_from_parent();
}

}  // namespace
