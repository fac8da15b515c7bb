/*
 * Checks threads, thread-local slots, per-thread errors and queued routines by running small entry
 * routines on real threads and comparing what they saw with what the kernel calls and
 * kernel_control report. A started thread writes its findings through its parameter, a capture or
 * a shared global, and the case waits on its handle or joins it before reading the final results.
 * Where two threads must meet midway, an atomic phase or the number of waiters on an event fixes
 * the order.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "common/test_eventually.h"
#include "win32/kernel/kernel_control.h"
#include "win32/windows.h"

namespace {

namespace kc = platform::kernel_control;

using platform::eventually;

// What a probe_main thread saw of itself. It lives on the test's stack, so the test has to outwait
// the thread. `ran` is raised last: once it reads 1, the other fields are filled in.
struct probe {
  std::atomic<int> ran{0};
  std::atomic<DWORD> seen_id{0};
  std::atomic<size_t> stack_size{0};
};

DWORD WINAPI probe_main(LPVOID parameter) {
  auto* p = static_cast<probe*>(parameter);
  p->seen_id = GetCurrentThreadId();
  pthread_attr_t attributes;
  // Asks the host for the running thread's real stack. If the call fails, stack_size stays 0 and
  // the callers' size checks fail.
  if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
    size_t size = 0;
    pthread_attr_getstacksize(&attributes, &size);
    p->stack_size = size;
    pthread_attr_destroy(&attributes);
  }
  ++p->ran;
  return 42;
}

TEST(KernelThread, SuspendedThreadWaitsAtTheGateUntilResumed) {
  probe p;
  DWORD id = 0;
  HANDLE t = CreateThread(nullptr, 8192, probe_main, &p, CREATE_SUSPENDED, &id);
  ASSERT_NE(t, nullptr);
  ASSERT_NE(id, 0u);
  EXPECT_EQ(GetThreadId(t), id);
  EXPECT_EQ(kc::state_of_thread(id), kc::thread_state::suspended);
  // A real wait of 10 ms, not a poll, gives a thread that slipped past the gate time to run and be
  // noticed.
  EXPECT_EQ(WaitForSingleObject(t, 10), WAIT_TIMEOUT);
  EXPECT_EQ(p.ran.load(), 0);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, STILL_ACTIVE);

  EXPECT_TRUE(SetThreadPriority(t, THREAD_PRIORITY_ABOVE_NORMAL));
  EXPECT_EQ(GetThreadPriority(t), THREAD_PRIORITY_ABOVE_NORMAL);
  EXPECT_EQ(kc::thread_priority(id), THREAD_PRIORITY_ABOVE_NORMAL);

  // ResumeThread returns the count from before the call: 1 here from CREATE_SUSPENDED, and 0 below
  // once the thread has ended.
  EXPECT_EQ(ResumeThread(t), 1u);
  ASSERT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(p.ran.load(), 1);
  EXPECT_EQ(p.seen_id.load(), id);
  ASSERT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, 42u);
  EXPECT_EQ(kc::state_of_thread(id), kc::thread_state::exited);
  EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_OBJECT_0);  // stays signalled
  EXPECT_EQ(ResumeThread(t), 0u);

  // The record keeps the request exactly, while the stack really given may be larger, so the next
  // two checks are lower bounds.
  EXPECT_EQ(kc::thread_requested_stack(id), 8192u);
  EXPECT_GE(p.stack_size.load(), 8192u);
  EXPECT_GE(kc::thread_stack_size(id), 8192u);
  auto created = kc::created_threads();
  ASSERT_FALSE(created.empty());
  EXPECT_EQ(created.back(), id);
  EXPECT_TRUE(CloseHandle(t));
}

TEST(KernelThread, LargeStackRequestIsHonoured) {
  probe p;
  // 6 << 20 is 6291456 bytes (6 MiB), compared with the size the host reports from inside the
  // thread.
  const SIZE_T wanted = 6u << 20;
  HANDLE t = CreateThread(nullptr, wanted, probe_main, &p, 0, nullptr);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
  EXPECT_GE(p.stack_size.load(), wanted);
  CloseHandle(t);
}

TEST(KernelThread, IdsAreNonZeroStableAndDistinct) {
  DWORD main_id = GetCurrentThreadId();
  EXPECT_NE(main_id, 0u);
  EXPECT_EQ(GetCurrentThreadId(), main_id);
  EXPECT_EQ(GetThreadId(GetCurrentThread()), main_id);
  std::atomic<DWORD> other{0};
  // A std::thread does not pass through CreateThread, so its id comes from a record made on first
  // use.
  std::thread([&] { other = GetCurrentThreadId(); }).join();
  EXPECT_NE(other.load(), 0u);
  EXPECT_NE(other.load(), main_id);
}

// Sends the debugger's thread-naming exception with four pointer-sized arguments; an id of -1
// means the caller. There is no handler around it, so the tests count on RaiseException returning.
void raise_thread_name(DWORD id, const char* name) {
  ULONG_PTR record[4] = {0x1000, reinterpret_cast<ULONG_PTR>(name), id, 0};
  RaiseException(MS_VC_EXCEPTION, 0, sizeof(record) / sizeof(ULONG_PTR), record);
}

std::string host_name_of(pthread_t thread) {
  char buffer[32] = {};
  pthread_getname_np(thread, buffer, sizeof buffer);
  return buffer;
}

TEST(KernelThread, NamingExceptionNamesTheCallerOrAThreadById) {
  // The two threads take turns: 1, the worker has named itself; 2, the test has renamed it; 3, the
  // worker has read its host name again. Those turns are also what lets the plain strings and ids
  // be shared without a lock.
  std::atomic<int> phase{0};
  std::string own_host_name;
  DWORD id = 0;
  pthread_t pthread{};
  std::thread worker([&] {
    id = GetCurrentThreadId();
    pthread = pthread_self();
    raise_thread_name(static_cast<DWORD>(-1), "JQ worker 0");
    own_host_name = host_name_of(pthread_self());
    phase = 1;
    while (phase.load() != 2) std::this_thread::yield();
    own_host_name = host_name_of(pthread_self());
    phase = 3;
  });
  ASSERT_TRUE(eventually([&] { return phase.load() == 1; }));
  EXPECT_EQ(kc::thread_name(id), "JQ worker 0");
  EXPECT_EQ(own_host_name, "JQ worker 0");

  // Named from another thread; the host keeps 15 characters, the record all.
  raise_thread_name(id, "A rather long thread name");
  EXPECT_EQ(kc::thread_name(id), "A rather long thread name");
  phase = 2;
  ASSERT_TRUE(eventually([&] { return phase.load() == 3; }));
  EXPECT_EQ(own_host_name, "A rather long t");
  worker.join();

  raise_thread_name(static_cast<DWORD>(-1), "Game Master");
  EXPECT_EQ(kc::thread_name(GetCurrentThreadId()), "Game Master");
}

// The yield counter is thread-local, so the difference has to be taken on the sleeping thread
// itself. Sleep goes through SleepEx, so each of the three calls can add one yield.
DWORD WINAPI zero_sleeps_main(LPVOID parameter) {
  const size_t before = kc::zero_sleep_yields();
  Sleep(0);
  SleepEx(0, FALSE);
  SleepEx(0, TRUE);  // no completion queued: a plain zero-length sleep
  *static_cast<size_t*>(parameter) = kc::zero_sleep_yields() - before;
  return 0;
}

// A zero-length sleep hands the processor only to threads of the same
// priority or above: one raised above normal keeps it.
TEST(KernelThread, AZeroLengthSleepYieldsOnlyFromAThreadNotRaisedAboveNormal) {
  for (int priority : {THREAD_PRIORITY_BELOW_NORMAL, THREAD_PRIORITY_NORMAL, THREAD_PRIORITY_ABOVE_NORMAL,
                       THREAD_PRIORITY_HIGHEST}) {
    // 99 is neither expected result, so a thread that never stored its count fails the check.
    size_t yields = 99;
    // Created suspended so that the priority is in place before the first sleep looks at it.
    HANDLE thread = CreateThread(nullptr, 0, zero_sleeps_main, &yields, CREATE_SUSPENDED, nullptr);
    ASSERT_NE(thread, nullptr);
    ASSERT_TRUE(SetThreadPriority(thread, priority));
    ResumeThread(thread);
    ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    CloseHandle(thread);
    EXPECT_EQ(yields, priority > THREAD_PRIORITY_NORMAL ? 0u : 3u) << "priority " << priority;
  }
}

TEST(KernelTls, SlotsArePerThreadAndFreedSlotsComeBackEmpty) {
  DWORD slot = TlsAlloc();
  ASSERT_NE(slot, TLS_OUT_OF_INDEXES);
  int here = 1, there = 2;
  EXPECT_EQ(TlsGetValue(slot), nullptr);
  ASSERT_TRUE(TlsSetValue(slot, &here));
  // Each starts at the opposite of the expected value, so a read that never happened cannot pass.
  std::atomic<void*> seen_before{&here}, seen_after{nullptr};
  std::thread([&] {
    seen_before = TlsGetValue(slot);
    TlsSetValue(slot, &there);
    seen_after = TlsGetValue(slot);
  }).join();
  EXPECT_EQ(seen_before.load(), nullptr);
  EXPECT_EQ(seen_after.load(), &there);
  EXPECT_EQ(TlsGetValue(slot), &here);
  ASSERT_TRUE(TlsFree(slot));
  EXPECT_FALSE(TlsFree(slot));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  DWORD again = TlsAlloc();
  EXPECT_EQ(again, slot);  // lowest free slot
  EXPECT_EQ(TlsGetValue(again), nullptr);
  // A null value may be a real slot content or a failure; the last error tells them apart, so the
  // successful read must not leave the error of the second TlsFree behind.
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  TlsFree(again);
}

TEST(KernelLastError, IsPerThread) {
  SetLastError(ERROR_FILE_NOT_FOUND);
  // Starts at 1 because the expected ERROR_SUCCESS is 0: only the new thread's own read can
  // produce it.
  std::atomic<DWORD> other{1};
  std::thread([&] {
    other = GetLastError();
    SetLastError(ERROR_ACCESS_DENIED);
  }).join();
  EXPECT_EQ(other.load(), ERROR_SUCCESS);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

// Shared by the test, the worker and the queued routine. after_plain_wait starts at -1 to tell
// "not reached yet" from "no routine had run", which is 0.
struct apc_probe {
  std::atomic<int> calls{0};
  std::atomic<DWORD> ran_on{0};
  HANDLE go = nullptr;
  std::atomic<int> after_plain_wait{-1};
  std::atomic<DWORD> alertable_result{0};
};
apc_probe g_apc;

void CALLBACK count_apc(ULONG_PTR) {
  g_apc.ran_on = GetCurrentThreadId();
  ++g_apc.calls;
}

DWORD WINAPI apc_worker(LPVOID) {
  WaitForSingleObject(g_apc.go, INFINITE);  // not alertable: the routine must wait
  g_apc.after_plain_wait = g_apc.calls.load();
  // The routine is already queued by now, so this returns at once after running it; with an empty
  // queue the sleep would have no time-out to end it.
  g_apc.alertable_result = SleepEx(INFINITE, TRUE);
  return 0;
}

TEST(KernelApc, RoutinesRunOnlyInAnAlertableWaitOfTheirThread) {
  g_apc.calls = 0;
  g_apc.go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  DWORD id = 0;
  HANDLE t = CreateThread(nullptr, 0, apc_worker, nullptr, 0, &id);
  // Queue only once the worker is registered on the event, so the routine really arrives during
  // the plain wait. Setting the event after queueing then guarantees it is pending when SleepEx
  // starts.
  ASSERT_TRUE(eventually([&] { return kc::waiters_on(g_apc.go) == 1; }));
  ASSERT_NE(QueueUserAPC(count_apc, t, 0), 0u);
  SetEvent(g_apc.go);
  ASSERT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(g_apc.after_plain_wait.load(), 0);
  EXPECT_EQ(g_apc.calls.load(), 1);
  EXPECT_EQ(g_apc.ran_on.load(), id);
  EXPECT_EQ(g_apc.alertable_result.load(), WAIT_IO_COMPLETION);
  // A finished thread takes no more routines.
  EXPECT_EQ(QueueUserAPC(count_apc, t, 0), 0u);
  CloseHandle(t);
  CloseHandle(g_apc.go);

  // On the calling thread: SleepEx(0, TRUE) drains the queue and says so.
  g_apc.calls = 0;
  ASSERT_NE(QueueUserAPC(count_apc, GetCurrentThread(), 0), 0u);
  // A sleep that is not alertable leaves the routine queued; the alertable one runs it, and the
  // last finds the queue empty and returns 0.
  EXPECT_EQ(SleepEx(0, FALSE), 0u);
  EXPECT_EQ(g_apc.calls.load(), 0);
  EXPECT_EQ(SleepEx(0, TRUE), WAIT_IO_COMPLETION);
  EXPECT_EQ(g_apc.calls.load(), 1);
  EXPECT_EQ(SleepEx(0, TRUE), 0u);
}

}  // namespace
