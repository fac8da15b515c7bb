#include "common/call_log.h"

#include <deque>
#include <mutex>

#include "win32/win_kernel.h"

namespace platform {
namespace {

struct log_state {
  std::mutex mutex;
  std::deque<call_record> records;
  uint64_t next_sequence = 1;
  size_t capacity = 1000000;
};

// Never destroyed: stand-ins may record from threads that outlive statics.
log_state& state() {
  static log_state* s = new log_state;
  return *s;
}

}  // namespace

void call_log_record(const char* channel, const char* call, const std::string& args) {
  call_record record{0, GetCurrentThreadId(), channel ? channel : "", call ? call : "", args};
  log_state& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  record.sequence = s.next_sequence++;
  if (s.capacity == 0) return;
  while (s.records.size() >= s.capacity) s.records.pop_front();
  s.records.push_back(std::move(record));
}

std::vector<call_record> call_log_snapshot() {
  log_state& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  return std::vector<call_record>(s.records.begin(), s.records.end());
}

std::vector<std::string> call_log_calls(const char* channel) {
  const std::string wanted = channel ? channel : "";
  log_state& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  std::vector<std::string> calls;
  for (const call_record& r : s.records) {
    if (wanted.empty() || r.channel == wanted) calls.push_back(r.call);
  }
  return calls;
}

void call_log_clear() {
  log_state& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.records.clear();
}

void call_log_set_capacity(size_t records) {
  log_state& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.capacity = records;
  while (s.records.size() > s.capacity) s.records.pop_front();
}

}  // namespace platform
