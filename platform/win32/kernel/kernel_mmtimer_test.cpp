#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "common/game_clock.h"
#include "common/test_eventually.h"
#include "win32/winmm.h"
#include "win32/kernel/winmm_control.h"

namespace {

struct fired {
  std::atomic<int> count{0};
  std::atomic<UINT> last_id{0};
  std::atomic<DWORD_PTR> last_user{0};
  std::atomic<bool> off_caller_thread{true};
  std::thread::id caller = std::this_thread::get_id();
};

void CALLBACK count_fire(UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  fired* f = reinterpret_cast<fired*>(user);
  f->last_id = id;
  f->last_user = user;
  if (std::this_thread::get_id() == f->caller) f->off_caller_thread = false;
  ++f->count;
}

class MultimediaTimer : public ::testing::Test {
 protected:
  void SetUp() override { platform::game_clock_set_driven(true, 0); }
  void TearDown() override {
    for (UINT id : started_) timeKillEvent(id);
    platform::game_clock_set_driven(false);
  }
  UINT start(UINT delay, LPTIMECALLBACK callback, void* user, UINT flags) {
    UINT id = timeSetEvent(delay, 0, callback, reinterpret_cast<DWORD_PTR>(user), flags);
    started_.push_back(id);
    return id;
  }
  std::vector<UINT> started_;
};

TEST_F(MultimediaTimer, PeriodicTimerFiresOncePerPeriodOfAdvancedGameTime) {
  fired f;
  UINT id = start(17, count_fire, &f, TIME_PERIODIC);
  ASSERT_NE(id, 0u);
  // Each advance returns only after what fell due has run: no waiting here.
  const struct {
    double advance_ms;
    int total;
  } steps[] = {{16, 0}, {1, 1}, {16, 1}, {1, 2}, {100, 7}, {1000, 66}};
  for (const auto& step : steps) {
    platform::game_clock_advance_ms(step.advance_ms);
    EXPECT_EQ(f.count.load(), step.total) << "after advancing " << step.advance_ms << " ms";
  }
  EXPECT_EQ(f.last_id.load(), id);
  EXPECT_EQ(f.last_user.load(), reinterpret_cast<DWORD_PTR>(&f));
  EXPECT_TRUE(f.off_caller_thread.load()) << "callbacks run on the timer thread";
}

// What a callback wrote, in plain memory, and how long it takes: the
// advance must not return before it ends, whether it ends while the
// advancing thread watches for it or long after it has gone to sleep.
struct timed_fire {
  int runs = 0;  // plain: the advance's return must order it
  int written = 0;
  std::chrono::microseconds takes{0};
};

void CALLBACK timed_count_fire(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  timed_fire* f = reinterpret_cast<timed_fire*>(user);
  if (f->takes.count() > 0) std::this_thread::sleep_for(f->takes);
  ++f->runs;
  f->written = 1000 + f->runs;
}

TEST_F(MultimediaTimer, AnAdvanceReturnsOnlyAfterItsCallbacksEndHoweverLongTheyTake) {
  // Short ones end within the advance's watch, long ones past it; a long one
  // between two short ones puts the next advance straight to sleep.
  const int takes_us[] = {0, 20, 3000, 0, 0, 20000, 10, 0};
  timed_fire f;
  ASSERT_NE(start(10, timed_count_fire, &f, TIME_PERIODIC), 0u);
  int expected = 0;
  for (int us : takes_us) {
    f.takes = std::chrono::microseconds(us);
    platform::game_clock_advance_ms(10);
    ++expected;
    ASSERT_EQ(f.runs, expected) << "a callback of " << us << " us";
    EXPECT_EQ(f.written, 1000 + expected);
  }
}

TEST_F(MultimediaTimer, OneShotTimerFiresOnceAndIsGone) {
  fired f;
  const size_t live_before = winmm_control_live_timers();
  UINT id = start(5, count_fire, &f, TIME_ONESHOT);
  EXPECT_EQ(winmm_control_live_timers(), live_before + 1);
  platform::game_clock_advance_ms(50);
  platform::game_clock_advance_ms(50);
  EXPECT_EQ(f.count.load(), 1);
  EXPECT_EQ(winmm_control_live_timers(), live_before);
  EXPECT_EQ(timeKillEvent(id), MMSYSERR_INVALPARAM);
}

TEST_F(MultimediaTimer, KilledTimerNeverFiresAgain) {
  fired f;
  UINT id = timeSetEvent(10, 0, count_fire, reinterpret_cast<DWORD_PTR>(&f), TIME_PERIODIC);
  platform::game_clock_advance_ms(25);
  EXPECT_EQ(f.count.load(), 2);
  EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
  platform::game_clock_advance_ms(1000);
  EXPECT_EQ(f.count.load(), 2);
  EXPECT_EQ(timeKillEvent(id), MMSYSERR_INVALPARAM);
}

// A kill that races a running callback waits for it: after timeKillEvent
// returns, the callback is neither running nor started again.
struct slow_fire {
  std::atomic<bool> inside{false};
  std::atomic<int> count{0};
};

void CALLBACK slow_callback(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  slow_fire* f = reinterpret_cast<slow_fire*>(user);
  f->inside = true;
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  ++f->count;
  f->inside = false;
}

TEST_F(MultimediaTimer, KillWaitsForTheRunningCallback) {
  slow_fire f;
  UINT id = timeSetEvent(17, 0, slow_callback, reinterpret_cast<DWORD_PTR>(&f), TIME_PERIODIC);
  std::thread advancer([] { platform::game_clock_advance_ms(17 * 3); });
  ASSERT_TRUE(platform::eventually([&] { return f.inside.load(); }));
  EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
  EXPECT_FALSE(f.inside.load());
  const int after_kill = f.count.load();
  advancer.join();
  platform::game_clock_advance_ms(17 * 10);
  EXPECT_EQ(f.count.load(), after_kill);
  EXPECT_LE(after_kill, 3);
}

// A callback may stop its own timer (the kill does not wait for itself).
void CALLBACK kill_self(UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  ++reinterpret_cast<fired*>(user)->count;
  timeKillEvent(id);
}

TEST_F(MultimediaTimer, CallbackMayKillItsOwnTimer) {
  fired f;
  start(3, kill_self, &f, TIME_PERIODIC);
  platform::game_clock_advance_ms(30);
  EXPECT_EQ(f.count.load(), 1);
}

TEST_F(MultimediaTimer, TimerStartedOnTheRealClockKeepsItsPhaseWhenTheClockIsDriven) {
  platform::game_clock_set_driven(false);
  fired f;
  UINT id = start(500, count_fire, &f, TIME_PERIODIC);
  // The driven clock starts at 0, far below the real reading: the timer's
  // due time moves with it.
  platform::game_clock_set_driven(true, 0);
  platform::game_clock_advance_ms(400);
  EXPECT_EQ(f.count.load(), 0);
  platform::game_clock_advance_ms(100);
  EXPECT_EQ(f.count.load(), 1);
  timeKillEvent(id);
}

TEST_F(MultimediaTimer, RealClockTimerFiresOnItsOwn) {
  platform::game_clock_set_driven(false);
  fired f;
  UINT id = start(2, count_fire, &f, TIME_PERIODIC);
  EXPECT_TRUE(platform::eventually([&] { return f.count.load() >= 3; }));
  EXPECT_TRUE(f.off_caller_thread.load());
  timeKillEvent(id);  // before `f` goes
}

TEST_F(MultimediaTimer, RefusesWhatItCannotKeep) {
  EXPECT_EQ(timeSetEvent(0, 0, count_fire, 0, TIME_PERIODIC), 0u);
  EXPECT_EQ(timeSetEvent(17, 0, nullptr, 0, TIME_PERIODIC), 0u);
  EXPECT_EQ(timeSetEvent(17, 0, count_fire, 0, TIME_PERIODIC | TIME_CALLBACK_EVENT_SET), 0u);
  EXPECT_EQ(timeKillEvent(0), MMSYSERR_INVALPARAM);
}

}  // namespace
