#include "ui/pause/panels/slider_sub_panel.h"

#include <gtest/gtest.h>

#include "core/options/program_options.h"
#include "ui/pause/panels/panels_test_support.h"
#include "ui/text/text.h"
#include "ui/widgets/widget_model_test_support.h"

namespace {

using panels_test::posted_sounds;
using panels_test::sound;
using panel_t = IGO3DScrapbook_Options_SliderSubPanel;

class VolumePanel : public panels_test::panel_fixture {
 protected:
  void SetUp() override {
    panel_fixture::SetUp();
    for (int i = 0; i < 3; ++i) saved[i] = panel_t::Volume(i).value;
  }
  void TearDown() override {
    for (int i = 0; i < 3; ++i) panel_t::Volume(i).value = saved[i];
    panel_fixture::TearDown();
  }
  // The panel shown and ready.
  static void ready(panel_t& panel) {
    panel.Open();
    panel.FadeIn(0.0f, 1.0f, 1.0f, 0.0f);
    panel.UpdateFade(0.0f);
  }
  float saved[3] = {};
  panels_test::pad_axes pad;
};

// The step is the axis value per frame whatever the frame time: a second
// of full deflection moves the volume by 30 at 30 frames a second and by
// 60 at 60.
TEST_F(VolumePanel, FullDeflectionMovesOneUnitPerFrameAt30And60Fps) {
  for (int fps : {30, 60}) {
    panel_t panel;
    ready(panel);
    panel.SelectSlider(1);
    option_volume_music.value = 10.0f;
    pad.hold(1.0f);
    for (int frame = 0; frame < fps; ++frame) panel.Update(1.0f / static_cast<float>(fps));
    EXPECT_FLOAT_EQ(option_volume_music.value, 10.0f + static_cast<float>(fps)) << fps << " fps";
    pad.hold(-0.5f);
    panel.Update(1.0f / static_cast<float>(fps));
    EXPECT_FLOAT_EQ(option_volume_music.value, 9.5f + static_cast<float>(fps)) << "half deflection, half a unit";
  }
}

// 99.5 with right held becomes 100 and stays; the value text shows 99 and
// then 100, and one step sound plays as the whole number changes.
TEST_F(VolumePanel, TheTopIs100AndTheWholeNumberChangePlaysOneStepSound) {
  panel_t panel;
  ready(panel);
  panel.SelectSlider(0);
  option_volume_sfx.value = 99.5f;
  panel.Update(0.0f);
  EXPECT_STREQ(panel.sliders[0]->value->GetText().c_str(), "99");
  pad.hold(1.0f);
  panel.Update(1.0f / 30.0f);
  panel.Update(1.0f / 30.0f);
  EXPECT_FLOAT_EQ(option_volume_sfx.value, 100.0f);
  EXPECT_STREQ(panel.sliders[0]->value->GetText().c_str(), "100");
  EXPECT_EQ(posted_sounds(), std::vector<uint32_t>{sound("ui_scroll_sfx")});
}

// 0 with left held stays 0 without a sound; each slider has its own step
// sound.
TEST_F(VolumePanel, TheBottomIs0AndEachSliderHasItsOwnSound) {
  panel_t panel;
  ready(panel);
  panel.SelectSlider(2);
  option_volume_voice.value = 0.0f;
  option_volume_music.value = 50.0f;
  pad.hold(-1.0f);
  panel.Update(1.0f / 30.0f);
  EXPECT_FLOAT_EQ(option_volume_voice.value, 0.0f);
  EXPECT_TRUE(posted_sounds().empty());
  pad.hold(1.0f);
  panel.Update(1.0f / 30.0f);
  panel.SelectSlider(1);
  panel.Update(1.0f / 30.0f);
  EXPECT_EQ(posted_sounds(), (std::vector<uint32_t>{sound("ui_scroll_voice"), sound("ui_scroll_music")}));
}

// The second axis counts only in a frame where the first reads exactly 0.
TEST_F(VolumePanel, TheSecondAxisCountsOnlyWhileTheFirstIsStill) {
  panel_t panel;
  ready(panel);
  option_volume_sfx.value = 50.0f;
  pad.hold(0.0f, 1.0f);
  panel.Update(1.0f / 30.0f);
  EXPECT_FLOAT_EQ(option_volume_sfx.value, 51.0f);
  pad.hold(-0.25f, 1.0f);
  panel.Update(1.0f / 30.0f);
  EXPECT_FLOAT_EQ(option_volume_sfx.value, 50.75f) << "the first axis alone";
}

// Only the chosen volume moves; every slider's text is refreshed each
// frame; a hidden panel reads nothing.
TEST_F(VolumePanel, OnlyTheChosenVolumeMovesAndEveryTextIsRefreshed) {
  panel_t panel;
  option_volume_sfx.value = 20.0f;
  option_volume_music.value = 30.7f;
  option_volume_voice.value = 40.0f;
  pad.hold(1.0f);
  panel.SetVisible(false);
  panel.Update(1.0f / 30.0f);
  EXPECT_FLOAT_EQ(option_volume_sfx.value, 20.0f) << "hidden";
  ready(panel);
  panel.SelectSlider(2);
  panel.Update(1.0f / 30.0f);
  EXPECT_FLOAT_EQ(option_volume_sfx.value, 20.0f);
  EXPECT_FLOAT_EQ(option_volume_music.value, 30.7f);
  EXPECT_FLOAT_EQ(option_volume_voice.value, 41.0f);
  EXPECT_STREQ(panel.sliders[0]->value->GetText().c_str(), "20");
  EXPECT_STREQ(panel.sliders[1]->value->GetText().c_str(), "30");
  EXPECT_STREQ(panel.sliders[2]->value->GetText().c_str(), "41");
}

// Up and down choose a slider without wrapping; the chosen one is active,
// the other two dimmed.
TEST_F(VolumePanel, UpAndDownChooseWithoutWrapping) {
  panel_t panel;
  panel.SelectSlider(0);
  panel.OnUp();
  EXPECT_EQ(panel.selected, 0);
  panel.OnDown();
  panel.OnDown();
  EXPECT_EQ(panel.selected, 2);
  panel.OnDown();
  EXPECT_EQ(panel.selected, 2);
  EXPECT_TRUE(panel.sliders[0]->dimmed);
  EXPECT_TRUE(panel.sliders[1]->dimmed);
  EXPECT_FALSE(panel.sliders[2]->dimmed);
  EXPECT_FLOAT_EQ(panel.sliders[0]->label->GetAlpha(), 0.5f);
  panel.OnUp();
  EXPECT_EQ(panel.selected, 1);
  EXPECT_STREQ(panel.sliders[0]->label->GetText().c_str(), "T3451");
  EXPECT_STREQ(panel.sliders[1]->label->GetText().c_str(), "T3078");
  EXPECT_STREQ(panel.sliders[2]->label->GetText().c_str(), "T3077");
  EXPECT_STREQ(panel.sliders[0]->plus->GetText().c_str(), "+");
}

// The markers: each slider's parts are found in the panel's model; the
// active slider draws its on part, the others their off parts, each moved
// along x from -1.11 at 0 to 1.11 at 100.
TEST_F(VolumePanel, TheMarkersShowTheChosenSliderAndSitByTheirVolume) {
  widget_model_world world;
  world.add_model("ui_slider_model",
                  {"ui_options_5_slider_off_t", "ui_options_5_slider_on_t", "ui_options_5_slider_off_m",
                   "ui_options_5_slider_on_m", "ui_options_5_slider_off_b", "ui_options_5_slider_on_b", "frame"});
  panel_t panel;
  ASSERT_NE(panel.LoadModel(compute_string_hash("ui_slider_model")), nullptr);
  panel.BindAssets();
  auto at = [&panel](const char* name) { return panel.FindMemberIndex(compute_string_hash(name)); };
  EXPECT_EQ(panel.sliders[1]->off_part, at("ui_options_5_slider_off_m"));
  EXPECT_EQ(panel.sliders[1]->on_part, at("ui_options_5_slider_on_m"));
  EXPECT_EQ(panel.sliders[2]->on_part, at("ui_options_5_slider_on_b"));
  EXPECT_EQ(panel.free_widgets.size(), 3u);
  panel.SelectSlider(1);
  EXPECT_EQ(panel.SliderOwning(at("ui_options_5_slider_on_b")), 2);
  EXPECT_EQ(panel.SliderOwning(at("frame")), -1);
  EXPECT_TRUE(panel.sliders[1]->IsPartDrawn(at("ui_options_5_slider_on_m")));
  EXPECT_FALSE(panel.sliders[1]->IsPartDrawn(at("ui_options_5_slider_off_m")));
  EXPECT_TRUE(panel.sliders[0]->IsPartDrawn(at("ui_options_5_slider_off_t")));
  EXPECT_FALSE(panel.sliders[0]->IsPartDrawn(at("ui_options_5_slider_on_t")));
  EXPECT_FALSE(panel.sliders[0]->IsPartDrawn(at("ui_options_5_slider_off_m"))) << "not its part";

  EXPECT_FLOAT_EQ(panel_t::MarkerOffset(0.0f), -1.11f);
  EXPECT_FLOAT_EQ(panel_t::MarkerOffset(50.0f), 0.0f);
  EXPECT_FLOAT_EQ(panel_t::MarkerOffset(100.0f), 1.11f);
  matrix4x4 world_at;
  matrix4x4_translation(world_at, vector3d(2.0f, 3.0f, 4.0f));
  matrix4x4 moved;
  panel_t::MarkerTransform(100.0f, world_at, moved);
  EXPECT_FLOAT_EQ(moved.m[3][0], 3.11f);
  EXPECT_FLOAT_EQ(moved.m[3][1], 3.0f);
  EXPECT_FLOAT_EQ(moved.m[3][2], 4.0f);
}

}  // namespace
