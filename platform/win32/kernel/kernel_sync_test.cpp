#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "common/game_clock.h"
#include "common/test_eventually.h"
#include "win32/kernel/kernel_control.h"
#include "win32/windows.h"

namespace {

namespace kc = platform::kernel_control;

using platform::eventually;

struct waiter_pool {
  std::vector<std::thread> threads;
  std::atomic<int> released{0};
  std::atomic<int> failures{0};

  void start(int n, HANDLE object) {
    for (int i = 0; i < n; ++i) {
      threads.emplace_back([this, object] {
        DWORD r = WaitForSingleObject(object, INFINITE);
        if (r != WAIT_OBJECT_0) ++failures;
        ++released;
      });
    }
  }
  void join() {
    for (auto& t : threads) t.join();
  }
};

TEST(KernelEvent, PulseOnManualResetReleasesOnlyCurrentWaitersAndStaysUnsignalled) {
  HANDLE e = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(e, nullptr);
  waiter_pool pool;
  pool.start(3, e);
  ASSERT_TRUE(eventually([&] { return kc::waiters_on(e) == 3; }));

  ASSERT_TRUE(PulseEvent(e));
  pool.join();
  EXPECT_EQ(pool.released.load(), 3);
  EXPECT_EQ(pool.failures.load(), 0);
  // A thread arriving after the pulse is not let through.
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(e, 5), WAIT_TIMEOUT);
  EXPECT_TRUE(CloseHandle(e));
}

// One set releases every blocked waiter, though the setter wakes only the
// first thread and each released thread wakes the rest on its way out. The
// waiters block at once (their last wait timed out, so they do not watch
// first), one of them in a wait on two objects.
TEST(KernelEvent, SettingAManualEventWakesEveryBlockedWaiter) {
  HANDLE e = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE never = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::atomic<int> released{0};
  std::atomic<int> failures{0};
  std::atomic<int> timed_out{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 5; ++i) {
    threads.emplace_back([&, i] {
      if (WaitForSingleObject(e, 1) != WAIT_TIMEOUT) ++failures;
      ++timed_out;
      DWORD r;
      if (i == 2) {
        const HANDLE both[2] = {never, e};
        r = WaitForMultipleObjects(2, both, FALSE, INFINITE);
        if (r != WAIT_OBJECT_0 + 1) ++failures;
      } else {
        r = WaitForSingleObject(e, INFINITE);
        if (r != WAIT_OBJECT_0) ++failures;
      }
      ++released;
    });
  }
  ASSERT_TRUE(eventually([&] { return timed_out.load() == 5 && kc::waiters_on(e) == 5; }));
  EXPECT_EQ(released.load(), 0);
  ASSERT_TRUE(SetEvent(e));
  for (auto& t : threads) t.join();
  EXPECT_EQ(released.load(), 5);
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(kc::waiters_on(e), 0u);
  EXPECT_TRUE(CloseHandle(never));
  EXPECT_TRUE(CloseHandle(e));
}

TEST(KernelEvent, SettingASetEventOrResettingAResetOneChangesNothing) {
  for (BOOL manual : {FALSE, TRUE}) {
    HANDLE e = CreateEventA(nullptr, manual, FALSE, nullptr);
    EXPECT_TRUE(ResetEvent(e));
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(SetEvent(e));
    EXPECT_TRUE(SetEvent(e));
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
    // Two sets of an auto-reset event let one wait through, not two.
    EXPECT_EQ(WaitForSingleObject(e, 0), manual ? WAIT_OBJECT_0 : WAIT_TIMEOUT) << manual;
    EXPECT_TRUE(ResetEvent(e));
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(CloseHandle(e));
    // A closed event is refused on either path.
    EXPECT_FALSE(SetEvent(e));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(ResetEvent(e));
  }
}

// Two threads hand a token back and forth through two auto-reset events,
// each set while the other thread may be anywhere in its wait: no set is lost.
TEST(KernelEvent, AHandOffThroughAutoResetEventsLosesNoSet) {
  HANDLE ping = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  HANDLE pong = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  constexpr int rounds = 5000;
  std::atomic<int> timeouts{0};
  std::thread other([&] {
    for (int i = 0; i < rounds; ++i) {
      if (WaitForSingleObject(ping, 5000) != WAIT_OBJECT_0) ++timeouts;
      SetEvent(pong);
    }
  });
  for (int i = 0; i < rounds; ++i) {
    SetEvent(ping);
    if (WaitForSingleObject(pong, 5000) != WAIT_OBJECT_0) ++timeouts;
  }
  other.join();
  EXPECT_EQ(timeouts.load(), 0);
  EXPECT_EQ(WaitForSingleObject(ping, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(pong, 0), WAIT_TIMEOUT);
  CloseHandle(ping);
  CloseHandle(pong);
}

// Waits that time out every millisecond race the sets handed to them: a
// wait handed its object as its time runs out still returns the object, and
// its block outlives the wake its setter makes after letting the lock go.
// Each set releases exactly one wait, none is lost and none counted twice.
TEST(KernelEvent, ShortTimedWaitsRacingSetsTakeEachSetOnce) {
  HANDLE e = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  constexpr int rounds = 3000;
  std::atomic<int> taken{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> waiters;
  for (int t = 0; t < 3; ++t) {
    waiters.emplace_back([&, t] {
      while (!stop.load()) {
        if (WaitForSingleObject(e, static_cast<DWORD>(t % 2)) == WAIT_OBJECT_0) ++taken;
      }
    });
  }
  int stuck = 0;
  for (int i = 0; i < rounds && stuck == 0; ++i) {
    ASSERT_TRUE(SetEvent(e));
    if (!eventually([&] { return taken.load() == i + 1; })) ++stuck;
  }
  stop = true;
  for (auto& w : waiters) w.join();
  EXPECT_EQ(stuck, 0);
  EXPECT_EQ(taken.load(), rounds);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
  CloseHandle(e);
}

TEST(KernelEvent, PulseWithNoWaiterIsLost) {
  HANDLE e = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  ASSERT_TRUE(PulseEvent(e));
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
  CloseHandle(e);
}

TEST(KernelEvent, AutoResetLetsOneWaiterThroughPerSignal) {
  HANDLE e = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  waiter_pool pool;
  pool.start(3, e);
  ASSERT_TRUE(eventually([&] { return kc::waiters_on(e) == 3; }));

  ASSERT_TRUE(PulseEvent(e));  // one of the three
  ASSERT_TRUE(eventually([&] { return pool.released.load() == 1; }));
  EXPECT_EQ(kc::waiters_on(e), 2u);

  ASSERT_TRUE(SetEvent(e));
  ASSERT_TRUE(eventually([&] { return pool.released.load() == 2; }));
  EXPECT_EQ(kc::waiters_on(e), 1u);
  ASSERT_TRUE(SetEvent(e));
  pool.join();
  EXPECT_EQ(pool.released.load(), 3);
  EXPECT_EQ(pool.failures.load(), 0);
  // Each signal was consumed by the waiter it released.
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);

  // A signal with nobody waiting stays until one wait takes it.
  ASSERT_TRUE(SetEvent(e));
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
  CloseHandle(e);
}

TEST(KernelEvent, ManualResetStaysSignalledUntilReset) {
  HANDLE e = CreateEventA(nullptr, TRUE, TRUE, nullptr);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
  ASSERT_TRUE(ResetEvent(e));
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
  waiter_pool pool;
  pool.start(2, e);
  ASSERT_TRUE(eventually([&] { return kc::waiters_on(e) == 2; }));
  ASSERT_TRUE(SetEvent(e));
  pool.join();
  EXPECT_EQ(pool.released.load(), 2);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
  CloseHandle(e);
}

TEST(KernelEvent, TimeOutIsRealTimeEvenWithADrivenGameClock) {
  platform::game_clock_set_driven(true, 0);
  HANDLE e = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(WaitForSingleObject(e, 20), WAIT_TIMEOUT);
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(20));
  EXPECT_EQ(platform::game_clock_now(), 0);
  CloseHandle(e);
  platform::game_clock_set_driven(false);
}

TEST(KernelWait, MultipleObjectsAnyAndAll) {
  HANDLE a = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE b = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  HANDLE both[2] = {a, b};
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_TIMEOUT);
  SetEvent(b);
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0 + 1);
  // Wait-all takes nothing until every object is signalled.
  SetEvent(b);
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0);  // b was left signalled

  std::atomic<DWORD> result{0xDEAD};
  std::thread t([&] { result = WaitForMultipleObjects(2, both, TRUE, INFINITE); });
  ASSERT_TRUE(eventually([&] { return kc::waiters_on(a) == 1; }));
  SetEvent(a);
  EXPECT_EQ(kc::waiters_on(a), 1u);  // still waiting for b
  SetEvent(b);
  t.join();
  EXPECT_EQ(result.load(), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_TIMEOUT);  // consumed by the wait-all
  EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_OBJECT_0);
  CloseHandle(a);
  CloseHandle(b);
}

TEST(KernelHandles, ClosedAndMadeUpHandlesFail) {
  size_t events_before = kc::open_handles("event");
  HANDLE e = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  EXPECT_EQ(kc::open_handles("event"), events_before + 1);
  ASSERT_TRUE(CloseHandle(e));
  EXPECT_EQ(kc::open_handles("event"), events_before);

  SetLastError(0);
  EXPECT_FALSE(CloseHandle(e));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(SetEvent(e));
  EXPECT_FALSE(SetEvent(reinterpret_cast<HANDLE>(0x12345)));
  EXPECT_FALSE(CloseHandle(nullptr));
  // A new object never takes the value of a closed handle.
  HANDLE f = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  EXPECT_NE(f, e);
  CloseHandle(f);
}

TEST(KernelMutex, RecursiveOwnershipAndReleaseByNonOwnerFails) {
  HANDLE m = CreateMutexA(nullptr, FALSE, nullptr);
  ASSERT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
  ASSERT_EQ(WaitForSingleObject(m, INFINITE), WAIT_OBJECT_0);  // re-entered by the owner

  std::atomic<int> step{0};
  std::atomic<DWORD> other_try{0}, other_error{0};
  std::atomic<BOOL> other_release{TRUE};
  std::thread t([&] {
    other_try = WaitForSingleObject(m, 0);
    other_release = ReleaseMutex(m);
    other_error = GetLastError();
    step = 1;
    DWORD r = WaitForSingleObject(m, INFINITE);  // blocks until fully released
    step = (r == WAIT_OBJECT_0) ? 2 : -1;
    ReleaseMutex(m);
  });
  ASSERT_TRUE(eventually([&] { return step.load() == 1 && kc::waiters_on(m) == 1; }));
  EXPECT_EQ(other_try.load(), WAIT_TIMEOUT);
  EXPECT_FALSE(other_release.load());
  EXPECT_EQ(other_error.load(), ERROR_NOT_OWNER);

  ASSERT_TRUE(ReleaseMutex(m));
  EXPECT_EQ(kc::waiters_on(m), 1u);  // one level still held
  EXPECT_EQ(step.load(), 1);
  ASSERT_TRUE(ReleaseMutex(m));
  t.join();
  EXPECT_EQ(step.load(), 2);
  EXPECT_FALSE(ReleaseMutex(m));  // no longer ours
  EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
  CloseHandle(m);
}

TEST(KernelMutex, InitialOwner) {
  HANDLE m = CreateMutexA(nullptr, TRUE, nullptr);
  std::atomic<DWORD> r{0};
  std::thread([&] { r = WaitForSingleObject(m, 0); }).join();
  EXPECT_EQ(r.load(), WAIT_TIMEOUT);
  ASSERT_TRUE(ReleaseMutex(m));
  std::thread([&] {
    r = WaitForSingleObject(m, 0);
    ReleaseMutex(m);
  }).join();
  EXPECT_EQ(r.load(), WAIT_OBJECT_0);
  CloseHandle(m);
}

TEST(KernelCriticalSection, RecursiveAndExclusive) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  EnterCriticalSection(&cs);
  EnterCriticalSection(&cs);
  EXPECT_TRUE(TryEnterCriticalSection(&cs));
  std::atomic<BOOL> other{TRUE};
  std::thread([&] { other = TryEnterCriticalSection(&cs); }).join();
  EXPECT_FALSE(other.load());
  LeaveCriticalSection(&cs);
  LeaveCriticalSection(&cs);
  std::thread([&] { other = TryEnterCriticalSection(&cs); }).join();
  EXPECT_FALSE(other.load());  // still one level deep
  LeaveCriticalSection(&cs);
  std::thread([&] {
    other = TryEnterCriticalSection(&cs);
    if (other) LeaveCriticalSection(&cs);
  }).join();
  EXPECT_TRUE(other.load());

  // Mutual exclusion under contention.
  int counter = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] {
      for (int k = 0; k < 20000; ++k) {
        EnterCriticalSection(&cs);
        EnterCriticalSection(&cs);
        ++counter;
        LeaveCriticalSection(&cs);
        LeaveCriticalSection(&cs);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 80000);
  DeleteCriticalSection(&cs);
}

TEST(KernelCriticalSectionDeath, LeavingUnownedAborts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        CRITICAL_SECTION cs;
        InitializeCriticalSection(&cs);
        LeaveCriticalSection(&cs);
      },
      "does not own");
}

TEST(KernelInterlocked, ThirtyTwoBitResults) {
  LONG v = 5;
  EXPECT_EQ(InterlockedIncrement(&v), 6);
  EXPECT_EQ(InterlockedDecrement(&v), 5);
  EXPECT_EQ(InterlockedExchangeAdd(&v, 10), 5);
  EXPECT_EQ(v, 15);
  EXPECT_EQ(InterlockedExchange(&v, 3), 15);
  EXPECT_EQ(InterlockedCompareExchange(&v, 9, 4), 3);  // no match: unchanged
  EXPECT_EQ(v, 3);
  EXPECT_EQ(InterlockedCompareExchange(&v, 9, 3), 3);
  EXPECT_EQ(v, 9);
  int x = 0, y = 0;
  PVOID p = &x;
  EXPECT_EQ(InterlockedCompareExchangePointer(&p, &y, &y), &x);
  EXPECT_EQ(p, &x);
  EXPECT_EQ(InterlockedCompareExchangePointer(&p, &y, &x), &x);
  EXPECT_EQ(p, &y);
  EXPECT_EQ(InterlockedExchangePointer(&p, nullptr), &y);
  EXPECT_EQ(p, nullptr);
}

TEST(KernelInterlocked, SixtyFourBitCompareExchangeUnderContention) {
  // The value starts just below a carry into the high word, so a torn
  // 32-bit update would show in the total.
  struct alignas(8) owner_word {
    uint64_t value;
  } word{0xFFFFFF00ull};
  constexpr int threads_n = 4, per_thread = 25000;
  std::vector<std::thread> threads;
  for (int i = 0; i < threads_n; ++i) {
    threads.emplace_back([&] {
      for (int k = 0; k < per_thread; ++k) {
        uint64_t seen = word.value;
        for (;;) {
          uint64_t found = InterlockedCompareExchange64(&word.value, seen + 1, seen);
          if (found == seen) break;
          seen = found;
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(word.value, 0xFFFFFF00ull + threads_n * per_thread);

  // Lock-owner use: {thread id, 0} taken only from 0.
  LONGLONG owner = 0;
  LONGLONG mine = static_cast<LONGLONG>(GetCurrentThreadId());
  EXPECT_EQ(InterlockedCompareExchange64(&owner, mine, 0), 0);
  EXPECT_EQ(InterlockedCompareExchange64(&owner, 77, 0), mine);
  EXPECT_EQ(owner, mine);
}

}  // namespace
