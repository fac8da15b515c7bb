// Events, mutexes and critical sections.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "win32/kernel/kernel_threads.h"

namespace platform::win32 {
namespace {

// A manual-reset event stays signalled until it is reset, while an auto-reset one is cleared by
// the wait it satisfies.
class event_object final : public waitable_object {
 public:
  event_object(bool manual, bool initial) : manual_reset(manual), signalled(initial) {}
  const char* kind() const override { return "event"; }
  bool signalled_for(uint32_t) const override { return signalled.load(std::memory_order_relaxed); }
  void acquire_for(uint32_t) override {
    // An auto-reset event lets one waiter through.
    if (!manual_reset) signalled.store(false, std::memory_order_release);
  }
  const bool manual_reset;
  // Changed only under sync_mutex(), but read without it: setting an event
  // that is already set, or resetting one that is not, changes nothing and
  // wakes no one, so those calls (most of a busy program's) leave the mutex
  // every waitable object shares alone.
  std::atomic<bool> signalled;
};

// Can be taken again by its owner, and counts how often. A mutex created owned and then waited on
// once by the same thread has count 2 and needs two releases.
class mutex_object final : public waitable_object {
 public:
  const char* kind() const override { return "mutex"; }
  bool signalled_for(uint32_t thread_id) const override { return owner == 0 || owner == thread_id; }
  void acquire_for(uint32_t thread_id) override {
    owner = thread_id;
    ++count;
  }
  // Zero means that no one owns it, so it can never serve as a thread id here.
  uint32_t owner = 0;
  uint32_t count = 0;
};

// `unchanged` tells, without the mutex, that the change would leave the
// event as it is (and so wake no one); the change itself is made under it.
template <class U, class F>
BOOL with_event(HANDLE handle, U unchanged, F change) {
  auto event = handle_lookup_as<event_object>(handle);
  if (!event) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (unchanged(*event)) return TRUE;
  // Locals are destroyed in reverse order, so declaring this before the lock is what makes the
  // wakes come after the unlock. Swapping the two lines would wake threads into a mutex that is
  // still held.
  deferred_wakes woken;  // made after the unlock
  std::lock_guard<std::mutex> lock(sync_mutex());
  change(*event);
  return TRUE;
}

// Entering and leaving a section have no return value to report misuse with, so the process stops
// here instead of going on without the lock.
[[noreturn]] void section_fault(const char* what) {
  std::fprintf(stderr, "critical section fault: %s\n", what);
  std::abort();
}

std::recursive_mutex& section_lock(LPCRITICAL_SECTION section) {
  if (section == nullptr || section->lock == nullptr) section_fault("used before InitializeCriticalSection");
  return *static_cast<std::recursive_mutex*>(section->lock);
}

}  // namespace
}  // namespace platform::win32

using namespace platform::win32;

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manual_reset, BOOL initial_state, LPCSTR) {
  return handle_insert(std::make_shared<event_object>(manual_reset != FALSE, initial_state != FALSE));
}

BOOL SetEvent(HANDLE event) {
  return with_event(event, [](event_object& e) { return e.signalled.load(std::memory_order_acquire); },
                    [](event_object& e) {
                      // The flag is raised before the wake, since signalled_for reads it to tell
                      // whether a wait may end.
                      e.signalled.store(true, std::memory_order_release);
                      wake_waiters_locked(e);
                    });
}

BOOL ResetEvent(HANDLE event) {
  // No wake is needed: clearing the flag cannot let a waiter through.
  return with_event(event, [](event_object& e) { return !e.signalled.load(std::memory_order_acquire); },
                    [](event_object& e) { e.signalled.store(false, std::memory_order_release); });
}

BOOL PulseEvent(HANDLE event) {
  // Never skipped, not even for an event that is already set: a pulse ends with the event
  // unsignalled, and the short way out would leave it set.
  return with_event(event, [](event_object&) { return false; },
                    [](event_object& e) {
                      e.signalled.store(true, std::memory_order_release);
                      wake_waiters_locked(e);
                      e.signalled.store(false, std::memory_order_release);
                    });
}

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL initial_owner, LPCSTR) {
  auto mutex = std::make_shared<mutex_object>();
  if (initial_owner) {
    // Written without sync_mutex(), because no other thread can reach the object before it has a
    // handle.
    mutex->owner = GetCurrentThreadId();
    mutex->count = 1;
  }
  return handle_insert(mutex);
}

BOOL ReleaseMutex(HANDLE handle) {
  auto mutex = handle_lookup_as<mutex_object>(handle);
  if (!mutex) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(sync_mutex());
  if (mutex->owner != GetCurrentThreadId() || mutex->count == 0) {
    SetLastError(ERROR_NOT_OWNER);
    return FALSE;
  }
  // Only the last release frees the mutex and wakes waiters; earlier ones just undo a repeated
  // wait by the owner.
  if (--mutex->count == 0) {
    mutex->owner = 0;
    wake_waiters_locked(*mutex);
  }
  return TRUE;
}

// Allocates the lock that DeleteCriticalSection frees, so the two calls must be paired. The other
// section calls stop the process while `lock` is null.
void InitializeCriticalSection(LPCRITICAL_SECTION section) {
  section->lock = new std::recursive_mutex;
  section->lock_count = 0;
  section->recursion_count = 0;
  section->owning_thread = 0;
  section->reserved = nullptr;
  section->spin_count = 0;
}

BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION section, DWORD spin_count) {
  InitializeCriticalSection(section);
  // Stored in the structure only; std::recursive_mutex takes no spin count.
  section->spin_count = spin_count;
  return TRUE;
}

void EnterCriticalSection(LPCRITICAL_SECTION section) {
  std::recursive_mutex& lock = section_lock(section);
  // Counted before blocking, so lock_count covers waiting threads as well as entries held. The
  // owner and recursion count are written once the lock is held.
  __atomic_add_fetch(&section->lock_count, 1, __ATOMIC_RELAXED);
  lock.lock();
  __atomic_store_n(&section->owning_thread, GetCurrentThreadId(), __ATOMIC_RELAXED);
  ++section->recursion_count;
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section) {
  std::recursive_mutex& lock = section_lock(section);
  // A failed try returns before lock_count is touched, so there is nothing to undo.
  if (!lock.try_lock()) return FALSE;
  __atomic_add_fetch(&section->lock_count, 1, __ATOMIC_RELAXED);
  __atomic_store_n(&section->owning_thread, GetCurrentThreadId(), __ATOMIC_RELAXED);
  ++section->recursion_count;
  return TRUE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION section) {
  std::recursive_mutex& lock = section_lock(section);
  // The owner is tested first: recursion_count is a plain field that only the owning thread may
  // read or change.
  if (__atomic_load_n(&section->owning_thread, __ATOMIC_RELAXED) != GetCurrentThreadId() ||
      section->recursion_count <= 0) {
    section_fault("left by a thread that does not own it");
  }
  // The owner must be cleared before the unlock. Done after it, the store could wipe out the id of
  // the thread that enters next.
  if (--section->recursion_count == 0) __atomic_store_n(&section->owning_thread, 0u, __ATOMIC_RELAXED);
  __atomic_sub_fetch(&section->lock_count, 1, __ATOMIC_RELAXED);
  lock.unlock();
}

void DeleteCriticalSection(LPCRITICAL_SECTION section) {
  // Deleting twice does nothing, because the first call sets `lock` to null. No thread may hold or
  // wait for the section at this point, as destroying a locked std::recursive_mutex is undefined.
  if (section == nullptr || section->lock == nullptr) return;
  delete static_cast<std::recursive_mutex*>(section->lock);
  section->lock = nullptr;
  section->owning_thread = 0;
  section->recursion_count = 0;
}
