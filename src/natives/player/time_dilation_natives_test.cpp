/*
 * Steps the waiting natives call by call against a fake clock and checks how many calls they need,
 * what they keep on the stack between calls and which values they give the clock. The fixture
 * installs the fake services and resets them before each test, and tests of waiting set the frame
 * time so that a call stands for a frame of known length. The helper named calls repeats one
 * native on one thread until it answers true, since the native's state lives on that thread's
 * stack.
 */
#include "natives/player/time_dilation_natives.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "script/library/script_native_test_support.h"
#include "script/script_manager.h"

namespace {

// Pushed below the arguments; if it is the one word left, the native removed its own arguments and
// nothing else.
constexpr uint32_t marker = 0x5A5A5A5A;

// A clock of the test's own: a rate, the dilation, and every value set.
struct fake_clock {
  // Static members, because the service lambdas capture nothing and have no other place for their
  // state.
  static inline float rate = 1.0f;
  static inline float dilation = 1.0f;
  static inline std::vector<float> sets;
};

constexpr natives_game_services fake_services{
    .dilated_rate = [] { return fake_clock::rate; },
    .global_dilation = [] { return fake_clock::dilation; },
    .set_global_time_dilation = [](float value) {
      // The value also becomes the current dilation, as a later read of the clock would see it.
      fake_clock::sets.push_back(value);
      fake_clock::dilation = value;
    },
};

std::unique_ptr<script_library_function> make_native(const char* name) {
  for (const script_core_native& native : time_dilation_natives())
    if (std::string(native.name) == name) return std::unique_ptr<script_library_function>(native.make(nullptr));
  return nullptr;
}

class TimeDilationNatives : public ::testing::Test {
 protected:
  void SetUp() override {
    if (g_script_manager == nullptr) script_manager_create();
    // The script manager is shared by the tests and is not destroyed here, so the frame time is
    // saved and put back in TearDown.
    saved_frame_time_ = g_script_manager->last_frame_time;
    fake_clock::rate = 1.0f;
    fake_clock::dilation = 1.0f;
    fake_clock::sets.clear();
  }
  void TearDown() override { g_script_manager->last_frame_time = saved_frame_time_; }

  // Calls the body until it finishes (at most 20 calls); the answers and
  // the first state slot above the arguments after each call.
  struct run {
    std::vector<bool> answers;
    std::vector<float> state;
  };
  static run calls(native_test_thread& t, const char* name) {
    auto native = make_native(name);
    EXPECT_NE(native, nullptr);
    // Taken after the arguments are pushed and before the first call, so base plus depth is the
    // first slot above the arguments, where a waiting native keeps its state.
    const uint32_t depth = script_stack_depth(&t.thread.stack);
    run r;
    // The limit of 20 ends the loop for a native that never finishes; a null native skips it and
    // gives an empty run.
    for (int i = 0; native != nullptr && i < 20; ++i) {
      const bool finished = t.call(native.get());
      r.answers.push_back(finished);
      float state;
      // Read after the last call too, when the arguments are already popped: the bytes above the
      // top still hold the final state.
      std::memcpy(&state, t.thread.stack.base + depth, 4);
      r.state.push_back(state);
      if (finished) break;
    }
    return r;
  }

  scoped_install<natives_game_services> clock_{natives_game, fake_services};
  float saved_frame_time_ = 0.0f;
};

TEST_F(TimeDilationNatives, DilatedDelayCountsDownAtTheClockRate) {
  g_script_manager->last_frame_time = 0.25f;
  fake_clock::rate = 0.5f;
  native_test_thread t;
  t.word(marker).num(0.5f);
  run r = calls(t, "slf__dilated_delay__num__t");
  // Each frame counts 0.25 * 0.5 = 0.125, so 0.5 needs four counting calls after the one that
  // stores it. The numbers are exact in binary, which allows a plain comparison.
  EXPECT_EQ(r.answers, (std::vector<bool>{false, false, false, false, true}));
  EXPECT_EQ(r.state, (std::vector<float>{0.5f, 0.375f, 0.25f, 0.125f, 0.0f}));
  EXPECT_EQ(t.words(), std::vector<uint32_t>{marker});
  EXPECT_TRUE(fake_clock::sets.empty());
}

TEST_F(TimeDilationNatives, DilatedDelayNeverCountsSlowerThanAHundredthOfTheFrameTime) {
  g_script_manager->last_frame_time = 2.0f;
  // All three rates are raised to 0.01, so a frame of 2.0 counts 0.02 and 0.04 is used up by the
  // second counting call.
  for (float rate : {0.001f, 0.0f, -1.0f}) {
    SCOPED_TRACE(rate);
    fake_clock::rate = rate;
    native_test_thread t;
    t.num(0.04f);
    run r = calls(t, "slf__dilated_delay__num__t");
    EXPECT_EQ(r.answers, (std::vector<bool>{false, false, true}));
    ASSERT_EQ(r.state.size(), 3u);
    EXPECT_EQ(r.state[1], 0.04f - 2.0f * 0.01f);
  }
}

TEST_F(TimeDilationNatives, DilatedDelayOfNothingFinishesOnItsSecondCall) {
  // The first call just stores the time, so even a wait of zero needs a second one, which finds
  // nothing remaining.
  g_script_manager->last_frame_time = 0.0f;
  native_test_thread t;
  t.num(0.0f);
  EXPECT_EQ(calls(t, "slf__dilated_delay__num__t").answers, (std::vector<bool>{false, true}));
}

TEST_F(TimeDilationNatives, SetGlobalTimeDilationHandsTheNumberToTheClock) {
  native_test_thread t;
  // A very small value must reach the clock as it is, with no lower bound applied by the native.
  t.word(marker).num(0.0005f);
  auto native = make_native("slf__set_global_time_dilation__num__t");
  ASSERT_NE(native, nullptr);
  EXPECT_TRUE(t.call(native.get()));
  EXPECT_EQ(fake_clock::sets, std::vector<float>{0.0005f});
  EXPECT_EQ(t.words(), std::vector<uint32_t>{marker});
}

TEST_F(TimeDilationNatives, RampOfNoOrANegativeDurationSetsTheTargetAtOnce) {
  // A negative duration counts as none: without that the ramp's fraction
  // went negative and drove the dilation away from the target.
  for (float duration : {0.0f, -0.0f, -1.0f, -1e30f}) {
    SCOPED_TRACE(duration);
    fake_clock::sets.clear();
    fake_clock::dilation = 1.0f;
    g_script_manager->last_frame_time = 0.5f;
    native_test_thread t;
    t.word(marker).num(0.3f).num(duration);
    // Finishing on the first call means no state was kept and the target was set exactly once.
    // -0.0 compares equal to zero and takes the same path.
    EXPECT_EQ(calls(t, "slf__wait_set_global_time_dilation__num__num__t").answers, std::vector<bool>{true});
    EXPECT_EQ(fake_clock::sets, std::vector<float>{0.3f});
    EXPECT_EQ(t.words(), std::vector<uint32_t>{marker});
  }
}

TEST_F(TimeDilationNatives, RampMovesFromTheStartingDilationToTheTargetOverTheDuration) {
  g_script_manager->last_frame_time = 0.5f;
  fake_clock::dilation = 1.0f;
  native_test_thread t;
  t.word(marker).num(0.0f).num(2.0f);
  run r = calls(t, "slf__wait_set_global_time_dilation__num__num__t");
  // Nothing is set on the first call; a quarter of the way more each frame.
  EXPECT_EQ(r.answers, (std::vector<bool>{false, false, false, false, true}));
  // The start is kept on the stack, not read again each frame. Reading it again would give 0.75
  // and then 0.75 - 0.75 * 0.5 = 0.375 instead of 0.5.
  EXPECT_EQ(fake_clock::sets, (std::vector<float>{0.75f, 0.5f, 0.25f, 0.0f}));
  EXPECT_EQ(t.words(), std::vector<uint32_t>{marker});
}

TEST_F(TimeDilationNatives, RampPastItsDurationStopsAtTheTarget) {
  // One frame longer than the whole duration: t is held at 1.
  g_script_manager->last_frame_time = 3.0f;
  fake_clock::dilation = 0.5f;
  native_test_thread t;
  t.num(1.0f).num(2.0f);
  EXPECT_EQ(calls(t, "slf__wait_set_global_time_dilation__num__num__t").answers,
            (std::vector<bool>{false, true}));
  // The fraction is 3 / 2 = 1.5; without the cap the dilation would overshoot to 0.5 + 0.5 * 1.5 =
  // 1.25.
  EXPECT_EQ(fake_clock::sets, std::vector<float>{1.0f});
}

TEST_F(TimeDilationNatives, WithoutAClockTheRateIsOneAndNothingIsSet) {
  // Takes the fake services out again, so the natives run on the defaults of natives_game.
  natives_game.reset();
  g_script_manager->last_frame_time = 0.5f;
  native_test_thread t;
  t.num(1.0f);
  EXPECT_EQ(calls(t, "slf__dilated_delay__num__t").answers, (std::vector<bool>{false, false, true}));
  native_test_thread ramp;
  ramp.num(0.0f).num(1.0f);
  // The ramp still waits out its whole duration, though no value reaches the fake clock.
  EXPECT_EQ(calls(ramp, "slf__wait_set_global_time_dilation__num__num__t").answers,
            (std::vector<bool>{false, false, true}));
  EXPECT_TRUE(fake_clock::sets.empty());
}

}  // namespace
