#include "hero/cameras/camera.h"

#include <gtest/gtest.h>

#include "anim/controller/animation_controller.h"
#include "anim/nal/nal_data.h"
#include "entity/model/entity_test_support.h"

namespace {

class CameraAnimatedFov : public entity_test::world_fixture {};

TEST_F(CameraAnimatedFov, AnAnimatedPoseWithCameraDataGivesTheFieldOfView) {
  game_camera cam(string_hash("ANIM_CAM"), nullptr);
  cam.fov_scale = 0.5f;
  EXPECT_FLOAT_EQ(cam.get_fov(), camera::base_fov_degrees * 0.5f) << "no controller";

  alignas(16) float data[6] = {42.0f, 0, 0, 0, 0, 0};
  nalPoseLayout layout{};
  layout.counts[NAL_POSE_FIELD_CAMERA_DATA] = 1;
  nalPose pose{};
  pose.layout = &layout;
  pose.data = data;
  animation_controller controller(nullptr, nullptr, 0);
  controller.pose = &pose;
  animation_controller_handle handle{&controller};
  cam.anim_controller = &handle;
  EXPECT_FLOAT_EQ(cam.get_fov(), camera::base_fov_degrees * 0.5f) << "the camera data is not valid";
  nal_mask_set(pose.valid, 0);
  EXPECT_FLOAT_EQ(cam.get_fov(), 42.0f);
  data[0] = 0.0f;
  EXPECT_FLOAT_EQ(cam.get_fov(), camera::base_fov_degrees * 0.5f) << "only a field of view above 0 counts";
  controller.pose = nullptr;
  cam.anim_controller = nullptr;
}

}  // namespace
