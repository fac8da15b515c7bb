/*
 * Runs the linked GoogleTest cases; any failure makes the exit code nonzero.
 */
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  // Must precede RUN_ALL_TESTS, which obeys the flags parsed here.
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
