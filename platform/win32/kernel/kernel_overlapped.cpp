// Overlapped transfers: one I/O thread runs them in the order they were
// started (pread/pwrite) and delivers each completion to the thread that
// started it, as a routine in that thread's completion queue, or by setting
// the OVERLAPPED's event when there is no routine. A read started while the
// I/O thread has nothing to do is performed at once by the thread that
// starts it; its completion is delivered the same way.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "common/call_log.h"
#include "win32/kernel/kernel_control.h"
#include "win32/kernel/kernel_errors.h"
#include "win32/kernel/kernel_files.h"
#include "win32/kernel/kernel_threads.h"

namespace platform::win32 {
namespace {

struct transfer {
  std::shared_ptr<file_object> file;
  std::shared_ptr<thread_object> issuer;
  char* buffer = nullptr;
  DWORD size = 0;
  uint64_t offset = 0;
  bool write = false;
  LPOVERLAPPED overlapped = nullptr;
  LPOVERLAPPED_COMPLETION_ROUTINE routine = nullptr;
  DWORD injected_error = 0;  // a test fault delivered by the completion
  // Guarded by io_state::mutex.
  bool done = false;  // performed; result below
  bool cancelled = false;
  DWORD error = ERROR_SUCCESS;
  DWORD bytes = 0;
};

struct io_state {
  std::mutex mutex;
  std::condition_variable work;
  std::deque<std::shared_ptr<transfer>> queue;  // started, not yet performed
  std::vector<std::shared_ptr<transfer>> held;  // performed, completion held back
  std::shared_ptr<transfer> current;  // on the I/O thread now
  std::shared_ptr<transfer> at_once;  // a read performed on its issuing thread now
  bool hold = false;
  bool thread_started = false;
};

io_state& io() {
  static io_state* s = new io_state;
  return *s;
}

// Hands the result to the program: the status words, then the routine on
// the issuing thread (or the event).
// Called with the result fixed (under io_state::mutex, before the call).
void deliver(const std::shared_ptr<transfer>& t) {
  LPOVERLAPPED o = t->overlapped;
  DWORD error = t->cancelled ? ERROR_OPERATION_ABORTED : t->error;
  DWORD bytes = t->cancelled ? 0 : t->bytes;
  o->InternalHigh = bytes;
  __atomic_store_n(&o->Internal, error == ERROR_SUCCESS ? overlapped_status_success : overlapped_status_error_base | error,
                   __ATOMIC_RELEASE);
  if (t->routine) {
    LPOVERLAPPED_COMPLETION_ROUTINE routine = t->routine;
    queue_apc(t->issuer, [routine, error, bytes, o] { routine(error, bytes, o); });
  } else if (o->hEvent) {
    SetEvent(o->hEvent);
  }
}

void perform(transfer& t) {
  if (t.injected_error) {
    t.error = t.injected_error;
    return;
  }
  DWORD total = 0;
  while (total < t.size) {
    ssize_t n = t.write ? ::pwrite(t.file->fd, t.buffer + total, t.size - total, static_cast<off_t>(t.offset + total))
                        : ::pread(t.file->fd, t.buffer + total, t.size - total, static_cast<off_t>(t.offset + total));
    if (n < 0) {
      if (errno == EINTR) continue;
      t.error = errno == ENOSPC ? ERROR_DISK_FULL : (t.write ? ERROR_WRITE_FAULT : ERROR_READ_FAULT);
      break;
    }
    if (n == 0) break;  // the end of the file: what was there is the result
    total += static_cast<DWORD>(n);
  }
  t.bytes = total;
}

// After `t` is performed (with the mutex held): held back, or delivered (the
// mutex released around the delivery). `slot` is where it was running.
void finish_locked(std::unique_lock<std::mutex>& lock, const std::shared_ptr<transfer>& t,
                   std::shared_ptr<transfer>& slot) {
  io_state& s = io();
  t->done = true;  // from here a cancel no longer touches it
  // A transfer cancelled while it ran is delivered as aborted only now, so
  // the buffer is no longer written once its routine can run.
  if (s.hold && !t->cancelled) {
    s.held.push_back(t);
    slot.reset();
    return;
  }
  lock.unlock();
  deliver(t);
  lock.lock();
  slot.reset();  // counted as pending until its completion is queued
}

void io_thread_main() {
  io_state& s = io();
  std::unique_lock<std::mutex> lock(s.mutex);
  for (;;) {
    s.work.wait(lock, [&] { return !s.queue.empty(); });
    std::shared_ptr<transfer> t = s.queue.front();
    s.queue.pop_front();
    s.current = t;
    lock.unlock();
    perform(*t);
    lock.lock();
    finish_locked(lock, t, s.current);
  }
}

}  // namespace

DWORD overlapped_start(const std::shared_ptr<file_object>& file, void* buffer, DWORD size, uint64_t offset,
                       bool write, LPOVERLAPPED overlapped, LPOVERLAPPED_COMPLETION_ROUTINE routine) {
  if (overlapped == nullptr || (buffer == nullptr && size > 0) || !file->overlapped()) return ERROR_INVALID_PARAMETER;
  if (!(file->access & (write ? GENERIC_WRITE : GENERIC_READ))) return ERROR_ACCESS_DENIED;
  if (!unbuffered_transfer_allowed(*file, buffer, offset, size)) return ERROR_INVALID_PARAMETER;
  if (DWORD refused = take_start_fault(file->host_path)) return refused;
  if (!write && size > 0) {
    struct stat st;
    if (::fstat(file->fd, &st) != 0) return error_from_errno(errno);
    if (offset >= static_cast<uint64_t>(st.st_size)) return ERROR_HANDLE_EOF;
  }
  auto t = std::make_shared<transfer>();
  t->file = file;
  t->issuer = current_thread_object();
  t->buffer = static_cast<char*>(buffer);
  t->size = size;
  t->offset = offset;
  t->write = write;
  t->overlapped = overlapped;
  t->routine = routine;
  t->injected_error = write ? take_write_fault(file->host_path) : take_read_fault(file->host_path);
  overlapped->Internal = overlapped_status_pending;
  overlapped->InternalHigh = 0;
  if (!routine && overlapped->hEvent) ResetEvent(overlapped->hEvent);

  io_state& s = io();
  std::unique_lock<std::mutex> lock(s.mutex);
  // A read that finds no transfer queued or running is performed here and
  // now, on the thread that started it: its completion still goes to this
  // thread's queue and its routine runs only in an alertable wait, as for
  // any other transfer, but no thread has to be woken for it and none for
  // its completion. Reads behind other transfers keep their order on the
  // I/O thread.
  if (!write && s.queue.empty() && !s.current && !s.at_once) {
    s.at_once = t;
    lock.unlock();
    perform(*t);
    lock.lock();
    finish_locked(lock, t, s.at_once);
    return ERROR_SUCCESS;
  }
  if (!s.thread_started) {
    std::thread(io_thread_main).detach();
    s.thread_started = true;
  }
  s.queue.push_back(t);
  lock.unlock();
  s.work.notify_one();
  return ERROR_SUCCESS;
}

void overlapped_cancel(const file_object* file, uint32_t thread_id) {
  std::vector<std::shared_ptr<transfer>> aborted;
  io_state& s = io();
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    auto matches = [&](const std::shared_ptr<transfer>& t) {
      return t->file.get() == file && (thread_id == 0 || t->issuer->id == thread_id);
    };
    for (auto it = s.queue.begin(); it != s.queue.end();) {
      if (matches(*it)) {
        (*it)->cancelled = true;
        aborted.push_back(*it);
        it = s.queue.erase(it);
      } else {
        ++it;
      }
    }
    for (auto it = s.held.begin(); it != s.held.end();) {
      if (matches(*it)) {
        (*it)->cancelled = true;
        aborted.push_back(*it);
        it = s.held.erase(it);
      } else {
        ++it;
      }
    }
    // One on the I/O thread right now is aborted too; that thread delivers it.
    if (s.current && !s.current->done && matches(s.current)) s.current->cancelled = true;
    if (s.at_once && !s.at_once->done && matches(s.at_once)) s.at_once->cancelled = true;
  }
  for (const auto& t : aborted) deliver(t);
}

}  // namespace platform::win32

namespace platform::kernel_control {

using namespace platform::win32;

void hold_completions(bool hold) {
  std::vector<std::shared_ptr<transfer>> released;
  io_state& s = io();
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    s.hold = hold;
    if (!hold) released.swap(s.held);
  }
  for (const auto& t : released) deliver(t);
}

size_t pending_transfers() {
  io_state& s = io();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.queue.size() + s.held.size() + (s.current ? 1 : 0) + (s.at_once ? 1 : 0);
}

size_t held_completions() {
  io_state& s = io();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.held.size();
}

}  // namespace platform::kernel_control

using namespace platform::win32;

namespace {

BOOL transfer_with_routine(HANDLE handle, void* buffer, DWORD size, bool write, LPOVERLAPPED overlapped,
                           LPOVERLAPPED_COMPLETION_ROUTINE completion_routine) {
  auto file = file_of(handle);
  if (!file) return FALSE;
  if (completion_routine == nullptr || overlapped == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DWORD refused =
      overlapped_start(file, buffer, size, overlapped_offset(overlapped), write, overlapped, completion_routine);
  if (refused) {
    SetLastError(refused);
    return FALSE;
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

}  // namespace

BOOL ReadFileEx(HANDLE handle, LPVOID buffer, DWORD bytes_to_read, LPOVERLAPPED overlapped,
                LPOVERLAPPED_COMPLETION_ROUTINE completion_routine) {
  return transfer_with_routine(handle, buffer, bytes_to_read, false, overlapped, completion_routine);
}

BOOL WriteFileEx(HANDLE handle, LPCVOID buffer, DWORD bytes_to_write, LPOVERLAPPED overlapped,
                 LPOVERLAPPED_COMPLETION_ROUTINE completion_routine) {
  return transfer_with_routine(handle, const_cast<void*>(buffer), bytes_to_write, true, overlapped,
                               completion_routine);
}

BOOL CancelIo(HANDLE handle) {
  auto file = file_of(handle);
  if (!file) return FALSE;
  platform::call_log_record("win32", "CancelIo", file->windows_path);
  overlapped_cancel(file.get(), GetCurrentThreadId());
  return TRUE;
}
