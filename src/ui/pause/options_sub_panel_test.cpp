#include "ui/pause/options_sub_panel.h"

#include <gtest/gtest.h>

#include "core/strings/string_hash.h"

namespace {

struct counting_panel : IGO3DScrapbook_Options_SubPanel {
  counting_panel() : IGO3DScrapbook_Options_SubPanel(compute_string_hash("ui_shell_options_subpanel")) {
    SetVisible(false);
  }
  void Close() override {
    ++closes;
    IGO3DScrapbook_Options_SubPanel::Close();
  }
  int closes = 0;
};

void run(IGO3DScrapbook_Options_SubPanel& p, float seconds, float dt = 0.05f) {
  for (float t = 0.0f; t < seconds - 1e-4f; t += dt) p.Update(dt);
}

// Opened, the panel fades in over 0.5 s and a close in the same frame is
// ignored; cancel during the fade does nothing, after it closes through the
// panel's own Close; the fade-out keeps it visible until alpha reaches 0.
TEST(OptionsSubPanel, FadesInAndOutAndTakesCancelOnlyWhenReady) {
  counting_panel p;
  p.Open();
  EXPECT_TRUE(p.IsVisible());
  EXPECT_FLOAT_EQ(p.GetAlpha(), 0.0f);
  p.Close();
  EXPECT_TRUE(p.IsFading());
  EXPECT_FALSE(p.IsReady());
  p.OnCancel();
  EXPECT_EQ(p.closes, 1) << "only the direct close above";
  run(p, 0.25f);
  EXPECT_NEAR(p.GetAlpha(), 0.5f, 1e-4f);
  EXPECT_TRUE(p.IsFading());
  run(p, 0.25f);
  EXPECT_FLOAT_EQ(p.GetAlpha(), 1.0f);
  EXPECT_TRUE(p.IsReady());
  p.OnCancel();
  EXPECT_EQ(p.closes, 2);
  EXPECT_FLOAT_EQ(p.GetAlpha(), 1.0f);
  run(p, 0.45f);
  EXPECT_TRUE(p.IsVisible());
  EXPECT_NEAR(p.GetAlpha(), 0.1f, 1e-4f);
  p.Update(0.05f);
  EXPECT_FALSE(p.IsVisible()) << "the update whose fade reaches 0 hides it";
  EXPECT_FALSE(p.IsBusy());
}

TEST(OptionsSubPanel, CloseOnAHiddenPanelAndOpenOnAShownOneChangeNothing) {
  counting_panel p;
  p.Close();
  EXPECT_FALSE(p.IsVisible());
  EXPECT_FALSE(p.IsFading());
  p.Open();
  run(p, 0.5f);
  p.Open();
  EXPECT_FALSE(p.IsFading()) << "a shown panel does not fade in again";
  EXPECT_FLOAT_EQ(p.GetAlpha(), 1.0f);
  // A visible panel at alpha 0 is hidden even with no fade running.
  p.SetAlpha(0.0f);
  p.Update(0.0f);
  EXPECT_FALSE(p.IsVisible());
}

}  // namespace
