/*
 * Drives the field-of-view step on a game camera and checks its three outcomes: snapping to the
 * target, starting a blend and carrying one on.
 */
#include "hero/cameras/camera_fov.h"

#include <gtest/gtest.h>

#include "entity/model/entity_test_support.h"
#include "hero/cameras/camera.h"

namespace {

class CameraFov : public entity_test::world_fixture {
 protected:
  // The two settings are globals that outlive a test, so a changed value would leak into the next
  // one.
  void TearDown() override {
    camera_fov_target = 1.0f;
    camera_fov_blend_time = 3.0f;
    world_fixture::TearDown();
  }
};

TEST_F(CameraFov, SettingsStartAtOneAndThreeSeconds) {
  EXPECT_FLOAT_EQ(camera_fov_target, 1.0f);
  EXPECT_FLOAT_EQ(camera_fov_blend_time, 3.0f);
}

TEST_F(CameraFov, AScaleNearTheTargetSnapsToIt) {
  game_camera c(string_hash("FOV_CAM"), nullptr);
  // 0.0009 off the target, just inside the 0.001 limit.
  c.fov_scale = 1.0009f;
  camera_fov_debug_step(&c, 0.1f);
  EXPECT_FLOAT_EQ(c.fov_scale, 1.0f);
  EXPECT_FLOAT_EQ(c.fov_blend.current, 1.0f);
  EXPECT_FLOAT_EQ(c.fov_blend.remaining, 0.0f) << "no blend was started";
}

TEST_F(CameraFov, AScaleAwayFromTheTargetBlendsThereOverTheBlendTime) {
  game_camera c(string_hash("FOV_CAM"), nullptr);
  c.fov_scale = 0.5f;
  camera_fov_debug_step(&c, 0.1f);  // starts the blend: no change yet
  EXPECT_FLOAT_EQ(c.fov_scale, 0.5f);
  EXPECT_FLOAT_EQ(c.fov_blend.remaining, 3.0f);
  EXPECT_EQ(c.fov_blend.curve, float_blend::ease_in_out);
  camera_fov_debug_step(&c, 1.5f);  // half way, slow at both ends
  // Half the time of a symmetric curve covers half the distance: 0.5 + 0.5 * 0.5 = 0.75.
  EXPECT_NEAR(c.fov_scale, 0.75f, 1e-5f);
  camera_fov_debug_step(&c, 1.5f);
  EXPECT_FLOAT_EQ(c.fov_scale, 1.0f);

  // A scale moved by something else after a blend ended starts a new one.
  c.fov_scale = 2.0f;
  camera_fov_debug_step(&c, 0.1f);
  EXPECT_FLOAT_EQ(c.fov_blend.from, 2.0f);
  EXPECT_FLOAT_EQ(c.fov_blend.to, 1.0f);
}

}  // namespace
