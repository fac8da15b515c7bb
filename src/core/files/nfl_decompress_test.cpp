#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/files/nfl.h"
#include "core/files/nfl_records.h"
#include "core/files/nfl_test_support.h"
#include "core/jobs/job_queue.h"
#include "fixtures/packs/lzo_blocks.h"

namespace {

using nfl_test::guarded_buffer;
using nfl_test::pattern;
using nfl_test::text_like;

class NflCompressed : public nfl_test::library_test {
 protected:
  // Reads a compressed section stored at `offset` in a file of its own.
  int32_t read_section(const std::vector<uint8_t>& stored, guarded_buffer& dest, uint32_t size,
                       uint32_t offset = 0, const std::string& name = "section") {
    std::vector<uint8_t> file(offset, 0xEE);
    file.insert(file.end(), stored.begin(), stored.end());
    file_ = nfl_open_read(nfl_driver_mask_pc, write_file(name, file).c_str());
    EXPECT_GE(file_, 0);
    return submit(file_, dest.data(), size, static_cast<uint32_t>(stored.size()), offset, 2, true);
  }
  int32_t file_ = -1;
};

TEST_F(NflCompressed, CompressedAndStoredBlocksLandInTheDestination) {
  start(params(0));
  std::vector<uint8_t> mixed = text_like(700000);
  const auto noise = pattern(600001, 9);
  mixed.insert(mixed.end(), noise.begin(), noise.end());
  lzo_blocks_options small_blocks;
  small_blocks.block_size = 0x2000;
  const struct {
    const char* name;
    std::vector<uint8_t> data;
    lzo_blocks_options options;
    uint32_t offset;
  } cases[] = {
      {"text", text_like(2100000), {}, 0},
      {"noise", pattern(1200007, 3), {}, 4096},
      {"mixed small blocks", mixed, small_blocks, 2048},
      {"tiny", {'h', 'e', 'l', 'l', 'o'}, {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const lzo_section s = lzo_blocks_write(c.data.data(), c.data.size(), c.options);
    guarded_buffer dest(c.data.size());
    const int32_t r = read_section(s.bytes, dest, s.uncompressed_size, c.offset, c.name);
    ASSERT_TRUE(pump_until_reported(r, nfl_status_done)) << all_messages();
    EXPECT_TRUE(dest.holds(c.data));
    EXPECT_TRUE(dest.guard_intact());
    nfl_close(file_);
  }
  EXPECT_EQ(nfd_win32_driver.pending_chunks, 0u);
  EXPECT_EQ(nfl_pool_used_count(&nfl_lib.chunks), 0u);
}

// Two blocks written by hand: "hello" stored (both sizes 5), then "world" as
// an LZO1X stream (a literal run of 5, then the end marker 0x11 0 0).
TEST_F(NflCompressed, HandWrittenStoredAndLzoBlocks) {
  start(params(0));
  const std::vector<uint8_t> section = {
      0, 0, 0, 0,  5, 0, 0, 0,  0, 0, 0, 0,  5, 0, 0, 0,      // w1 5, w3 5: stored
      0, 0, 0, 0,  0, 0, 0, 0,  40, 0, 0, 0, 2, 0, 0, 0,      // w4 0, w6 40, w7 two blocks
      0, 0, 0, 'h', 'e', 'l', 'l', 'o',                       // padding, payload
      0, 0, 0, 0,  9, 0, 0, 0,  0, 0, 0, 0,  5, 0, 0, 0,      // w1 9, w3 5: LZO1X
      5, 0, 0, 0,  0, 0, 0, 0,  44, 0, 0, 0, 0, 0, 0, 0,      // w4 5, w6 44
      0, 0, 0, 0x16, 'w', 'o', 'r', 'l', 'd', 0x11, 0, 0,     // padding, payload
  };
  guarded_buffer dest(10);
  const int32_t r = read_section(section, dest, 10);
  ASSERT_TRUE(pump_until_reported(r, nfl_status_done)) << all_messages();
  EXPECT_EQ(std::string(reinterpret_cast<char*>(dest.data()), 10), "helloworld");
  EXPECT_TRUE(dest.guard_intact());
}

// Every header word the reader relies on is checked against the piece and the
// request; a bad one fails the request (status 3) with a report, writes
// nothing outside the destination and leaves the library working.
TEST_F(NflCompressed, EachBadHeaderFieldFailsTheRequestCleanly) {
  start(params(0));
  const auto data = text_like(100000);
  lzo_blocks_options four_blocks;
  four_blocks.block_size = 25000;
  const lzo_section good = lzo_blocks_write(data.data(), data.size(), four_blocks);
  ASSERT_EQ(good.blocks.size(), 4u);
  const size_t h1 = good.blocks[1].header_offset;
  const size_t h3 = good.blocks[3].header_offset;
  auto set = [](std::vector<uint8_t>& b, size_t at, uint32_t v) { memcpy(b.data() + at, &v, 4); };

  const struct {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
    uint32_t size;
    uint32_t read_size;
    const char* message;
  } cases[] = {
      {"no blocks", [&](auto& b) { set(b, 28, 0); }, 100000, 0, "block count"},
      {"too many blocks", [&](auto& b) { set(b, 28, 100000); }, 100000, 0, "block count"},
      {"more blocks than there are", [&](auto& b) { set(b, 28, 5); }, 100000, 0, "past the end of the piece"},
      {"length shorter than a header", [&](auto& b) { set(b, h1 + 24, 16); }, 100000, 0, "too short"},
      {"length shorter than the payload",
       [&](auto& b) { set(b, h1 + 24, 32 + good.blocks[1].payload_size - 1); }, 100000, 0, "too short"},
      {"length past the piece", [&](auto& b) { set(b, h3 + 24, 0x7FFFFFF0); }, 100000, 0, "past the end of the piece"},
      {"offset past the destination", [&](auto& b) { set(b, h3 + 16, 100000); }, 100000, 0, "destination"},
      {"size past the destination", [&](auto& b) { set(b, h3 + 12, 0xFFFFFFF0); }, 100000, 0, "destination"},
      {"sizes larger than the request",
       [&](auto& b) { set(b, h1 + 12, good.blocks[1].uncompressed_size + 10); }, 100000, 0, "overlaps an earlier block"},
      {"corrupt payload", [&](auto& b) { memset(b.data() + h1 + 40, 0xFF, 64); }, 100000, 0, "did not decompress"},
      {"size below the decoded length",
       [&](auto& b) { set(b, h3 + 12, good.blocks[3].uncompressed_size - 1); }, 100000, 0, "did not decompress"},
      {"size above the decoded length",
       [&](auto& b) { set(b, h3 + 12, good.blocks[3].uncompressed_size + 1); }, 100001, 0, "did not decompress"},
      {"blocks short of the size", [](auto&) {}, 100500, 0, "gave 100000 of the 100500"},
      {"piece shorter than a header", [](auto&) {}, 100000, 16, "too short for a block header"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bad = good.bytes;
    c.damage(bad);
    guarded_buffer dest(c.size);
    const std::string name = "bad" + std::to_string(n++);
    std::vector<uint8_t> file = bad;
    const int32_t f = nfl_open_read(1, write_file(name, file).c_str());
    const uint32_t read_size = c.read_size != 0 ? c.read_size : static_cast<uint32_t>(bad.size());
    const int32_t r = submit(f, dest.data(), c.size, read_size, 0, 2, true);
    ASSERT_TRUE(pump_until_reported(r, nfl_status_failed)) << all_messages();
    EXPECT_TRUE(said(c.message)) << all_messages();
    EXPECT_TRUE(dest.guard_intact());
    nfl_cancel(r);
    ASSERT_TRUE(pump_until_reported(r, nfl_status_cancelled));
    nfl_close(f);
    {
      std::lock_guard<std::mutex> lock(messages_mutex_);
      messages_.clear();
    }
  }
  // And the library still reads.
  guarded_buffer dest(data.size());
  const int32_t r = read_section(good.bytes, dest, good.uncompressed_size, 0, "good");
  ASSERT_TRUE(pump_until_reported(r, nfl_status_done)) << all_messages();
  EXPECT_TRUE(dest.holds(data));
  for (const nfl_staging_buffer& b : nfd_win32_driver.buffers) EXPECT_EQ(b.owner, -1);
}

// A piece with more blocks than chunk records: the rest of the piece waits
// for records to come free.
TEST_F(NflCompressed, APieceWithMoreBlocksThanChunkRecords) {
  start(params(0, 3));
  const auto data = pattern(300000, 5);
  lzo_blocks_options small_blocks;
  small_blocks.block_size = 10000;
  const lzo_section s = lzo_blocks_write(data.data(), data.size(), small_blocks);
  ASSERT_EQ(s.blocks.size(), 30u);
  guarded_buffer dest(data.size());
  const int32_t r = read_section(s.bytes, dest, s.uncompressed_size);
  ASSERT_TRUE(pump_until_reported(r, nfl_status_done)) << all_messages();
  EXPECT_TRUE(dest.holds(data));
  EXPECT_TRUE(dest.guard_intact());
}

// The same on the driver thread, with records for a few blocks only: a pass
// that ends the last running chunks must hand their records to the blocks
// still waiting, or the thread would sleep with nothing left to wake it.
TEST_F(NflCompressed, BlocksWaitingForChunkRecordsOnTheDriverThread) {
  start(params(1, 2));
  const auto data = pattern(300000, 5);
  lzo_blocks_options small_blocks;
  small_blocks.block_size = 10000;
  const lzo_section s = lzo_blocks_write(data.data(), data.size(), small_blocks);
  for (int round = 0; round < 4; ++round) {
    guarded_buffer dest(data.size());
    const int32_t r = read_section(s.bytes, dest, s.uncompressed_size, 0, "section" + std::to_string(round));
    ASSERT_TRUE(pump_until_reported(r, nfl_status_done)) << round << all_messages();
    EXPECT_TRUE(dest.holds(data)) << round;
  }
}

TEST_F(NflCompressed, WithoutChunkRecordsCompressedReadsFail) {
  start(nflInitParams{16, 16, 0, 3, 0});
  const lzo_section s = lzo_blocks_write("hello", 5);
  guarded_buffer dest(5);
  const int32_t r = read_section(s.bytes, dest, 5);
  ASSERT_TRUE(pump_until_reported(r, nfl_status_failed));
  EXPECT_TRUE(said("max_decompression_chunks is 0"));
}

TEST_F(NflCompressed, CompressedReadsOnTheDriverThread) {
  start(params(1));
  const auto data = text_like(1700000);
  const lzo_section s = lzo_blocks_write(data.data(), data.size());
  guarded_buffer dest(data.size());
  const int32_t r = read_section(s.bytes, dest, s.uncompressed_size);
  ASSERT_TRUE(pump_until_reported(r, nfl_status_done)) << all_messages();
  EXPECT_TRUE(dest.holds(data));
  EXPECT_TRUE(dest.guard_intact());
}

// Without workers the decompression jobs run only when someone waits for
// them, so the staging buffers stay with the compressed request meanwhile.
class NflCompressedNoWorkers : public NflCompressed {
 protected:
  int32_t worker_count() const override { return 0; }
};

TEST_F(NflCompressedNoWorkers, EveryStagingBufferHeldForDecompressionStopsNewReads) {
  start(params(0));
  run_jobs_in_pump_ = false;
  const auto data = pattern(5 * 7 * 0x10000, 2);  // five pieces of seven stored blocks
  const lzo_section s = lzo_blocks_write(data.data(), data.size());
  ASSERT_EQ(s.pieces, 5u);
  guarded_buffer dest(data.size());
  const int32_t r = read_section(s.bytes, dest, s.uncompressed_size);
  const auto plain = pattern(4096);
  const int32_t other_file = nfl_open_read(1, write_file("plain", plain).c_str());
  guarded_buffer other(4096);
  const int32_t waiting = submit(other_file, other.data(), 4096, 4096);
  nfl_driver& d = nfd_win32_driver;
  auto all_held = [&] {
    for (const nfl_staging_buffer& b : d.buffers)
      if (b.owner != r) return false;
    return d.state == nfl_driver_idle;
  };
  ASSERT_TRUE(pump_until(all_held));
  for (int i = 0; i < 20; ++i) nflUpdate();
  EXPECT_EQ(d.state, nfl_driver_idle);
  EXPECT_EQ(nfl_test::kc::pending_transfers(), 0u);
  EXPECT_EQ(status_of(waiting), -1);
  EXPECT_EQ(nfl_request_of(r)->bytes_read, nfl_staging_count * 0x80000u);

  run_jobs_in_pump_ = true;
  ASSERT_TRUE(pump_until_reported(r, nfl_status_done)) << all_messages();
  ASSERT_TRUE(pump_until_reported(waiting, nfl_status_done));
  EXPECT_TRUE(dest.holds(data));
  EXPECT_TRUE(other.holds(plain));
}

// Holds back the decompression of staging buffer 1: its jobs are kept (and
// run later by the test) instead of running when the queue gives them out.
struct held_decompression {
  held_decompression() {
    held().clear();
    nflJqDecompressModule.callback = &hold_buffer_one;
  }
  ~held_decompression() {
    nflJqDecompressModule.callback = &nfl_decompress_job;
    run_held();
  }
  static std::vector<jq_job>& held() {
    static std::vector<jq_job> jobs;
    return jobs;
  }
  static void hold_buffer_one(jq_job* job) {
    if (job->payload[4] == 1) {
      held().push_back(*job);
    } else {
      nfl_decompress_job(job);
    }
  }
  static void run_held() {
    for (jq_job& job : held()) nfl_decompress_job(&job);
    held().clear();
  }
};

TEST_F(NflCompressedNoWorkers, AStagingBufferIsFreedWhenItsOwnPieceIsDecompressed) {
  start(params(0));
  const auto data = pattern(6 * 7 * 0x10000, 3);  // six pieces of seven stored blocks
  const lzo_section s = lzo_blocks_write(data.data(), data.size());
  ASSERT_EQ(s.pieces, 6u);
  guarded_buffer dest(data.size());
  nfl_driver& d = nfd_win32_driver;
  held_decompression hold;
  const int32_t r = read_section(s.bytes, dest, s.uncompressed_size);
  // The first piece (buffer 0) decompresses while the second (buffer 1) is
  // held: buffer 0 is read into again, the request's other pieces still
  // decompressing meanwhile.
  ASSERT_TRUE(pump_until([&] { return nfl_request_of(r)->bytes_read >= (nfl_staging_count + 1) * 0x80000u; }))
      << all_messages();
  EXPECT_EQ(d.buffers[1].owner, r);
  EXPECT_FALSE(held_decompression::held().empty());
  EXPECT_NE(nfl_request_of(r)->chunks_outstanding, 0u);
  EXPECT_EQ(status_of(r), -1);
  held_decompression::run_held();
  nflJqDecompressModule.callback = &nfl_decompress_job;
  ASSERT_TRUE(pump_until_reported(r, nfl_status_done)) << all_messages();
  EXPECT_TRUE(dest.holds(data));
  EXPECT_TRUE(dest.guard_intact());
  for (const nfl_staging_buffer& b : d.buffers) EXPECT_EQ(b.owner, -1);
}

// The driver thread sleeps between passes only while no staging buffer has
// been freed since its pass began; the job that ends a buffer's last block
// counts the buffer freed (and would wake a sleeping driver thread).
TEST_F(NflCompressedNoWorkers, TheLastJobOfAStagingBufferCountsItFreed) {
  start(params(0));
  const auto data = pattern(3 * 7 * 0x10000, 5);  // three pieces of seven stored blocks
  const lzo_section s = lzo_blocks_write(data.data(), data.size());
  ASSERT_EQ(s.pieces, 3u);
  guarded_buffer dest(data.size());
  held_decompression hold;
  const int32_t r = read_section(s.bytes, dest, s.uncompressed_size);
  ASSERT_TRUE(pump_until([&] { return held_decompression::held().size() == 7; })) << all_messages();
  std::vector<jq_job> jobs = held_decompression::held();
  held_decompression::held().clear();

  const uint32_t seen = nfs_buffers_freed();
  for (size_t i = 0; i + 1 < jobs.size(); ++i) nfl_decompress_job(&jobs[i]);
  EXPECT_EQ(nfs_buffers_freed(), seen) << "a buffer with a block still to go is not free";
  EXPECT_TRUE(nfs_driver_may_sleep(seen));
  nfs_driver_awake();
  nfl_decompress_job(&jobs.back());
  EXPECT_EQ(nfs_buffers_freed(), seen + 1);
  EXPECT_FALSE(nfs_driver_may_sleep(seen)) << "a buffer freed during the pass brings another pass";
  EXPECT_TRUE(nfs_driver_may_sleep(seen + 1));
  nfs_driver_awake();

  nflJqDecompressModule.callback = &nfl_decompress_job;
  ASSERT_TRUE(pump_until_reported(r, nfl_status_done)) << all_messages();
  EXPECT_TRUE(dest.holds(data));
}

// Decompression that records the thread it ran on.
struct decompression_threads {
  decompression_threads() {
    ids().clear();
    nflJqDecompressModule.callback = &record;
  }
  ~decompression_threads() { nflJqDecompressModule.callback = &nfl_decompress_job; }
  static std::vector<DWORD>& ids() {
    static std::vector<DWORD> v;
    return v;
  }
  static void record(jq_job* job) {
    ids().push_back(GetCurrentThreadId());
    nfl_decompress_job(job);
  }
};

TEST_F(NflCompressedNoWorkers, TheDriverThreadDecompressesWhileItHasNothingToRead) {
  start(params(1));
  run_jobs_in_pump_ = false;  // nobody here waits for the jobs
  const auto data = pattern(5 * 7 * 0x10000, 9);  // five pieces of seven stored blocks
  const lzo_section s = lzo_blocks_write(data.data(), data.size());
  ASSERT_EQ(s.pieces, 5u);
  guarded_buffer dest(data.size());
  decompression_threads threads;
  const int32_t r = read_section(s.bytes, dest, s.uncompressed_size);
  // With no worker and no wait, only the driver thread runs the blocks: it
  // does so whenever it can read nothing before a staging buffer is
  // decompressed, and the read goes on to its end.
  ASSERT_TRUE(pump_until_reported(r, nfl_status_done)) << all_messages();
  EXPECT_TRUE(dest.holds(data));
  EXPECT_TRUE(dest.guard_intact());
  EXPECT_EQ(threads.ids().size(), 5u * 7u);
  for (DWORD id : threads.ids()) EXPECT_NE(id, GetCurrentThreadId());
  EXPECT_EQ(jq_queued_count(-1), 0);
}

// Decompression whose workers stall until the thread that pumps the library
// has run a block itself (two seconds at most, so a library that never lets
// it do so fails instead of hanging).
struct workers_stall_for_the_pump {
  explicit workers_stall_for_the_pump(DWORD pump) {
    pump_id() = pump;
    pump_blocks() = 0;
    worker_blocks() = 0;
    nflJqDecompressModule.callback = &run;
  }
  ~workers_stall_for_the_pump() { nflJqDecompressModule.callback = &nfl_decompress_job; }
  static DWORD& pump_id() {
    static DWORD id;
    return id;
  }
  static std::atomic<int>& pump_blocks() {
    static std::atomic<int> n;
    return n;
  }
  static std::atomic<int>& worker_blocks() {
    static std::atomic<int> n;
    return n;
  }
  static void run(jq_job* job) {
    if (GetCurrentThreadId() == pump_id()) {
      ++pump_blocks();
    } else {
      ++worker_blocks();
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
      while (pump_blocks() == 0 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    }
    nfl_decompress_job(job);
  }
};

// With workers, the caller of nflUpdate decompresses some blocks itself
// instead of only watching the workers: in thread mode 0 while every staging
// buffer waits for its blocks, in thread mode 1 (the driver thread reads)
// whenever a block waits in the queue and there is nothing to report.
TEST_F(NflCompressed, NflUpdateDecompressesWhileBlocksWait) {
  for (uint32_t mode : {0u, 1u}) {
    SCOPED_TRACE(testing::Message() << "thread mode " << mode);
    done_.clear();  // handles start over with the library
    start(params(mode));
    const auto data = pattern(6 * 7 * 0x10000, 11);  // six pieces of seven stored blocks
    const lzo_section s = lzo_blocks_write(data.data(), data.size());
    ASSERT_EQ(s.pieces, 6u);
    guarded_buffer dest(data.size());
    workers_stall_for_the_pump stall(GetCurrentThreadId());
    const int32_t r = read_section(s.bytes, dest, s.uncompressed_size, 0, "pieces" + std::to_string(mode));
    ASSERT_TRUE(pump_until([&] { return reported(r, nfl_status_done); }, 10.0)) << all_messages();
    EXPECT_TRUE(dest.holds(data));
    EXPECT_TRUE(dest.guard_intact());
    EXPECT_GT(workers_stall_for_the_pump::pump_blocks().load(), 0);
    EXPECT_EQ(workers_stall_for_the_pump::pump_blocks() + workers_stall_for_the_pump::worker_blocks(), 6 * 7);
    nfl_close(file_);
    stop();
  }
}

TEST_F(NflCompressedNoWorkers, CancellingWhileBlocksDecompressWaitsForThem) {
  start(params(0));
  run_jobs_in_pump_ = false;
  const auto data = text_like(600000);
  const lzo_section s = lzo_blocks_write(data.data(), data.size());
  guarded_buffer dest(data.size());
  const int32_t r = read_section(s.bytes, dest, s.uncompressed_size);
  ASSERT_TRUE(pump_until([&] { return nfl_request_of(r)->chunks_outstanding != 0; }));
  nfl_cancel(r);
  EXPECT_EQ(nfl_request_of(r)->state, nfl_request_cancelling);
  for (int i = 0; i < 10; ++i) nflUpdate();
  EXPECT_EQ(status_of(r), -1);  // the blocks still read the staging buffer
  run_jobs_in_pump_ = true;
  ASSERT_TRUE(pump_until_reported(r, nfl_status_cancelled));
  EXPECT_TRUE(dest.guard_intact());
  for (const nfl_staging_buffer& b : nfd_win32_driver.buffers) EXPECT_EQ(b.owner, -1);
}

TEST_F(NflCompressedNoWorkers, ShutdownLetsQueuedDecompressionEndFirst) {
  start(params(0));
  run_jobs_in_pump_ = false;
  const auto data = text_like(900000);
  const lzo_section s = lzo_blocks_write(data.data(), data.size());
  guarded_buffer dest(data.size());
  const int32_t r = read_section(s.bytes, dest, s.uncompressed_size);
  ASSERT_TRUE(pump_until([&] { return nfl_request_of(r)->chunks_outstanding != 0; }));
  nflUpdate();  // the chunks' jobs are queued now
  EXPECT_GT(jq_queued_count(-1), 0);
  stop();
  EXPECT_EQ(jq_queued_count(-1), 0);
  EXPECT_TRUE(dest.guard_intact());
}

}  // namespace
