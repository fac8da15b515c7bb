// Threads over POSIX threads: a start gate for CREATE_SUSPENDED, recorded
// priorities and stack sizes, naming through the debugger exception, the
// completion-routine queue, thread-local slots and the last error.
#include "win32/kernel/kernel_threads.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "common/call_log.h"
#include "common/host_thread.h"
#include "win32/kernel/kernel_control.h"

namespace platform::win32 {
namespace {

// Every thread that gets a record stays here for good: nothing removes entries from all or by_id,
// so an ended thread can still be looked up for its exit state or stack sizes. When the host
// reuses an id, by_id moves on to the newer record while all keeps both.
struct thread_registry {
  std::vector<std::shared_ptr<thread_object>> all;  // oldest first
  std::unordered_map<uint32_t, std::shared_ptr<thread_object>> by_id;
  std::unordered_map<uint32_t, std::string> names;  // names given by id, also to unknown ids
  std::vector<uint32_t> created;                   // ids of threads started here, in order
};

// Guarded by sync_mutex(); never destroyed.
thread_registry& registry() {
  // Allocated once and deliberately leaked, because detached threads may still register or look
  // each other up while static destructors run at process exit.
  static thread_registry* r = new thread_registry;
  return *r;
}

// Zero means no override, so processor_count asks the host.
std::atomic<int> g_processor_override{0};
std::atomic<uint64_t> g_wait_calls{0};

// The caller must hold sync_mutex(), which is not recursive. Both ways of getting a record,
// thread_entry and current_thread_object, pass through here.
void register_locked(const std::shared_ptr<thread_object>& t) {
  thread_registry& r = registry();
  r.all.push_back(t);
  r.by_id[t->id] = t;
  r.names.erase(t->id);  // a reused id starts without the old thread's name
  if (t->created_here) r.created.push_back(t->id);
}

// Ends a thread's record once: a second call returns early, so the first exit code stands. Waiters
// are woken under the same lock that sets exited, so a woken waiter finds the exit code already in
// place.
void mark_exited(thread_object& t, DWORD code) {
  // Routines that never ran are swapped into this local, declared outside the locked block, so
  // that their captures are destroyed after the mutex is released. A capture's destructor that
  // took sync_mutex() would otherwise deadlock.
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard<std::mutex> lock(sync_mutex());
    if (t.exited) return;
    t.exited = true;
    t.exit_code = code;
    dropped.swap(t.apcs);
    t.apc_count.store(0, std::memory_order_relaxed);
    wake_waiters_locked(t);
  }
}

// The calling thread's record. Threads not started here get one on first use
// and are marked ended when the thread's locals are torn down.
struct thread_slot {
  std::shared_ptr<thread_object> self;
  ~thread_slot() {
    // Threads started here are skipped because thread_entry marks them with their real return
    // value; a foreign thread has no such value, so it ends with 0.
    if (self && !self->created_here) mark_exited(*self, 0);
  }
};
thread_local thread_slot t_slot;

thread_local DWORD t_last_error = ERROR_SUCCESS;

uint32_t own_thread_id() { return host_thread_id(); }

// Runs first on each new thread: publishes the id, waits at the start gate, runs the caller's
// routine and records its result. The argument is a heap-allocated shared_ptr that this function
// takes over and deletes; start_thread deletes it only when pthread_create fails.
void* thread_entry(void* argument) {
  auto* holder = static_cast<std::shared_ptr<thread_object>*>(argument);
  std::shared_ptr<thread_object> self = std::move(*holder);
  delete holder;
  t_slot.self = self;
  {
    std::unique_lock<std::mutex> lock(sync_mutex());
    // The id and pthread handle are filled in before started is set, all under one lock, so the
    // creator waiting in start_thread sees them complete. Registration also comes before the gate
    // wait, which lets a suspended thread be found by id.
    self->id = own_thread_id();
    self->pthread = pthread_self();
    self->started = true;
    register_locked(self);
    // The creator waiting for started and this thread waiting for its resume share one condition
    // variable, hence notify_all and a loop around each wait.
    self->gate.notify_all();
    while (self->suspend_count > 0) self->gate.wait(lock);
  }
  DWORD code = self->start(self->parameter);
  mark_exited(*self, code);
  return nullptr;
}

// Turns a requested stack size into the one given to the host. Example without the sanitizer: 8
// KiB rounds up to 64 KiB and is then raised to 1 MiB, while 0x180001 becomes 0x190000. A request
// of 0 gets the floor.
size_t stack_for(SIZE_T requested) {
  // Windows reserves at least the image's default (1 MiB) and rounds to the
  // 64 KiB allocation granularity; a smaller request (the file driver asks
  // for 8 KiB) only sets what is committed at first.
#if defined(RUVADE_SANITIZE)
  const size_t floor_size = 4u << 20;  // instrumented frames are larger
#else
  const size_t floor_size = 1u << 20;
#endif
  size_t rounded = (static_cast<size_t>(requested) + 0xFFFFu) & ~static_cast<size_t>(0xFFFFu);
  return std::max(rounded, floor_size);
}

void write_host_thread_name(uint32_t id, const std::string& name) {
  std::string shortened = name.substr(0, 15);  // the host keeps 15 characters
  if (id == own_thread_id()) {
    pthread_setname_np(pthread_self(), shortened.c_str());
    return;
  }
  // Another thread: by id through /proc, so a thread that has just ended
  // cannot be touched through a stale pthread_t.
  char path[64];
  // The comm file takes the raw bytes without a terminator. If the thread is gone the open fails
  // and the name is quietly skipped, since a host name is a convenience and the registry already
  // holds the full text.
  std::snprintf(path, sizeof path, "/proc/self/task/%" PRIu32 "/comm", id);
  int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return;
  ssize_t written = write(fd, shortened.data(), shortened.size());
  (void)written;
  close(fd);
}

// Stores the full name under the lock, then writes the shortened host name after releasing it, so
// file access does not hold up every wait and wake. A null name is stored as empty text.
void name_thread(uint32_t id, const char* name) {
  std::string text = name ? name : "";
  bool running = true;  // an id we never saw may still be one of our threads
  {
    std::lock_guard<std::mutex> lock(sync_mutex());
    thread_registry& r = registry();
    r.names[id] = text;
    auto it = r.by_id.find(id);
    if (it != r.by_id.end()) {
      it->second->name = text;
      // A thread known to have ended keeps its new name in the registry, but the host is not
      // touched, because its id may by now belong to another thread.
      running = !it->second->exited;
    }
  }
  if (running) write_host_thread_name(id, text);
}

// Thread-local slots: 64 + 1024 as on Windows. Freeing a slot empties it in
// every thread, which the generation per slot gives without visiting them.
constexpr DWORD tls_slot_count = 1088;
// The mutex serialises TlsAlloc and TlsFree. TlsGetValue and TlsSetValue take no lock and rely on
// the atomics, so a lookup costs two atomic loads.
struct tls_table {
  std::mutex mutex;
  std::atomic<bool> used[tls_slot_count] = {};
  std::atomic<uint32_t> generation[tls_slot_count] = {};
};
// Leaked like the registry, so threads still running at process exit can go on using their slots.
tls_table& tls() {
  static tls_table* t = new tls_table;
  return *t;
}
struct tls_values {
  void* value[tls_slot_count];
  uint32_t generation[tls_slot_count];
};
// Thread-local storage starts zeroed, so each stamp begins at 0. TlsAlloc raises a slot's
// generation to at least 1 before handing it out, and a slot this thread has not set therefore
// reads as null.
thread_local tls_values t_tls;

}  // namespace

// Returns the caller's record, creating and registering one the first time a foreign thread asks.
// It takes sync_mutex() on that first call, so it must not be called with the lock held.
std::shared_ptr<thread_object> current_thread_object() {
  if (t_slot.self) return t_slot.self;
  auto t = std::make_shared<thread_object>();
  t->id = own_thread_id();
  t->pthread = pthread_self();
  t->started = true;
  {
    std::lock_guard<std::mutex> lock(sync_mutex());
    register_locked(t);
  }
  t_slot.self = t;
  return t;
}

int own_thread_priority() {
  // Uses an atomic load in place of the lock, pairing with the atomic store in SetThreadPriority.
  // A thread without a record counts as normal priority and does not get one created here.
  return t_slot.self ? __atomic_load_n(&t_slot.self->priority, __ATOMIC_RELAXED) : THREAD_PRIORITY_NORMAL;
}

// Takes sync_mutex() itself, so callers that need the lock for a field must take it after this
// returns. The shared pointer keeps the record alive in between.
std::shared_ptr<thread_object> thread_by_id(uint32_t id) {
  std::lock_guard<std::mutex> lock(sync_mutex());
  auto it = registry().by_id.find(id);
  return it == registry().by_id.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<thread_object>> all_threads() {
  std::lock_guard<std::mutex> lock(sync_mutex());
  // A copied snapshot, oldest first and including ended threads; callers can walk it without the
  // lock.
  return registry().all;
}

// Creates a detached thread and returns once it has reported its id, whether or not it starts
// suspended. Nothing joins it: its end is seen through the record's exited flag and the waiters
// that mark_exited wakes.
HANDLE start_thread(SIZE_T stack_size, LPTHREAD_START_ROUTINE start, void* parameter, DWORD flags,
                    DWORD* thread_id, bool game_clock_sleeps) {
  if (start == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto t = std::make_shared<thread_object>();
  t->created_here = true;
  t->game_clock_sleeps = game_clock_sleeps;
  t->requested_stack = stack_size;
  t->actual_stack = stack_for(stack_size);
  t->start = start;
  t->parameter = parameter;
  // Set before pthread_create, while no other thread can see the record, so no lock is needed and
  // the new thread cannot slip past the gate.
  t->suspend_count = (flags & CREATE_SUSPENDED) ? 1 : 0;

  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, t->actual_stack);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  // The new thread gets its own reference, which keeps the record alive however soon the caller
  // closes the handle.
  auto* holder = new std::shared_ptr<thread_object>(t);
  pthread_t pthread;
  int failed = pthread_create(&pthread, &attributes, thread_entry, holder);
  pthread_attr_destroy(&attributes);
  if (failed) {
    delete holder;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  {
    // The id is known once the thread has reported it; it then waits at the
    // gate while suspended.
    std::unique_lock<std::mutex> lock(sync_mutex());
    while (!t->started) t->gate.wait(lock);
  }
  if (thread_id) *thread_id = t->id;
  call_log_record("win32", "CreateThread",
                  "id=" + std::to_string(t->id) + " stack=" + std::to_string(stack_size) +
                      ((flags & CREATE_SUSPENDED) ? " suspended" : ""));
  return handle_insert(t);
}

// Queues a routine for the thread to run itself in run_apcs. Returns false once the thread has
// ended, as nothing would run it; checking exited under the lock means no routine can slip in
// after mark_exited has emptied the queue.
bool queue_apc(const std::shared_ptr<thread_object>& thread, std::function<void()> routine) {
  std::lock_guard<std::mutex> lock(sync_mutex());
  if (thread->exited) return false;
  thread->apcs.push_back(std::move(routine));
  thread->apc_count.fetch_add(1, std::memory_order_release);
  // Only an alertable wait is woken. In any other state the routine stays queued until the thread
  // next calls run_apcs.
  if (thread->current_wait && thread->current_wait->alertable) thread->current_wait->wake.notify_one();
  return true;
}

// Runs the caller's queued routines in first-in, first-out order and reports whether any ran. The
// loop rechecks the queue each time, so a routine queued by another routine runs in the same call.
bool run_apcs() {
  const std::shared_ptr<thread_object>& self = current_thread_object();
  bool ran = false;
  for (;;) {
    // Lets the common empty case return without touching the global mutex. The acquire load pairs
    // with the release increment in queue_apc.
    if (self->apc_count.load(std::memory_order_acquire) == 0) break;
    std::function<void()> routine;
    {
      std::lock_guard<std::mutex> lock(sync_mutex());
      if (self->apcs.empty()) break;
      routine = std::move(self->apcs.front());
      self->apcs.pop_front();
      self->apc_count.fetch_sub(1, std::memory_order_relaxed);
    }
    // Called with the lock released, so the routine may itself queue routines, wait or set events,
    // all of which need sync_mutex().
    routine();
    ran = true;
  }
  return ran;
}

int processor_count() {
  int forced = g_processor_override.load();
  if (forced > 0) return forced;
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf returns -1 on failure; the answer then falls back to one processor.
  return n > 0 ? static_cast<int>(n) : 1;
}

bool processor_count_forced() { return g_processor_override.load() > 0; }

void count_wait_call() { g_wait_calls.fetch_add(1, std::memory_order_relaxed); }

}  // namespace platform::win32

namespace platform::kernel_control {

using namespace platform::win32;

std::string thread_name(uint32_t thread_id) {
  std::lock_guard<std::mutex> lock(sync_mutex());
  auto it = registry().names.find(thread_id);
  return it == registry().names.end() ? std::string() : it->second;
}

int thread_priority(uint32_t thread_id) {
  auto t = thread_by_id(thread_id);
  if (!t) return THREAD_PRIORITY_ERROR_RETURN;
  std::lock_guard<std::mutex> lock(sync_mutex());
  return t->priority;
}

size_t thread_requested_stack(uint32_t thread_id) {
  auto t = thread_by_id(thread_id);
  // Read without the lock: both stack fields are set before the thread starts and are not changed
  // here afterwards. An unknown id gives 0.
  return t ? t->requested_stack : 0;
}

size_t thread_stack_size(uint32_t thread_id) {
  auto t = thread_by_id(thread_id);
  return t ? t->actual_stack : 0;
}

thread_state state_of_thread(uint32_t thread_id) {
  auto t = thread_by_id(thread_id);
  if (!t) return thread_state::unknown;
  std::lock_guard<std::mutex> lock(sync_mutex());
  if (t->exited) return thread_state::exited;
  // The count is raised only at creation, so suspended here means the start routine has not been
  // entered yet.
  if (t->suspend_count > 0) return thread_state::suspended;
  return thread_state::running;
}

std::vector<uint32_t> created_threads() {
  std::lock_guard<std::mutex> lock(sync_mutex());
  return registry().created;
}

// Zero or a negative count removes the override.
void set_processor_count(int count) { g_processor_override.store(count > 0 ? count : 0); }

size_t open_handles(const char* kind) { return handle_open_count(kind); }

uint64_t wait_calls() { return g_wait_calls.load(); }

size_t waiters_on(void* handle) {
  auto object = handle_lookup_as<waitable_object>(handle);
  if (!object) return 0;
  std::lock_guard<std::mutex> lock(sync_mutex());
  size_t n = 0;
  for (const wait_block* wait : object->waiters) {
    // A block whose satisfied is 0 or more has already been handed an object and may merely not
    // have left the list yet, so only negative ones count as still blocked.
    if (wait->satisfied < 0) ++n;
  }
  return n;
}

}  // namespace platform::kernel_control

using namespace platform::win32;

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T stack_size, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD creation_flags, LPDWORD thread_id) {
  return start_thread(stack_size, start, parameter, creation_flags, thread_id, false);
}

DWORD ResumeThread(HANDLE thread) {
  auto t = handle_lookup_as<thread_object>(thread);
  if (!t) {
    SetLastError(ERROR_INVALID_HANDLE);
    return static_cast<DWORD>(-1);
  }
  std::lock_guard<std::mutex> lock(sync_mutex());
  DWORD previous = t->suspend_count;
  // Returns the count before the call: 1 for a thread at the start gate, which this lets go, and 0
  // for a running one, whose count is left at 0 rather than wrapping.
  if (previous > 0 && --t->suspend_count == 0) t->gate.notify_all();
  return previous;
}

DWORD GetCurrentThreadId() { return own_thread_id(); }

// A constant, as on Windows: no table entry is made for it.
HANDLE GetCurrentThread() { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2)); }

HANDLE GetCurrentProcess() { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)); }

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

DWORD GetThreadId(HANDLE thread) {
  auto t = handle_lookup_as<thread_object>(thread);
  if (!t) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return t->id;
}

BOOL SetThreadPriority(HANDLE thread, int priority) {
  auto t = handle_lookup_as<thread_object>(thread);
  if (!t) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Accepts -2 to 2 plus the two outliers, -15 and 15; a value such as 5 is refused and the
  // recorded priority stays as it was.
  bool valid = (priority >= THREAD_PRIORITY_LOWEST && priority <= THREAD_PRIORITY_HIGHEST) ||
               priority == THREAD_PRIORITY_IDLE || priority == THREAD_PRIORITY_TIME_CRITICAL;
  if (!valid) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  {
    // Recorded only: the host scheduler is left alone.
    std::lock_guard<std::mutex> lock(sync_mutex());
    // Read without the lock by the thread's own zero-length sleeps.
    __atomic_store_n(&t->priority, priority, __ATOMIC_RELAXED);
  }
  platform::call_log_record("win32", "SetThreadPriority", "id=" + std::to_string(t->id) + " priority=" + std::to_string(priority));
  return TRUE;
}

int GetThreadPriority(HANDLE thread) {
  auto t = handle_lookup_as<thread_object>(thread);
  if (!t) {
    SetLastError(ERROR_INVALID_HANDLE);
    return THREAD_PRIORITY_ERROR_RETURN;
  }
  std::lock_guard<std::mutex> lock(sync_mutex());
  return t->priority;
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exit_code) {
  auto t = handle_lookup_as<thread_object>(thread);
  if (!t || !exit_code) {
    // A bad handle is reported ahead of a null pointer when both are wrong.
    SetLastError(t ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(sync_mutex());
  *exit_code = t->exit_code;
  return TRUE;
}

DWORD QueueUserAPC(PAPCFUNC routine, HANDLE thread, ULONG_PTR parameter) {
  auto t = handle_lookup_as<thread_object>(thread);
  if (!t || !routine) {
    SetLastError(t ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return 0;
  }
  // The routine and its parameter are captured by value, since the call happens later on the
  // target thread.
  return queue_apc(t, [routine, parameter] { routine(parameter); }) ? 1 : 0;
}

void RaiseException(DWORD code, DWORD flags, DWORD argument_count, const ULONG_PTR* arguments) {
  // The count is tested before arguments[0] is read, and all three entries used below are covered
  // by it. An id of -1 names the calling thread.
  if (code == MS_VC_EXCEPTION && arguments != nullptr && argument_count >= 3 && arguments[0] == 0x1000) {
    const char* name = reinterpret_cast<const char*>(arguments[1]);
    DWORD id = static_cast<DWORD>(arguments[2]);
    if (id == static_cast<DWORD>(-1)) id = own_thread_id();
    name_thread(id, name);
    platform::call_log_record("win32", "RaiseException",
                              "thread name id=" + std::to_string(id) + " name=" + (name ? name : ""));
    return;
  }
  // No structured exception frames exist here to catch anything else.
  char text[64];
  std::snprintf(text, sizeof text, "code=0x%08" PRIX32 " flags=%" PRIu32, code, flags);
  platform::call_log_record("win32", "RaiseException", text);
  std::fprintf(stderr, "unhandled exception %s\n", text);
  // Anything other than the naming exception ends the process, so callers cannot rely on this
  // returning.
  std::abort();
}

DWORD TlsAlloc() {
  tls_table& t = tls();
  std::lock_guard<std::mutex> lock(t.mutex);
  for (DWORD i = 0; i < tls_slot_count; ++i) {
    if (!t.used[i].load()) {
      // The generation moves on before the slot is marked used, so a thread that sees it in use
      // also sees the new generation. Example: allocated at 1, freed at 2, allocated again at 3; a
      // value stamped 1 no longer matches and reads as null.
      t.generation[i].fetch_add(1);
      t.used[i].store(true);
      return i;
    }
  }
  SetLastError(ERROR_NO_MORE_ITEMS);
  return TLS_OUT_OF_INDEXES;
}

BOOL TlsFree(DWORD index) {
  tls_table& t = tls();
  std::lock_guard<std::mutex> lock(t.mutex);
  // Freeing an unused slot, including a second free, is refused and leaves the generation alone.
  if (index >= tls_slot_count || !t.used[index].load()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  t.used[index].store(false);
  t.generation[index].fetch_add(1);
  return TRUE;
}

LPVOID TlsGetValue(DWORD index) {
  tls_table& t = tls();
  if (index >= tls_slot_count || !t.used[index].load(std::memory_order_acquire)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Success clears the last error, so a caller can tell a null value from a failed lookup.
  SetLastError(ERROR_SUCCESS);
  if (t_tls.generation[index] != t.generation[index].load(std::memory_order_acquire)) return nullptr;
  return t_tls.value[index];
}

BOOL TlsSetValue(DWORD index, LPVOID value) {
  tls_table& t = tls();
  if (index >= tls_slot_count || !t.used[index].load(std::memory_order_acquire)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  t_tls.value[index] = value;
  // The stamp ties the value to the slot's present allocation; without it TlsGetValue would go on
  // returning null.
  t_tls.generation[index] = t.generation[index].load(std::memory_order_acquire);
  return TRUE;
}

DWORD GetLastError() { return t_last_error; }

void SetLastError(DWORD error) { t_last_error = error; }
