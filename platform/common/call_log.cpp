#include "common/call_log.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <iterator>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "common/host_thread.h"

namespace platform {
namespace {

// The log's own storage comes from the C library, not the engine heap:
// every stand-in call from any thread records, and the lists' blocks and
// names taken from the engine's shared heap made the threads that record at
// once (the sound job's calls beside the traffic step's) wait on the heap's
// lock.
template <class T>
struct c_library_allocator {
  using value_type = T;
  c_library_allocator() = default;
  template <class U>
  c_library_allocator(const c_library_allocator<U>&) noexcept {}
  T* allocate(size_t n) {
    void* block = std::malloc(n * sizeof(T));
    if (block == nullptr) throw std::bad_alloc();
    return static_cast<T*>(block);
  }
  void deallocate(T* block, size_t) noexcept { std::free(block); }
  template <class U>
  bool operator==(const c_library_allocator<U>&) const noexcept {
    return true;
  }
};

using kept_text = std::basic_string<char, std::char_traits<char>, c_library_allocator<char>>;

// A record as kept: a call recorded as words holds its literals' pointers
// and its words, and gets its strings only when the log is read. The
// arguments' text is the caller's own string, moved in.
struct kept_record {
  uint64_t sequence = 0;
  uint32_t thread_id = 0;
  kept_text channel;
  kept_text call;
  std::string args;
  const char* channel_literal = nullptr;  // set for a record of words
  const char* call_literal = nullptr;
  call_words_format format = nullptr;
  call_words words{};

  const char* channel_name() const { return format != nullptr ? channel_literal : channel.c_str(); }
  const char* call_name() const { return format != nullptr ? call_literal : call.c_str(); }
};

call_record written(const kept_record& kept) {
  return call_record{kept.sequence, kept.thread_id, kept.channel_name(), kept.call_name(),
                     kept.format != nullptr ? kept.format(kept.words) : kept.args};
}

using record_list = std::deque<kept_record, c_library_allocator<kept_record>>;

// Each recording thread appends to a list of its own, under a lock of its
// own that only readers take besides it: threads that record
// at once (the renderer's markers on a worker, the main thread's device
// calls) never wait for each other. The one line they share is the
// sequence counter, whose number each record takes under its list's lock,
// so every list is in sequence order and a reader merges them by it.
// Each list has cache lines of its own: two threads' lists side by side in
// memory would pass the lines between their cores on every record.
struct alignas(64) thread_list {
  std::mutex mutex;
  record_list records;
  bool owned = true;  // false once its thread has ended: the next new thread takes it over
  size_t trim_at = 0;  // the list's size past which its thread trims it
};

struct log_state {
  // Guards the lists' registry (not their records). Taken before any
  // list's lock, never after one.
  std::mutex lists_mutex;
  std::deque<thread_list*> lists;
  alignas(64) std::atomic<uint64_t> next_sequence{1};
  alignas(64) std::atomic<size_t> capacity{1000000};
};

// Set while this thread holds a lock of the log. Records made underneath it
// (a heap growing through VirtualAlloc while a record is being stored) are
// dropped rather than deadlocking on the lock.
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

// The calling thread's list; its records stay in the log after the thread
// ends, and the list goes to the next thread that records for the first
// time (its records still follow the older ones: each takes a later number).
thread_local thread_list* t_list = nullptr;
struct list_release {
  ~list_release() {
    if (t_list == nullptr) return;
    log_state& s = state();
    std::lock_guard<std::mutex> lock(s.lists_mutex);
    t_list->owned = false;
  }
};
thread_local list_release t_list_release;

thread_list& own_list(log_state& s) {
  if (t_list != nullptr) return *t_list;
  inside_log_scope scope;
  std::lock_guard<std::mutex> lock(s.lists_mutex);
  for (thread_list* list : s.lists) {
    if (!list->owned) {
      list->owned = true;
      t_list = list;
      break;
    }
  }
  if (t_list == nullptr) {
    t_list = new (std::aligned_alloc(alignof(thread_list), sizeof(thread_list))) thread_list;
    s.lists.push_back(t_list);
  }
  (void)&t_list_release;  // constructed with the thread's first record, so its end releases the list
  return *t_list;
}

// Every list locked, in the registry's order, for a reader.
struct all_lists_lock {
  explicit all_lists_lock(log_state& s) : registry(s.lists_mutex) {
    for (thread_list* list : s.lists) list->mutex.lock();
    lists = &s.lists;
  }
  ~all_lists_lock() {
    for (thread_list* list : *lists) list->mutex.unlock();
  }
  std::lock_guard<std::mutex> registry;
  const std::deque<thread_list*>* lists;
};

size_t kept_count(const std::deque<thread_list*>& lists) {
  size_t n = 0;
  for (const thread_list* list : lists) n += list->records.size();
  return n;
}

// How many of a list's records are numbered below `sequence` (a list is in
// sequence order).
size_t count_below(const record_list& records, uint64_t sequence) {
  size_t lo = 0, hi = records.size();
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (records[mid].sequence < sequence)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

// The number below which the oldest records go, for at most `keep` left
// across the lists (the lowest number that enough records lie below is
// searched for); 0 when nothing is to go.
uint64_t oldest_cut_locked(const std::deque<thread_list*>& lists, size_t keep) {
  const size_t kept = kept_count(lists);
  if (kept <= keep) return 0;
  const size_t drop = kept - keep;
  uint64_t lo = UINT64_MAX, hi = 0;
  for (const thread_list* list : lists) {
    if (list->records.empty()) continue;
    lo = std::min(lo, list->records.front().sequence);
    hi = std::max(hi, list->records.back().sequence + 1);
  }
  while (lo < hi) {
    const uint64_t mid = lo + (hi - lo) / 2;
    size_t below = 0;
    for (const thread_list* list : lists) below += count_below(list->records, mid);
    if (below >= drop)
      hi = mid;
    else
      lo = mid + 1;
  }
  return lo;
}

void drop_oldest_locked(const std::deque<thread_list*>& lists, size_t keep) {
  const uint64_t cut = oldest_cut_locked(lists, keep);
  if (cut == 0) return;
  for (thread_list* list : lists) list->records.erase(list->records.begin(), list->records.begin() + count_below(list->records, cut));
}

// A thread trims only its own list, under its own lock alone: a trim that
// locked every list (the main thread's among them) from whichever thread's
// record came due held the traffic step's vehicle sounds behind the sound
// job's trim. The records it drops are numbered more than the capacity
// below the next number, so at least the capacity of newer records are in
// the log and none of them is among the newest that a reader gives. A list
// grows a quarter of the capacity between its trims; the records taken out
// are freed outside the lock.
size_t trim_slack(size_t capacity) { return capacity / 4 + 1; }

void trim_own(log_state& s, thread_list& list, size_t capacity) {
  inside_log_scope scope;
  const uint64_t next = s.next_sequence.load(std::memory_order_relaxed);
  const uint64_t cut = next > capacity ? next - capacity : 0;
  std::vector<kept_record, c_library_allocator<kept_record>> taken;
  std::lock_guard<std::mutex> lock(list.mutex);
  const size_t n = count_below(list.records, cut);
  if (n > 0) {
    const auto end = list.records.begin() + static_cast<std::ptrdiff_t>(n);
    taken.reserve(n);
    std::move(list.records.begin(), end, std::back_inserter(taken));
    list.records.erase(list.records.begin(), end);
  }
  list.trim_at = list.records.size() + trim_slack(capacity);
}

template <class F>
void append(F fill) {
  if (inside_log) return;
  log_state& s = state();
  thread_list& list = own_list(s);
  const size_t capacity = s.capacity.load(std::memory_order_relaxed);
  uint64_t sequence;
  {
    std::lock_guard<std::mutex> lock(list.mutex);
    inside_log_scope scope;
    sequence = s.next_sequence.fetch_add(1, std::memory_order_relaxed);
    if (capacity == 0) return;
    fill(list.records.emplace_back(), sequence);
    if (list.records.size() <= list.trim_at) return;
  }
  trim_own(s, list, capacity);
}

// Every list's records merged in sequence order, the newest `capacity`.
template <class F>
void for_each_kept(F each) {
  log_state& s = state();
  all_lists_lock lock(s);
  inside_log_scope scope;
  const size_t total = kept_count(s.lists);
  const size_t capacity = s.capacity.load(std::memory_order_relaxed);
  size_t skip = total > capacity ? total - capacity : 0;
  std::vector<size_t> next(s.lists.size(), 0);
  for (size_t left = total; left > 0; --left) {
    size_t from = s.lists.size();
    uint64_t lowest = 0;
    for (size_t l = 0; l < s.lists.size(); ++l) {
      const record_list& records = s.lists[l]->records;
      if (next[l] == records.size()) continue;
      const uint64_t sequence = records[next[l]].sequence;
      if (from == s.lists.size() || sequence < lowest) {
        from = l;
        lowest = sequence;
      }
    }
    const kept_record& kept = s.lists[from]->records[next[from]++];
    if (skip > 0) {
      --skip;
      continue;
    }
    each(kept);
  }
}

}  // namespace

void call_log_record(const char* channel, const char* call, std::string args) {
  if (inside_log) return;
  const uint32_t thread = host_thread_id();
  append([&](kept_record& kept, uint64_t sequence) {
    kept.sequence = sequence;
    kept.thread_id = thread;
    kept.channel = channel ? channel : "";
    kept.call = call ? call : "";
    kept.args = std::move(args);
  });
}

void call_log_record_words(const char* channel, const char* call, call_words_format format, const call_words& words) {
  if (inside_log) return;
  const uint32_t thread = host_thread_id();
  append([&](kept_record& kept, uint64_t sequence) {
    kept.sequence = sequence;
    kept.thread_id = thread;
    kept.channel_literal = channel != nullptr ? channel : "";
    kept.call_literal = call != nullptr ? call : "";
    kept.format = format;
    kept.words = words;
  });
}

std::vector<call_record> call_log_snapshot() {
  std::vector<call_record> out;
  for_each_kept([&](const kept_record& kept) { out.push_back(written(kept)); });
  return out;
}

std::vector<std::string> call_log_calls(const char* channel) {
  const std::string wanted = channel ? channel : "";
  std::vector<std::string> calls;
  for_each_kept([&](const kept_record& kept) {
    if (wanted.empty() || wanted == kept.channel_name()) calls.push_back(kept.call_name());
  });
  return calls;
}

void call_log_clear() {
  log_state& s = state();
  all_lists_lock lock(s);
  inside_log_scope scope;
  for (thread_list* list : s.lists) list->records.clear();
}

void call_log_set_capacity(size_t records) {
  log_state& s = state();
  all_lists_lock lock(s);
  inside_log_scope scope;
  s.capacity.store(records, std::memory_order_relaxed);
  drop_oldest_locked(s.lists, records);
  for (thread_list* list : s.lists) list->trim_at = 0;  // each looks again at its next record
}

}  // namespace platform
