// Damaged compressed sections: every truncation and every single-byte and
// single-word overwrite of a small valid section (seeded samples for larger
// ones) is read through the real library. Each read must end, either done or
// failed (status 3) with a report, must leave every byte outside its
// destination as it was, and must leave the library able to read again.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/files/nfl.h"
#include "core/files/nfl_records.h"
#include "core/files/nfl_test_support.h"
#include "fixtures/packs/lzo_blocks.h"
#include "fixtures/support/seeded_noise.h"

namespace {

using nfl_test::pattern;
using nfl_test::text_like;


// A destination with guard bands on both sides.
struct fenced_buffer {
  static constexpr uint8_t guard = 0xA5;
  static constexpr size_t band = 512;
  explicit fenced_buffer(size_t size) : size(size), bytes(size + 2 * band, guard) {}
  uint8_t* data() { return bytes.data() + band; }
  bool fences_intact() const {
    for (size_t i = 0; i < band; ++i) {
      if (bytes[i] != guard || bytes[band + size + i] != guard) return false;
    }
    return true;
  }
  void reset() { std::fill(bytes.begin(), bytes.end(), guard); }
  bool holds(const std::vector<uint8_t>& expected) const {
    return expected.size() == size && memcmp(bytes.data() + band, expected.data(), size) == 0;
  }
  size_t size;
  std::vector<uint8_t> bytes;
};

class NflCorruption : public nfl_test::library_test {
 protected:
  // Decompression runs in the pump's waits: thousands of short reads end
  // sooner without handing each block to a worker thread.
  int32_t worker_count() const override { return 0; }

  // Writes `file_bytes`, reads `read_size` of them as a compressed section of
  // `size` bytes, and returns the status it ended with (-1: it never ended).
  // A failed request is cancelled so that its records are released; a
  // failure must have been reported.
  int32_t read_damaged(const std::vector<uint8_t>& file_bytes, uint32_t size, uint32_t read_size,
                       fenced_buffer& dest) {
    {
      std::lock_guard<std::mutex> lock(messages_mutex_);
      messages_.clear();
    }
    done_.clear();
    dest.reset();
    const int32_t f = nfl_open_read(nfl_driver_mask_pc, write_file("damaged", file_bytes).c_str());
    EXPECT_GE(f, 0);
    if (f < 0) return -1;
    const int32_t r = submit(f, dest.data(), size, read_size, 0, 2, true);
    EXPECT_GE(r, 0);
    if (r < 0) {
      nfl_close(f);
      return -1;
    }
    int32_t status = -1;
    if (pump_until([&] { return status_of(r) != -1; })) status = status_of(r);
    if (status == nfl_status_failed) {
      EXPECT_FALSE(all_messages().empty()) << "a failed read must say why";
      nfl_cancel(r);
      EXPECT_TRUE(pump_until_reported(r, nfl_status_cancelled));
    }
    nfl_close(f);
    return status;
  }

  // The damage-and-read step of every damage test: `bad` read whole as a
  // section of `size` must end, done or failed, without writing outside its
  // destination. The status it ended with.
  int32_t read_damaged_section(const std::vector<uint8_t>& bad, uint32_t size, fenced_buffer& dest) {
    const int32_t status = read_damaged(bad, size, static_cast<uint32_t>(bad.size()), dest);
    EXPECT_TRUE(status == nfl_status_done || status == nfl_status_failed) << status;
    EXPECT_TRUE(dest.fences_intact());
    return status;
  }

  // Nothing is left held once every request has ended.
  void expect_library_idle() {
    EXPECT_TRUE(pump_until([] { return nfl_pool_used_count(&nfl_lib.chunks) == 0; }));
    EXPECT_EQ(nfd_win32_driver.pending_chunks, 0u);
    for (const nfl_staging_buffer& b : nfd_win32_driver.buffers) EXPECT_EQ(b.owner, -1);
    EXPECT_EQ(nfl_pool_used_count(&nfl_lib.requests), 0u);
  }

  // The library still reads a good section correctly.
  void expect_good_read(const lzo_section& s, const std::vector<uint8_t>& data) {
    fenced_buffer dest(data.size());
    ASSERT_EQ(read_damaged(s.bytes, s.uncompressed_size, static_cast<uint32_t>(s.bytes.size()), dest),
              nfl_status_done)
        << all_messages();
    EXPECT_TRUE(dest.holds(data));
    EXPECT_TRUE(dest.fences_intact());
  }
};

// Two LZO1X blocks and a stored one: about 250 bytes in all.
std::vector<uint8_t> small_data() {
  std::vector<uint8_t> data = text_like(160);
  const auto noise = pattern(60, 4);
  data.insert(data.end(), noise.begin(), noise.end());
  return data;
}

lzo_section small_section(const std::vector<uint8_t>& data) {
  lzo_blocks_options options;
  options.block_size = 80;
  return lzo_blocks_write(data.data(), data.size(), options);
}

bool in_a_header(const lzo_section& s, size_t at) {
  for (const auto& b : s.blocks) {
    if (at >= b.header_offset && at < b.header_offset + nfl_block_header_size) return true;
  }
  return false;
}

TEST_F(NflCorruption, TheSmallSectionMixesCompressedAndStoredBlocks) {
  start(params(0));
  const auto data = small_data();
  const lzo_section s = small_section(data);
  ASSERT_EQ(s.blocks.size(), 3u);
  EXPECT_FALSE(s.blocks[0].stored);
  EXPECT_FALSE(s.blocks[1].stored);
  EXPECT_TRUE(s.blocks[2].stored);
  EXPECT_LT(s.bytes.size(), 300u);
  expect_good_read(s, data);
}

// A section cut at any length fails, whether the file itself is short or the
// request reads less than the whole section.
TEST_F(NflCorruption, EveryTruncationOfTheFileFails) {
  start(params(0));
  const auto data = small_data();
  const lzo_section s = small_section(data);
  const uint32_t full = static_cast<uint32_t>(s.bytes.size());
  fenced_buffer dest(data.size());
  for (uint32_t length = 0; length < full; ++length) {
    SCOPED_TRACE("cut to " + std::to_string(length));
    const std::vector<uint8_t> cut(s.bytes.begin(), s.bytes.begin() + length);
    EXPECT_EQ(read_damaged(cut, s.uncompressed_size, full, dest), nfl_status_failed) << all_messages();
    EXPECT_TRUE(dest.fences_intact());
    if (testing::Test::HasFailure()) break;
  }
  expect_library_idle();
  expect_good_read(s, data);
}

TEST_F(NflCorruption, EveryShortReadSizeFails) {
  start(params(0));
  const auto data = small_data();
  const lzo_section s = small_section(data);
  const uint32_t full = static_cast<uint32_t>(s.bytes.size());
  fenced_buffer dest(data.size());
  for (uint32_t length = 0; length < full; ++length) {
    SCOPED_TRACE("read size " + std::to_string(length));
    EXPECT_EQ(read_damaged(s.bytes, s.uncompressed_size, length, dest), nfl_status_failed) << all_messages();
    EXPECT_TRUE(dest.fences_intact());
    if (testing::Test::HasFailure()) break;
  }
  expect_library_idle();
  expect_good_read(s, data);
}

// Destination offsets that still add up to the request's size but overlap
// or leave a gap: the read fails, it is never reported done over bytes no
// block wrote. Also across two pieces (the second piece's first block must
// follow the first piece's last).
TEST_F(NflCorruption, BlocksThatOverlapOrLeaveAGapFail) {
  start(params(0));
  const auto data = small_data();
  const lzo_section s = small_section(data);
  ASSERT_EQ(s.blocks.size(), 3u);
  const uint32_t b1 = s.blocks[1].destination_offset;
  struct row {
    const char* what;
    uint32_t block;
    uint32_t destination;
    const char* said;
  } rows[] = {
      {"second block over the first", 1, 0, "overlaps an earlier block"},
      {"second block 8 bytes late", 1, b1 + 8, "leaves a gap"},
      {"last block over the second", 2, b1, "overlaps an earlier block"},
  };
  fenced_buffer dest(data.size());
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    std::vector<uint8_t> bad = s.bytes;
    std::memcpy(&bad[s.blocks[r.block].header_offset + 4 * nfl_block_destination], &r.destination, 4);
    EXPECT_EQ(read_damaged(bad, s.uncompressed_size, static_cast<uint32_t>(bad.size()), dest), nfl_status_failed);
    EXPECT_TRUE(said(r.said)) << all_messages();
    EXPECT_TRUE(dest.fences_intact());
  }
  expect_library_idle();
  expect_good_read(s, data);
}

TEST_F(NflCorruption, ASecondPieceThatRewritesTheFirstFails) {
  start(params(0));
  const auto data = text_like(0x90000);
  lzo_blocks_options options;
  options.compress = false;
  const lzo_section s = lzo_blocks_write(data.data(), data.size(), options);
  ASSERT_EQ(s.pieces, 2u);
  const lzo_block_info* first_of_second = nullptr;
  for (const auto& b : s.blocks)
    if (b.piece == 1 && first_of_second == nullptr) first_of_second = &b;
  ASSERT_NE(first_of_second, nullptr);
  std::vector<uint8_t> bad = s.bytes;
  const uint32_t zero = 0;
  std::memcpy(&bad[first_of_second->header_offset + 4 * nfl_block_destination], &zero, 4);
  fenced_buffer dest(data.size());
  EXPECT_EQ(read_damaged(bad, s.uncompressed_size, static_cast<uint32_t>(bad.size()), dest), nfl_status_failed);
  EXPECT_TRUE(said("overlaps an earlier block")) << all_messages();
  EXPECT_TRUE(dest.fences_intact());
  expect_library_idle();
}

// Any byte of the section overwritten: the read ends done or failed and never
// writes outside its destination. A damaged stored payload reads as done
// with other bytes, which is all the format can tell.
TEST_F(NflCorruption, EverySingleByteOverwrite) {
  start(params(0));
  const auto data = small_data();
  const lzo_section s = small_section(data);
  fenced_buffer dest(data.size());
  seeded_word_noise noise(11);
  for (size_t at = 0; at < s.bytes.size(); ++at) {
    const uint8_t was = s.bytes[at];
    const uint8_t values[] = {static_cast<uint8_t>(was ^ 0xFF), static_cast<uint8_t>(noise.next())};
    for (uint8_t v : values) {
      if (v == was) continue;
      SCOPED_TRACE("byte " + std::to_string(at) + " = " + std::to_string(v));
      std::vector<uint8_t> bad = s.bytes;
      bad[at] = v;
      read_damaged_section(bad, s.uncompressed_size, dest);
    }
    if (testing::Test::HasFailure()) break;
  }
  expect_library_idle();
  expect_good_read(s, data);
}

// Whole words, with the values that break sizes and offsets: zero, all ones,
// the sign bit, one more and one less, and seeded noise, at every word of the
// headers; fewer values at unaligned header offsets and in the payloads.
TEST_F(NflCorruption, EverySingleWordOverwrite) {
  start(params(0));
  const auto data = small_data();
  const lzo_section s = small_section(data);
  fenced_buffer dest(data.size());
  seeded_word_noise noise(12);
  for (size_t at = 0; at + 4 <= s.bytes.size(); ++at) {
    const bool header = in_a_header(s, at);
    if (!header && at % 4 != 0) continue;
    uint32_t was;
    memcpy(&was, s.bytes.data() + at, 4);
    std::vector<uint32_t> values = {0xFFFFFFFFu, noise.next()};
    if (header && at % 4 == 0) values.insert(values.end(), {0u, 0x80000000u, 0x7FFFFFFFu, was + 1, was - 1});
    for (uint32_t v : values) {
      if (v == was) continue;
      SCOPED_TRACE("word at " + std::to_string(at) + " = " + std::to_string(v));
      std::vector<uint8_t> bad = s.bytes;
      memcpy(bad.data() + at, &v, 4);
      read_damaged_section(bad, s.uncompressed_size, dest);
    }
    if (testing::Test::HasFailure()) break;
  }
  expect_library_idle();
  expect_good_read(s, data);
}

// Eight blocks and only three chunk records, so a piece's blocks wait for
// records to come free while others decompress; seeded damage of a few
// bytes at once.
TEST_F(NflCorruption, SampledDamageWithFewerChunkRecordsThanBlocks) {
  start(params(0, 3));
  const auto data = text_like(512);
  lzo_blocks_options options;
  options.block_size = 64;
  const lzo_section s = lzo_blocks_write(data.data(), data.size(), options);
  ASSERT_EQ(s.blocks.size(), 8u);
  fenced_buffer dest(data.size());
  seeded_word_noise noise(13);
  for (int round = 0; round < 200; ++round) {
    std::vector<uint8_t> bad = s.bytes;
    const uint32_t hits = 1 + noise.below(4);
    for (uint32_t i = 0; i < hits; ++i) bad[noise.below(static_cast<uint32_t>(bad.size()))] = noise.next();
    SCOPED_TRACE("round " + std::to_string(round));
    read_damaged_section(bad, s.uncompressed_size, dest);
    if (testing::Test::HasFailure()) break;
  }
  expect_library_idle();
  expect_good_read(s, data);
}

// The driver thread reads, the request also asks for a destination larger or
// smaller than the section fills; seeded single-word damage.
TEST_F(NflCorruption, SampledDamageOnTheDriverThread) {
  start(params(1));
  const auto data = small_data();
  const lzo_section s = small_section(data);
  seeded_word_noise noise(14);
  for (int round = 0; round < 40; ++round) {
    std::vector<uint8_t> bad = s.bytes;
    const uint32_t at = noise.below(static_cast<uint32_t>(bad.size()) - 3);
    const uint32_t v = round % 3 == 0 ? noise.next() : noise.below(1024);
    memcpy(bad.data() + at, &v, 4);
    const uint32_t size = s.uncompressed_size + (round % 5 == 0 ? 7 : 0) - (round % 5 == 1 ? 9 : 0);
    SCOPED_TRACE("round " + std::to_string(round));
    fenced_buffer dest(size);
    const int32_t status = read_damaged_section(bad, size, dest);
    if (size != s.uncompressed_size) {
      EXPECT_EQ(status, nfl_status_failed);
    }
    if (testing::Test::HasFailure()) break;
  }
  expect_library_idle();
  expect_good_read(s, data);
}

// Two pieces: the second piece's headers are checked against what the first
// has already handed out. Seeded word damage in the headers of both.
TEST_F(NflCorruption, SampledHeaderDamageAcrossTwoPieces) {
  start(params(0));
  const auto data = pattern(0x80000 + 0x9000, 6);  // stored blocks fill the first piece
  lzo_blocks_options options;
  options.block_size = 0x8000;
  const lzo_section s = lzo_blocks_write(data.data(), data.size(), options);
  ASSERT_EQ(s.pieces, 2u);
  std::vector<size_t> headers;
  for (const auto& b : s.blocks) headers.push_back(b.header_offset);
  fenced_buffer dest(data.size());
  seeded_word_noise noise(15);
  for (int round = 0; round < 40; ++round) {
    std::vector<uint8_t> bad = s.bytes;
    // Mostly the second piece's headers, whose checks depend on the first.
    const size_t header = round % 4 == 0 ? headers[noise.below(static_cast<uint32_t>(headers.size()))]
                                         : headers[headers.size() - 1 - noise.below(3)];
    const uint32_t word = noise.below(8);
    const uint32_t v = round % 2 == 0 ? noise.next() : noise.below(0x90000);
    memcpy(bad.data() + header + word * 4, &v, 4);
    SCOPED_TRACE("round " + std::to_string(round));
    read_damaged_section(bad, s.uncompressed_size, dest);
    if (testing::Test::HasFailure()) break;
  }
  expect_library_idle();
  expect_good_read(s, data);
}

}  // namespace
