#include "resources/mash/mash_info.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "fixtures/packs/byte_writer.h"
#include "fixtures/support/debug_capture.h"
#include "resources/mash/mash_memory.h"
#include "resources/mash/mash_object.h"
#include "resources/mash/mash_vector.h"

namespace {

// The worked example: a 64-byte resource, end offset 56; the root is a u32
// and a vector of u32 whose two elements follow it.
struct example_root {
  uint32_t word;
  mash_vector<uint32_t> values;
  void unmash(mash_info& info, void* owner, uint32_t section) {
    values.unmash_count(info, this, section);
    values.unmash(info, this, section);
  }
};
static_assert(sizeof(example_root) == 20);

std::vector<uint8_t> example_bytes() {
  std::vector<uint8_t> b(64, 0);
  auto put = [&](size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
  put(0, 0);
  put(4, 16);
  put(8, 56);
  put(12, 0);
  put(16, 0x12345678);  // root word
  put(36, 7);           // elements
  put(40, 9);
  put(56, 2);           // C: the count
  return b;
}

TEST(MashInfo, WorkedExampleStepByStep) {
  fixture_buffer buf(example_bytes());
  mash_info info(2, buf.data(), buf.size(), true);
  ASSERT_TRUE(info.ok());
  EXPECT_EQ(info.base[0], buf.data());
  EXPECT_EQ(info.base[1], buf.data() + 56);
  EXPECT_EQ(info.size[0], 56u);
  EXPECT_EQ(info.size[1], 8u);
  EXPECT_EQ(info.cursor[0], 16u);
  EXPECT_EQ(info.cursor[1], 0u);
  info.header->in_use = 1;

  example_root* root = mash_unmash_root<example_root>(info);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(root), buf.data() + 16);
  EXPECT_EQ(root->word, 0x12345678u);
  EXPECT_EQ(root->values.count, 2u);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(root->values.data), buf.data() + 36);
  EXPECT_EQ(root->values.capacity, 2u);
  EXPECT_EQ(root->values.in_place_extent, 24u);
  EXPECT_EQ(root->values[0], 7u);
  EXPECT_EQ(root->values[1], 9u);
  EXPECT_EQ(info.cursor[0], 44u);
  EXPECT_EQ(info.cursor[1], 4u);
  EXPECT_EQ(buf[12], 1);
}

TEST(MashInfo, WorkedExampleAsAWholeResource) {
  fixture_buffer buf(example_bytes());
  example_root* root = mash_fixup_resource<example_root>(buf.data(), buf.size());
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->values.in_place_extent, 24u);
  EXPECT_TRUE(root->values.lies_in_place(root->values.data));
  EXPECT_EQ(buf[12], 1) << "in-use byte";
  // Growing leaves the pack's bytes alone and never frees them.
  root->values.push_back(11);
  EXPECT_EQ(buf.u32(36), 7u);
  EXPECT_FALSE(root->values.lies_in_place(root->values.data));
  root->values.release();
}

TEST(MashInfo, WithoutHeaderOneStreamCoversTheBytes) {
  uint8_t bytes[32] = {};
  mash_info info(2, bytes, sizeof bytes, false);
  EXPECT_TRUE(info.ok());
  EXPECT_EQ(info.mode, 2u);
  EXPECT_EQ(info.header, nullptr);
  EXPECT_EQ(info.size[0], 32u);
  EXPECT_EQ(info.cursor[0], 0u);
  EXPECT_EQ(info.base[1], bytes + 32);
  EXPECT_EQ(info.size[1], 0u);

  uint8_t prefix[8] = {3, 0, 0, 0, 0xAF};
  info.set_section(1, prefix, sizeof prefix);
  EXPECT_EQ(info.read_prefix(), 3u);
  EXPECT_TRUE(info.read_presence());
  EXPECT_EQ(info.cursor[1], 5u);
}

TEST(MashInfo, HeaderEndOffsetIsCheckedAgainstTheResource) {
  struct row {
    uint32_t size;
    uint32_t end;
  } rows[] = {{64, 65}, {64, 15}, {64, 0}, {64, 0xFFFFFFF0u}};
  for (const row& r : rows) {
    std::vector<uint8_t> b(r.size, 0);
    std::memcpy(&b[8], &r.end, 4);
    fixture_buffer buf(b);
    mash_info info(2, buf.data(), buf.size(), true);
    EXPECT_EQ(info.fault, mash_fault_bad_header) << "end " << r.end;
    EXPECT_EQ(info.room(0), 0u);
    EXPECT_EQ(info.room(1), 0u);
    EXPECT_EQ(info.take(0, 4, 1), nullptr);
  }
  // A resource shorter than its header.
  fixture_buffer tiny(std::vector<uint8_t>(12, 0));
  mash_info info(2, tiny.data(), tiny.size(), true);
  EXPECT_EQ(info.fault, mash_fault_bad_header);
  // End offset equal to the size: no prefix stream, still valid.
  std::vector<uint8_t> b(32, 0);
  b[8] = 32;
  fixture_buffer ok(b);
  mash_info whole(2, ok.data(), ok.size(), true);
  EXPECT_TRUE(whole.ok());
  EXPECT_EQ(whole.size[1], 0u);
}

TEST(MashInfo, PrefixesAlignToAbsoluteFourAndStopAtTheEnd) {
  alignas(16) uint8_t c[12] = {0xAF, 0, 0, 0, 5, 0, 0, 0, 6, 0, 0, 0};
  uint8_t dummy[4] = {};
  mash_info info(2, dummy, 4, false);
  info.set_section(1, c, sizeof c);
  EXPECT_TRUE(info.read_presence());
  EXPECT_EQ(info.cursor[1], 1u);
  EXPECT_EQ(info.read_prefix(), 5u) << "moved up to offset 4";
  EXPECT_EQ(info.read_prefix(), 6u);
  EXPECT_TRUE(info.ok());
  EXPECT_EQ(info.read_prefix(), 0u);
  EXPECT_EQ(info.fault, mash_fault_overrun);
  // Sticky: nothing more is read, not even what would fit.
  info.set_section(1, c, sizeof c);
  EXPECT_EQ(info.read_prefix(), 0u);
  EXPECT_FALSE(info.read_presence());
}

TEST(MashInfo, APrefixIsReadOnlyWhenItsPaddingAndAllFourBytesFit) {
  struct row {
    uint32_t size, start;  // the prefix stream's bytes, the cursor in it
    uint32_t value;        // 0: the read faults
  } rows[] = {{8, 1, 0x04030201u}, {7, 1, 0}, {4, 0, 0x11111111u}, {3, 0, 0}, {8, 4, 0x04030201u}, {8, 5, 0}};
  for (const row& r : rows) {
    alignas(16) uint8_t c[8] = {0x11, 0x11, 0x11, 0x11, 0x01, 0x02, 0x03, 0x04};
    uint8_t dummy[4] = {};
    mash_info info(2, dummy, 4, false);
    info.set_section(1, c, r.size);
    info.cursor[1] = r.start;
    EXPECT_EQ(info.read_prefix(), r.value) << r.size << " bytes from " << r.start;
    EXPECT_EQ(info.ok(), r.value != 0) << r.size << " bytes from " << r.start;
    if (r.value != 0) {
      EXPECT_EQ(info.cursor[1], ((r.start + 3) & ~3u) + 4) << r.size << " bytes from " << r.start;
    }
  }
}

TEST(MashInfo, PresenceByteOtherThanAFMeansAbsent) {
  alignas(4) uint8_t c[4] = {0x00, 0xAE, 0x01, 0xAF};
  uint8_t dummy[4] = {};
  mash_info info(2, dummy, 4, false);
  info.set_section(1, c, sizeof c);
  EXPECT_FALSE(info.read_presence());
  EXPECT_FALSE(info.read_presence());
  EXPECT_FALSE(info.read_presence());
  EXPECT_TRUE(info.read_presence());
  EXPECT_EQ(info.cursor[1], 4u);
  EXPECT_TRUE(info.ok());
}

TEST(MashInfo, TakesAreBoundedByTheirStream) {
  alignas(16) uint8_t m[16] = {};
  mash_info info(2, m, 10, false);
  EXPECT_EQ(info.take(0, 4, 8), m);
  EXPECT_EQ(info.take(0, 1, 2), m + 8);
  EXPECT_EQ(info.take(0, 1, 1), nullptr);
  EXPECT_EQ(info.fault, mash_fault_overrun);

  mash_info big(2, m, 16, false);
  EXPECT_EQ(big.take_array(0, 4, 0x40000001u, 4), nullptr) << "count × size overflows";
  EXPECT_EQ(big.fault, mash_fault_bad_count);

  mash_info skip(2, m, 16, false);
  EXPECT_TRUE(skip.skip(0, 16));
  EXPECT_FALSE(skip.skip(0, 1));
  EXPECT_EQ(skip.fault, mash_fault_overrun);

  mash_info bad(2, m, 16, false);
  EXPECT_EQ(bad.take(2, 4, 4), nullptr);
  EXPECT_EQ(bad.fault, mash_fault_bad_section);
}

TEST(MashInfo, AlignmentNearTheEndStopsAtTheEnd) {
  alignas(16) uint8_t m[16] = {};
  mash_info info(2, m, 6, false);
  info.take(0, 1, 5);
  info.align(0, 4);
  EXPECT_EQ(info.cursor[0], 6u);
  EXPECT_TRUE(info.ok()) << "aligning reads nothing";
  EXPECT_EQ(info.take(0, 4, 1), nullptr);
  EXPECT_FALSE(info.ok());
}

// A text takes its bytes and the terminator, then steps to the next
// 4-aligned address, stopping at the end as align() does; without room for
// the terminator it faults and leaves the cursor where it was.
TEST(MashInfo, TextTakesItsTerminatorAndAlignsAfter) {
  struct row {
    uint32_t start, size, length;
    bool taken;
    uint32_t cursor_after;
  } rows[] = {
      {0, 16, 4, true, 8},   // 5 bytes, padded to 8
      {0, 16, 3, true, 4},   // ends on a boundary: no pad
      {1, 16, 2, true, 4},   // unaligned start
      {0, 6, 4, true, 6},    // the pad would pass the end: stops there
      {0, 5, 4, true, 5},    // the terminator is the last byte
      {0, 4, 4, false, 0},   // no room for the terminator
      {8, 6, 1, false, 8},   // cursor already past a shrunk stream
  };
  for (const row& r : rows) {
    alignas(16) uint8_t m[16] = {};
    mash_info info(2, m, r.size, false);
    info.cursor[0] = r.start;
    uint8_t* text = info.take_text(0, r.length);
    EXPECT_EQ(text, r.taken ? m + r.start : nullptr) << "start " << r.start << " length " << r.length;
    EXPECT_EQ(info.cursor[0], r.cursor_after) << "start " << r.start << " length " << r.length;
    EXPECT_EQ(info.ok(), r.taken) << "start " << r.start << " length " << r.length;
  }
  alignas(16) uint8_t m[16] = {};
  mash_info bad(2, m, 16, false);
  EXPECT_EQ(bad.take_text(2, 3), nullptr);
  EXPECT_EQ(bad.fault, mash_fault_bad_section);
}

TEST(MashInfo, SkipPaddingSkipsFillAndRoundsDown) {
  struct row {
    uint32_t start;
    uint32_t fill;      // bytes of 0xA1 at start
    uint8_t next;       // byte after the fill
    uint32_t expected;  // cursor after skip_padding
  } rows[] = {
      {0, 0, 0x10, 0},  // nothing to skip
      {4, 4, 0x10, 8},  // a word of fill
      {5, 3, 0x10, 8},  // unaligned start, fill to the boundary
      {4, 3, 0x10, 4},  // fill ending unaligned rounds back down
      {4, 4, 0xA1, 8},  // object whose first byte is 0xA1: skipped into, found again
  };
  for (const row& r : rows) {
    alignas(16) uint8_t m[32];
    std::memset(m, 0x55, sizeof m);
    std::memset(m + r.start, 0xA1, r.fill);
    m[r.start + r.fill] = r.next;
    if (r.next == 0xA1) {
      m[r.start + r.fill + 1] = 0x6A;  // rest of a hash ...A1
    }
    mash_info info(2, m, sizeof m, false);
    info.cursor[0] = r.start;
    info.skip_padding(0);
    EXPECT_EQ(info.cursor[0], r.expected) << "start " << r.start << " fill " << r.fill;
  }
  // Fill to the end of the stream stops at its end.
  alignas(16) uint8_t all[8];
  std::memset(all, 0xA1, sizeof all);
  mash_info info(2, all, 6, false);
  info.skip_padding(0);
  EXPECT_EQ(info.cursor[0], 4u);
  EXPECT_TRUE(info.ok());
}

TEST(MashInfo, CopyDataSectionCopiesTheUnreadRest) {
  std::vector<uint8_t> b(48, 0);
  b[8] = 40;
  for (int i = 16; i < 40; ++i) b[i] = static_cast<uint8_t>(i);
  fixture_buffer buf(b);
  mash_info info(2, buf.data(), buf.size(), true);
  info.take(0, 4, 4);
  uint8_t* copy = info.copy_data_section();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(copy) % 64, 0u);
  EXPECT_EQ(info.base[0], copy);
  EXPECT_EQ(info.cursor[0], 0u);
  EXPECT_EQ(info.size[0], 20u) << "the copy's own size";
  EXPECT_EQ(copy[0], 20);
  EXPECT_EQ(copy[19], 39);
  EXPECT_EQ(info.take(0, 1, 21), nullptr) << "no read past the copy";
  mash_aligned_free(copy);
}

// A copy measured from the origin reads exactly as its source: the same
// addresses, the same faults with the same reports, and the same cursors
// once measured from the streams' starts again. Each row is a run of moves
// made on both, the last ones after the first fault where there is one.
//
// `place` is where the 96 bytes of the image are laid for each run.
void expect_moves_from_the_origin_match(uint8_t* place) {
  std::vector<uint8_t> bytes(96, mash_fill);
  auto put = [&](size_t at, uint32_t v) { std::memcpy(&bytes[at], &v, 4); };
  put(8, 64);           // data_end: stream 0 is [16, 64), stream 1 [64, 96)
  put(16, 0x11111111);  // a word, then "abc" at 28
  std::memcpy(&bytes[28], "abc", 4);
  bytes[64] = mash_present;
  put(68, 2);  // prefixes
  put(72, 3);
  enum op { prefix, presence, take12, take_odd, text3, text40, array2, array_huge, align16, skip3, skip99, fill };
  auto apply = [](mash_info& info, op o) -> uintptr_t {
    switch (o) {
      case prefix: return info.read_prefix();
      case presence: return info.read_presence();
      case take12: return reinterpret_cast<uintptr_t>(info.take(0, 4, 12));
      case take_odd: return reinterpret_cast<uintptr_t>(info.take(0, 1, 3));
      case text3: return reinterpret_cast<uintptr_t>(info.take_text(0, 3));
      case text40: return reinterpret_cast<uintptr_t>(info.take_text(0, 40));
      case array2: return reinterpret_cast<uintptr_t>(info.take_array(0, 8, 2, 4));
      case array_huge: return reinterpret_cast<uintptr_t>(info.take_array(0, 4, 0x40000001u, 4));
      case align16: info.align(0, 16); return 0;
      case skip3: return info.skip(0, 3);
      case skip99: return info.skip(1, 99);
      case fill: info.skip_padding(0); return 0;
    }
    return 0;
  };
  struct run {
    std::vector<op> moves;
    bool ends_ok;
  };
  const run runs[] = {
      {{prefix, presence, prefix, prefix, prefix}, true},
      {{take12, text3, take_odd, align16, take12, take12}, false},
      {{skip3, fill, array2, array2, array2, take12}, true},
      {{text40, prefix, take12}, false},
      {{array_huge, prefix}, false},
      {{presence, skip99, take12}, false},
  };
  for (size_t r = 0; r < std::size(runs); ++r) {
    std::memcpy(place, bytes.data(), bytes.size());
    mash_info source(2, place, static_cast<uint32_t>(bytes.size()), true);
    mash_info plain = source;
    mash_info moved = source;
    ASSERT_TRUE(mash_move_to_origin(moved));
    ASSERT_TRUE(mash_at_origin(moved));
    for (op o : runs[r].moves) {
      std::string plain_log, moved_log;
      uintptr_t plain_got, moved_got;
      {
        debug_capture log;
        plain_got = apply(plain, o);
        plain_log = log.text();
      }
      {
        debug_capture log;
        mash_origin_walk_source = &source;
        moved_got = apply(moved, o);
        mash_origin_walk_source = nullptr;
        moved_log = log.text();
      }
      EXPECT_EQ(moved_got, plain_got) << "run " << r << ", move " << o;
      EXPECT_EQ(moved_log, plain_log) << "run " << r << ", move " << o;
      EXPECT_EQ(moved.here(0), plain.here(0)) << "run " << r << ", move " << o;
      EXPECT_EQ(moved.here(1), plain.here(1)) << "run " << r << ", move " << o;
      EXPECT_EQ(moved.room(0), plain.room(0)) << "run " << r << ", move " << o;
      EXPECT_EQ(moved.fault, plain.fault) << "run " << r << ", move " << o;
    }
    EXPECT_EQ(plain.ok(), runs[r].ends_ok) << "run " << r;
    mash_move_from_origin(moved, source);
    EXPECT_EQ(std::memcmp(&moved, &plain, sizeof(mash_info)), 0) << "run " << r;
  }
}

TEST(MashInfo, MovesFromTheOriginMatchTheSource) {
  fixture_buffer buf(std::vector<uint8_t>(96));
  expect_moves_from_the_origin_match(buf.data());
}

// The same with the image's last byte just below the top of the address
// space, where each position measured from the origin is close to 2^32 and
// any sum of a position and a size that is not checked for wrapping wraps.
TEST(MashInfo, MovesFromTheOriginMatchTheSourceAtTheTopOfMemory) {
  // The highest page a 32-bit process can map lies under 0xFFFFE000; the
  // search downwards stops at the first free one.
  const uintptr_t page = 4096;
  void* mapped = MAP_FAILED;
  for (uintptr_t top = 0xFFFFE000u; top > 0xFF000000u && mapped == MAP_FAILED; top -= page) {
    void* want = reinterpret_cast<void*>(top - page);
    mapped = mmap(want, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    if (mapped != MAP_FAILED && mapped != want) {
      munmap(mapped, page);  // an older kernel took the address as a hint only
      mapped = MAP_FAILED;
    }
  }
  if (mapped == MAP_FAILED) GTEST_SKIP() << "no free page near the top of the address space";
  auto* end = static_cast<uint8_t*>(mapped) + page;
  expect_moves_from_the_origin_match(end - 96);
  munmap(mapped, page);
}

// Only streams that start on a multiple of 4 at or above the origin, with
// their cursors inside them and their ends within 32 bits of the origin, are
// measured from it; a refused cursor is left as it was.
TEST(MashInfo, MovingToTheOriginRefusesWhatItCannotMeasure) {
  alignas(16) static uint8_t block[64];
  struct row {
    const char* what;
    uint8_t* base0;
    uint32_t cursor0, size0;
    bool moves;
  } rows[] = {
      {"aligned", block, 8, 64, true},
      {"cursor at the end", block, 64, 64, true},
      {"cursor past the end", block, 65, 64, false},
      {"start off 4-alignment", block + 2, 0, 32, false},
      {"start below the origin", reinterpret_cast<uint8_t*>(uintptr_t{0x1000}), 0, 16, false},
      {"end beyond 32 bits", block, 0, 0xFFFFFFF0u, false},
  };
  for (const row& r : rows) {
    mash_info info(2, block, 64, false);
    info.set_section(1, block + 16, 16);
    info.base[0] = r.base0;
    info.cursor[0] = r.cursor0;
    info.size[0] = r.size0;
    const mash_info before = info;
    EXPECT_EQ(mash_move_to_origin(info), r.moves) << r.what;
    if (!r.moves) {
      EXPECT_EQ(std::memcmp(&info, &before, sizeof(mash_info)), 0) << r.what;
      continue;
    }
    EXPECT_EQ(info.here(0), before.here(0)) << r.what;
    EXPECT_EQ(info.room(0), before.room(0)) << r.what;
    mash_move_from_origin(info, before);
    EXPECT_EQ(std::memcmp(&info, &before, sizeof(mash_info)), 0) << r.what;
  }
}

}  // namespace
