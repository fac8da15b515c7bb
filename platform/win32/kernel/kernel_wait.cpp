// Waits: a waiting thread registers a wait block on every object it names;
// whoever changes an object hands it to the satisfied waits in arrival
// order while holding the sync mutex. Hand-off by the signaller is what lets
// PulseEvent release exactly the threads waiting at that moment.
#include <sched.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <chrono>

#include "common/game_clock.h"
#include "win32/kernel/kernel_control.h"
#include "win32/kernel/kernel_threads.h"

namespace platform::win32 {
namespace {

bool try_satisfy_locked(wait_block& wait) {
  if (wait.objects.empty()) return false;
  if (wait.wait_all) {
    for (waitable_object* o : wait.objects) {
      if (!o->signalled_for(wait.thread_id)) return false;
    }
    for (waitable_object* o : wait.objects) o->acquire_for(wait.thread_id);
    __atomic_store_n(&wait.satisfied, 0, __ATOMIC_RELEASE);
    return true;
  }
  for (size_t i = 0; i < wait.objects.size(); ++i) {
    if (wait.objects[i]->signalled_for(wait.thread_id)) {
      wait.objects[i]->acquire_for(wait.thread_id);
      __atomic_store_n(&wait.satisfied, static_cast<int>(i), __ATOMIC_RELEASE);
      return true;
    }
  }
  return false;
}

// How long a registered wait watches for its hand-off before it blocks: the
// waits of a pipeline (a worker for its next job, an I/O thread for its next
// transfer, a driver for its completion) often end within a few tens of
// microseconds, and on a busy machine a blocked thread can take far longer
// than that to get a processor back once it is woken.
// A thread whose last wait timed out, or was handed its object only after
// longer than that, is idle rather than in a pipeline: it blocks at once, so
// idle threads that wake on their time-outs, or are woken now and then for
// a little work, do not spin (a busy machine has no processor to spare for
// a watch that would not have paid).
constexpr auto wait_spin = std::chrono::microseconds(50);
thread_local bool t_last_wait_handed_off = true;

// Watches, without the sync mutex, for the wait to be handed its object or
// an APC to arrive, for at most wait_spin (and never past the deadline).
void spin_before_block(const wait_block& wait, const thread_object& self, bool alertable,
                       std::chrono::steady_clock::time_point deadline, bool timed) {
  auto until = std::chrono::steady_clock::now() + wait_spin;
  if (timed && deadline < until) until = deadline;
  for (;;) {
    for (int i = 0; i < 32; ++i) {
      if (__atomic_load_n(&wait.satisfied, __ATOMIC_ACQUIRE) >= 0) return;
      if (alertable && self.apc_count.load(std::memory_order_acquire) != 0) return;
      __builtin_ia32_pause();
    }
    if (std::chrono::steady_clock::now() >= until) return;
  }
}

thread_local deferred_wakes* t_deferred_wakes = nullptr;

// Wakes the wait's thread now, or after the caller's unlock when it holds a
// deferred_wakes with room. Under sync_mutex().
void wake_locked(wait_block& wait) {
  deferred_wakes* later = t_deferred_wakes;
  if (later == nullptr || later->count >= deferred_wakes::capacity) {
    wait.wake.notify_one();
    return;
  }
  __atomic_store_n(&wait.notify_pending, 1, __ATOMIC_RELAXED);
  later->waits[later->count++] = &wait;
}

// Keeps a wait's block alive until a signaller that took its wake out of the
// mutex has made it.
struct wake_owed_guard {
  explicit wake_owed_guard(const wait_block& w) : wait(w) {}
  ~wake_owed_guard() {
    for (int spins = 0; __atomic_load_n(&wait.notify_pending, __ATOMIC_ACQUIRE) != 0; ++spins) {
      if (spins < 64) {
        __builtin_ia32_pause();
      } else {
        sched_yield();
      }
    }
  }
  const wait_block& wait;
};

// A satisfied wait on its way out wakes the waits that the same change
// satisfied and whose thread nobody has woken yet (they are still
// registered: a wait leaves its objects' lists only under the mutex).
void pass_on_wakes_locked(const wait_block& wait) {
  for (waitable_object* o : wait.objects) {
    for (wait_block* other : o->waiters) {
      if (!other->wake_owed) continue;
      other->wake_owed = false;
      wake_locked(*other);
    }
  }
}

void real_sleep_ms(DWORD milliseconds) {
  if (milliseconds == INFINITE) {
    for (;;) pause();
  }
  timespec remaining{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&remaining, &remaining) != 0) {
  }
}

// Waits on `objects` (may be empty for an alertable sleep). The caller has
// validated the handles and keeps the objects alive.
DWORD wait_core(const wait_objects& objects, bool wait_all, DWORD milliseconds, bool alertable) {
  std::shared_ptr<thread_object> self = current_thread_object();
  wait_block wait;
  wait.thread_id = self->id;
  wait.objects = objects;
  wait.wait_all = wait_all;
  wait.alertable = alertable;

  // Both end after the lock below: first the wakes this wait passes on,
  // then the wait for a wake of its own that a signaller still makes.
  wake_owed_guard owed(wait);
  deferred_wakes passed_on;
  std::unique_lock<std::mutex> lock(sync_mutex());
  auto apc_pending = [&] { return alertable && !self->apcs.empty(); };
  if (apc_pending()) {
    lock.unlock();
    run_apcs();
    return WAIT_IO_COMPLETION;
  }
  if (try_satisfy_locked(wait)) return WAIT_OBJECT_0 + static_cast<DWORD>(wait.satisfied);
  if (milliseconds == 0) return WAIT_TIMEOUT;

  for (waitable_object* o : wait.objects) o->waiters.push_back(&wait);
  self->current_wait = &wait;
  const auto registered = std::chrono::steady_clock::now();
  const auto deadline = registered + std::chrono::milliseconds(milliseconds);
  // Registered first, so a signal or pulse from here on is handed to it.
  if (t_last_wait_handed_off) {
    lock.unlock();
    spin_before_block(wait, *self, alertable, deadline, milliseconds != INFINITE);
    lock.lock();
  }
  while (wait.satisfied < 0 && !apc_pending()) {
    if (milliseconds == INFINITE) {
      wait.wake.wait(lock);
    } else if (wait.wake.wait_until(lock, deadline) == std::cv_status::timeout) {
      break;
    }
  }
  if (wait.satisfied >= 0) pass_on_wakes_locked(wait);
  for (waitable_object* o : wait.objects) {
    auto& list = o->waiters;
    list.erase(std::remove(list.begin(), list.end(), &wait), list.end());
  }
  self->current_wait = nullptr;
  t_last_wait_handed_off =
      (wait.satisfied >= 0 || apc_pending()) && std::chrono::steady_clock::now() - registered < wait_spin;
  if (wait.satisfied >= 0) return WAIT_OBJECT_0 + static_cast<DWORD>(wait.satisfied);
  if (apc_pending()) {
    lock.unlock();
    run_apcs();
    return WAIT_IO_COMPLETION;
  }
  return WAIT_TIMEOUT;
}

DWORD wait_handles(DWORD count, const HANDLE* handles, bool wait_all, DWORD milliseconds, bool alertable) {
  count_wait_call();
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || handles == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  std::array<std::shared_ptr<waitable_object>, MAXIMUM_WAIT_OBJECTS> held;
  wait_objects objects;
  for (DWORD i = 0; i < count; ++i) {
    auto o = handle_lookup_as<waitable_object>(handles[i]);
    if (!o) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    if (wait_all && std::find(objects.begin(), objects.end(), o.get()) != objects.end()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return WAIT_FAILED;
    }
    objects.push_back(o.get());
    held[i] = std::move(o);
  }
  return wait_core(objects, wait_all, milliseconds, alertable);
}

}  // namespace

void wake_waiters_locked(waitable_object& object) {
  // The list does not change here: satisfied waits stay registered until
  // their thread wakes and removes them. Every wait the change satisfies is
  // satisfied here, in arrival order; but only the first one's thread is
  // woken by the caller. Each wake of a blocked thread is a system call, and
  // the caller (a thread setting an event that many workers sleep on) has
  // better things to do: the woken thread wakes the rest as it leaves.
  bool woken = false;
  for (wait_block* wait : object.waiters) {
    if (wait->satisfied >= 0) continue;
    if (!object.signalled_for(wait->thread_id)) continue;
    if (!try_satisfy_locked(*wait)) continue;
    if (woken) {
      wait->wake_owed = true;
    } else {
      wake_locked(*wait);
      woken = true;
    }
  }
}

deferred_wakes::deferred_wakes() : outer(t_deferred_wakes) { t_deferred_wakes = this; }

deferred_wakes::~deferred_wakes() {
  t_deferred_wakes = outer;
  for (int i = 0; i < count; ++i) {
    wait_block& wait = *waits[i];
    wait.wake.notify_one();
    // The block may be gone the moment this store is seen.
    __atomic_store_n(&wait.notify_pending, 0, __ATOMIC_RELEASE);
  }
}

}  // namespace platform::win32

using namespace platform::win32;

DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds) {
  return wait_handles(1, &object, false, milliseconds, false);
}

DWORD WaitForSingleObjectEx(HANDLE object, DWORD milliseconds, BOOL alertable) {
  return wait_handles(1, &object, false, milliseconds, alertable != FALSE);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL wait_all, DWORD milliseconds) {
  return wait_handles(count, objects, wait_all != FALSE, milliseconds, false);
}

DWORD WaitForMultipleObjectsEx(DWORD count, const HANDLE* objects, BOOL wait_all, DWORD milliseconds,
                               BOOL alertable) {
  return wait_handles(count, objects, wait_all != FALSE, milliseconds, alertable != FALSE);
}

namespace {
thread_local size_t t_zero_sleep_yields = 0;
}  // namespace

size_t platform::kernel_control::zero_sleep_yields() { return t_zero_sleep_yields; }

void Sleep(DWORD milliseconds) { SleepEx(milliseconds, FALSE); }

DWORD SleepEx(DWORD milliseconds, BOOL alertable) {
  if (alertable && run_apcs()) return WAIT_IO_COMPLETION;
  if (milliseconds == 0) {
    // The rest of the time slice goes only to a ready thread of the same
    // priority or above: a thread raised above normal, with every other one
    // at normal or below, goes on at once. The host cannot rank this
    // process's threads against the rest of the machine, so a raised thread
    // does not give its processor away at all (on a busy machine a yield
    // there costs a whole time slice).
    if (own_thread_priority() <= THREAD_PRIORITY_NORMAL) {
      ++t_zero_sleep_yields;
      sched_yield();
    }
    return 0;
  }
  if (platform::game_clock_is_driven() && platform::game_clock_is_main_thread()) {
    // The main thread's timed sleeps are game time: under a driven clock
    // they pass at once and move the clock on.
    if (milliseconds != INFINITE) {
      platform::game_clock_advance_ms(static_cast<double>(milliseconds));
      if (alertable && run_apcs()) return WAIT_IO_COMPLETION;
      return 0;
    }
  }
  if (current_thread_object()->game_clock_sleeps) {
    platform::game_clock_sleep_ms(milliseconds);
    if (alertable && run_apcs()) return WAIT_IO_COMPLETION;
    return 0;
  }
  if (alertable) {
    DWORD result = wait_core({}, false, milliseconds, true);
    return result == WAIT_IO_COMPLETION ? result : 0;
  }
  real_sleep_ms(milliseconds);
  return 0;
}

BOOL SwitchToThread() {
  sched_yield();
  return TRUE;
}
