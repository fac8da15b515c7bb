// Thread records and waits inside the kernel stand-in (shared by the kernel,
// the C run time's _beginthread and the overlapped-file I/O thread).
#pragma once

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "win32/kernel/kernel_handles.h"
#include "win32/win_kernel.h"

namespace platform::win32 {

// The objects of one wait, held in place: a wait never allocates, so the
// job workers' waits cost the heap nothing.
struct wait_objects {
  waitable_object* items[MAXIMUM_WAIT_OBJECTS];
  size_t count = 0;

  void push_back(waitable_object* o) { items[count++] = o; }
  bool empty() const { return count == 0; }
  size_t size() const { return count; }
  waitable_object* operator[](size_t i) const { return items[i]; }
  waitable_object* const* begin() const { return items; }
  waitable_object* const* end() const { return items + count; }
};

// One wait in progress (WaitFor*, alertable SleepEx). Lives on the waiting
// thread's stack; guarded by sync_mutex().
struct wait_block {
  uint32_t thread_id = 0;
  wait_objects objects;
  bool wait_all = false;
  bool alertable = false;
  int satisfied = -1;  // index of the object that ended a wait-any; 0 for wait-all
  // Satisfied by a change that released several waits at once, and not yet
  // woken: the first of them to wake wakes it (see wake_waiters_locked).
  bool wake_owed = false;
  // Set under sync_mutex() when a signaller takes the wake to make after it
  // lets the mutex go; cleared once its notify is done. The wait's thread
  // does not leave (and free the block) while it is set.
  int notify_pending = 0;
  std::condition_variable wake;
};

class thread_object final : public waitable_object {
 public:
  const char* kind() const override { return "thread"; }
  bool signalled_for(uint32_t) const override { return exited; }

  // Fixed once the thread runs.
  uint32_t id = 0;
  pthread_t pthread{};
  bool created_here = false;       // by CreateThread or _beginthread
  bool game_clock_sleeps = false;  // _beginthread: Sleep waits on the game clock
  size_t requested_stack = 0;
  size_t actual_stack = 0;
  LPTHREAD_START_ROUTINE start = nullptr;
  void* parameter = nullptr;

  // Guarded by sync_mutex().
  bool started = false;  // the thread has reported its id
  bool exited = false;
  DWORD exit_code = STILL_ACTIVE;
  DWORD suspend_count = 0;
  int priority = THREAD_PRIORITY_NORMAL;
  std::string name;
  std::deque<std::function<void()>> apcs;
  // The length of `apcs`, readable without the lock: an alertable sleep that
  // polls an empty queue (the file driver's loop) then takes no lock that
  // every other kernel object shares.
  std::atomic<uint32_t> apc_count{0};
  wait_block* current_wait = nullptr;
  std::condition_variable gate;  // start-up hand-shake and the suspend gate
};

// The calling thread's record (made on first use for threads not started here).
std::shared_ptr<thread_object> current_thread_object();
// The calling thread's recorded priority. A thread the layer has not met yet
// is not registered by the call (it allocates nothing, so it is safe inside
// the heap's own back-off): it runs at normal priority.
int own_thread_priority();

// The newest record with this id, or null.
std::shared_ptr<thread_object> thread_by_id(uint32_t id);

// Every record, oldest first.
std::vector<std::shared_ptr<thread_object>> all_threads();

// Starts a thread (CreateThread's work); `game_clock_sleeps` marks threads
// whose Sleep waits on the game clock.
HANDLE start_thread(SIZE_T stack_size, LPTHREAD_START_ROUTINE start, void* parameter, DWORD flags,
                    DWORD* thread_id, bool game_clock_sleeps);

// Queues a routine to run on `thread` inside its next alertable wait.
// False once the thread has ended.
bool queue_apc(const std::shared_ptr<thread_object>& thread, std::function<void()> routine);

// Runs the calling thread's queued routines; true if any ran.
bool run_apcs();

// Processors reported to the engine (the test override, else the host's).
int processor_count();
// Whether a test or the launcher forced the count above.
bool processor_count_forced();

// Counts one wait call (for kernel_control::wait_calls).
void count_wait_call();

}  // namespace platform::win32
