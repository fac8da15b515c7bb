/*
 * Feeds the button time steps by hand and checks on which update a press ends.
 */
#include "ui/widgets/nav_button.h"

#include <gtest/gtest.h>

TEST(NavButtonTest, APressLastsItsDuration) {
  SimpleNavButton b;
  b.Activate(0.2f);
  EXPECT_EQ(b.active, 1);
  b.Update(0.1f);
  EXPECT_EQ(b.active, 1);
  // Twice 0.1f is exactly 0.2f, so the timer equals the duration, which is enough to end the
  // press.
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
  // Activate itself does not end a press of no length; the next Update does, even with a dt of 0.
  b.Activate(0.0f);
  EXPECT_EQ(b.active, 1);
  b.Update(0.0f);
  EXPECT_EQ(b.active, 0);
}
