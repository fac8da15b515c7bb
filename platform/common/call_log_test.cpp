#include "common/call_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <thread>
#include <vector>

#include "win32/windows.h"

namespace {

using namespace platform;

TEST(CallLog, KeepsOrderChannelsAndCallerThread) {
  call_log_clear();
  call_log_record("xinput", "XInputSetState", "0 {0,0}");
  call_log_record("d3d9", "Release", "0");
  DWORD other = 0;
  std::thread([&] {
    other = GetCurrentThreadId();
    call_log_record("xinput", "XInputGetState");
  }).join();

  auto records = call_log_snapshot();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_LT(records[0].sequence, records[1].sequence);
  EXPECT_LT(records[1].sequence, records[2].sequence);
  EXPECT_EQ(records[0].thread_id, GetCurrentThreadId());
  EXPECT_EQ(records[2].thread_id, other);
  EXPECT_EQ(records[0].args, "0 {0,0}");
  EXPECT_EQ(call_log_calls("xinput"), (std::vector<std::string>{"XInputSetState", "XInputGetState"}));
  EXPECT_EQ(call_log_calls(), (std::vector<std::string>{"XInputSetState", "Release", "XInputGetState"}));
  call_log_clear();
  EXPECT_TRUE(call_log_snapshot().empty());
}

TEST(CallLog, CapacityDropsTheOldest) {
  call_log_clear();
  call_log_set_capacity(2);
  call_log_record("t", "a");
  call_log_record("t", "b");
  call_log_record("t", "c");
  EXPECT_EQ(call_log_calls("t"), (std::vector<std::string>{"b", "c"}));
  call_log_set_capacity(1000000);
  call_log_clear();
}

// A record of words is written out by its recorder's format when the log is
// read, in its place among the records of text, under its own channel; the
// capacity drops it like any other.
TEST(CallLog, RecordsOfWordsAreWrittenOutWhenRead) {
  call_log_clear();
  call_log_record("wwise", "RenderAudio", "-> 1");
  call_words words{{7, 42}};
  call_log_record_words("wwise", "SetPosition",
                        [](const call_words& w) { return std::to_string(w.words[0]) + "," + std::to_string(w.words[1]); },
                        words);
  words.words[0] = 8;  // the log keeps its own copy
  call_log_record("xinput", "XInputGetState");
  const auto records = call_log_snapshot();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[1].channel, "wwise");
  EXPECT_EQ(records[1].call, "SetPosition");
  EXPECT_EQ(records[1].args, "7,42");
  EXPECT_EQ(records[1].thread_id, GetCurrentThreadId());
  EXPECT_LT(records[0].sequence, records[1].sequence);
  EXPECT_LT(records[1].sequence, records[2].sequence);
  EXPECT_EQ(call_log_calls("wwise"), (std::vector<std::string>{"RenderAudio", "SetPosition"}));
  call_log_set_capacity(1);
  EXPECT_EQ(call_log_calls(), (std::vector<std::string>{"XInputGetState"}));
  call_log_set_capacity(1000000);
  call_log_clear();
}

// Threads that record at once keep every record, each thread's in its own
// order, all of them in one rising order of sequence numbers; a thread's
// records stay after it ends.
TEST(CallLog, ThreadsRecordingAtOnceKeepEveryRecordInOneOrder) {
  call_log_clear();
  constexpr int threads = 4, each = 2000;
  std::vector<std::thread> recorders;
  for (int t = 0; t < threads; ++t)
    recorders.emplace_back([t] {
      const std::string call = "thread" + std::to_string(t);
      for (int i = 0; i < each; ++i) call_log_record("many", call.c_str(), std::to_string(i));
    });
  for (std::thread& r : recorders) r.join();
  const auto records = call_log_snapshot();
  ASSERT_EQ(records.size(), static_cast<size_t>(threads * each));
  int next[threads] = {};
  for (size_t i = 0; i < records.size(); ++i) {
    if (i > 0) {
      EXPECT_LT(records[i - 1].sequence, records[i].sequence) << i;
    }
    const int t = records[i].call.back() - '0';
    ASSERT_TRUE(t >= 0 && t < threads) << records[i].call;
    EXPECT_EQ(records[i].args, std::to_string(next[t]++)) << records[i].call;
  }
  for (int t = 0; t < threads; ++t) EXPECT_EQ(next[t], each) << t;
  call_log_clear();
}

// The capacity drops the oldest records of the whole log, whichever thread
// made them, and keeps the newest in their order.
TEST(CallLog, CapacityKeepsTheNewestRecordsAcrossThreads) {
  call_log_clear();
  call_log_set_capacity(10);
  std::thread([] {
    for (int i = 0; i < 5; ++i) call_log_record("t", ("a" + std::to_string(i)).c_str());
  }).join();
  for (int i = 0; i < 20; ++i) call_log_record("t", ("m" + std::to_string(i)).c_str());
  std::thread([] {
    for (int i = 0; i < 3; ++i) call_log_record("t", ("b" + std::to_string(i)).c_str());
  }).join();
  EXPECT_EQ(call_log_calls("t"),
            (std::vector<std::string>{"m13", "m14", "m15", "m16", "m17", "m18", "m19", "b0", "b1", "b2"}));
  call_log_set_capacity(3);
  EXPECT_EQ(call_log_calls(), (std::vector<std::string>{"b0", "b1", "b2"}));
  call_log_set_capacity(1000000);
  call_log_clear();
}

// Threads recording at once under a capacity keep the newest records of the
// whole log: read back in one rising order of sequence numbers, at most the
// capacity of them, each thread's records an unbroken run that ends with its
// last one, and every record kept newer than any dropped.
TEST(CallLog, InterleavedThreadsUnderACapacityKeepTheNewestInOrder) {
  struct cap_case {
    int threads, each;
    size_t capacity;
  };
  for (const cap_case c : {cap_case{1, 300, 1000000}, cap_case{1, 1000, 64}, cap_case{4, 500, 1000000}, cap_case{4, 500, 64},
                           cap_case{8, 300, 1000}, cap_case{3, 1000, 1}}) {
    SCOPED_TRACE(std::to_string(c.threads) + " threads x " + std::to_string(c.each) + ", capacity " +
                 std::to_string(c.capacity));
    call_log_clear();
    call_log_set_capacity(c.capacity);
    std::vector<std::thread> recorders;
    for (int t = 0; t < c.threads; ++t)
      recorders.emplace_back([t, c] {
        const std::string call = "thread" + std::to_string(t);
        for (int i = 0; i < c.each; ++i) call_log_record("mixed", call.c_str(), std::to_string(i));
      });
    for (std::thread& r : recorders) r.join();
    const auto records = call_log_snapshot();
    const size_t total = static_cast<size_t>(c.threads) * static_cast<size_t>(c.each);
    ASSERT_EQ(records.size(), std::min(total, c.capacity));
    std::vector<int> next(static_cast<size_t>(c.threads), -1);
    for (size_t i = 0; i < records.size(); ++i) {
      if (i > 0) {
        ASSERT_LT(records[i - 1].sequence, records[i].sequence) << i;
      }
      const int t = std::stoi(records[i].call.substr(6));
      ASSERT_TRUE(t >= 0 && t < c.threads) << records[i].call;
      const int n = std::stoi(records[i].args);
      if (next[t] >= 0) {
        ASSERT_EQ(n, next[t]) << records[i].call;
      }
      next[t] = n + 1;
    }
    // Every thread that kept any record kept up to its last one.
    for (int t = 0; t < c.threads; ++t) {
      if (next[t] >= 0) {
        EXPECT_EQ(next[t], c.each) << t;
      }
    }
    EXPECT_EQ(call_log_calls("mixed").size(), records.size());
  }
  call_log_set_capacity(1000000);
  call_log_clear();
}

// A caller's own string stays as it was: the log copies what it is given
// unless the caller hands it over.
TEST(CallLog, KeepsTheCallersArgumentString) {
  call_log_clear();
  const std::string args(40, 'x');  // past the short-string buffer
  call_log_record("t", "held", args);
  std::string handed(40, 'y');
  call_log_record("t", "handed", std::move(handed));
  EXPECT_EQ(args, std::string(40, 'x'));
  const auto records = call_log_snapshot();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].args, std::string(40, 'x'));
  EXPECT_EQ(records[1].args, std::string(40, 'y'));
  call_log_clear();
}

}  // namespace
