// Test control of the kernel stand-in: read what the engine did with its
// threads and handles, and steer what the host reports. Inert unless used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::kernel_control {

// ---- threads (by GetCurrentThreadId value) ----
// The name given through the thread-naming exception ("" if none); the
// full name, although the host shows only 15 characters.
std::string thread_name(uint32_t thread_id);
// The priority last set (THREAD_PRIORITY_ERROR_RETURN for an unknown id).
int thread_priority(uint32_t thread_id);
// The stack size the creator asked for, and the size the thread was given
// (at least the request; 0 for an unknown id or a thread not started here).
size_t thread_requested_stack(uint32_t thread_id);
size_t thread_stack_size(uint32_t thread_id);
// Zero-length sleeps (Sleep(0), or SleepEx(0, ...) with no completion to
// run) of the calling thread so far that gave its processor to other threads.
size_t zero_sleep_yields();

enum class thread_state { unknown, suspended, running, exited };
thread_state state_of_thread(uint32_t thread_id);

// Ids of the threads started by CreateThread and _beginthread, in order.
std::vector<uint32_t> created_threads();

// ---- host ----
// Processors reported by GetSystemInfo; 0 restores the host's count.
void set_processor_count(int count);

// The path GetModuleFileNameA answers, as a host path (handed out
// Windows-shaped); "" restores the real executable's. The headless runner
// presents the data folder as the executable's folder this way.
void set_module_path(const std::string& host_path);

// ---- virtual memory ----
struct reservation {
  uintptr_t base;
  size_t size;    // committed, whole pages
  bool top_down;  // MEM_TOP_DOWN was asked for
};
std::vector<reservation> reservations();

// ---- file faults, per path (host or Windows form) ----
// Every open of the path fails with `error` until cleared.
void fail_open(const std::string& path, uint32_t error);
// The next read / write of the path fails with `error` (an overlapped
// transfer starts and completes with it, moving nothing).
void fail_next_read(const std::string& path, uint32_t error);
void fail_next_write(const std::string& path, uint32_t error);
// The next write of the path writes at most `bytes` and reports success.
void short_next_write(const std::string& path, uint32_t bytes);
// The next overlapped transfer of the path is refused at its start with
// `error` (ERROR_HANDLE_EOF gives the end-of-file answer).
void refuse_next_transfer(const std::string& path, uint32_t error);
// The next FlushFileBuffers of a handle of the path fails with `error`.
void fail_next_flush(const std::string& path, uint32_t error);
// The next CloseHandle of a handle of the path reports `error` (the handle is
// closed all the same, as a close whose last write-back failed).
void fail_next_close(const std::string& path, uint32_t error);
// The next MoveFileExA from the path fails with `error`, moving nothing.
void fail_next_rename(const std::string& path, uint32_t error);
void clear_file_faults();

// ---- overlapped transfers ----
// While held, finished transfers keep their completions back (they stay
// unfinished, so CancelIo still aborts them); releasing delivers them in order.
void hold_completions(bool hold);
// Transfers started and not yet delivered (queued, running or held), and
// those of them finished and held back.
size_t pending_transfers();
size_t held_completions();
// Unbuffered transfers refused for breaking the sector rules.
uint64_t unbuffered_refusals();

// ---- handles and waits ----
// Open handles of one kind ("thread", "event", "mutex", "file", ...) or all.
size_t open_handles(const char* kind = nullptr);
// WaitForSingleObject/WaitForMultipleObjects calls so far (any form).
uint64_t wait_calls();
// Threads blocked in a wait on this handle right now (0 for a bad handle),
// so a test can hold off until its waiters are in place.
size_t waiters_on(void* handle);

}  // namespace platform::kernel_control
