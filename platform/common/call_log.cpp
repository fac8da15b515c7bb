#include "common/call_log.h"

#include <cstdlib>
#include <deque>
#include <new>
#include <mutex>

#include "common/host_thread.h"

namespace platform {
namespace {

// A record as kept: a call recorded as words holds its literals' pointers
// and its words, and gets its strings only when the log is read.
struct kept_record {
  call_record record;
  const char* channel_literal = nullptr;  // set for a record of words
  const char* call_literal = nullptr;
  call_words_format format = nullptr;
  call_words words{};
};

call_record written(const kept_record& kept) {
  if (kept.format == nullptr) return kept.record;
  call_record r{kept.record.sequence, kept.record.thread_id, kept.channel_literal, kept.call_literal,
                kept.format(kept.words)};
  return r;
}

struct log_state {
  std::mutex mutex;
  std::deque<kept_record> records;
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
  s.records.push_back(kept_record{std::move(record)});
}

void call_log_record_words(const char* channel, const char* call, call_words_format format, const call_words& words) {
  if (inside_log) return;
  const uint32_t thread = host_thread_id();
  log_state& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  inside_log_scope scope;
  const uint64_t sequence = s.next_sequence++;
  if (s.capacity == 0) return;
  while (s.records.size() >= s.capacity) s.records.pop_front();
  kept_record& kept = s.records.emplace_back();
  kept.record.sequence = sequence;
  kept.record.thread_id = thread;
  kept.channel_literal = channel != nullptr ? channel : "";
  kept.call_literal = call != nullptr ? call : "";
  kept.format = format;
  kept.words = words;
}

std::vector<call_record> call_log_snapshot() {
  log_state& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  inside_log_scope scope;
  std::vector<call_record> out;
  out.reserve(s.records.size());
  for (const kept_record& kept : s.records) out.push_back(written(kept));
  return out;
}

std::vector<std::string> call_log_calls(const char* channel) {
  const std::string wanted = channel ? channel : "";
  log_state& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  inside_log_scope scope;
  std::vector<std::string> calls;
  for (const kept_record& kept : s.records) {
    const char* channel_of = kept.format != nullptr ? kept.channel_literal : kept.record.channel.c_str();
    if (wanted.empty() || wanted == channel_of)
      calls.push_back(kept.format != nullptr ? kept.call_literal : kept.record.call);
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
