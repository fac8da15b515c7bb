#include "common/call_log.h"

#include <gtest/gtest.h>

#include <thread>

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

}  // namespace
