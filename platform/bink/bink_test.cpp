#include "bink/bink.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bink/bink_control.h"
#include "bink/bink_format.h"
#include "common/call_log.h"
#include "common/game_clock.h"

namespace {

// A movie written by hand: 2 x 2, two frames, track ids 0 and 7.
std::vector<uint8_t> tiny_movie(uint32_t frames_written = 2) {
  std::vector<uint8_t> out;
  auto put = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
  };
  for (uint32_t v : {platform::movie_file_magic, 1u, 2u, 2u, 2u, 10u, 1u, 2u, 2u, 0u, 0u}) put(v);
  put(0);
  put(7);
  for (uint32_t f = 1; f <= frames_written; ++f) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(10 * f));  // Y
    out.push_back(uint8_t(10 * f + 1));                           // Cr
    out.push_back(uint8_t(10 * f + 2));                           // Cb
  }
  return out;
}

// Each file its own name: test shards run side by side in one temporary
// folder, and one shard's truncated movie must never be another's input.
std::string write_temp(const std::vector<uint8_t>& bytes) {
  static int serial = 0;
  std::string path = ::testing::TempDir() + "bink_test_movie_" + std::to_string(::getpid()) + "_" +
                     std::to_string(++serial) + ".bik";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return path;
}

struct bink_test : ::testing::Test {
  void SetUp() override { platform::bink_control_reset(); }
  void TearDown() override {
    platform::bink_control_reset();
    platform::game_clock_set_driven(false);
  }
};

TEST_F(bink_test, decodes_each_frame_into_the_registered_buffer) {
  const uint32_t tracks[] = {7};
  BinkSetSoundTrack(1, tracks);
  HBINK b = BinkOpen(write_temp(tiny_movie()).c_str(), BINKSNDTRACK | BINKNOFRAMEBUFFERS);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(platform::bink_control_last_tracks(), std::vector<uint32_t>{7});
  EXPECT_EQ(b->Frames, 2u);
  BINKFRAMEBUFFERS set;
  BinkGetFrameBuffersInfo(b, &set);
  EXPECT_EQ(set.TotalFrames, 2);
  EXPECT_EQ(set.cRcBBufferWidth, 1u);
  uint8_t y[2][8] = {}, cr[2] = {}, cb[2] = {};
  for (int i = 0; i < 2; ++i) {
    set.Frames[i].YPlane = {1, y[i], 4};  // a pitch wider than the row
    set.Frames[i].cRPlane = {1, &cr[i], 1};
    set.Frames[i].cBPlane = {1, &cb[i], 1};
  }
  BinkRegisterFrameBuffers(b, &set);
  set.FrameNum = 1;
  BinkDoFrame(b);
  EXPECT_EQ(y[1][0], 10);
  EXPECT_EQ(y[1][4], 10);
  EXPECT_EQ(y[1][2], 0);  // past the row, inside the pitch
  EXPECT_EQ(cb[1], 12);
  BinkNextFrame(b);
  set.FrameNum = 0;
  BinkDoFrame(b);
  EXPECT_EQ(y[0][5], 20);
  EXPECT_EQ(cr[0], 21);
  BinkNextFrame(b);
  EXPECT_EQ(b->FrameNum, 1u);  // back to the start
  BinkClose(b);
  EXPECT_EQ(platform::bink_control_open_count(), 0);
}

TEST_F(bink_test, refuses_files_that_are_not_whole_movies) {
  std::vector<uint8_t> bad_magic = tiny_movie();
  bad_magic[0] ^= 1;
  std::vector<uint8_t> zero_rate = tiny_movie();
  zero_rate[20] = 0;
  // 4096 frames at 10 per 2^32 - 1 seconds:
  // their times do not fit the clock's ticks.
  std::vector<uint8_t> endless = tiny_movie();
  for (int i = 24; i < 28; ++i) endless[i] = 0xFF;
  endless[16] = 0;
  endless[17] = 0x10;
  endless.resize(endless.size() + 4094 * 6, 0);
  const std::vector<uint8_t> cases[] = {{}, {1, 2, 3}, bad_magic, zero_rate, tiny_movie(1), endless};
  for (const std::vector<uint8_t>& bytes : cases) {
    platform::call_log_clear();
    EXPECT_EQ(BinkOpen(write_temp(bytes).c_str(), 0), nullptr) << bytes.size();
    bool told = false;
    for (const std::string& c : platform::call_log_calls("bink")) told |= c == "BinkOpen!";
    EXPECT_TRUE(told);
  }
  EXPECT_EQ(BinkOpen((::testing::TempDir() + "no_such_movie.bik").c_str(), 0), nullptr);
  EXPECT_EQ(platform::bink_control_open_count(), 0);
}

// Real pacing follows the game clock; a driven clock never asks for a wait.
TEST_F(bink_test, waits_follow_the_game_clock_unless_it_is_driven) {
  HBINK b = BinkOpen(write_temp(tiny_movie()).c_str(), 0);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(BinkWait(b), 0);  // frame 1 is due at once
  BinkNextFrame(b);
  EXPECT_NE(BinkWait(b), 0);  // frame 2 is due 0.1 s later
  platform::bink_control_set_never_wait(true);
  EXPECT_EQ(BinkWait(b), 0);
  platform::bink_control_set_never_wait(false);
  platform::game_clock_set_driven(true, 0);
  EXPECT_EQ(BinkWait(b), 0);
  EXPECT_EQ(BinkShouldSkip(b), 0);
  BinkClose(b);
}

}  // namespace
