#include "shell/video_mode.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>

#include "common/call_log.h"
#include "common/game_clock.h"
#include "common/test_eventually.h"
#include "crt/crt.h"
#include "fixtures/support/debug_capture.h"
#include "shell/shell.h"
#include "render/ngl/ngl.h"
#include "twl/twl_control.h"
#include "win32/kernel/kernel_control.h"
#include "win32/user/user_control.h"
#include "win32/user/user_test_window.h"

namespace {

// A failed lookup is reported but does not stop the test; -1 is a value no test here expects.
float number(const char* name) {
  float value = -1.0f;
  EXPECT_TRUE(twl_control_number(name, &value)) << name;
  return value;
}

// Returns the arguments in log order, one entry per call, so comparing with a one-element vector
// also proves the call was made exactly once since the log was last cleared.
std::vector<std::string> engine_records(const char* call) {
  std::vector<std::string> args;
  for (const platform::call_record& r : platform::call_log_snapshot())
    if (r.channel == "engine" && r.call == call) args.push_back(r.args);
  return args;
}

using platform::eventually;

class VideoModeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Taken before the test can start a thread: TearDown waits only for entries from this index
    // on.
    known_threads = platform::kernel_control::created_threads().size();
    twl_control_reset();
    user_control_reset();
    platform::call_log_clear();
    platform::game_clock_set_driven(true, 0);
    video_mode_confirm_pending.store(true);
    window = platform::create_test_render_window(64, "video mode test");
  }
  void TearDown() override {
    // A confirmation thread still waiting reads the flag as it wakes: let it
    // end before the next test sets the flag again.
    // It may not have begun its wait yet, so the clock keeps moving on.
    video_mode_confirm_pending.store(false);
    std::vector<uint32_t> threads = platform::kernel_control::created_threads();
    for (size_t i = known_threads; i < threads.size(); ++i)
      EXPECT_TRUE(eventually([&] {
        // A full timeout per try, so a wait that has already begun ends with a single advance.
        platform::game_clock_advance_ms(video_mode_confirm_timeout_ms);
        return platform::kernel_control::state_of_thread(threads[i]) ==
               platform::kernel_control::thread_state::exited;
      }));
    nglShutdown();
    // The clock stops being driven only after the loop above, which relies on advancing it to end
    // the waits.
    platform::game_clock_set_driven(false);
    twl_control_reset();
    user_control_reset();
  }
  // Zero for either desired value means no request from the launcher.
  void set_mode(float desired_w, float desired_h, float w, float h) {
    twl_control_set_number("VideoDesiredW", desired_w);
    twl_control_set_number("VideoDesiredH", desired_h);
    twl_control_set_number("VideoW", w);
    twl_control_set_number("VideoH", h);
  }
  size_t known_threads = 0;
  HWND window = nullptr;
};

TEST(Widescreen, ThresholdIsStrictlyAboveTheRatio) {
  struct {
    double width, height;
    bool widescreen;
  } cases[] = {
      {1280, 720, true},   {1366, 768, true},  {1280, 960, false}, {800, 600, false},
      {1366, 1000, false}, {4100, 3000, true},  // 41/30 rounds just above the threshold
      {1920, 1200, true},  {1024, 768, false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_widescreen(c.width, c.height), c.widescreen) << c.width << "x" << c.height;
}

// A request with one zero side is ignored as a whole, and one equal to the current mode is no
// change. 800x720 over 800x600 shows that a single differing side is enough.
TEST_F(VideoModeTest, DesiredModeCases) {
  struct {
    float desired_w, desired_h, w, h;
    double width, height;
    bool changed;
  } cases[] = {
      {1280, 720, 800, 600, 1280, 720, true},
      {800, 0, 800, 600, 800, 600, false},
      {0, 720, 800, 600, 800, 600, false},
      {800, 600, 800, 600, 800, 600, false},
      {800, 720, 800, 600, 800, 720, true},
      {0, 0, 1024, 768, 1024, 768, false},
  };
  for (const auto& c : cases) {
    set_mode(c.desired_w, c.desired_h, c.w, c.h);
    video_mode mode = video_mode_read();
    EXPECT_EQ(mode.width, c.width) << c.desired_w << "x" << c.desired_h;
    EXPECT_EQ(mode.height, c.height) << c.desired_w << "x" << c.desired_h;
    EXPECT_EQ(mode.changed, c.changed) << c.desired_w << "x" << c.desired_h;
    // The launcher's request is used once, taken or not.
    EXPECT_EQ(number("VideoDesiredW"), 0.0f);
    EXPECT_EQ(number("VideoDesiredH"), 0.0f);
  }
}

TEST_F(VideoModeTest, DefaultsAre800By600) {
  video_mode mode = video_mode_read();
  EXPECT_EQ(mode.width, 800);
  EXPECT_EQ(mode.height, 600);
  EXPECT_FALSE(mode.changed);
  EXPECT_FALSE(mode.widescreen);
}

TEST_F(VideoModeTest, AnUnchangedModeAsksNothing) {
  set_mode(0, 0, 1280, 720);
  twl_control_set_number("Windowed", 1.0f);
  EXPECT_EQ(video_mode_start(window), video_mode_outcome::started);
  EXPECT_TRUE(user_control_message_boxes().empty());
  // The last digit is the widescreen flag, not the windowed one: the accepted mode below records
  // the same 1 without setting "Windowed".
  EXPECT_EQ(engine_records("nglSetVideoMode"), std::vector<std::string>{"1280x720 1"});
  EXPECT_TRUE(ngl_current_settings().windowed);
  // Still as SetUp left it, since only an answered question clears the flag.
  EXPECT_TRUE(video_mode_confirm_pending.load());
}

TEST_F(VideoModeTest, AnAcceptedModeIsStored) {
  set_mode(1280, 720, 800, 600);
  // The answer has to be scripted first, because video_mode_start asks and returns within one
  // call.
  user_control_script_message_box(IDOK);
  EXPECT_EQ(video_mode_start(window), video_mode_outcome::started);
  std::vector<user_message_box> boxes = user_control_message_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_OKCANCEL));
  EXPECT_EQ(boxes[0].caption, u"Ruvade");
  EXPECT_FALSE(video_mode_confirm_pending.load());
  EXPECT_EQ(engine_records("nglSetVideoMode"), std::vector<std::string>{"1280x720 1"});
  // The new size reaches the settings only through acceptance; the refused case below keeps 800 x
  // 600.
  EXPECT_EQ(number("VideoW"), 1280.0f);
  EXPECT_EQ(number("VideoH"), 720.0f);
  EXPECT_TRUE(twl_control_terminations().empty());
}

TEST_F(VideoModeTest, ARefusedModeEndsTheProcessAndKeepsTheOldOne) {
  set_mode(1280, 960, 800, 600);
  user_control_script_message_box(IDCANCEL);
  EXPECT_EQ(video_mode_start(window), video_mode_outcome::refused);
  EXPECT_FALSE(video_mode_confirm_pending.load());
  // The renderer gets the mode before the user is asked, so even a refused one is recorded. 1280 /
  // 960 = 1.333 gives the flag 0.
  EXPECT_EQ(engine_records("nglSetVideoMode"), std::vector<std::string>{"1280x960 0"});
  EXPECT_EQ(number("VideoW"), 800.0f);
  EXPECT_EQ(number("VideoH"), 600.0f);
  EXPECT_EQ(number("VideoDesiredW"), 0.0f);
  EXPECT_EQ(twl_control_terminations(), std::vector<int>{0});
}

// Sizes from the settings file that no integer holds are given to the
// renderer as the nearest end (NaN as 0), never as the lowest integer a
// plain conversion makes of any of them; the device refuses the huge ones
// and the report names the sizes it was asked for.
TEST_F(VideoModeTest, SizesPastTheIntegersHoldTheNearestEnd) {
  struct {
    float w, h;
    const char* given;
    const char* report;  // null: no report expected
  } cases[] = {
      {800, 99999999999.0f, "800x2147483647 0", "for the video mode 800x2147483647."},
      {99999999999.0f, 600, "2147483647x600 1", "for the video mode 2147483647x600."},
      {std::nanf(""), 600, "0x600 0", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    set_mode(0, 0, c.w, c.h);
    twl_control_set_number("Windowed", 1.0f);
    // engine_records reads the whole log, so without this the second case would also find the
    // first one's call.
    platform::call_log_clear();
    debug_capture log;
    const video_mode_outcome outcome = video_mode_start(window);
    EXPECT_EQ(engine_records("nglSetVideoMode"), std::vector<std::string>{c.given});
    // For the NaN width only the size handed over is checked; the outcome is left open.
    if (c.report != nullptr) {
      EXPECT_EQ(outcome, video_mode_outcome::no_device);
      EXPECT_TRUE(log.contains(c.report)) << log.text();
    }
    // Each case starts the renderer again, so the previous start is undone here rather than only
    // in TearDown.
    nglShutdown();
  }
}

// The confirmation waits 15 s on the game clock; a question still open then
// starts the launcher and ends the process.
TEST_F(VideoModeTest, UnansweredConfirmationTimesOutAtFifteenSeconds) {
  twl_control_set_terminate_exits(false);
  video_mode_confirm_pending.store(true);
  _beginthread(video_mode_confirm_thread, 0, nullptr);
  // The thread must be asleep before the clock moves. If it began its wait after the first
  // advance, its 15 s would count from 14999 and the final 1 ms would not end it.
  ASSERT_TRUE(eventually([] { return platform::game_clock_sleeper_count() == 1; }));
  platform::game_clock_advance_ms(14999);
  // Real time, not game time: it gives a thread that woke too early the chance to show itself.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(twl_control_launched_modules().empty());
  platform::game_clock_advance_ms(1);
  ASSERT_TRUE(eventually([] { return !twl_control_terminations().empty(); }));
  EXPECT_EQ(twl_control_launched_modules(), std::vector<std::string>{"Launcher"});
  EXPECT_EQ(twl_control_terminations(), std::vector<int>{0});
}

TEST_F(VideoModeTest, AnsweredConfirmationLetsTheThreadEnd) {
  video_mode_confirm_pending.store(true);
  _beginthread(video_mode_confirm_thread, 0, nullptr);
  ASSERT_TRUE(eventually([] { return platform::game_clock_sleeper_count() == 1; }));
  // Cleared while the thread sleeps, as an answer would do; the thread looks at the flag only once
  // it wakes.
  video_mode_confirm_pending.store(false);
  platform::game_clock_advance_ms(15000);
  ASSERT_TRUE(eventually([] { return platform::game_clock_sleeper_count() == 0; }));
  // No sleeper means only that the wait is over, so the thread gets a little real time to act
  // before the lists are checked for being empty.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(twl_control_launched_modules().empty());
  EXPECT_TRUE(twl_control_terminations().empty());
}

}  // namespace
