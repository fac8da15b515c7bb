/*
 * Checks the clock both directly and through the Win32 and C runtime calls that read it or sleep
 * on it. The fixture makes the test's own thread the main thread, so its Sleep moves a driven
 * clock, while other threads really wait. Tests with a sleeping worker wait until it is counted
 * before they touch the clock, because its deadline is taken from the time at which it falls
 * asleep.
 */
#include "common/game_clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "common/test_eventually.h"
#include "crt/crt.h"
#include "win32/windows.h"

namespace {

using namespace platform;

class GameClock : public ::testing::Test {
 protected:
  void SetUp() override { game_clock_set_main_thread(); }
  // The clock is shared by the whole process, so each test ends any sleep still running and goes
  // back to real mode for the next one.
  void TearDown() override {
    game_clock_set_real_sleeps(false);
    game_clock_release_sleepers();
    game_clock_set_driven(false);
  }
};

TEST_F(GameClock, RealModeIsMonotonic) {
  int64_t a = game_clock_now();
  int64_t b = game_clock_now();
  EXPECT_LE(a, b);
  LARGE_INTEGER frequency;
  ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
  EXPECT_EQ(frequency.QuadPart, 10000000);
}

TEST_F(GameClock, DrivenClockStandsStillAndFeedsCounterClockAndTime) {
  game_clock_set_unix_base(1300000000);
  game_clock_set_driven(true, 5000);
  EXPECT_TRUE(game_clock_is_driven());
  LARGE_INTEGER c;
  QueryPerformanceCounter(&c);
  EXPECT_EQ(c.QuadPart, 5000);
  QueryPerformanceCounter(&c);
  EXPECT_EQ(c.QuadPart, 5000);
  game_clock_advance_ms(16.5);
  QueryPerformanceCounter(&c);
  EXPECT_EQ(c.QuadPart, 5000 + 165000);
  game_clock_advance_ticks(3 * game_clock_frequency);
  // 30,170,000 ticks at 10,000 per unit of clock() make 3017.
  EXPECT_EQ(clock(), static_cast<clock_t>((5000 + 165000 + 30000000) / 10000));
  // The 3.017 s driven so far count as 3 whole seconds on top of the base.
  EXPECT_EQ(_time32(nullptr), 1300000003);
  crt_time32_t stored = 0;
  _time32(&stored);
  EXPECT_EQ(stored, 1300000003);
}

TEST_F(GameClock, LeavingDrivenModeContinuesFromTheDrivenValue) {
  game_clock_set_driven(true, 0);
  // 2^40 ticks are about 30 hours, so a clock that fell back to its own elapsed time would read
  // far lower.
  game_clock_advance_ticks(int64_t{1} << 40);
  game_clock_set_driven(false);
  EXPECT_GE(game_clock_now(), int64_t{1} << 40);
}

TEST_F(GameClock, MainThreadSleepAdvancesDrivenClockWorkersSleepInRealTime) {
  game_clock_set_driven(true, 0);
  Sleep(250);
  EXPECT_EQ(game_clock_now(), 250 * 10000);
  EXPECT_EQ(SleepEx(100, FALSE), 0u);
  EXPECT_EQ(game_clock_now(), 350 * 10000);
  Sleep(0);  // a yield: no time passes
  EXPECT_EQ(game_clock_now(), 350 * 10000);

  std::atomic<bool> slept{false};
  // A plain std::thread sleeps in real time even while the clock is driven, unlike the
  // _beginthread thread in the next test.
  std::thread([&] {
    Sleep(2);  // real time; the game clock is untouched
    slept = true;
  }).join();
  EXPECT_TRUE(slept.load());
  EXPECT_EQ(game_clock_now(), 350 * 10000);
}

std::atomic<int> g_confirmation_done{0};
void confirmation_thread(void*) {
  Sleep(15000);
  g_confirmation_done = 1;
}

TEST_F(GameClock, BeginthreadSleepWaitsOnTheDrivenClock) {
  game_clock_set_driven(true, 0);
  g_confirmation_done = 0;
  uintptr_t handle = _beginthread(confirmation_thread, 0, nullptr);
  ASSERT_NE(handle, static_cast<uintptr_t>(-1));
  // Advancing before the worker sleeps would set its deadline at 14,999 + 15,000 ms, and the last
  // millisecond below would not reach it.
  ASSERT_TRUE(eventually([] { return game_clock_sleeper_count() == 1; }));
  // Leaves the worker 1 ms short of its deadline, so it must still be counted as asleep.
  game_clock_advance_ms(14999);
  std::this_thread::yield();
  EXPECT_EQ(g_confirmation_done.load(), 0);
  EXPECT_EQ(game_clock_sleeper_count(), 1);
  Sleep(1);  // the main thread's sleep moves the clock past the deadline
  ASSERT_TRUE(eventually([] { return g_confirmation_done.load() == 1; }));
}

std::atomic<int> g_real_wait_done{0};
void short_real_wait_thread(void*) {
  Sleep(30);
  g_real_wait_done = 1;
}

// A stepped run keeps its time-outs in real seconds: the game clock may pass
// the deadline many times over, or not at all, without ending the wait.
TEST_F(GameClock, WithRealSleepsBeginthreadSleepIgnoresTheDrivenClock) {
  game_clock_set_driven(true, 0);
  game_clock_set_real_sleeps(true);
  EXPECT_TRUE(game_clock_real_sleeps());
  g_real_wait_done = 0;
  auto started = std::chrono::steady_clock::now();
  ASSERT_NE(_beginthread(short_real_wait_thread, 0, nullptr), static_cast<uintptr_t>(-1));
  ASSERT_TRUE(eventually([] { return game_clock_sleeper_count() == 1; }));
  game_clock_advance_ms(60000);  // far past a game-clock deadline
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // On a slow machine the 30 ms may already be over here, so the worker is checked as still
  // waiting only while less than 25 ms have passed.
  if (std::chrono::steady_clock::now() - started < std::chrono::milliseconds(25)) {
    EXPECT_EQ(g_real_wait_done.load(), 0);
  }
  // Nothing advances the clock now; real time alone ends the wait.
  ASSERT_TRUE(eventually([] { return g_real_wait_done.load() == 1; }));
  // The start was taken before the thread was created, so the whole 30 ms wait lies inside the
  // measured time.
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(30));
  EXPECT_EQ(game_clock_now(), 60000 * 10000);
}

TEST_F(GameClock, ReleaseEndsGameClockSleeps) {
  game_clock_set_driven(true, 0);
  std::atomic<bool> woke{false};
  std::thread t([&] {
    // The clock stays at 0 throughout, so only the release can end this sleep.
    game_clock_sleep_ms(60000);
    woke = true;
  });
  ASSERT_TRUE(eventually([] { return game_clock_sleeper_count() == 1; }));
  game_clock_release_sleepers();
  t.join();
  EXPECT_TRUE(woke.load());
  EXPECT_EQ(game_clock_now(), 0);
}

}  // namespace
