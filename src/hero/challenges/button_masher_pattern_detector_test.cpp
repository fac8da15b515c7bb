#include "hero/challenges/button_masher_pattern_detector.h"

#include <gtest/gtest.h>

namespace {

TEST(button_masher_pattern_detector, turning_cycling_on_stops_quit_presses) {
  button_masher_pattern_detector masher;
  const bool yes = true, no = false;
  masher.set_quit_allowed(&yes);

  masher.set_cycling(&no);  // off: quit stays allowed
  EXPECT_FALSE(masher.is_cycling());
  EXPECT_TRUE(masher.is_quit_allowed());

  masher.set_cycling(&yes);
  EXPECT_TRUE(masher.is_cycling());
  EXPECT_FALSE(masher.is_quit_allowed());

  // Quit may be allowed again while cycling; only turning it on clears it.
  masher.set_quit_allowed(&yes);
  masher.set_cycling(&no);
  EXPECT_FALSE(masher.is_cycling());
  EXPECT_TRUE(masher.is_quit_allowed());
}

}  // namespace
