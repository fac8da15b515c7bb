#include "hero/cameras/camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "anim/controller/animation_controller.h"
#include "anim/nal/nal_data.h"
#include "entity/actor/actor_services.h"
#include "entity/model/entity_math.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/render_data/camera_kit.h"
#include "fixtures/support/debug_capture.h"
#include "hero/cameras/camera_fov.h"
#include "interfaces/effects/ise_listener.h"

namespace {

namespace l = camera_kit_layout;

void expect_near(const vector3d& v, const vector3d& want, float tolerance = 1e-4f) {
  EXPECT_NEAR(v.x, want.x, tolerance);
  EXPECT_NEAR(v.y, want.y, tolerance);
  EXPECT_NEAR(v.z, want.z, tolerance);
}

vector3d position_of(const entity_base& e) { return po_position(*e.world_po); }

// A pose whose camera data is (fov, a, b, c), valid or not, on a controller
// an actor's handle can point at.
struct camera_pose {
  alignas(16) float data[6] = {0, 0, 0, 0, 0, 0};
  nalPoseLayout layout{};
  nalPose pose{};
  animation_controller controller{nullptr, nullptr, 0};
  animation_controller_handle handle{&controller};

  camera_pose(float fov, bool valid) {
    layout.counts[NAL_POSE_FIELD_CAMERA_DATA] = 1;
    pose.layout = &layout;
    pose.data = data;
    controller.pose = &pose;
    data[0] = fov;
    data[1] = 1.5f;
    data[2] = 2.5f;
    data[3] = 3.5f;
    if (valid) nal_mask_set(pose.valid, 0);
  }
  ~camera_pose() { controller.pose = nullptr; }
};

class CameraTest : public entity_test::world_fixture {
 protected:
  void TearDown() override {
    camera_fov_target = 1.0f;
    world_fixture::TearDown();
  }
};

// ---- field of view ----

TEST_F(CameraTest, AnAnimationObjectGivesItsFieldOfViewChannelOrZero) {
  game_camera cam(string_hash("ANIM_CAM"), nullptr);
  cam.fov_scale = 0.5f;
  EXPECT_FLOAT_EQ(cam.get_fov(), camera::base_fov_degrees * 0.5f) << "no animation object";
  float a = 0, b = 0, c = 0;
  EXPECT_FALSE(cam.get_anim_lens_values(&a, &b, &c));

  struct {
    const char* what;
    float fov;
    bool valid;
    float expected;
    bool lens;
  } cases[] = {
      {"channel", 42.0f, true, 42.0f, true},
      {"no channel", 42.0f, false, 0.0f, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    camera_pose pose(k.fov, k.valid);
    cam.anim_controller = &pose.handle;
    EXPECT_FLOAT_EQ(cam.get_fov(), k.expected);
    a = b = c = 0;
    EXPECT_EQ(cam.get_anim_lens_values(&a, &b, &c), k.lens);
    if (k.lens) {
      EXPECT_FLOAT_EQ(a, 1.5f);
      EXPECT_FLOAT_EQ(b, 2.5f);
      EXPECT_FLOAT_EQ(c, 3.5f);
    }
    cam.anim_controller = nullptr;
  }
}

// A game camera that answers the animated-camera type test, as the animated
// camera does.
class animated_test_camera : public game_camera {
 public:
  explicit animated_test_camera(string_hash name) : game_camera(name, nullptr) {}
  bool is_animated_camera() const override { return true; }
};

bool g_inhibited = false;

TEST_F(CameraTest, AnAnimatedSourceSuppliesTheFieldOfViewThenTheScaleEasesBack) {
  hero_world_services hooks = hero_world();
  hooks.animated_cameras_inhibited = [] { return g_inhibited; };
  scoped_install<hero_world_services> install(hero_world, hooks);

  actor source(string_hash("SHOT_SOURCE"), 0);
  camera_pose pose(40.0f, true);
  source.anim_controller = &pose.handle;
  animated_test_camera cam(string_hash("SHOT_CAM"));
  cam.anim_source_handle = source.handle;

  g_inhibited = true;
  EXPECT_FLOAT_EQ(cam.get_fov(), 69.0f) << "inhibited";
  EXPECT_FLOAT_EQ(cam.animated_fov, -1.0f);
  g_inhibited = false;
  EXPECT_FLOAT_EQ(cam.get_fov(), 40.0f);
  EXPECT_FLOAT_EQ(cam.animated_fov, 40.0f);

  // The source stops: the first call still answers the base, and re-bases
  // the scale so that the next frames keep 40 degrees and ease back.
  nal_mask_clear(pose.pose.valid, 0);
  EXPECT_FLOAT_EQ(cam.get_fov(), 69.0f);
  EXPECT_NEAR(cam.fov_scale, 40.0f / 69.0f, 1e-6f);
  EXPECT_FLOAT_EQ(cam.animated_fov, -1.0f);
  EXPECT_FLOAT_EQ(camera_fov_target, 1.0f);
  EXPECT_NEAR(cam.get_fov(), 40.0f, 1e-4f);
  EXPECT_FLOAT_EQ(cam.fov_blend.remaining, 3.0f);
  camera_fov_debug_step(&cam, 1.5f);
  EXPECT_NEAR(cam.fov_scale, (40.0f / 69.0f + 1.0f) * 0.5f, 1e-4f) << "half way at 1.5 s";
  camera_fov_debug_step(&cam, 1.5f);
  EXPECT_FLOAT_EQ(cam.fov_scale, 1.0f);
  source.anim_controller = nullptr;
}

TEST_F(CameraTest, AnAnimatedFieldOfViewDriftsTowardTheCamerasOwn) {
  game_camera cam(string_hash("DRIFT_CAM"), nullptr);  // no target: only the drift runs
  struct {
    float animated, after;
  } cases[] = {
      {40.0f, 40.0f + (69.0f - 40.0f) * 0.5f},
      {68.995f, -1.0f},  // within 0.01: let go
  };
  for (const auto& c : cases) {
    cam.animated_fov = c.animated;
    cam.frame_advance(0.5f);
    EXPECT_NEAR(cam.animated_fov, c.after, 1e-4f) << c.animated;
  }
}

animation_controller_handle* g_destroyed = nullptr;

TEST_F(CameraTest, AnimationObjectsComeOnTheCameraSkeletonAndGoWithACut) {
  actor_anim_services anim{};
  anim.destroy_controller = [](animation_controller_handle* h) { g_destroyed = h; };
  scoped_install<actor_anim_services> install(actor_anim, anim);
  g_destroyed = nullptr;

  game_camera cam(string_hash("ANIM_CAM"), nullptr);
  {
    debug_capture capture;
    cam.create_animation_object();
    EXPECT_EQ(cam.anim_controller, nullptr);
    EXPECT_TRUE(capture.contains("camera")) << "no skeleton \"camera\" is loaded: reported";
  }
  camera_pose pose(30.0f, true);
  cam.anim_controller = &pose.handle;
  cam.create_animation_object();  // has one already
  EXPECT_EQ(cam.anim_controller, &pose.handle);
  cam.release_animation_object();
  EXPECT_EQ(g_destroyed, &pose.handle);
  EXPECT_EQ(cam.anim_controller, nullptr);
  EXPECT_EQ(cam.dirty_frames, 1) << "a cut";
}

TEST_F(CameraTest, FieldOfViewSetters) {
  game_camera cam(string_hash("FOV_CAM"), nullptr);
  camera_set_fov_scale(&cam, 0.5f);
  EXPECT_FLOAT_EQ(cam.fov_scale, 0.5f);
  EXPECT_FLOAT_EQ(camera_fov_target, 0.5f);
  camera_blend_fov_scale(&cam, 2.0f, 4.0f);
  EXPECT_FLOAT_EQ(camera_fov_target, 2.0f);
  EXPECT_FLOAT_EQ(cam.fov_blend.from, 0.5f);
  EXPECT_FLOAT_EQ(cam.fov_blend.to, 2.0f);
  EXPECT_FLOAT_EQ(cam.fov_blend.remaining, 4.0f);
  EXPECT_EQ(cam.fov_blend.curve, float_blend::ease_in_out);
  EXPECT_FLOAT_EQ(cam.fov_scale, 0.5f) << "the blend moves it, frame by frame";
}

TEST_F(CameraTest, InverseZoomDirtyLevelsAndTheWidenedFieldOfView) {
  game_camera cam(string_hash("CAM"), nullptr);
  for (auto [x, stored] : {std::pair{0.0f, 0.0f}, {0.5f, 2.0f}, {0.0001f, 0.0001f}}) {
    cam.set_inverse_zoom(x);
    EXPECT_FLOAT_EQ(cam.inverse_zoom, stored) << x;
  }
  EXPECT_EQ(cam.raise_dirty(3), 3);
  EXPECT_EQ(cam.raise_dirty(1), 1) << "answers its argument";
  EXPECT_EQ(cam.dirty_frames, 3) << "keeps the larger";

  // Looking level, 2 atan(sqrt(0.75² + 1) cos(atan 0.75)) = 2 atan(1); up,
  // the cosine is raised to the aspect.
  struct {
    vector3d forward;
    float fov;
  } looks[] = {
      {{0, 0, 1}, 2.0f * atanf(1.0f) + 0.0001f},
      {{0, 1, 0}, 2.0f * atanf(1.25f * 0.75f) + 0.0001f},
  };
  for (const auto& k : looks) {
    matrix4x4 m;
    m.set_from_facing_up(k.forward, k.forward.y > 0.5f ? vector3d(0, 0, -1) : vector3d(0, 1, 0), vector3d(0, 0, 0));
    cam.set_abs_po(m);
    EXPECT_NEAR(cam.expanded_fov(), k.fov, 1e-5f);
  }
}

// The renderer's aspect is the same for a whole run, so its angle is taken
// on the first call and kept: a later aspect still widens with the first
// one's angle (atan 0.75), not its own (atan 0.5625).
TEST_F(CameraTest, TheWidenedFieldOfViewTakesTheAspectsAngleOncePerProcess) {
  game_camera cam(string_hash("CAM"), nullptr);
  matrix4x4 m;
  m.set_from_facing_up(vector3d(0, 0, 1), vector3d(0, 1, 0), vector3d(0, 0, 0));
  cam.set_abs_po(m);
  EXPECT_NEAR(cam.expanded_fov(), 2.0f * atanf(1.0f) + 0.0001f, 1e-5f);
  hero_world_services wide = hero_world();
  wide.aspect = [] { return 0.5625f; };
  scoped_install<hero_world_services> install(hero_world, wide);
  const float kept = 2.0f * atanf(sqrtf(0.5625f * 0.5625f + 1.0f) * cosf(atanf(0.75f))) + 0.0001f;
  const float fresh = 2.0f * atanf(sqrtf(0.5625f * 0.5625f + 1.0f) * cosf(atanf(0.5625f))) + 0.0001f;
  ASSERT_GT(fabsf(kept - fresh), 1e-3f);
  EXPECT_NEAR(cam.expanded_fov(), kept, 1e-5f);
}

// A blend of the field of view runs its time on the frame step and then
// rests on its target.
TEST_F(CameraTest, ABlendedFieldOfViewEndsOnItsTarget) {
  game_camera cam(string_hash("FOV_CAM"), nullptr);
  camera_blend_fov_scale(&cam, 1.5f, 2.0f);
  EXPECT_FLOAT_EQ(camera_fov_target, 1.5f) << "the renderer's factor at once";
  for (int i = 0; i < 4; ++i) camera_fov_debug_step(&cam, 0.5f);
  EXPECT_FLOAT_EQ(cam.fov_scale, 1.5f);
  EXPECT_FLOAT_EQ(cam.get_fov(), 69.0f * 1.5f);
  camera_fov_debug_step(&cam, 0.5f);
  EXPECT_FLOAT_EQ(cam.fov_scale, 1.5f) << "and stays there";
}

// ---- view hand-over ----

TEST_F(CameraTest, ApplyViewLandsAtTheSourceInTheWorldAndMarksACut) {
  entity parent(string_hash("CAM_PARENT"), 0);
  parent.set_abs_position(vector3d(10, 0, 0));
  entity source(string_hash("VIEW_SOURCE"), 0);
  source.set_abs_position(vector3d(3, 4, 5));
  game_camera cam(string_hash("PARENTED_CAM"), nullptr);
  cam.set_parent(&parent);
  cam.fov_scale = 0.8f;

  static int snaps;
  snaps = 0;
  cam.add_callback(compute_string_hash("CAMERA_SNAP"), [](event*, uint32_t, uint32_t) { ++snaps; }, 0, false);

  cam.set_held(true);
  cam.apply_view(&source);
  EXPECT_EQ(snaps, 0) << "a held camera ignores it";
  cam.set_held(false);
  cam.apply_view(&source);
  expect_near(position_of(cam), vector3d(3, 4, 5));
  EXPECT_EQ(cam.dirty_frames, 1);
  EXPECT_EQ(snaps, 1);
  EXPECT_FLOAT_EQ(camera_fov_target, 0.8f);
  EXPECT_FLOAT_EQ(cam.fov_blend.remaining, 3.0f);
  cam.apply_view(nullptr);  // reported, nothing changes
  EXPECT_EQ(snaps, 1);
  cam.unlink_from_parent();
}

struct view_log {
  int calls = 0;
  vector3d eye, look, up;
} g_main_view, g_second_view;

TEST_F(CameraTest, UpdateRenderViewHandsEyeLookAndUp) {
  hero_world_services hooks = hero_world();
  hooks.set_main_view = [](const vector3d& e, const vector3d& l, const vector3d& u) {
    g_main_view = {g_main_view.calls + 1, e, l, u};
  };
  hooks.set_second_view = [](const vector3d& e, const vector3d& l, const vector3d& u) {
    g_second_view = {g_second_view.calls + 1, e, l, u};
  };
  scoped_install<hero_world_services> install(hero_world, hooks);
  g_main_view = {};
  g_second_view = {};

  game_camera cam(string_hash("RENDER_CAM"), nullptr);
  matrix4x4 m;
  m.set_from_facing_up(vector3d(1, 0, 0), vector3d(0, 1, 0), vector3d(1, 2, 3));
  m.m[0][3] = 5.0f;  // a stale w column
  cam.set_abs_po(m);
  cam.update_render_view(false);
  EXPECT_EQ(g_main_view.calls, 1);
  EXPECT_FLOAT_EQ(cam.world_po->m[0][3], 0.0f);
  expect_near(g_main_view.eye, vector3d(1, 2, 3));
  expect_near(g_main_view.look, vector3d(2, 2, 3));
  expect_near(g_main_view.up, vector3d(0, 1, 0));

  // The scene analyser's view: the camera goes where the analyser entity
  // is; the look point is the one from before.
  entity analyzer(string_hash("SCENE_ANALYZER_CAM"), 0);
  analyzer.register_by_id();
  analyzer.set_abs_position(vector3d(7, 8, 9));
  cam.update_render_view(true);
  EXPECT_EQ(g_second_view.calls, 1);
  EXPECT_EQ(g_main_view.calls, 1);
  expect_near(g_second_view.eye, vector3d(7, 8, 9));
  expect_near(g_second_view.look, vector3d(2, 2, 3));
  analyzer.unregister_by_id();

  vector3d forward(9, 9, 9);
  cam.get_forward_and_up(nullptr, nullptr);
  cam.get_forward_and_up(&forward, nullptr);
  expect_near(forward, po_axis(*cam.world_po, 2));
}

// ---- shakes ----

// Each game camera keeps its own four records and its own last key: a
// switch to another camera neither carries the shake along nor continues
// the first camera's keys, and the first camera's shake waits for it.
TEST_F(CameraTest, ShakesAndTheirKeysStayWithTheCameraOverASwitch) {
  game_camera debug_cam(string_hash("DEBUG_CAM"), nullptr);
  game_camera hero_cam(string_hash("HERO_CAM"), nullptr);
  Ise::cam_shake_params p{};
  p.values[0] = 1.0f;   // amplitude
  p.values[1] = 0.25f;  // a quarter cycle a second
  p.direction[1] = 1.0f;
  EXPECT_EQ(debug_cam.add_effect(p), 1u);
  const uint32_t key = debug_cam.add_effect(p);  // while the debug camera is current
  EXPECT_EQ(key, 2u);
  vector3d offset(0, 0, 0);
  debug_cam.apply_effects(&offset, 1.0f);
  EXPECT_FALSE(hero_cam.is_effect_active(key));
  offset = vector3d(0, 0, 0);
  hero_cam.apply_effects(&offset, 1.0f);  // the hero camera is current now
  EXPECT_EQ(offset.y, 0.0f) << "the debug camera's shakes do not move the hero camera";
  EXPECT_EQ(hero_cam.add_effect(p), 1u) << "the hero camera counts its own keys";
  EXPECT_EQ(debug_cam.shakes.key_counter, 2u);

  offset = vector3d(0, 0, 0);
  debug_cam.remove_effect(1);
  debug_cam.apply_effects(&offset, 1.0f);  // back on the debug camera
  EXPECT_NEAR(offset.y, 1.0f, 1e-5f) << "its shake went on from where it was, now at the top of its sine";
  EXPECT_TRUE(hero_cam.is_effect_active(1)) << "removing key 1 on one camera leaves the other's";
  EXPECT_EQ(debug_cam.add_effect(p), 3u);

  // The effect system reaches them through the current camera, which must
  // be a game camera.
  entity not_a_camera(string_hash("NOT_A_CAMERA"), 0);
  EXPECT_EQ(camera_shake_add(&not_a_camera, p), 0u);
  EXPECT_EQ(camera_shake_add(nullptr, p), 0u);
  const uint32_t again = camera_shake_add(&hero_cam, p);
  EXPECT_EQ(again, 2u);
  EXPECT_TRUE(camera_shake_is_active(&hero_cam, again));
  EXPECT_FALSE(camera_shake_is_active(&not_a_camera, again));
  camera_shake_remove(&not_a_camera, again);
  EXPECT_TRUE(camera_shake_is_active(&hero_cam, again));
  camera_shake_remove(&hero_cam, again);
  EXPECT_FALSE(camera_shake_is_active(&hero_cam, again));
}

// ---- the movement step ----

class CameraMoveTest : public CameraTest {
 protected:
  void place(game_camera& cam, const vector3d& at) { cam.set_abs_position(at); }
};

TEST_F(CameraMoveTest, CutsLandOnTheGoalThenTheStepIsSmoothedAndLimited) {
  game_camera cam(string_hash("MOVE_CAM"), nullptr);
  cam.target_position = vector3d(0, 0, 0);
  game_camera::head_point = vector3d(0, 0.7f, 0);
  cam.set_abs_position(vector3d(0, 1, -5));
  cam.raise_dirty(2);
  const vector3d look(0, 0.5f, 0);
  struct {
    vector3d eye;
    int dirty_after;
    bool exact;
  } steps[] = {
      {{0, 1, -3}, 1, true},
      {{4, 2, -8}, 0, true},
      {{0, 1, -30}, 0, false},
  };
  for (const auto& s : steps) {
    const vector3d before = position_of(cam);
    cam.move_toward(look, s.eye, 0.1f);
    EXPECT_EQ(cam.dirty_frames, s.dirty_after);
    if (s.exact) {
      expect_near(position_of(cam), s.eye, 1e-5f);
    } else {
      EXPECT_NEAR(v3_sub(position_of(cam), before).length(), 1.0f, 1e-4f) << "10 units a second";
    }
  }
  expect_near(po_position(cam.last_transform), position_of(cam), 0.0f);
  // The camera faces the look point.
  const vector3d to_look = v3_sub(look, position_of(cam));
  const vector3d forward = po_axis(*cam.world_po, 2);
  EXPECT_NEAR(forward.x * to_look.x + forward.y * to_look.y + forward.z * to_look.z, to_look.length(), 1e-3f);
}

TEST_F(CameraMoveTest, OverOneSecondAFarGoalIsFollowedAtTenUnitsASecond) {
  game_camera cam(string_hash("MOVE_CAM"), nullptr);
  cam.target_position = vector3d(0, 0, 0);
  game_camera::head_point = vector3d(0, 0.7f, 0);
  const vector3d start(0, 1, -5);
  cam.set_abs_position(start);
  for (int i = 0; i < 10; ++i) cam.move_toward(vector3d(0, 1, 0), vector3d(0, 1, -100), 0.1f);
  EXPECT_NEAR(v3_sub(position_of(cam), start).length(), 10.0f, 1e-3f);
  EXPECT_NEAR(position_of(cam).z, -15.0f, 1e-3f) << "straight out along the radius";
}

TEST_F(CameraMoveTest, TheAngleAboutTheTargetTakesTheShortWayRound) {
  game_camera cam(string_hash("MOVE_CAM"), nullptr);
  cam.target_position = vector3d(0, 0, 0);
  game_camera::head_point = vector3d(0, 0.7f, 0);
  // Just either side of the angle pi (behind the target along -z).
  const float r = 5.0f;
  const vector3d start(-sinf(3.13f) * r, 1, cosf(3.13f) * r);
  const vector3d goal(-sinf(-3.13f) * r, 1, cosf(-3.13f) * r);
  cam.set_abs_position(start);
  cam.move_toward(vector3d(0, 1, 0), goal, 0.1f);
  const vector3d at = position_of(cam);
  EXPECT_LT(v3_sub(at, start).length(), v3_sub(goal, start).length()) << "toward the goal, not around";
  EXPECT_GT(at.x, start.x) << "across the seam at pi";
  EXPECT_NEAR(sqrtf(at.x * at.x + at.z * at.z), r, 1e-3f);
}

// ---- geometry: the camera kit ----

class CameraKitTest : public CameraTest {
 protected:
  void SetUp() override {
    CameraTest::SetUp();
    kit = std::make_unique<camera_kit>();
    ASSERT_TRUE(kit->ok());
  }
  void TearDown() override {
    kit.reset();
    CameraTest::TearDown();
  }
  // A placed target: in a region, at the point, facing along f.
  void stand(entity& target, const vector3d& at, const vector3d& facing) {
    matrix4x4 m;
    m.set_from_facing_up(facing, vector3d(0, 1, 0), at);
    target.set_abs_po(m);
    target.add_region(&here);
  }
  std::unique_ptr<camera_kit> kit;
  test_district here;
};

TEST_F(CameraKitTest, PushOutFreesTheSphereOrGivesUpAtTheStart) {
  struct {
    const char* what;
    vector3d start, motion;
    float radius;
    vector3d expected;
  } cases[] = {
      {"touching the wall", {0, 2, 19.85f}, {0, 0, 0}, 0.3f, {0, 2, l::wall_face_z - 0.3001f}},
      {"moving into the wall", {0, 2, 15}, {0, 0, 10}, 0.3f, {0, 2, l::wall_face_z - 0.3001f}},
      {"through the wall entity (no camera bit)", {0, 1, -15}, {0, 0, -10}, 0.3f, {0, 1, -25}},
      {"free", {0, 5, 0}, {1, 0, 0}, 0.3f, {1, 5, 0}},
      // 1.2 across between a floor and a ceiling 1 apart: every push off one
      // drives it into the other.
      {"wedged under the ceiling", {30, 0.5f, 0}, {0, 0, 0}, 0.6f, {30, 0.5f, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    expect_near(camera_push_out_sphere(c.start, c.radius, c.motion), c.expected, 2e-4f);
  }
}

// A goal that is not a number never places the camera there: a cut lands
// on the target instead, and a smoothed step drops the radius and angle
// steps it cannot measure, keeping only the height step.
TEST_F(CameraKitTest, ANonFiniteGoalNeverPlacesTheCamera) {
  entity target(string_hash("FOLLOWED"), 0);
  stand(target, vector3d(0, 1, 0), vector3d(1, 0, 0));
  game_camera cam(string_hash("FOLLOW_CAM"), &target);
  cam.target_position = vector3d(0, 1, 0);
  game_camera::head_point = vector3d(0, 1.7f, 0);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct {
    int dirty;
    vector3d expected;
  } cases[] = {
      {1, {0, 1, 0}},
      {0, {-2, 1.7f + (1.0f - 1.7f) * 0.1f * 20.0f * 0.1f, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dirty);
    cam.set_abs_position(vector3d(-2, 1.7f, 0));
    cam.dirty_frames = c.dirty;
    cam.move_toward(vector3d(1, 1, 0), vector3d(nan, 1, 0), 0.1f);
    expect_near(position_of(cam), c.expected, 1e-5f);
  }
  target.remove_region(&here);
}

TEST_F(CameraKitTest, UnderALowCeilingEyeAndLookAreHeldBelowIt) {
  entity target(string_hash("FOLLOWED"), 0);
  stand(target, vector3d(30, 0.9f, 0), vector3d(1, 0, 0));
  game_camera cam(string_hash("FOLLOW_CAM"), &target);
  cam.set_abs_position(vector3d(28, 0.7f, 0));
  cam.raise_dirty(1);
  cam.frame_advance(0.1f);
  const float held = l::ceiling_height - 0.3f;
  expect_near(position_of(cam), vector3d(28, held, 0), 1e-3f);
  expect_near(game_camera::head_point, vector3d(30, held, 0), 1e-5f);
  // The look point (one ahead of the target) was lowered as well: the
  // camera looks level.
  const vector3d forward = po_axis(*cam.world_po, 2);
  expect_near(forward, vector3d(1, 0, 0), 1e-3f);
  expect_near(cam.target_position, vector3d(30, 0.9f, 0), 0.0f);
  target.remove_region(&here);
}

TEST_F(CameraKitTest, AnEyeBehindAWallComesOffItAndRises) {
  // The target faces away from the wall 1 in front of it: the eye 2 behind
  // would be inside the wall.
  entity target(string_hash("FOLLOWED"), 0);
  stand(target, vector3d(0, 1, l::wall_face_z - 1.0f), vector3d(0, 0, -1));
  game_camera cam(string_hash("FOLLOW_CAM"), &target);
  cam.set_abs_position(vector3d(0, 1.5f, 18));
  cam.raise_dirty(1);
  cam.frame_advance(0.1f);
  // The line from (0, 1, 19) to the eye (0, 1.7, 21) meets the face half
  // way, at y 1.35, normal -z: eye = (0, 1.35, 19.7). From the look point
  // (0, 1, 18) that is sqrt(0.35² + 1.7²) away; the eye rises by 3 minus it.
  const float away = sqrtf(0.35f * 0.35f + 1.7f * 1.7f);
  expect_near(position_of(cam), vector3d(0, 1.35f + 3.0f - away, l::wall_face_z - 0.3f), 2e-3f);
  target.remove_region(&here);
}

// The follow step is a plain game camera's frame; a camera class whose own
// frame is not written yet does not borrow it.
TEST_F(CameraKitTest, OnlyAPlainGameCameraRunsTheFollowStep) {
  entity target(string_hash("FOLLOWED"), 0);
  stand(target, vector3d(0, 1, 0), vector3d(1, 0, 0));
  quellan_camera hero_cam(string_hash("CHASE"), &target);
  hero_cam.set_abs_position(vector3d(5, 5, 5));
  hero_cam.raise_dirty(1);
  hero_cam.frame_advance(0.1f);
  expect_near(position_of(hero_cam), vector3d(5, 5, 5), 0.0f);
  game_camera cam(string_hash("FOLLOW_CAM"), &target);
  cam.set_abs_position(vector3d(5, 5, 5));
  cam.raise_dirty(1);
  cam.frame_advance(0.1f);
  expect_near(position_of(cam), vector3d(-2, 1.7f, 0), 1e-3f);
  target.remove_region(&here);
}

TEST_F(CameraKitTest, AnUnplacedTargetLeavesTheEyeWhereTheCameraIs) {
  entity target(string_hash("FOLLOWED"), 0);
  matrix4x4 m;
  m.set_from_facing_up(vector3d(1, 0, 0), vector3d(0, 1, 0), vector3d(0, 1, 0));
  target.set_abs_po(m);  // in no region
  game_camera cam(string_hash("FOLLOW_CAM"), &target);
  cam.set_abs_position(vector3d(-3, 2, 0));
  cam.frame_advance(0.1f);
  expect_near(position_of(cam), vector3d(-3, 2, 0), 1e-4f);
  cam.set_held(true);
  cam.frame_advance(0.1f);
  EXPECT_EQ(cam.dirty_frames, 1) << "held: only a cut is marked";
}

}  // namespace
