#include "common/call_log.h"

#include <cstdlib>
#include <deque>
#include <new>
#include <mutex>

#include "common/host_thread.h"

namespace platform {
namespace {

struct log_state {
  std::mutex mutex;
  std::deque<call_record> records;
  uint64_t next_sequence = 1;
  size_t capacity = 1000000;
};

// Set while this thread holds the log's mutex. Records made underneath it
// (a heap growing through VirtualAlloc while a record is being stored) are
// dropped rather than deadlocking on the mutex.
thread_local bool inside_log = false;

struct inside_log_scope {
  inside_log_scope() { inside_log = true; }
  ~inside_log_scope() { inside_log = false; }
};

// Never destroyed: stand-ins may record from threads that outlive statics.
log_state& state() {
  // Placed in C-library memory: the first record may come from the engine
  // heap's own construction, which must not be re-entered from here.
  static log_state* s = new (std::malloc(sizeof(log_state))) log_state;
  return *s;
}

}  // namespace

void call_log_record(const char* channel, const char* call, const std::string& args) {
  if (inside_log) return;
  call_record record{0, host_thread_id(), channel ? channel : "", call ? call : "", args};
  log_state& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  inside_log_scope scope;
  record.sequence = s.next_sequence++;
  if (s.capacity == 0) return;
  while (s.records.size() >= s.capacity) s.records.pop_front();
  s.records.push_back(std::move(record));
}

std::vector<call_record> call_log_snapshot() {
  log_state& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  inside_log_scope scope;
  return std::vector<call_record>(s.records.begin(), s.records.end());
}

std::vector<std::string> call_log_calls(const char* channel) {
  const std::string wanted = channel ? channel : "";
  log_state& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  inside_log_scope scope;
  std::vector<std::string> calls;
  for (const call_record& r : s.records) {
    if (wanted.empty() || r.channel == wanted) calls.push_back(r.call);
  }
  return calls;
}

void call_log_clear() {
  log_state& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  inside_log_scope scope;
  s.records.clear();
}

void call_log_set_capacity(size_t records) {
  log_state& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  inside_log_scope scope;
  s.capacity = records;
  while (s.records.size() > s.capacity) s.records.pop_front();
}

}  // namespace platform
