#include "win32/kernel/kernel_handles.h"

#include <pthread.h>

#include <cstring>
#include <shared_mutex>
#include <unordered_map>

#include "win32/kernel/kernel_files.h"
#include "win32/kernel/kernel_threads.h"

namespace platform::win32 {
namespace {

// Looked up far more often than changed (every wait, signal and file call
// names its object), so lookups share the lock and never wait for each other.
struct handle_table {
  std::shared_mutex mutex;
  std::unordered_map<uintptr_t, std::shared_ptr<kernel_object>> objects;
  // Values rise by 4 and are never handed out twice; the low values and the
  // pseudo handles (-1, -2) are never used.
  uintptr_t next = 0x1000;
};

// Never destroyed: threads may close handles while statics are torn down.
handle_table& table() {
  static handle_table* t = new handle_table;
  return *t;
}

const uintptr_t current_thread_pseudo = static_cast<uintptr_t>(-2);

}  // namespace

// Every wait, signal and release passes through it, each holding it for a
// few hundred instructions: a thread that finds it busy spins a little
// before it sleeps (an adaptive mutex), since sleeping and being woken costs
// more than the holder takes to leave, and a sleeping waiter needs a second
// wake-up from the holder. The new mutex is constant-initialised and never
// used before it is made adaptive, so it is initialised again in place with
// no destroy first: a thread checker, which never saw a mutex made there,
// would take the destroy for one of something that is not a mutex.
std::mutex& sync_mutex() {
  static std::mutex* m = [] {
    auto* made = new std::mutex;
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ADAPTIVE_NP);
    pthread_mutex_init(made->native_handle(), &attr);
    pthread_mutexattr_destroy(&attr);
    return made;
  }();
  return *m;
}

HANDLE handle_insert(std::shared_ptr<kernel_object> object) {
  handle_table& t = table();
  std::unique_lock<std::shared_mutex> lock(t.mutex);
  uintptr_t value = t.next;
  t.next += 4;
  if (t.next >= static_cast<uintptr_t>(-16)) t.next = 0x1000;  // wrap long before the pseudo handles
  ++object->open_handles;
  t.objects.emplace(value, std::move(object));
  return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<kernel_object> handle_lookup(HANDLE handle) {
  uintptr_t value = reinterpret_cast<uintptr_t>(handle);
  if (value == current_thread_pseudo) return current_thread_object();
  handle_table& t = table();
  std::shared_lock<std::shared_mutex> lock(t.mutex);
  auto it = t.objects.find(value);
  if (it == t.objects.end()) return nullptr;
  return it->second;
}

bool handle_remove(HANDLE handle) {
  std::shared_ptr<kernel_object> object;
  bool last = true;
  {
    handle_table& t = table();
    std::unique_lock<std::shared_mutex> lock(t.mutex);
    auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
    if (it == t.objects.end()) return false;
    object = std::move(it->second);
    t.objects.erase(it);
    last = --object->open_handles == 0;
  }
  if (last) object->on_last_handle_closed();
  return true;
}

size_t handle_open_count(const char* kind) {
  handle_table& t = table();
  std::shared_lock<std::shared_mutex> lock(t.mutex);
  if (kind == nullptr || kind[0] == '\0') return t.objects.size();
  size_t n = 0;
  for (const auto& entry : t.objects) {
    if (std::strcmp(entry.second->kind(), kind) == 0) ++n;
  }
  return n;
}

}  // namespace platform::win32

using namespace platform::win32;

BOOL CloseHandle(HANDLE object) {
  const DWORD injected = take_close_fault(object);
  if (!handle_remove(object)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (injected != 0) {
    SetLastError(injected);
    return FALSE;
  }
  return TRUE;
}
