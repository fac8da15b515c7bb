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

}  // namespace
