/*
 * Steps a slideable widget through its states with hand-picked frame times and checks the state,
 * position and visibility after each step. Some tests write slide_state directly to reach one
 * condition without playing the whole slide.
 */
#include "ui/hud/meters/slideable_widget.h"

#include <gtest/gtest.h>

#include "core/math/vector3d.h"

namespace {

using S = IGO3DSlideableWidget;

TEST(SlideableWidget, SlidesInStaysHoldsAndSlidesOut) {
  S w(0);
  w.SetVisible(false);
  w.SlideIn(0.2f, vector3d(400.0f, 100.0f, 0.0f), vector3d(300.0f, 100.0f, 0.0f));
  w.SetVisible(true);
  EXPECT_EQ(w.slide_state, S::slide_sliding_in);
  w.Update(0.1f);
  EXPECT_EQ(w.slide_state, S::slide_sliding_in);
  EXPECT_GT(w.GetX(), 300.0f);
  EXPECT_LT(w.GetX(), 400.0f);
  w.Update(0.1f);
  EXPECT_EQ(w.slide_state, S::slide_shown) << "the move ended in this update";
  EXPECT_FLOAT_EQ(w.GetX(), 300.0f);

  w.StartHold(0.5f);
  EXPECT_EQ(w.slide_state, S::slide_holding);
  w.Update(0.3f);
  // The hold time goes back to 0 here. The next 0.3 s stay under 0.5, and the 0.25 s after them
  // make 0.55 and end the hold. Without the restart it would have ended at 0.6, one update sooner.
  w.StartHold(0.5f);  // a hold restarts
  w.Update(0.3f);
  EXPECT_EQ(w.slide_state, S::slide_holding);
  w.Update(0.25f);
  EXPECT_EQ(w.slide_state, S::slide_hold_over);
  EXPECT_EQ(w.holding, 0);

  w.SlideOut(0.2f, vector3d(300.0f, 100.0f, 0.0f), vector3d(400.0f, 100.0f, 0.0f));
  EXPECT_EQ(w.slide_state, S::slide_sliding_out);
  w.Update(0.25f);
  EXPECT_EQ(w.slide_state, S::slide_hidden);
  EXPECT_TRUE(w.IsVisible()) << "the next update hides it";
  // No time needs to pass: the hidden state is acted on in any update.
  w.Update(0.0f);
  EXPECT_FALSE(w.IsVisible());
}

TEST(SlideableWidget, AHoldStartsOnlyAtRestWhenShownOrHolding) {
  for (int32_t state : {S::slide_hidden, S::slide_sliding_in, S::slide_hold_over, S::slide_sliding_out}) {
    S w(0);
    w.slide_state = state;
    w.StartHold(1.0f);
    EXPECT_EQ(w.slide_state, state);
    EXPECT_EQ(w.holding, 0);
  }
  S moving(0);
  moving.SlideIn(1.0f, vector3d(0.0f, 0.0f, 0.0f), vector3d(10.0f, 0.0f, 0.0f));
  // The state is forced to shown, so that only the running move can refuse the hold.
  moving.slide_state = S::slide_shown;
  moving.StartHold(1.0f);
  EXPECT_EQ(moving.slide_state, S::slide_shown) << "a move is under way";
  S negative(0);
  negative.slide_state = S::slide_shown;
  negative.StartHold(-1.0f);
  EXPECT_EQ(negative.slide_state, S::slide_shown);
}

TEST(SlideableWidget, ASlideOutDuringASlideInTurnsBackFromWhereItStands) {
  S w(0);
  w.SlideIn(1.0f, vector3d(400.0f, 0.0f, 0.0f), vector3d(300.0f, 0.0f, 0.0f));
  w.Update(0.5f);
  const float reached = w.GetX();
  // Starting from the reached position keeps the strip from jumping; SlideOut itself uses whatever
  // start it is given.
  w.SlideOut(1.0f, vector3d(reached, 0.0f, 0.0f), vector3d(400.0f, 0.0f, 0.0f));
  w.Update(0.0f);
  EXPECT_FLOAT_EQ(w.GetX(), reached);
  EXPECT_EQ(w.slide_state, S::slide_sliding_out);
}

TEST(SlideableWidget, AHiddenWidgetMadeVisibleIsHiddenOnItsNextUpdate) {
  S w(0);
  // A new widget is visible while its state is slide_hidden.
  ASSERT_TRUE(w.IsVisible());
  w.Update(0.016f);
  EXPECT_FALSE(w.IsVisible());
}

}  // namespace
