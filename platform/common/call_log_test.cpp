#include "common/call_log.h"

#include <gtest/gtest.h>

#include <string>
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

}  // namespace
