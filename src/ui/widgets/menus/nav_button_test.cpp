/*
 * Steps both kinds of button by hand and reads their public fields, since neither looks at a clock
 * of its own.
 */
#include "ui/widgets/menus/nav_button.h"

#include <gtest/gtest.h>

#include "ui/text/text.h"

TEST(NavButtonTest, APressLastsItsDuration) {
  SimpleNavButton b;
  b.Activate(0.2f);
  EXPECT_EQ(b.active, 1);
  b.Update(0.1f);
  EXPECT_EQ(b.active, 1);
  // Adding 0.1f to itself gives exactly 0.2f, so the timer meets the duration without rounding,
  // and equality is enough to end the press.
  b.Update(0.1f);
  EXPECT_EQ(b.active, 0);
  // A stopped button's timer no longer runs.
  b.Update(0.5f);
  EXPECT_FLOAT_EQ(b.timer, 0.2f);
}

TEST(NavButtonTest, ReactivationRestartsTheTimerAndAZeroDurationEndsOnTheNextUpdate) {
  SimpleNavButton b;
  b.Activate(1.0f);
  b.Update(0.75f);
  b.Activate(0.5f);
  EXPECT_FLOAT_EQ(b.timer, 0.0f);
  b.Update(0.25f);
  EXPECT_EQ(b.active, 1);  // 0.75 + 0.25 would have ended the first press
  b.Activate(0.0f);
  EXPECT_EQ(b.active, 1);
  // The timer is compared even when dt is 0, and 0 >= 0 ends the press.
  b.Update(0.0f);
  EXPECT_EQ(b.active, 0);
}

TEST(NavButtonTest, ALabelledPressIsUntimedAndItsLabelFollowsTheButton) {
  // The button takes ownership and deletes the label in its destructor, so the test must not
  // delete it.
  auto* label = new IGO3DText(0);
  SimpleTextNavButton b(label);
  b.Deactivate();
  EXPECT_TRUE(label->IsHighlighted());
  EXPECT_EQ(b.state, 3u);
  b.Activate(0.1f);
  EXPECT_FALSE(label->IsHighlighted());
  EXPECT_EQ(b.state, 0u);
  b.Update(5.0f);
  EXPECT_EQ(b.active, 1) << "only Deactivate ends the press";
  b.Deactivate();
  EXPECT_EQ(b.active, 0);

  b.SetShown(false);
  EXPECT_FALSE(label->IsVisible()) << "hidden at once";
  label->SetVisible(true);  // someone else shows it
  b.Update(0.0f);
  EXPECT_FALSE(label->IsVisible()) << "undone on the next update";
  b.SetShown(true);
  label->SetVisible(false);
  b.Update(0.0f);
  EXPECT_TRUE(label->IsVisible());

  SimpleTextNavButton bare;  // no label: nothing to touch
  bare.Activate(1.0f);
  bare.SetShown(true);
  bare.Update(1.0f);
  bare.Deactivate();
}
