#include "natives/ui/camera_ui_natives.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/strings/string_hash.h"
#include "natives/native_call_test_support.h"
#include "natives/ui_native_test_support.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"
#include "ui/root/ui_root_test_support.h"
#include "ui/widgets/scene/camera_widget.h"
#include "ui/widgets/widget_model_test_support.h"

namespace {

std::vector<uint32_t> call(const char* name, std::initializer_list<uint32_t> args) {
  return call_listed_native(ui_camera_natives(), name, args);
}

matrix4x4 identity() {
  matrix4x4 m;
  m.set_identity();
  return m;
}

// A projection whose clip w is the view z: x and y divide by the depth.
matrix4x4 depth_projection() {
  matrix4x4 p = identity();
  p.m[2][3] = 1.0f;
  p.m[3][3] = 0.0f;
  return p;
}

TEST(ScreenProjection, APointDividesByItsClipW) {
  matrix4x4 view = identity();
  view.m[3][0] = 1.0f;  // the world one unit to the right in view space
  const struct {
    vector3d point, want;
  } cases[] = {
      {{1.0f, 4.0f, 2.0f}, {1.0f, 2.0f, 1.0f}},
      // Behind the camera the factor has the other sign: no clipping.
      {{1.0f, 4.0f, -2.0f}, {-1.0f, -2.0f, 1.0f}},
      // A clip w of exactly 0 gives the zero point.
      {{5.0f, 4.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},
  };
  for (const auto& c : cases) {
    const vector3d got = project_to_screen(view, depth_projection(), c.point);
    EXPECT_EQ(got.x, c.want.x);
    EXPECT_EQ(got.y, c.want.y);
    EXPECT_EQ(got.z, c.want.z);
  }
  const vector3d nan = project_to_screen(view, depth_projection(), {0.0f, 0.0f, std::nanf("")});
  EXPECT_TRUE(std::isnan(nan.x));
}

class CameraUiNatives : public ui_native_test {};

// Every UI light function finds no light and still takes its arguments.
TEST_F(CameraUiNatives, TheUiLightsAreInertAndTakeTheirSlots) {
  for (const char* name : {"slf__ui_light_exists__num__t", "slf__get_ui_light_x__num__t", "slf__get_ui_light_y__num__t",
                           "slf__get_ui_light_near_dist__num__t", "slf__get_ui_light_far_dist__num__t"})
    for (float light : {0.0f, 1.0f, 7.0f})
      EXPECT_EQ(call(name, {num_word(light)}), std::vector<uint32_t>{0u}) << name;
  for (const char* name : {"slf__set_ui_light_x__num__num__t", "slf__set_ui_light_y__num__num__t",
                           "slf__set_ui_light_near_dist__num__num__t", "slf__set_ui_light_far_dist__num__num__t"})
    EXPECT_TRUE(call(name, {num_word(1.0f), num_word(5.0f)}).empty()) << name;
  EXPECT_TRUE(call("slf__set_ui_light_widget_index__num__t", {num_word(2.0f)}).empty());
}

TEST_F(CameraUiNatives, TheCameraResetsToHome) {
  IGO3DCameraWidget* c = ui->camera;
  ASSERT_NE(c, nullptr);
  c->SetPosition(10.0f, 20.0f, 30.0f);
  c->SetTilt(0.5f);
  c->SetSpin(0.25f);
  call("slf__ui_camera_reset_pos__num__t", {num_word(0.5f)});
  EXPECT_EQ((std::vector<float>{c->GetX(), c->GetY(), c->GetDepth(), c->GetTilt(), c->GetSpin(), c->GetRotation()}),
            (std::vector<float>{320.0f, 240.0f, -514.0f, 0.0f, 0.0f, 0.0f}));
  EXPECT_FLOAT_EQ(c->move_left, 0.5f);
  c->SetPosition(1.0f, 2.0f, 3.0f);
  call("slf__ui_camera_reset_starting_anim_pos__t", {});
  EXPECT_FLOAT_EQ(c->GetDepth(), -514.0f);
  EXPECT_TRUE(call("slf__ui_camera_play_anim__str__t", {text_word("ui_camera_in")}).empty());
  EXPECT_TRUE(call("slf__ui_camera_move_to_marker__str__num__t", {text_word("m"), num_word(1.0f)}).empty());
  EXPECT_EQ(c->attached, nullptr);
}

// (0, 0) shows the image fully at once; an empty name hides it.
TEST_F(CameraUiNatives, TheCutSceneImageShowsAndHides) {
  call("slf__display_cutscene__num__num__t", {num_word(0.0f), num_word(0.0f)});
  EXPECT_EQ(g_fe_manager->cutscene_fade_started, 1);
  EXPECT_EQ(g_fe_manager->cutscene_fade.value, 1.0f);
  call("slf__set_cutscene_texture__str__t", {text_word("")});
  EXPECT_EQ(g_fe_manager->cutscene_fade_started, 0);
  call("slf__display_cutscene__num__num__t", {num_word(1.0f), num_word(0.5f)});
  EXPECT_EQ(g_fe_manager->cutscene_fade.value, 0.0f) << "fading in";
}

// No world scene, no front end: the zero point and nothing done.
TEST(CameraUiNativesWithoutRoot, NothingToReachAnswersNeutrally) {
  EXPECT_EQ(call("slf__get_2d_ui_pos_from_world_pos__vector3d__t", {num_word(1.0f), num_word(2.0f), num_word(3.0f)}),
            (std::vector<uint32_t>{0u, 0u, 0u}));
  call("slf__ui_camera_reset_pos__num__t", {num_word(1.0f)});
  call("slf__set_cutscene_texture__str__t", {text_word("image")});
}

// The camera flies to a marker of the backdrop's model by name; a name the
// model lacks, or no backdrop, leaves it where it is.
TEST(CameraUiBackdrop, TheCameraFliesToABackdropMarker) {
  widget_model_world world;
  world.add_model("ui_backdrop", {"frame", "shelf"});
  ui_root_test::root_scope root;
  UIFrontEnd* ui = root.ui;
  ASSERT_NE(ui, nullptr);
  IGO3DCameraWidget* c = ui->camera;
  ASSERT_NE(c, nullptr);
  call("slf__ui_camera_move_to_marker__str__num__t", {text_word("shelf"), num_word(0.5f)});
  EXPECT_EQ(c->attached, nullptr);
  ui->backdrop = new IGO3DWidget(0);
  ui->backdrop->LoadModel(compute_string_hash("ui_backdrop"));
  call("slf__ui_camera_move_to_marker__str__num__t", {text_word("none"), num_word(0.5f)});
  EXPECT_EQ(c->attached, nullptr);
  call("slf__ui_camera_move_to_marker__str__num__t", {text_word("shelf"), num_word(0.5f)});
  EXPECT_EQ(c->attached, ui->backdrop);
  EXPECT_EQ(ui->backdrop->camera_member, ui->backdrop->FindMemberIndex(compute_string_hash("shelf")));
  EXPECT_FLOAT_EQ(c->move_duration, 0.5f);
  c->MoveHome(0.0f);
}

}  // namespace
