#include "ui/pause/verify_dialog.h"

#include <gtest/gtest.h>

#include "hwospc/input/input_mgr.h"
#include "ui/front_end/front_end_test_support.h"
#include "ui/front_end/nav_button_widget.h"
#include "ui/text/text.h"

namespace {

class VerifyDialog : public front_end_test::front_end_fixture {};

void run(IGO3DWidget& w, float seconds, float dt = 0.05f) {
  for (float t = 0.0f; t < seconds - 1e-4f; t += dt) w.Update(dt);
}

// Show slides in from x -600 over 0.35 s to the layout's place; Dismiss
// slides out and the dialog stays visible until its move has ended, then
// its own update hides it.
TEST_F(VerifyDialog, SlidesInToItsHomeAndOutUntilHidden) {
  IGO3DScrapbookVerifyDialogWidget d;
  d.SetText(mString("SURE?"));
  EXPECT_FALSE(d.IsVisible());
  d.Show();
  EXPECT_TRUE(d.IsMoving());
  EXPECT_EQ(d.slide_state, 1);
  d.Update(0.0f);
  EXPECT_FLOAT_EQ(d.GetX(), -600.0f);
  run(d, 0.4f);
  EXPECT_TRUE(d.IsShownAndIdle());
  EXPECT_FLOAT_EQ(d.GetX(), d.home[0]);
  d.Dismiss();
  EXPECT_EQ(d.slide_state, 5);
  run(d, 0.3f);
  EXPECT_TRUE(d.IsVisible());
  EXPECT_TRUE(d.IsMoving());
  run(d, 0.1f);
  EXPECT_EQ(d.slide_state, 0);
  d.Update(0.05f);
  EXPECT_FALSE(d.IsVisible());
  EXPECT_STREQ(d.message->GetText().c_str(), "SURE?");
}

// A second Show while sliding in starts the move over from off screen;
// HideNow from any state hides it off screen at once; a dialog faded to
// nothing hides itself at its next update.
TEST_F(VerifyDialog, ShowRestartsHideNowHidesAndAFadedDialogHidesItself) {
  IGO3DScrapbookVerifyDialogWidget d;
  d.Show();
  run(d, 0.2f);
  EXPECT_GT(d.GetX(), -600.0f);
  d.Show();
  d.Update(0.0f);
  EXPECT_FLOAT_EQ(d.GetX(), -600.0f);
  d.HideNow();
  EXPECT_FALSE(d.IsVisible());
  EXPECT_FALSE(d.IsMoving());
  EXPECT_EQ(d.slide_state, 0);
  d.Show();
  run(d, 0.4f);
  ASSERT_TRUE(d.IsShownAndIdle());
  d.SetAlpha(0.0f);
  d.Update(0.05f);
  EXPECT_FALSE(d.IsVisible());
}

// Prompts need a device to draw: none without an input manager; with one,
// confirm and cancel, and the one-button form keeps only confirm.
TEST_F(VerifyDialog, PromptsFollowTheInputManager) {
  input_mgr* saved = g_input_mgr;
  g_input_mgr = nullptr;
  {
    IGO3DScrapbookVerifyDialogWidget d;
    EXPECT_EQ(d.confirm_prompt, nullptr);
    EXPECT_EQ(d.cancel_prompt, nullptr);
  }
  input_mgr manager;
  g_input_mgr = &manager;
  {
    IGO3DScrapbookVerifyDialogWidget two;
    ASSERT_NE(two.confirm_prompt, nullptr);
    ASSERT_NE(two.cancel_prompt, nullptr);
    IGO3DOneButtonVerifyDialogWidget one;
    ASSERT_NE(one.confirm_prompt, nullptr);
    EXPECT_EQ(one.cancel_prompt, nullptr);
    EXPECT_FLOAT_EQ(one.confirm_prompt->GetX(), (two.confirm_prompt->GetX() + two.cancel_prompt->GetX()) * 0.5f);
    one.BindAssets();
    EXPECT_EQ(one.free_widgets.size(), 1u);
  }
  g_input_mgr = saved;
}

}  // namespace
