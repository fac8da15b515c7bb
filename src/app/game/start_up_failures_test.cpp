#include "app/game/start_up_failures.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string line() {
  char text[256];
  start_up_failures_line(text, sizeof text);
  return text;
}

// The exit code and the summary's line read the same record: nothing
// recorded is exit code 0, anything recorded is 1 and named, the first
// failure kept however many follow.
TEST(StartUpFailures, TheRecordGivesTheExitCodeAndTheSummaryLine) {
  start_up_failures_clear();
  EXPECT_EQ(start_up_exit_code(), 0);
  EXPECT_EQ(line(), "start-up: no failure");
  start_up_failure_record("the text table did not load");
  EXPECT_EQ(start_up_exit_code(), 1);
  EXPECT_EQ(line(), "start-up: 1 failure, first: the text table did not load");
  start_up_failure_record("a district the hero starts in did not load");
  EXPECT_EQ(start_up_failure_count(), 2u);
  EXPECT_STREQ(start_up_first_failure(), "the text table did not load");
  EXPECT_EQ(line(), "start-up: 2 failures, first: the text table did not load");
  start_up_failures_clear();
  EXPECT_EQ(start_up_exit_code(), 0);
  EXPECT_STREQ(start_up_first_failure(), "");
}

}  // namespace
