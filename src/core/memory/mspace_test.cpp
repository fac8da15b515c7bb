/*
 * Exercises the mspace through its public calls, with mspace_check judging the chunk tags, footers
 * and free lists underneath. Two kinds of memory back the tests: a fixed 64 KB buffer that cannot
 * grow, for layout and coalescing, and callbacks that take segments from the C run time, for
 * growth and trimming. The callbacks get the test's record as their context, so a test reads call
 * counts and sizes from it and sets its switches to make them refuse.
 */
#include "core/memory/mspace.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Segments for a growing mspace come from the C run time, 64 KB aligned,
// with every call recorded.
struct system_record {
  std::vector<size_t> grows;
  std::vector<size_t> releases;
  bool refuse_growth = false;
  bool refuse_release = false;
};

// Only successful calls are recorded, so grows.size() counts the segments handed out. The base
// must be at least 16-aligned: the state sits 16 bytes into the first segment, and mspace_owner
// rejects a state address that is not a multiple of 16.
void* test_grow(size_t size, void* context) {
  system_record* record = static_cast<system_record*>(context);
  if (record->refuse_growth) return mspace_system_failure;
  void* block = nullptr;
  if (posix_memalign(&block, 65536, size) != 0) return mspace_system_failure;
  record->grows.push_back(size);
  return block;
}

// A nonzero result makes the mspace link the segment back in and go on using it, so a refusal must
// leave the memory alone.
int32_t test_release(void* base, size_t size, void* context) {
  system_record* record = static_cast<system_record*>(context);
  if (record->refuse_release) return -1;
  record->releases.push_back(size);
  free(base);
  return 0;
}

// The buffer has to be declared before the state, whose initializer writes into it. A copy would
// still point into the original's buffer. Nothing is destroyed at the end, since a caller-given
// base is never released.
struct fixed_space {
  alignas(16) unsigned char memory[65536];
  mspace_state* state = create_mspace_with_base(memory, sizeof(memory), nullptr);
};

// Restates the mspace's own rounding: 8 bytes fit a chunk of 16, while 9 need 32 and so get 24
// usable bytes.
size_t chunk_for(size_t request) {
  size_t padded = (request + 8 + 15) & ~(size_t)15;
  return padded < 16 ? 16 : padded;
}

TEST(Mspace, BlocksAre16AlignedWithUsableSizeOfChunkMinusEight) {
  fixed_space space;
  ASSERT_NE(space.state, nullptr);
  for (size_t request : {0u, 1u, 8u, 9u, 24u, 100u, 257u, 1000u, 4000u}) {
    void* block = mspace_memalign(space.state, 16, request);
    ASSERT_NE(block, nullptr) << request;
    EXPECT_EQ((uintptr_t)block % 16, 0u) << request;
    EXPECT_EQ(mspace_usable_size(block), chunk_for(request) - 8) << request;
    EXPECT_EQ(mspace_owner(block), space.state);
  }
  EXPECT_TRUE(mspace_check(space.state));
}

TEST(Mspace, LargeAlignmentsAreHonouredAndTheRestStaysUsable) {
  fixed_space space;
  const size_t free_at_start = mspace_free_bytes(space.state);
  std::vector<void*> blocks;
  // Past 16 the mspace searches for extra room: at 4096, 100 bytes need a chunk of 112, but the
  // search asks for 112 + 4096 + 16 = 4224. A misaligned chunk is then split, and its leading
  // piece goes back to the bins.
  for (size_t alignment : {32u, 64u, 256u, 1024u, 4096u}) {
    void* block = mspace_memalign(space.state, alignment, 100);
    ASSERT_NE(block, nullptr) << alignment;
    EXPECT_EQ((uintptr_t)block % alignment, 0u) << alignment;
    EXPECT_GE(mspace_usable_size(block), 100u);
    blocks.push_back(block);
    ASSERT_TRUE(mspace_check(space.state)) << alignment;
  }
  for (void* block : blocks) mspace_free(block);
  EXPECT_TRUE(mspace_check(space.state));
  EXPECT_EQ(mspace_free_bytes(space.state), free_at_start);
}

TEST(Mspace, FreedNeighboursCoalesceBackIntoOneChunk) {
  fixed_space space;
  const size_t free_at_start = mspace_free_bytes(space.state);
  void* a = mspace_memalign(space.state, 16, 100);
  void* b = mspace_memalign(space.state, 16, 200);
  void* c = mspace_memalign(space.state, 16, 300);
  ASSERT_TRUE(a && b && c);
  // The chunks are 112, 208 and 320 bytes. With a and c still in use, b merges with nothing;
  // freeing a then makes one free chunk of 320 in front of c.
  mspace_free(b);
  mspace_free(a);  // merges forward into b's chunk
  EXPECT_TRUE(mspace_check(space.state));
  mspace_free(c);  // merges backward and with the rest of the segment
  EXPECT_TRUE(mspace_check(space.state));
  EXPECT_EQ(mspace_free_bytes(space.state), free_at_start);
  // One chunk again: the largest possible block fits.
  void* all = mspace_memalign(space.state, 16, free_at_start - 8);
  // The 8 bytes taken off are the chunk overhead, so the request rounds back to exactly
  // free_at_start and leaves no tail.
  EXPECT_NE(all, nullptr);
}

TEST(Mspace, RandomTrafficKeepsTheChunksConsistent) {
  fixed_space space;
  std::vector<std::pair<unsigned char*, size_t>> live;
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  for (int step = 0; step < 3000; ++step) {
    // An empty list forces an allocation, which also keeps the modulus in the other branch from
    // being zero; at 40 live blocks a free is forced.
    if (live.size() < 40 && (next() % 3 != 0 || live.empty())) {
      size_t size = next() % 700;
      unsigned char* block = static_cast<unsigned char*>(mspace_memalign(space.state, 16 << (next() % 3), size));
      if (block == nullptr) continue;  // the fixed space may be full
      memset(block, (int)(step & 0xFF), size);
      live.push_back({block, size});
    } else {
      size_t index = next() % live.size();
      auto [block, size] = live[index];
      // Each block was filled with a single byte value, so a neighbour's write or a free-list link
      // landing inside it shows up as a differing byte.
      for (size_t i = 0; i < size; ++i) ASSERT_EQ(block[i], block[0]) << "overwritten block";
      mspace_free(block);
      live.erase(live.begin() + (long)index);
    }
    if (step % 100 == 0) { ASSERT_TRUE(mspace_check(space.state)) << step; }
  }
  for (auto& entry : live) mspace_free(entry.first);
  EXPECT_TRUE(mspace_check(space.state));
}

TEST(Mspace, AFixedSpaceNeverGrows) {
  fixed_space space;
  EXPECT_EQ(mspace_memalign(space.state, 16, 70000), nullptr);
  EXPECT_EQ(mspace_footprint(space.state), 0u);
  EXPECT_EQ(create_mspace_with_base(nullptr, 65536, nullptr), nullptr);
}

TEST(Mspace, GrowthAddsPaddingAndRoundsTo64KB) {
  system_record record;
  mspace_state* state = create_mspace(65536, test_grow, test_release, &record);
  ASSERT_NE(state, nullptr);
  ASSERT_EQ(record.grows.size(), 1u);
  EXPECT_EQ(record.grows[0] % 65536, 0u);
  EXPECT_GE(record.grows[0], 65536u);
  EXPECT_EQ(mspace_context(state), &record);

  // 200000 bytes need a chunk of 200016; with 48 KB of padding and the
  // segment's own overhead that rounds to 256 KB.
  void* big = mspace_memalign(state, 16, 200000);
  ASSERT_NE(big, nullptr);
  ASSERT_EQ(record.grows.size(), 2u);
  EXPECT_EQ(record.grows[1], 262144u);
  EXPECT_EQ(mspace_footprint(state), record.grows[0] + record.grows[1]);
  EXPECT_TRUE(mspace_check(state));
  // The segment is now wholly free but stays, as the mspace holds less than the 2 MB trim
  // threshold. Both releases counted below therefore come from destroy_mspace.
  mspace_free(big);
  destroy_mspace(state);
  EXPECT_EQ(record.releases.size(), 2u);
}

TEST(Mspace, AWhollyFreeSegmentGoesBackPastTheTrimThreshold) {
  system_record record;
  mspace_state* state = create_mspace(65536, test_grow, test_release, &record);
  ASSERT_NE(state, nullptr);
  void* huge = mspace_memalign(state, 16, 3 * 1024 * 1024);
  ASSERT_NE(huge, nullptr);
  ASSERT_EQ(record.grows.size(), 2u);
  mspace_free(huge);
  ASSERT_EQ(record.releases.size(), 1u);
  EXPECT_EQ(record.releases[0], record.grows[1]);
  EXPECT_EQ(mspace_footprint(state), record.grows[0]);
  EXPECT_TRUE(mspace_check(state));

  // A refused release keeps the segment usable; so does a free that may
  // not release.
  record.refuse_release = true;
  huge = mspace_memalign(state, 16, 3 * 1024 * 1024);
  ASSERT_NE(huge, nullptr);
  mspace_free(huge);
  EXPECT_EQ(record.releases.size(), 1u);
  EXPECT_TRUE(mspace_check(state));
  record.refuse_release = false;
  void* again = mspace_memalign(state, 16, 3 * 1024 * 1024);
  EXPECT_EQ(record.grows.size(), 3u);  // reused, not grown
  mspace_free(again, false);
  EXPECT_EQ(record.releases.size(), 1u);
  EXPECT_TRUE(mspace_check(state));
  destroy_mspace(state);
}

TEST(Mspace, RefusedGrowthGivesNull) {
  system_record record;
  mspace_state* state = create_mspace(65536, test_grow, test_release, &record);
  ASSERT_NE(state, nullptr);
  record.refuse_growth = true;
  EXPECT_EQ(mspace_memalign(state, 16, 1 << 20), nullptr);
  EXPECT_NE(mspace_memalign(state, 16, 1000), nullptr);  // still room in the first segment
  // Above the mspace's request limit of 0x7FF00000, so this fails before any search or growth.
  EXPECT_EQ(mspace_memalign(state, 16, 0x7FFFFFFF), nullptr);
  destroy_mspace(state);
}

TEST(Mspace, SideBlocksLookLikeChunksOfTheirOwnState) {
  void* block = mspace_side_alloc(100, 64);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ((uintptr_t)block % 64, 0u);
  mspace_state* owner = mspace_owner(block);
  ASSERT_NE(owner, nullptr);
  EXPECT_TRUE(mspace_is_side(owner));
  EXPECT_GE(mspace_usable_size(block), 100u);
  memset(block, 0xAB, 100);
  // The free passes through the footer check before the block returns to the C run time, so it
  // also shows that the 100 bytes written stayed within the usable 104.
  mspace_free(block);
}

TEST(Mspace, ForeignBlocksAndDoubleFreesAreNotAccepted) {
  fixed_space space;
  // A block that never came from an mspace has no valid footer.
  alignas(16) uint32_t fake[16] = {};
  // The size of 32 puts the footer at fake[8], which is zero. XOR with the guard gives the guard
  // itself, whose low nibble 8 fails the 16-byte alignment test before the address is followed.
  fake[1] = 32 | 2;  // a plausible in-use head
  EXPECT_EQ(mspace_owner(&fake[2]), nullptr);
  EXPECT_EQ(mspace_usable_size(&fake[2]), 0u);
  void* block = mspace_memalign(space.state, 16, 40);
  mspace_free(block);
  EXPECT_EQ(mspace_owner(block), nullptr);
}

TEST(MspaceDeathTest, DoubleFreeEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The first free clears the in-use bit in the chunk's head, so the second finds no owner and
  // aborts.
  EXPECT_DEATH(
      {
        fixed_space space;
        void* block = mspace_memalign(space.state, 16, 40);
        mspace_free(block);
        mspace_free(block);
      },
      "");
}

TEST(MspaceDeathTest, AnOverrunFooterEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The chunk is 48 bytes with 40 usable, so the fill replaces the footer and the next chunk's
  // head. The footer's low nibble becomes 5, and 5 XOR the guard's 8 is 13: not a 16-aligned state
  // address, so the free aborts.
  EXPECT_DEATH(
      {
        fixed_space space;
        unsigned char* block = static_cast<unsigned char*>(mspace_memalign(space.state, 16, 40));
        memset(block, 0x55, 48);  // 8 bytes past the usable size: the footer
        mspace_free(block);
      },
      "");
}

}  // namespace
