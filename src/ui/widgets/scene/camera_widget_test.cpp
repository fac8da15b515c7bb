/*
 * Runs the camera against a small model world, with no real draw: the tests call RenderMember
 * themselves or write the target by hand, then step Update and compare transforms. Between them
 * they cover the binding of the mesh member, the single draw per request, the refused and accepted
 * moves, and the blend.
 */
#include "ui/widgets/scene/camera_widget.h"

#include <gtest/gtest.h>

#include <cmath>

#include "render/ngl/frame/ngl_record.h"
#include "ui/widgets/widget_model_test_support.h"
#include "ui/widgets/widget_records.h"

namespace {

// A pure translation, so the expected results below can be added up by hand.
matrix4x4 moved(float x, float y, float z) {
  matrix4x4 m;
  matrix4x4_translation(m, vector3d(x, y, z));
  return m;
}

// Compares all sixteen elements, the fourth column included, so a projective value left behind
// fails the test.
bool same(const matrix4x4& a, const matrix4x4& b, float tolerance = 1e-5f) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (std::fabs(a.m[r][c] - b.m[r][c]) > tolerance) return false;
  return true;
}

class CameraWidget : public ::testing::Test {
 protected:
  // The camera's model has a root besides its mesh member, so a test can pass a member that is not
  // the one looked through.
  void SetUp() override {
    world.add_model("ui_camera_base", {"ui_camera_root", "ui_camera_mesh01"});
    world.add_model("ui_target", {"frame", "marker"});
  }
  widget_model_world world;
};

// This world gets no models, so the load fails: the model stays 0 and the lookup gives -2, which
// is no_member.
TEST(CameraWidgetWithoutModel, HasNoMemberToLookThrough) {
  widget_model_world world;
  IGO3DCameraWidget bare;
  bare.BindAssets();
  EXPECT_EQ(bare.model, 0u);
  EXPECT_EQ(bare.mesh_member, -2);
}

TEST_F(CameraWidget, StandsAtHomeOnTheSceneOriginAndFindsItsMeshMember) {
  IGO3DCameraWidget camera;
  EXPECT_EQ(camera.mesh_member, -2);
  EXPECT_EQ(camera.easing_mode, 1u);
  EXPECT_EQ(camera.draw_requested, 1);
  EXPECT_FLOAT_EQ(camera.move_duration, 1.0f);
  camera.Init();
  EXPECT_FLOAT_EQ(camera.GetDepth(), -514.0f);
  // Row 3 holds the translation. It is zero at home because the placement is relative to the
  // scene's origin, which is the home position itself.
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(camera.parameters->placement->m[3][c], 0.0f, 1e-6f) << c;
  camera.BindAssets();
  EXPECT_NE(camera.model, 0u);
  EXPECT_GE(camera.mesh_member, 0);
  EXPECT_EQ(camera.mesh_member, camera.FindMemberIndex(compute_string_hash("ui_camera_mesh01")));
}

TEST_F(CameraWidget, OnlyTheMeshMemberSetsTheTargetAndNothingIsDrawn) {
  IGO3DCameraWidget camera;
  camera.BindAssets();
  camera.marker = moved(0.0f, 0.0f, 1.0f);
  ngl_reset_frame();
  nglMesh mesh{};
  const matrix4x4 placement = moved(1.0f, 2.0f, 3.0f);
  const matrix4x4 member = moved(10.0f, 0.0f, 0.0f);
  // Picks whichever of the indices 0 and 1 is not the mesh member, so the test does not depend on
  // the order of the model's members.
  camera.RenderMember(&mesh, camera.mesh_member == 0 ? 1 : 0, placement, member, nullptr, nullptr);
  EXPECT_TRUE(same(camera.target, moved(0, 0, 0))) << "another member changes nothing";
  camera.RenderMember(&mesh, camera.mesh_member, placement, member, nullptr, nullptr);
  // The translations add up: x is 1 + 10, y is 2, and z is 3 from the placement plus 1 from the
  // marker.
  EXPECT_TRUE(same(camera.target, moved(11.0f, 2.0f, 4.0f))) << "marker, then member, then placement";
  EXPECT_TRUE(ngl_current_frame().meshes.empty());

  // Idle, the camera takes the target as it is.
  camera.target.m[0][3] = 0.5f;
  // No move is running, so Update clears the 0.5 from the target's fourth column before copying
  // it; without that the comparison below would fail.
  camera.Update(0.1f);
  EXPECT_TRUE(same(camera.current, moved(11.0f, 2.0f, 4.0f)));
}

TEST_F(CameraWidget, DrawsOncePerRequest) {
  // Replacing Render3D counts the draws that get past the request flag without needing a model.
  struct counting : IGO3DCameraWidget {
    void Render3D() override { ++renders; }
    int renders = 0;
  } camera;
  camera.Draw();
  camera.Draw();
  EXPECT_EQ(camera.renders, 1);
  EXPECT_EQ(camera.draw_requested, 0);
  camera.draw_requested = 1;
  camera.SetVisible(false);
  camera.Draw();
  EXPECT_EQ(camera.renders, 2) << "visibility is not asked";
}

TEST_F(CameraWidget, MovesToAMarkerOnlyOfAWidgetWhoseModelHasIt) {
  IGO3DCameraWidget camera;
  // Away from the identity, so the later check of start shows that it was copied from current.
  camera.current = moved(1.0f, 0.0f, 0.0f);
  const matrix4x4 offset = moved(0.0f, 0.5f, 0.0f);

  // Three refusals in a row: a widget without a model, no widget, and a model without that member.
  // None may touch the camera or the widgets.
  IGO3DWidget no_model(0);
  camera.MoveToMarker(&no_model, compute_string_hash("marker"), 0.5f, offset);
  camera.MoveToMarker(nullptr, compute_string_hash("marker"), 0.5f, offset);
  IGO3DWidget target(0);
  target.LoadModel(compute_string_hash("ui_target"));
  camera.MoveToMarker(&target, compute_string_hash("no_marker"), 0.5f, offset);
  EXPECT_EQ(camera.attached, nullptr);
  EXPECT_EQ(no_model.camera_member, -2);
  EXPECT_EQ(target.camera_member, -2);
  EXPECT_FLOAT_EQ(camera.move_left, 0.0f);

  camera.MoveToMarker(&target, compute_string_hash("marker"), 0.5f, offset);
  EXPECT_EQ(camera.attached, &target);
  EXPECT_EQ(target.camera_member, target.FindMemberIndex(compute_string_hash("marker")));
  EXPECT_GE(target.camera_member, 0);
  EXPECT_FLOAT_EQ(camera.move_left, 0.5f);
  EXPECT_FLOAT_EQ(camera.move_duration, 0.5f);
  EXPECT_TRUE(same(camera.start, camera.current));
  EXPECT_TRUE(same(camera.marker, offset));

  camera.MoveHome(2.0f);
  EXPECT_EQ(camera.attached, nullptr) << "the widget forgets its marker at its next draw";
  EXPECT_TRUE(same(camera.marker, moved(0, 0, 0)));
  EXPECT_FLOAT_EQ(camera.move_left, 2.0f);
}

// Each row gives the start's share at half time: 0.5 squared is 0.25 for mode 1, and modes other
// than 1 stay linear at 0.5.
TEST_F(CameraWidget, BlendsFromTheStartToTheTargetSquaredOrLinearly) {
  struct row {
    uint32_t mode;
    float at_half;  // the start's share half way
  } rows[] = {{1, 0.25f}, {0, 0.5f}, {7, 0.5f}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.mode);
    IGO3DCameraWidget camera;
    camera.easing_mode = r.mode;
    camera.current = moved(0.0f, 0.0f, 0.0f);
    IGO3DWidget target(0);
    target.LoadModel(compute_string_hash("ui_target"));
    camera.MoveToMemberTransform(&target, 1, 1.0f, moved(0, 0, 0));
    // Nothing is drawn here, so the target is set by hand in place of RenderMember.
    camera.target = moved(4.0f, 8.0f, -2.0f);
    camera.Update(0.5f);
    // For mode 1 the start's share of 0.25 leaves 0.75 of the target: (3, 6, -1.5).
    EXPECT_TRUE(same(camera.current, moved(4.0f * (1 - r.at_half), 8.0f * (1 - r.at_half), -2.0f * (1 - r.at_half))));
    // 0.5 - 0.75 would be -0.25; held at 0, the start's share vanishes and current lands exactly
    // on the target.
    camera.Update(0.75f);
    EXPECT_FLOAT_EQ(camera.move_left, 0.0f) << "not below 0";
    EXPECT_TRUE(same(camera.current, camera.target));
  }
}

}  // namespace
