#include "natives/ui/ui_widget_natives.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/math/vector3d.h"
#include "entity/model/entity_test_support.h"
#include "natives/native_call_test_support.h"
#include "script/library/script_native_frame.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/instances/vm_pools.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"
#include "ui/root/ui_root_test_support.h"
#include "ui/text/text.h"
#include "ui/widgets/camera_widget.h"
#include "ui/widgets/script_widget.h"
#include "ui/widgets/widget_records.h"

namespace {

uint32_t num(float f) { return float_word(f); }
uint32_t word(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

std::vector<uint32_t> call(const char* name, std::vector<uint32_t> args, script_instance* instance = nullptr) {
  return call_listed_native(ui_widget_natives(), name, args, instance);
}

class UiWidgetNatives : public entity_test::world_fixture {
  using world_fixture = entity_test::world_fixture;
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    root = std::make_unique<ui_root_test::root_scope>();
    ui = root->ui;
    ASSERT_NE(ui, nullptr);
  }
  void TearDown() override {
    root.reset();
    world_fixture::TearDown();
  }
  IGO3DScriptWidget* created(const char* name, std::vector<uint32_t> args) {
    const std::vector<uint32_t> out = call(name, args);
    EXPECT_EQ(out.size(), 1u) << name;
    return out.empty() ? nullptr : reinterpret_cast<IGO3DScriptWidget*>(static_cast<uintptr_t>(out[0]));
  }
  std::unique_ptr<ui_root_test::root_scope> root;
  UIFrontEnd* ui = nullptr;
};

TEST_F(UiWidgetNatives, TheCreatorsAnswerTheWidgetsTheyFiled) {
  IGO3DScriptWidget* model = created("slf__create_3d_widget__str__t", {word("ui_nothing")});
  IGO3DScriptWidget* button = created("slf__create_3d_button_widget__num__t", {num(3)});
  IGO3DScriptWidget* layout = created("slf__create_3d_widget_from_params__str__t", {word("ui_layout")});
  IGO3DScriptWidget* text =
      created("slf__create_3d_text_widget_from_params__str__str__t", {word("ui_layout"), word("ui_text")});
  IGO3DScriptWidget* mission = created("slf__create_3d_mission_text_widget__str__t", {word("ui_model")});
  IGO3DScriptWidget* hint = created("slf__create_3d_hint_text_widget__str__t", {word("ui_model")});
  EXPECT_EQ(ui->script_widgets, (std::vector<IGO3DScriptWidget*>{model, button, layout, text}));
  EXPECT_EQ(ui->mission_texts, (std::vector<IGO3DScriptWidget*>{mission}));
  EXPECT_EQ(ui->hint_texts, (std::vector<IGO3DScriptWidget*>{hint}));
  EXPECT_EQ(text->text_record_name, compute_string_hash("ui_text"));
  EXPECT_EQ(mission->text_record_name, compute_string_hash("ui_HUD_mission_text"));
  EXPECT_EQ(hint->text_record_name, compute_string_hash("ui_HUD_hint_text"));

  EXPECT_TRUE(call("slf__destroy_3d_widget__widget_3d__t", {word(layout)}).empty());
  EXPECT_EQ(ui->script_widgets.size(), 3u);
  call("slf__destroy_all_3d_hint_text_widgets__t", {});
  EXPECT_TRUE(ui->hint_texts.empty());
  call("slf__destroy_all_3d_widgets__t", {});
  EXPECT_TRUE(ui->script_widgets.empty());
  EXPECT_TRUE(ui->mission_texts.empty());

  // Without a UI there is nothing to make.
  UIFrontEnd* kept = g_fe_manager->ui;
  g_fe_manager->ui = nullptr;
  EXPECT_EQ(call("slf__create_3d_widget__str__t", {word("ui_nothing")}), (std::vector<uint32_t>{0u}));
  g_fe_manager->ui = kept;
}

TEST_F(UiWidgetNatives, TheClassForwardsToTheWidgetAndItsMemberTexts) {
  IGO3DScriptWidget* w = created("slf__create_3d_widget_from_params__str__t", {word("ui_layout")});
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(call("slf__widget_3d__is_valid__t", {word(w)}), (std::vector<uint32_t>{num(1)}));
  call("slf__widget_3d__set_position__num__num__t", {word(w), num(100), num(50)});
  call("slf__widget_3d__set_z__num__t", {word(w), num(7)});
  call("slf__widget_3d__set_scale__num__t", {word(w), num(2)});
  call("slf__widget_3d__set_scale_offset__vector3d__t", {word(w), num(1), num(2), num(3)});
  call("slf__widget_3d__set_continuous_spin__num__t", {word(w), num(0.5f)});
  call("slf__widget_3d__set_max_timer__num__t", {word(w), num(4)});
  call("slf__widget_3d__set_persistent__num__t", {word(w), num(1)});
  call("slf__widget_3d__set_widescreen_alignment__num__t", {word(w), num(2.9f)});
  call("slf__widget_3d__set_shown__num__t", {word(w), num(0)});
  EXPECT_FLOAT_EQ(w->GetX(), 100.0f);
  EXPECT_FLOAT_EQ(w->GetY(), 50.0f);
  EXPECT_FLOAT_EQ(w->GetDepth(), 7.0f);
  EXPECT_FLOAT_EQ(w->GetScale(), 2.0f);
  EXPECT_FLOAT_EQ(w->scale_offset[2], 2.0f) << "x, y, z in that order to the setter";
  EXPECT_FLOAT_EQ(w->spin_rate, 0.5f);
  EXPECT_FLOAT_EQ(w->lifetime, 4.0f);
  EXPECT_EQ(w->persistent, 1);
  EXPECT_EQ(w->GetWidescreenAlignment(), 2u);
  EXPECT_FALSE(w->IsVisible());

  call("slf__widget_3d__set_text_shown__num__num__t", {word(w), num(5), num(0)});
  call("slf__widget_3d__set_text_pos__num__num__num__t", {word(w), num(5), num(30), num(40)});
  IGO3DText* text = w->GetMemberText(5);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(w->owned_texts.size(), 1u) << "one text for the member";
  EXPECT_FALSE(text->IsVisible());
  EXPECT_FLOAT_EQ(text->GetElement()->x, 30.0f);
  // Member -2 names nothing: no text is made.
  call("slf__widget_3d__set_text_shown__num__num__t", {word(w), num(-2), num(1)});
  EXPECT_EQ(w->owned_texts.size(), 1u);
  EXPECT_EQ(call("slf__widget_3d__get_child_id_from_name__str__t", {word(w), word("none")}),
            (std::vector<uint32_t>{num(-2)}));
}

// A widget a script hands in that no list holds is left alone, and the
// functions that answer give the invalid value.
TEST_F(UiWidgetNatives, AWidgetInNoListIsLeftAloneAndAnswersTheInvalidValue) {
  IGO3DScriptWidget stray(0, 0);
  const uint32_t garbage = 0x00001234u;  // never read
  for (uint32_t handle : {word(&stray), garbage, 0u}) {
    SCOPED_TRACE(handle);
    EXPECT_EQ(call("slf__widget_3d__is_valid__t", {handle}), (std::vector<uint32_t>{num(0)}));
    EXPECT_EQ(call("slf__widget_3d__is_anim_playing__t", {handle}), (std::vector<uint32_t>{num(0)}));
    EXPECT_EQ(call("slf__widget_3d__is_text_done_updating__num__t", {handle, num(1)}),
              (std::vector<uint32_t>{num(0)}));
    EXPECT_EQ(call("slf__widget_3d__get_child_id_from_name__str__t", {handle, word("slot")}),
              (std::vector<uint32_t>{num(-2)}));
    EXPECT_TRUE(call("slf__widget_3d__set_scale__num__t", {handle, num(9)}).empty());
    EXPECT_TRUE(call("slf__widget_3d__set_text__num__num__t", {handle, num(1), num(317)}).empty());
    EXPECT_TRUE(call("slf__destroy_3d_widget__widget_3d__t", {handle}).empty());
    EXPECT_TRUE(call("slf__move_ui_camera_to_marker__widget_3d__str__num__t", {handle, word("m"), num(1)}).empty());
  }
  EXPECT_FLOAT_EQ(stray.GetScale(), 1.0f);
  EXPECT_TRUE(stray.owned_texts.empty());
  EXPECT_EQ(ui->camera->attached, nullptr);
}

// Each nudge moves one value of the camera by its step from home (320, 240,
// -514), and going home puts every value back, whatever the nudges did.
TEST_F(UiWidgetNatives, TheCameraIsNudgedAndSentHome) {
  IGO3DCameraWidget* c = ui->camera;
  ASSERT_NE(c, nullptr);
  auto values = [c] {
    return std::vector<float>{c->GetX(), c->GetY(), c->GetDepth(), c->GetTilt(), c->GetSpin(), c->GetRotation()};
  };
  const std::vector<float> home{320.0f, 240.0f, -514.0f, 0.0f, 0.0f, 0.0f};
  const struct {
    const char* name;
    int value;
    float step;
  } nudges[] = {{"slf__ui_camera_inc_x_pos__t", 0, 10.0f},     {"slf__ui_camera_dec_x_pos__t", 0, -10.0f},
                {"slf__ui_camera_inc_y_pos__t", 1, 10.0f},     {"slf__ui_camera_dec_y_pos__t", 1, -10.0f},
                {"slf__ui_camera_inc_z_pos__t", 2, 10.0f},     {"slf__ui_camera_dec_z_pos__t", 2, -10.0f},
                {"slf__ui_camera_inc_tilt__t", 3, 0.01f},      {"slf__ui_camera_dec_tilt__t", 3, -0.01f},
                {"slf__ui_camera_inc_spin__t", 4, 0.01f},      {"slf__ui_camera_dec_spin__t", 4, -0.01f},
                {"slf__ui_camera_inc_rotation__t", 5, 0.01f},  {"slf__ui_camera_dec_rotation__t", 5, -0.01f}};
  for (const auto& nudge : nudges) {
    SCOPED_TRACE(nudge.name);
    call("slf__move_ui_camera_to_home__num__t", {num(0.0f)});
    EXPECT_EQ(values(), home);
    EXPECT_TRUE(call(nudge.name, {}).empty());
    std::vector<float> want = home;
    want[nudge.value] += nudge.step;
    EXPECT_EQ(values(), want);
  }
  call("slf__ui_camera_set_edit_mode__num__t", {num(1)});
  EXPECT_EQ(c->edit_mode, 1);
  call("slf__move_ui_camera_to_home__num__t", {num(0.75f)});
  EXPECT_FLOAT_EQ(c->move_left, 0.75f);
  EXPECT_EQ(values(), home);
}

// An ending instance takes the widgets it made and that are still alive.
TEST_F(UiWidgetNatives, AnEndingInstanceDestroysItsWidgets) {
  vm_pools_setup();
  install_ui_widget_release_hook();
  auto* instance = static_cast<script_instance*>(script_instance_pool.take());
  ASSERT_NE(instance, nullptr);
  instance->construct(0x1234, 0, 0);
  IGO3DScriptWidget* other = ui->CreateScriptWidget(0);
  const std::vector<uint32_t> a = call("slf__create_3d_widget__str__t", {word("x")}, instance);
  const std::vector<uint32_t> b = call("slf__create_3d_hint_text_widget__str__t", {word("x")}, instance);
  ASSERT_EQ(a.size(), 1u);
  ASSERT_EQ(b.size(), 1u);
  call("slf__destroy_3d_widget__widget_3d__t", {a[0]}, instance);
  EXPECT_EQ(ui->script_widgets, (std::vector<IGO3DScriptWidget*>{other}));
  instance->release_owned();
  EXPECT_TRUE(ui->hint_texts.empty());
  EXPECT_EQ(ui->script_widgets, (std::vector<IGO3DScriptWidget*>{other})) << "not its own";
  script_instance_pool.give_back(instance);
  remove_ui_widget_release_hook();
}

}  // namespace
