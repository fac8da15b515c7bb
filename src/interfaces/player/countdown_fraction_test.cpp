/*
 * Runs a table of countdowns through the fraction, including lengths that must not be divided by.
 */
#include "interfaces/player/countdown_fraction.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(CountdownFraction, Cases) {
  struct {
    const char* name;
    countdown_pair countdown;
    float want;
  } cases[] = {
      {"at the start", {2.0f, 2.0f}, 0.0f},
      {"a quarter run", {1.5f, 2.0f}, 0.25f},
      {"run out", {0.0f, 2.0f}, 1.0f},
      {"no length", {0.5f, 0.0f}, 1.0f},
      {"a negative length", {0.5f, -1.0f}, 1.0f},
      {"a NaN length counts as none", {0.5f, std::nanf("")}, 1.0f},
  };
  // A quarter run: 1.5 left of 2 gives 1 - 0.75 = 0.25.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FLOAT_EQ(countdown_elapsed_fraction(c.countdown), c.want);
  }
}

}  // namespace
