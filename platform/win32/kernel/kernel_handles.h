// The process-wide handle table of the Windows stand-in, for the stand-ins
// that hand out handles of their own (windows, files, kit objects).
//
// A handle names one reference-counted kernel object. Handle values are
// multiples of 4 that are never reused, so a closed or made-up handle fails
// as on Windows (ERROR_INVALID_HANDLE) instead of reaching another object.
//
// Waitable kinds derive from waitable_object; their state is guarded by
// sync_mutex(), and after any change that may satisfy a wait the owner calls
// wake_waiters_locked() while still holding it.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "win32/win_types.h"

namespace platform::win32 {

class kernel_object {
 public:
  virtual ~kernel_object() = default;
  // Short kind name: "thread", "event", "mutex", "file", "process", ...
  virtual const char* kind() const = 0;
  // Called when the last handle naming the object is closed (the object may
  // live on while others hold references, e.g. a running thread).
  virtual void on_last_handle_closed() {}

  // Handles naming the object (kept by the table).
  size_t open_handles = 0;
};

struct wait_block;

class waitable_object : public kernel_object {
 public:
  // Under sync_mutex(): whether a wait by `thread_id` would be satisfied now.
  virtual bool signalled_for(uint32_t thread_id) const = 0;
  // Under sync_mutex(): the side effect of satisfying a wait by `thread_id`
  // (an auto-reset event clears, a mutex takes its owner). Default: none.
  virtual void acquire_for(uint32_t thread_id) {}

  // Waits in progress on this object, in arrival order (sync_mutex()).
  std::vector<wait_block*> waiters;
};

// Guards the state of every waitable object and every wait in progress.
std::mutex& sync_mutex();

// Under sync_mutex(): hands `object` to the waits it now satisfies, oldest
// first (each satisfied wait calls acquire_for, so an auto-reset event or a
// mutex goes to one waiter only).
void wake_waiters_locked(waitable_object& object);

// The wakes a thread makes while it holds sync_mutex(), made instead once it
// has let the mutex go: a thread woken while its waker still holds the mutex
// wakes only to block on it again (two more kernel calls and a second trip
// through the scheduler before it runs). Declared before the lock in the
// scope that takes it, so its end comes after the unlock. Without one (or
// with it full) the wakes are made under the mutex, as before.
struct deferred_wakes {
  deferred_wakes();
  ~deferred_wakes();
  deferred_wakes(const deferred_wakes&) = delete;
  deferred_wakes& operator=(const deferred_wakes&) = delete;
  enum { capacity = 16 };
  deferred_wakes* outer;
  int count = 0;
  struct wait_block* waits[capacity];
};

// Adds a handle for `object` (one more reference). Never fails.
HANDLE handle_insert(std::shared_ptr<kernel_object> object);

// The object named by `handle` (GetCurrentThread()'s pseudo handle names the
// calling thread), or null for an invalid or closed handle.
std::shared_ptr<kernel_object> handle_lookup(HANDLE handle);

template <class T>
std::shared_ptr<T> handle_lookup_as(HANDLE handle) {
  return std::dynamic_pointer_cast<T>(handle_lookup(handle));
}

// Removes the handle; false for an invalid or closed one.
bool handle_remove(HANDLE handle);

// Open handles, of one kind or ("" / null) of every kind.
size_t handle_open_count(const char* kind = nullptr);

}  // namespace platform::win32
