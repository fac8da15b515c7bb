/*
 * Checks that marking progress on the dual detector reaches both embedded detectors and returns
 * the value given, while marking one child stays with that child.
 */
#include "hero/challenges/swirling_stick_pattern_detector.h"

#include <gtest/gtest.h>

namespace {

TEST(dual_swirling_stick_pattern_detector, marking_progress_marks_both_embedded_detectors) {
  dual_swirling_stick_pattern_detector dual;
  // The call goes through the base type, so it reaches the children only if the dual detector's
  // own override is chosen.
  controller_button_pattern_detector& as_base = dual;
  EXPECT_TRUE(as_base.set_progressed(true));
  EXPECT_EQ(dual.progressed, 1);
  EXPECT_EQ(dual.left_child.progressed, 1);
  EXPECT_EQ(dual.right_child.progressed, 1);

  EXPECT_FALSE(as_base.set_progressed(false));
  EXPECT_EQ(dual.progressed, 0);
  EXPECT_EQ(dual.left_child.progressed, 0);
  EXPECT_EQ(dual.right_child.progressed, 0);
}

TEST(dual_swirling_stick_pattern_detector, a_child_marked_alone_leaves_its_parent_and_sibling) {
  dual_swirling_stick_pattern_detector dual;
  dual.left_child.set_progressed(true);
  EXPECT_EQ(dual.progressed, 0);
  EXPECT_EQ(dual.right_child.progressed, 0);
}

}  // namespace
