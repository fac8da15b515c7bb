#include "ui/pause/panels/boolean_sub_panel.h"

#include <gtest/gtest.h>

#include "ui/pause/panels/option_switches.h"
#include "ui/pause/panels/panels_test_support.h"
#include "ui/text/text.h"

namespace {

using panels_test::game_settings;
using panel_t = IGO3DScrapbook_Options_BooleanSubPanel;

class BooleanPanel : public panels_test::panel_fixture {};

// Left and right both flip the panel's setting; the texts and highlight
// parts follow the value at the next update.
TEST_F(BooleanPanel, BothDirectionsFlipTheSettingAndTheTextsFollow) {
  panel_t panel;
  panel.kind = option_switch_camera_invert;
  panel.on_member = 4;
  panel.off_member = 5;
  panel.Open();
  panel.Update(0.0f);
  EXPECT_TRUE(panel.on_dimmed);
  EXPECT_FALSE(panel.off_dimmed);
  EXPECT_TRUE(panel.IsMemberHidden(4)) << "the on highlight is left out while off";
  EXPECT_FALSE(panel.IsMemberHidden(5));
  EXPECT_FALSE(panel.IsMemberHidden(6)) << "any other part is drawn";
  panel.OnRight();
  EXPECT_TRUE(game_settings::now().camera_inverted);
  panel.Update(0.0f);
  EXPECT_FALSE(panel.IsMemberHidden(4));
  EXPECT_TRUE(panel.IsMemberHidden(5));
  EXPECT_FLOAT_EQ(panel.on_text->GetAlpha(), 1.0f);
  EXPECT_FLOAT_EQ(panel.off_text->GetAlpha(), 0.5f);
  panel.OnLeft();
  EXPECT_FALSE(game_settings::now().camera_inverted);
  EXPECT_TRUE(game_settings::now().autosave) << "the other switch is left alone";
}

// A panel without its on text never hides the on part.
TEST_F(BooleanPanel, APartWithoutItsTextIsAlwaysDrawn) {
  panel_t panel;
  panel.on_member = 4;
  game_settings::now().autosave = false;
  panel.Update(0.0f);
  ASSERT_TRUE(panel.on_dimmed);
  delete panel.on_text;
  panel.on_text = nullptr;
  EXPECT_FALSE(panel.IsMemberHidden(4));
}

// The autosave kind shows what the slot manager answers; a write the
// manager ignores leaves the display as it was.
TEST_F(BooleanPanel, AnIgnoredAutosaveWriteLeavesTheDisplay) {
  ui_game_services ignoring = ui_game_links();
  ignoring.set_autosave_enabled = [](bool) {};
  scoped_install<ui_game_services> installed(ui_game_links, ignoring);
  panel_t panel;
  panel.Update(0.0f);
  EXPECT_FALSE(panel.on_dimmed);
  panel.OnLeft();
  panel.Update(0.0f);
  EXPECT_TRUE(game_settings::now().autosave);
  EXPECT_FALSE(panel.on_dimmed);
}

// The base's fade: hidden again once the fade-out ends.
TEST_F(BooleanPanel, FadesLikeEveryPanel) {
  panel_t panel;
  panel.Open();
  for (int i = 0; i < 11; ++i) panel.Update(0.05f);
  ASSERT_TRUE(panel.IsReady());
  panel.Close();
  for (int i = 0; i < 11; ++i) panel.Update(0.05f);
  EXPECT_FALSE(panel.IsVisible());
}

}  // namespace
