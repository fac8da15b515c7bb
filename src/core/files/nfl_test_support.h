/*
 * Each test gets a fresh fixture: SetUp points the debug output at capture and brings up the job
 * queue, and a test then calls start, submits requests and pumps until their reports arrive.
 * Reports from on_done gather in done_ and debug text in messages_, and the query helpers search
 * both. Both callbacks are static and find the fixture through current_, so one fixture can be
 * live at a time. TearDown undoes all this, shutting the library down first if it still runs.
 */
#pragma once
// Shared set-up of the file library's tests: a temporary folder, the job
// queue, captured debug output, the library started in either thread mode,
// and a pump that runs nflUpdate until a condition holds (bounded in time).

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/debug/platform_hooks.h"
#include "core/files/nfl.h"
#include "core/files/nfl_records.h"
#include "core/jobs/job_queue.h"
#include "core/memory/heap.h"
#include "crt/crt.h"
#include "win32/kernel/kernel_control.h"
#include "win32/windows.h"

namespace nfl_test {

namespace kc = platform::kernel_control;

struct completion {
  int32_t status;
  int32_t request;
  void* user_value;
};

// Bytes that differ at every position of a large file, so an offset slip shows.
inline std::vector<uint8_t> pattern(size_t n, uint32_t seed = 1) {
  std::vector<uint8_t> v(n);
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    // The low bits of such a generator repeat quickly (the lowest byte after 256 steps), so the
    // byte is taken from bits 16 to 23. The same seed gives the same bytes, and a longer pattern
    // starts with the shorter one.
    v[i] = static_cast<uint8_t>(x >> 16);
  }
  return v;
}

// Compressible bytes: text-like runs.
inline std::vector<uint8_t> text_like(size_t n) {
  static const char words[] = "district streaming loads the city around the hero; packs, slots and parts. ";
  std::vector<uint8_t> v(n);
  // The index moves on by 3 a byte and by one more every 77 bytes: i = 76 gives 228 % 75 = 3, i =
  // 77 gives 232 % 75 = 7. The text's 75 characters divide by 3, so without that extra step only
  // every third one would ever appear. The - 1 leaves out the terminating zero.
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(words[(i * 3 + i / 77) % (sizeof words - 1)]);
  return v;
}

// A destination with a guard band behind the wanted bytes.
struct guarded_buffer {
  static constexpr uint8_t guard = 0xCD;
  static constexpr size_t band = 8192;
  // The wanted bytes start as the guard value too, so a byte never written reads 0xCD.
  explicit guarded_buffer(size_t size) : size(size), bytes(size + band, guard) {}
  uint8_t* data() { return bytes.data(); }
  bool guard_intact() const {
    for (size_t i = size; i < bytes.size(); ++i) {
      if (bytes[i] != guard) return false;
    }
    return true;
  }
  bool holds(const std::vector<uint8_t>& expected, size_t from = 0) const {
    // The length test comes first, so memcmp never reads past expected: with size 100 and from 50,
    // expected needs at least 150 bytes.
    return from + size <= expected.size() && memcmp(bytes.data(), expected.data() + from, size) == 0;
  }
  size_t size;
  std::vector<uint8_t> bytes;
};

class library_test : public testing::Test {
 protected:
  void SetUp() override {
    current_ = this;
    char name[] = "/tmp/nfl_test_XXXXXX";
    // mkdtemp writes the final name over the X's, so name has to be a writable array.
    ASSERT_NE(mkdtemp(name), nullptr);
    folder_ = name;
    saved_hooks_ = platform_hooks;
    platform_hooks.message_output = &capture;
    jq_init();
    jq_set_job_capacity(1024);
    jq_set_job_type_capacity(64);
    jq_set_worker_count(worker_count());
  }

  void TearDown() override {
    // The library stops while the job queue still exists, the reverse of the order they were
    // started in.
    if (running_) stop();
    kc::hold_completions(false);
    kc::clear_file_faults();
    jq_stop();
    jq_shutdown();
    std::filesystem::remove_all(folder_);
    platform_hooks = saved_hooks_;
    current_ = nullptr;
  }

  // SetUp calls this after construction, so a derived fixture's override takes effect; 0 makes
  // pump_until run the jobs itself.
  virtual int32_t worker_count() const { return 2; }

  static nflInitParams params(uint32_t thread_mode, uint32_t chunks = 64) {
    return nflInitParams{16, 16, chunks, 3, thread_mode};
  }

  void start(const nflInitParams& p) {
    const uint32_t size = nflInit(&p);
    block_ = heap_alloc(size);
    // A failed assertion leaves only start, with running_ still false, so TearDown does not call
    // stop.
    ASSERT_NE(block_, nullptr);
    ASSERT_TRUE(nfl_start(block_));
    running_ = true;
  }

  void stop() {
    nflShutdown();
    // The library was started on this block, so it is freed only after the shutdown.
    heap_free(block_);
    block_ = nullptr;
    running_ = false;
  }

  std::string write_file(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = folder_ + "/" + name;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The stream closes as the function returns, so the caller finds the file completely written.
    return path;
  }

  std::vector<uint8_t> read_back(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  static void on_done(int32_t status, int32_t request, void* user_value) {
    current_->done_.push_back({status, request, user_value});
  }

  int32_t submit(int32_t file, void* destination, uint32_t size, uint32_t read_size, uint32_t offset = 0,
                 int32_t priority = 0, bool compressed = false, uint32_t direction = 0) {
    nfl_request_params p = {file,  on_done,   direction, priority, offset, destination, compressed ? 1u : 0u,
                            size,  read_size, 0,         nullptr};
    return nfl_submit(&p);
  }

  // The last status reported for the request, or -1.
  int32_t status_of(int32_t request) const {
    // A request can be reported more than once; later entries overwrite earlier ones here, while
    // reported finds a status anywhere in the list.
    int32_t s = -1;
    for (const auto& c : done_) {
      if (c.request == request) s = c.status;
    }
    return s;
  }
  bool reported(int32_t request, int32_t status) const {
    for (const auto& c : done_) {
      if (c.request == request && c.status == status) return true;
    }
    return false;
  }

  // Runs nflUpdate until `condition` holds; false after two seconds.
  template <typename F>
  bool pump_until(F condition, double seconds = 2.0) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The condition is tested before the deadline and before any update, so one that already holds
    // succeeds without running nflUpdate.
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      nflUpdate();
      if (worker_count() == 0 && run_jobs_in_pump_) jq_wait(-1, false, false);
      std::this_thread::yield();
    }
    return true;
  }
  bool pump_until_reported(int32_t request, int32_t status) {
    return pump_until([&] { return reported(request, status); });
  }

  bool said(const std::string& part) {
    std::lock_guard<std::mutex> lock(messages_mutex_);
    for (const auto& m : messages_) {
      if (m.find(part) != std::string::npos) return true;
    }
    return false;
  }
  std::string all_messages() {
    std::lock_guard<std::mutex> lock(messages_mutex_);
    std::string s;
    for (const auto& m : messages_) s += m + "|";
    return s;
  }

  static void capture(const char* text) {
    if (current_ == nullptr) return;
    // Text can arrive from another thread while a test searches messages_, so readers take the
    // same lock.
    std::lock_guard<std::mutex> lock(current_->messages_mutex_);
    current_->messages_.push_back(text);
  }

  static inline library_test* current_ = nullptr;
  std::string folder_;
  void* block_ = nullptr;
  bool running_ = false;
  // A test that clears this in a fixture without workers leaves queued jobs waiting while
  // nflUpdate goes on running.
  bool run_jobs_in_pump_ = true;  // without workers, jobs run only in waits
  std::vector<completion> done_;
  std::mutex messages_mutex_;
  std::vector<std::string> messages_;
  platform_hook_table saved_hooks_;
};

}  // namespace nfl_test
