#include "core/base/start_steps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What the steps did, in order: "+a" a start, "-a" a stop.
std::vector<std::string> happened;
// The name of the start that refuses, or "".
std::string refuse;

template <char Name>
bool start_named() {
  const std::string name(1, Name);
  if (refuse == name) {
    happened.push_back("!" + name);
    return false;
  }
  happened.push_back("+" + name);
  return true;
}
template <char Name>
void stop_named() {
  happened.push_back("-" + std::string(1, Name));
}
template <char Name>
void start_plain() {
  happened.push_back("+" + std::string(1, Name));
}

const start_step first_steps[] = {
    checked_step<start_named<'a'>, stop_named<'a'>>("a"),
    checked_step<start_named<'b'>, nullptr>("b"),  // nothing to undo
    stop_only<stop_named<'w'>>("w"),               // an undo placed for shut-down's order
    checked_step<start_named<'c'>, stop_named<'c'>>("c"),
};
const start_step second_steps[] = {
    step<start_plain<'d'>, stop_named<'d'>>("d"),
    checked_step<start_named<'e'>, stop_named<'e'>>("e"),
    start_only<start_plain<'f'>>("f"),
};
const start_list levels[] = {make_start_list("first", first_steps), make_start_list("second", second_steps)};

struct runner_case {
  const char* refuse;
  bool started;
  std::vector<std::string> after_start;
  std::vector<std::string> after_stop;  // what stop() adds
};

class StartRunner : public ::testing::TestWithParam<runner_case> {};

// Every start in order, the stops backwards (a stop-only step where it
// stands); a refused start undoes what the run started, across its levels,
// and leaves nothing for stop().
TEST_P(StartRunner, StartsInOrderAndUndoesBackwards) {
  const runner_case& c = GetParam();
  // The lists as values, and named by address (as lists defined in other
  // files are): both run as one.
  const start_list* const by_address[] = {&levels[0], &levels[1]};
  for (const bool addressed : {false, true}) {
    SCOPED_TRACE(addressed ? "by address" : "by value");
    happened.clear();
    refuse = c.refuse;
    start_runner runner;
    EXPECT_EQ(addressed ? runner.start(by_address, 2) : runner.start(levels, 2), c.started);
    EXPECT_EQ(happened, c.after_start);
    if (!c.started) {
      EXPECT_EQ(runner.started(), 0u);
    }
    happened.clear();
    runner.stop();
    EXPECT_EQ(happened, c.after_stop);
    happened.clear();
    runner.stop();  // a second stop has nothing left to undo
    EXPECT_TRUE(happened.empty());
    refuse.clear();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartRunner,
    ::testing::Values(
        runner_case{"", true, {"+a", "+b", "+c", "+d", "+e", "+f"}, {"-e", "-d", "-c", "-w", "-a"}},
        runner_case{"a", false, {"!a"}, {}},
        runner_case{"c", false, {"+a", "+b", "!c", "-w", "-a"}, {}},
        runner_case{"e", false, {"+a", "+b", "+c", "+d", "!e", "-d", "-c", "-w", "-a"}, {}}));

TEST(StartRunner, NamesTheStepThatFailed) {
  happened.clear();
  refuse = "e";
  start_runner runner;
  EXPECT_FALSE(runner.start(levels, 2));
  EXPECT_STREQ(runner.failed_level(), "second");
  EXPECT_STREQ(runner.failed_step(), "e");
  refuse.clear();
}

// A later run's failure undoes only that run: what an earlier call started
// is its caller's to stop.
TEST(StartRunner, AFailedLaterRunKeepsTheEarlierOne) {
  happened.clear();
  refuse = "e";
  start_runner runner;
  ASSERT_TRUE(runner.start(levels[0]));
  EXPECT_FALSE(runner.start(levels[1]));
  EXPECT_EQ(runner.started(), 4u);
  happened.clear();
  runner.stop();
  EXPECT_EQ(happened, (std::vector<std::string>{"-c", "-w", "-a"}));
  refuse.clear();
}

}  // namespace
