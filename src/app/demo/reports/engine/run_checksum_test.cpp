#include "app/demo/reports/engine/run_checksum.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/memory/heap.h"

namespace {

std::string checksum_log_path() {
  return (std::filesystem::temp_directory_path() /
          ("run_checksum_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".txt"))
      .string();
}

// The log holds one line a frame, numbered from the reset, with the value
// the checksum had after that frame; frames before the log opened are
// counted and not written, and closing ends it.
TEST(RunChecksum, TheLogWritesEachFrameAsItIsFolded) {
  run_checksum_reset();
  run_checksum_frame(nullptr);
  const std::string path = checksum_log_path();
  ASSERT_TRUE(run_checksum_log_open(path.c_str()));
  std::vector<std::string> want;
  for (int i = 0; i < 3; ++i) {
    run_checksum_frame(nullptr);
    char line[32];
    std::snprintf(line, sizeof line, "%u 0x%08x", run_checksum_frames(), run_checksum_value());
    want.push_back(line);
  }
  EXPECT_TRUE(run_checksum_log_close());
  run_checksum_frame(nullptr);  // after the close: not written
  std::ifstream in(path);
  std::vector<std::string> got;
  for (std::string line; std::getline(in, line);) got.push_back(line);
  EXPECT_EQ(got, want);
  EXPECT_EQ(want.front().rfind("2 0x", 0), 0u) << want.front();
  std::filesystem::remove(path);
  run_checksum_reset();
}

TEST(RunChecksum, ALogThatCannotBeOpenedIsRefusedAndTheFramesStillFold) {
  run_checksum_reset();
  const std::string folder = std::filesystem::temp_directory_path().string();
  EXPECT_FALSE(run_checksum_log_open((folder + "/no such folder/log.txt").c_str()));
  run_checksum_frame(nullptr);
  EXPECT_EQ(run_checksum_frames(), 1u);
  EXPECT_TRUE(run_checksum_log_close());  // nothing was open
  run_checksum_reset();
}

// A long run folds a frame at a time and keeps nothing per frame: the
// heap holds no more after 65,536 frames than before them.
TEST(RunChecksum, FramesKeepNothingInMemory) {
  run_checksum_reset();
  run_checksum_frame(nullptr);
  const uint32_t before = memory_heap::get_default()->allocated_bytes;
  for (int i = 0; i < 65536; ++i) run_checksum_frame(nullptr);
  const uint32_t after = memory_heap::get_default()->allocated_bytes;
  EXPECT_LT(after, before + 65536u) << before << " bytes before, " << after << " after";
  run_checksum_reset();
}

}  // namespace
