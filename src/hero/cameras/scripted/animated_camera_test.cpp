/*
 * These tests run the animated camera frame by frame against entities placed by hand and compare
 * its weight, place and axes with worked values. The shared fixture owns the camera, a start view,
 * a source and a focus at the origin, and its blend helper sets up a blend that the frame_advance
 * calls then carry forward. A derived fixture adds a static wall for the clear-line check. The
 * closing tests leave the camera aside: they write a camera shot as animation data, bind it and
 * read it back through a camera's field of view and lens values.
 */
#include "hero/cameras/scripted/animated_camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "anim/controller/animation_controller.h"
#include "anim/nal/nal_decoder.h"
#include "anim/nal/nal_pose.h"
#include "anim/nal/nal_test_support.h"
#include "core/math/quaternion.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/handles/entity_handle.h"
#include "entity/entity_image.h"
#include "entity/model/entity_math.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/anim_graphs/biped_rig.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/render_data/camera_anim_writer.h"
#include "fixtures/entities/conglomerate_image_writer.h"
#include "physics/collision/static_world/static_world_test_support.h"

namespace {

using static_world_test::box_leaf;

constexpr float pi = 3.14159265f;

matrix4x4 turned_about_y(float angle, const vector3d& p) {
  matrix4x4 m;
  matrix4x4_from_axis_angle(m, vector3d(0, 1, 0), angle);
  po_set_position(m, p);
  return m;
}

vector3d position(const entity_base& e) { return po_position(*e.world_po); }

// A tolerance of 0 asks for equal components, because EXPECT_NEAR passes only while the difference
// is no larger than the tolerance.
void expect_near(const vector3d& got, const vector3d& want, float tolerance, const char* what) {
  EXPECT_NEAR(got.x, want.x, tolerance) << what;
  EXPECT_NEAR(got.y, want.y, tolerance) << what;
  EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

class AnimatedCamera : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    entity_test::world_fixture::SetUp();
    cam = std::make_unique<animated_camera>(string_hash("ANIMATED_CAM"));
    start = std::make_unique<entity>(string_hash("START_VIEW"), 0);
    source = std::make_unique<entity>(string_hash("SOURCE"), 0);
    focus = std::make_unique<entity>(string_hash("FOCUS"), 0);
    focus->set_rel_po(turned_about_y(0.0f, vector3d(0, 0, 0)));
  }
  // The camera and the entities go before the base fixture is torn down, the reverse of SetUp.
  void TearDown() override {
    cam.reset();
    start.reset();
    source.reset();
    focus.reset();
    entity_test::world_fixture::TearDown();
  }
  // Starts a blend of the given time from a view at `from` (facing +z) to
  // the source at `to`, turned by `yaw` about +y.
  void blend(const vector3d& from, const vector3d& to, float yaw, float seconds) {
    start->set_rel_po(turned_about_y(0.0f, from));
    source->set_rel_po(turned_about_y(yaw, to));
    // apply_view reads the start's world matrix at the call, so the start has to be placed first.
    // It also sets the weight back to 0, which lets one test run several blends on the same
    // camera. Focus and collide keep what the test gave them.
    cam->apply_view(start.get());
    cam->set_source(source->handle);
    cam->set_blend_time(seconds);
  }
  std::unique_ptr<animated_camera> cam;
  std::unique_ptr<entity> start, source, focus;
};

TEST_F(AnimatedCamera, ApplyViewStartsABlendAtTheGivenView) {
  start->set_rel_po(turned_about_y(pi / 2, vector3d(1, 2, 3)));
  // A weight other than 0 beforehand, so that the reset shows.
  cam->blend_weight = 0.7f;
  cam->apply_view(start.get());
  EXPECT_EQ(cam->blend_weight, 0.0f);
  expect_near(cam->start_position, vector3d(1, 2, 3), 0.0f, "start position");
  expect_near(position(*cam), vector3d(1, 2, 3), 0.0f, "placed at the view");
  // A quarter turn about +y has w = y = cos(pi / 4) = sqrt(0.5). The signs are dropped below
  // because a quaternion and its negative are the same rotation.
  const float h = std::sqrt(0.5f);
  EXPECT_NEAR(std::fabs(cam->start_orientation.w), h, 1e-6f);
  EXPECT_NEAR(std::fabs(cam->start_orientation.y), h, 1e-6f);
}

TEST_F(AnimatedCamera, HalfwayWithoutAFocusIsHalfwayInPlaceAndSlerpedInTurn) {
  // 0.5 seconds give a rate of 2 per second, so a frame of 0.25 adds 0.5 to the weight.
  blend(vector3d(0, 0, 0), vector3d(10, 4, 0), pi / 2, 0.5f);
  cam->frame_advance(0.25f);
  EXPECT_FLOAT_EQ(cam->blend_weight, 0.5f);
  expect_near(position(*cam), vector3d(5, 2, 0), 1e-5f, "halfway");
  // Half of a quarter turn about +y: the z axis points between +z and +x.
  EXPECT_NEAR(po_axis(*cam->world_po, 2).x, std::sin(pi / 4), 1e-4f);
  EXPECT_NEAR(po_axis(*cam->world_po, 2).z, std::cos(pi / 4), 1e-4f);

  // The weight reaches 1 here, which skips the blend and takes over the source's matrix unchanged.
  // That is why the elements can be compared exactly.
  cam->frame_advance(0.25f);
  expect_near(position(*cam), vector3d(10, 4, 0), 0.0f, "at weight 1 the source's view exactly");
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(cam->world_po->m[r][c], source->world_po->m[r][c]);
}

TEST_F(AnimatedCamera, AroundAFocusItSwingsInAngleAndDistance) {
  const float h = std::sqrt(0.5f);
  // Halfway, the distance is the mean of both: 5 and 10 give 7.5, 5 and 9 give 7. The first case
  // also turns 45 of its 90 degrees, hence the factor h on x and z. In the other two the cosine
  // between the directions is -1 or 1, so no turning axis exists and the camera stays on +x.
  const struct {
    const char* what;
    vector3d from, to, want;
  } cases[] = {
      {"a quarter turn, halfway", {5, 0, 0}, {0, 0, 10}, {7.5f * h, 0, 7.5f * h}},
      {"opposite sides keep the start's direction", {5, 0, 0}, {-10, 0, 0}, {7.5f, 0, 0}},
      {"in line, only the distance blends", {5, 0, 0}, {9, 0, 0}, {7, 0, 0}},
  };
  cam->set_focus(focus->handle);
  for (const auto& k : cases) {
    blend(k.from, k.to, 0.0f, 0.5f);
    cam->frame_advance(0.25f);
    expect_near(position(*cam), k.want, 1e-4f, k.what);
  }
}

TEST_F(AnimatedCamera, ABlendTimeOfZeroJumpsToTheSourceAtOnce) {
  // Times not above 0.0001 are stored as the rate itself, the limit included.
  const struct {
    float seconds, rate;
  } cases[] = {{0.5f, 2.0f}, {0.0001f, 0.0001f}, {0.0f, 0.0f}, {-1.0f, -1.0f}};
  for (const auto& k : cases) {
    cam->set_blend_time(k.seconds);
    EXPECT_FLOAT_EQ(cam->blend_rate, k.rate) << k.seconds;
  }
  // With a rate of 0 the first frame sets the weight straight to 1, whatever its length.
  blend(vector3d(0, 0, 0), vector3d(3, 0, 0), 0.0f, 0.0f);
  cam->frame_advance(0.033f);
  EXPECT_EQ(cam->blend_weight, 1.0f);
  expect_near(position(*cam), vector3d(3, 0, 0), 0.0f, "the source's view");
}

TEST_F(AnimatedCamera, WithoutASourceOrWhileHeldItStaysPut) {
  blend(vector3d(1, 1, 1), vector3d(5, 0, 0), 0.0f, 1.0f);
  // The weight is advanced before the missing source ends the frame, so it moves while the camera
  // does not.
  cam->set_source(0);
  cam->frame_advance(0.5f);
  EXPECT_FLOAT_EQ(cam->blend_weight, 0.5f) << "the weight still moves";
  expect_near(position(*cam), vector3d(1, 1, 1), 0.0f, "no source");

  // The source is back, so being held is the only thing that stops this frame, and it stops the
  // weight too.
  cam->set_source(source->handle);
  cam->set_held(true);
  cam->frame_advance(0.25f);
  EXPECT_FLOAT_EQ(cam->blend_weight, 0.5f);
  expect_near(position(*cam), vector3d(1, 1, 1), 0.0f, "held");
}

TEST_F(AnimatedCamera, AConglomerateWithoutTheNamedMemberIsFollowedWhole) {
  fixture_buffer image(conglomerate_image_write(biped_rig_conglomerate({}, 0xCA9502, {4, 5, 6})));
  conglomerate* whole = as_conglomerate(
      create_entity_from_image(0, &image[0], static_cast<uint32_t>(image.size()), nullptr, nullptr, 0));
  ASSERT_NE(whole, nullptr);
  // The lookup of this name yields no member matrix, so the frame falls back to the conglomerate's
  // own and does not take it as focus.
  cam->set_source(whole->handle, compute_string_hash("NO_SUCH_BONE"));
  cam->set_blend_time(0.0f);
  cam->frame_advance(0.033f);
  expect_near(position(*cam), vector3d(4, 5, 6), 0.0f, "the conglomerate's own view");
  whole->release_members();
}

TEST_F(AnimatedCamera, AMemberShotSwingsAroundItsConglomerate) {
  // A skeleton-only conglomerate at (2, 0, 5); its pelvis bone stands above
  // the root. With no focus of its own, the camera swings around the
  // conglomerate from a start view 4 to its side to the pelvis's view.
  fixture_buffer image(conglomerate_image_write(biped_rig_conglomerate({}, 0xCA9502, {2, 0, 5})));
  conglomerate* whole = as_conglomerate(
      create_entity_from_image(0, &image[0], static_cast<uint32_t>(image.size()), nullptr, nullptr, 0));
  ASSERT_NE(whole, nullptr);
  const uint32_t pelvis = compute_string_hash("BIP01 PELVIS");
  vector3d bone;
  ASSERT_TRUE(whole->get_member_abs_position(whole->find_member_index(pelvis), bone));
  const vector3d centre(2, 0, 5);
  // The bone has to be straight above the centre: the start lies along +x, so the swing is then a
  // quarter turn in the x-y plane.
  ASSERT_NEAR(bone.x, centre.x, 1e-5f);
  ASSERT_NEAR(bone.z, centre.z, 1e-5f);
  const float height = bone.y - centre.y;
  ASSERT_GT(height, 0.5f);

  start->set_rel_po(turned_about_y(0.0f, vector3d(6, 0, 5)));
  cam->apply_view(start.get());
  cam->set_source(whole->handle, pelvis);
  cam->set_blend_time(0.5f);
  cam->frame_advance(0.25f);
  const vector3d off = vector3d_sub(position(*cam), centre);
  // With a height of 1, for example, the halfway distance would be 2.5 and x and y about 1.77
  // each.
  EXPECT_NEAR(off.length(), (4.0f + height) * 0.5f, 1e-4f) << "the distance blends straight";
  EXPECT_NEAR(off.x, off.y, 1e-4f) << "halfway in angle between the side and above";
  EXPECT_NEAR(off.z, 0.0f, 1e-5f);

  cam->frame_advance(0.25f);
  expect_near(position(*cam), bone, 1e-5f, "at weight 1 the bone's view");
  whole->release_members();
}

// A wall across z from 5 to 6 between the focus at the origin and the
// source's view beyond it.
class AnimatedCameraCollision : public AnimatedCamera {
 protected:
  void SetUp() override {
    AnimatedCamera::SetUp();
    world = std::make_unique<static_world_test::loaded_world>(
        std::vector<static_box_leaf_desc>{box_leaf(vector3d(-10, -10, 5), vector3d(10, 10, 6))});
    // A fatal failure in SetUp keeps the test body from running without its wall.
    ASSERT_TRUE(world->ok());
  }
  // The wall goes first, while the base fixture still stands.
  void TearDown() override {
    world.reset();
    AnimatedCamera::TearDown();
  }
  std::unique_ptr<static_world_test::loaded_world> world;
};

TEST_F(AnimatedCameraCollision, AWallBetweenFocusAndViewPullsTheCameraInFrontOfIt) {
  const vector3d view(0, 2, 10);
  cam->set_focus(focus->handle);
  blend(vector3d(0, 0, 0), view, 0.0f, 0.0f);
  cam->frame_advance(0.033f);
  const vector3d u = vector3d_unit(view);
  // The hit is (0, 1, 5), and 0.1 back along the line puts the camera at about (0, 0.98, 4.90).
  const vector3d hit = vector3d_scale(view, 5.0f / 10.0f);  // the line meets the face z = 5
  expect_near(position(*cam), vector3d_add_scaled(hit, u, -0.1f), 1e-4f, "0.1 in front of the wall");

  // Each frame starts again from the source's view, not from the pulled-in place, so the full view
  // returns at once.
  cam->collide = false;
  cam->frame_advance(0.033f);
  expect_near(position(*cam), view, 0.0f, "without collide it shows the view as it is");

  cam->collide = true;
  // Collide is on again, so the missing focus alone leaves the view untouched.
  cam->set_focus(0);
  cam->frame_advance(0.033f);
  expect_near(position(*cam), view, 0.0f, "no focus, no line to keep clear");
}

TEST(CameraShotWriter, ItsFramesReadBackAsFieldOfViewAndLensValues) {
  // Three frames of a zoom from 40 to 60 degrees while the lens values move.
  camera_shot_desc shot;
  shot.name = "zoom";
  shot.frames = {{40.0f, {1.5f, 2.0f, 8.0f}}, {50.0f, {1.25f, 2.5f, 7.0f}}, {60.0f, {1.0f, 3.0f, 6.0f}}};
  nal_test::bound_skeleton skeleton{camera_skeleton_write()};
  EXPECT_EQ(skeleton.skeleton()->key_hash, compute_string_hash("camera"));
  nal_memory_image anims = camera_shots_write({shot});
  auto* anim = anims.at<nalAnim>(anims.record);
  ASSERT_TRUE(nal_anim_bind_checked(anim, skeleton.skeleton(), nal_test::extent_of(anims)));
  nal_test::instance_holder holder(anim);
  nalPose pose;
  nalPoseInit(&pose, skeleton.layout(), nullptr);

  // The engine's reader of a camera pose: the controller handle a camera
  // asks for its field of view.
  animation_controller controller(nullptr, nullptr, 0);
  controller.pose = &pose;
  animation_controller_handle handle{&controller};
  camera viewer(string_hash("VIEWER"), nullptr);
  viewer.anim_controller = &handle;
  for (uint32_t f = 0; f < shot.frames.size(); ++f) {
    // Each frame is evaluated into the one pose the viewer reaches through handle and controller,
    // so nothing needs hooking up again between frames.
    nalAnimInstanceEvaluateFrame(&holder.instance, f, &pose);
    EXPECT_FLOAT_EQ(viewer.get_fov(), shot.frames[f].fov) << f;
    float a = 0, b = 0, c = 0;
    ASSERT_TRUE(handle.get_camera_data(&a, &b, &c)) << f;
    EXPECT_FLOAT_EQ(a, shot.frames[f].lens[0]) << f;
    EXPECT_FLOAT_EQ(b, shot.frames[f].lens[1]) << f;
    EXPECT_FLOAT_EQ(c, shot.frames[f].lens[2]) << f;
  }
  // The handle and the pose are locals lent by address, so they are unhooked before the pose is
  // released and the viewer and controller are destroyed.
  viewer.anim_controller = nullptr;
  controller.pose = nullptr;
  nalPoseRelease(&pose);
}

TEST(CameraShotWriter, AShotWithoutFramesIsRefused) {
  // A default description holds no frames, and the refusal is an exception, not an empty
  // animation.
  EXPECT_THROW(camera_shot_anim(camera_shot_desc{}), std::invalid_argument);
}

}  // namespace
