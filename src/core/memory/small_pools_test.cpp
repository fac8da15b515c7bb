#include "core/memory/small_pools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "core/memory/heap.h"

namespace {

// A heap of its own keeps these pages apart from the default heap's; heaps
// stay in the heap list for the life of the process.
small_pools_directory* test_directory() {
  static memory_heap* heap = new memory_heap("small pools test", memory_heap_kind_growing,
                                             memory_heap_small_pools, 0x10000, nullptr);
  return heap->pools;
}

bool block_in_use(small_page* page, void* block) {
  uint32_t index = (uint32_t)(static_cast<char*>(block) - page->page) / page->block_size;
  return (page->bitmap()[index / 64] >> (63 - index % 64)) & 1;
}

void free_block(void* block) { small_pools_free(small_pools_lookup(block), block); }

// Allocates until a fresh page of the class is active, takes every block of
// it and one more, so that page ends full and the next one is active.
struct filled_page {
  small_page* page = nullptr;
  std::vector<void*> blocks;  // the page's, in the order handed out
  std::vector<void*> before;  // blocks of older pages taken on the way
  void* spill = nullptr;      // the first block of the next page

  explicit filled_page(uint32_t size) {
    small_pools_directory* d = test_directory();
    for (;;) {
      void* block = small_pools_alloc(d, size);
      small_page* p = small_pools_lookup(block);
      if (p->free_count == p->block_count - 1) {
        page = p;
        blocks.push_back(block);
        break;
      }
      before.push_back(block);
    }
    while (blocks.size() < page->block_count) blocks.push_back(small_pools_alloc(d, size));
    spill = small_pools_alloc(d, size);
  }

  void free_the_rest() {
    for (void* b : before) free_block(b);
    free_block(spill);
  }
};

TEST(SmallPools, ClassSizesRoundUpToFourAndHonourAlignment) {
  struct row {
    size_t size, alignment;
    uint32_t expected;
  };
  const row rows[] = {
      {0, 0, 4},    {1, 0, 4},    {4, 0, 4},    {5, 0, 8},    {255, 0, 256}, {256, 0, 256},
      {257, 0, 0},  {24, 16, 0},  {32, 16, 32}, {12, 8, 0},   {8, 8, 8},     {100, 4, 100},
      {200, 64, 0}, {256, 256, 256}, {3, 2, 4},
  };
  for (const row& r : rows)
    EXPECT_EQ(small_pools_class_size(r.size, r.alignment), r.expected) << r.size << " align " << r.alignment;
}

TEST(SmallPools, APageOfTwelveByteBlocksHasSixWordsAndTailBitsSet) {
  small_pools_directory* d = test_directory();
  void* block = small_pools_alloc(d, 12);
  small_page* page = small_pools_lookup(block);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->block_size, 12u);
  EXPECT_EQ(page->block_count, 341u);
  EXPECT_EQ(page->word_count, 6u);
  // Blocks 320..340 are the top 21 bits of the last word; the low 43 bits
  // were set when the page was made.
  uint64_t last = page->bitmap()[5];
  EXPECT_EQ(last & ((1ull << 43) - 1), (1ull << 43) - 1);
  EXPECT_EQ(page->page, reinterpret_cast<char*>((uintptr_t)block & ~(uintptr_t)4095));
  EXPECT_TRUE(block_in_use(page, block));
  small_pools_free(page, block);
}

TEST(SmallPools, BlocksAreHandedOutFromThePageStartMostSignificantBitFirst) {
  filled_page f(48);
  small_page* page = f.page;
  EXPECT_EQ(page->block_count, 4096u / 48);
  std::vector<char*> sorted;
  for (void* b : f.blocks) sorted.push_back(static_cast<char*>(b));
  std::sort(sorted.begin(), sorted.end());
  for (size_t i = 0; i < sorted.size(); ++i) EXPECT_EQ(sorted[i], page->page + i * 48) << i;
  EXPECT_EQ(page->state, (uint32_t)small_page_full);
  EXPECT_EQ(page->free_count, 0u);
  EXPECT_NE(small_pools_lookup(f.spill), page);
  EXPECT_EQ(small_pools_active_page(test_directory(), 48), small_pools_lookup(f.spill));
  for (void* b : f.blocks) small_pools_free(page, b);
  f.free_the_rest();
}

TEST(SmallPools, PageTableFindsThePageFromAnyAddressInIt) {
  small_pools_directory* d = test_directory();
  void* block = small_pools_alloc(d, 64);
  small_page* page = small_pools_lookup(block);
  ASSERT_NE(page, nullptr);
  for (uint32_t offset : {0u, 1u, 2047u, 4095u}) EXPECT_EQ(small_pools_lookup(page->page + offset), page);
  int on_stack = 0;
  EXPECT_EQ(small_pools_lookup(&on_stack), nullptr);
  small_pools_free(page, block);
}

TEST(SmallPools, FreeingEveryBlockOfAQueuedPageReleasesIt) {
  filled_page f(100);
  small_page* page = f.page;
  small_pools_free(page, f.blocks[0]);
  EXPECT_EQ(page->state, (uint32_t)small_page_queued);  // a full page that got a block back
  for (size_t i = 1; i + 1 < f.blocks.size(); ++i) small_pools_free(page, f.blocks[i]);
  char* address = page->page;
  uint32_t free_pages = small_pools_free_page_count();
  small_pools_free(page, f.blocks.back());
  EXPECT_EQ(small_pools_free_page_count(), free_pages + 1);
  EXPECT_EQ(small_pools_lookup(address), nullptr);
  f.free_the_rest();
}

TEST(SmallPools, FreeingEveryBlockOfTheActivePageKeepsIt) {
  small_pools_directory* d = test_directory();
  std::vector<void*> older;
  void* first;
  for (;;) {  // until a fresh page is active
    first = small_pools_alloc(d, 200);
    small_page* p = small_pools_lookup(first);
    if (p->free_count == p->block_count - 1) break;
    older.push_back(first);
  }
  small_page* page = small_pools_lookup(first);
  std::vector<void*> blocks = {first};
  for (int i = 0; i < 9; ++i) blocks.push_back(small_pools_alloc(d, 200));
  ASSERT_EQ(small_pools_active_page(d, 200), page);
  uint32_t free_pages = small_pools_free_page_count();
  for (void* b : blocks) free_block(b);
  EXPECT_EQ(small_pools_free_page_count(), free_pages);
  EXPECT_EQ(small_pools_lookup(blocks[0]), page);
  EXPECT_EQ(page->state, (uint32_t)small_page_active);
  EXPECT_EQ(page->free_count, page->block_count);
  for (void* b : older) free_block(b);
}

TEST(SmallPools, AFreeBlockFreedAgainIsIgnored) {
  small_pools_directory* d = test_directory();
  void* keep = small_pools_alloc(d, 16);
  void* block = small_pools_alloc(d, 16);
  small_page* page = small_pools_lookup(block);
  uint32_t before = page->free_count;
  small_pools_free(page, block);
  EXPECT_EQ(page->free_count, before + 1);
  EXPECT_FALSE(block_in_use(page, block));
  small_pools_free(page, block);
  EXPECT_EQ(page->free_count, before + 1);
  free_block(keep);
}

TEST(SmallPools, AReleasedPageIsReusedAndItsDescriptorToo) {
  filled_page first(136);
  small_page* descriptor = first.page;
  for (void* b : first.blocks) small_pools_free(descriptor, b);
  ASSERT_EQ(small_pools_lookup(first.blocks[0]), nullptr);
  // The next page the class needs takes the released descriptor back.
  filled_page second(136);
  EXPECT_EQ(second.page, descriptor);
  for (void* b : second.blocks) free_block(b);
  second.free_the_rest();
  first.free_the_rest();
}

TEST(SmallPools, ThreadsNeverShareABlock) {
  small_pools_directory* d = test_directory();
  constexpr int threads = 4;
  constexpr int rounds = 20000;
  std::vector<std::thread> workers;
  std::vector<int> failures(threads, 0);
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([d, t, &failures] {
      std::vector<std::pair<uint32_t*, uint32_t>> live;
      uint32_t seed = 77 + t;
      for (int i = 0; i < rounds; ++i) {
        seed = seed * 1664525u + 1013904223u;
        if (live.size() < 300 && (seed >> 28) < 9) {
          uint32_t size = 4 * (1 + (seed >> 8) % 16) + 4 * 48 * ((seed >> 20) & 1);  // 4..64 or 196..256
          uint32_t* block = static_cast<uint32_t*>(small_pools_alloc(d, size));
          if (block == nullptr) {
            ++failures[t];
            continue;
          }
          uint32_t stamp = ((uint32_t)t << 24) | (uint32_t)i;
          for (uint32_t w = 0; w < size / 4; ++w) block[w] = stamp;
          live.push_back({block, size});
        } else if (!live.empty()) {
          size_t index = (seed >> 4) % live.size();
          auto [block, size] = live[index];
          for (uint32_t w = 0; w < size / 4; ++w)
            if (block[w] != block[0] || (block[0] >> 24) != (uint32_t)t) ++failures[t];
          free_block(block);
          live[index] = live.back();
          live.pop_back();
        }
      }
      for (auto& entry : live) free_block(entry.first);
    });
  }
  for (std::thread& w : workers) w.join();
  for (int t = 0; t < threads; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
}

TEST(SmallPools, BlocksFreedByAnotherThreadComeBack) {
  small_pools_directory* d = test_directory();
  constexpr int count = 5000;
  std::vector<void*> blocks(count);
  for (int i = 0; i < count; ++i) blocks[i] = small_pools_alloc(d, 24);
  std::thread other([&] {
    for (void* b : blocks) free_block(b);
  });
  other.join();
  for (void* b : blocks) EXPECT_EQ(small_pools_lookup(b) != nullptr && block_in_use(small_pools_lookup(b), b), false);
}

}  // namespace

namespace {

// Blocks taken in batches are the ones single takes would give (lowest
// first, from the page start), and a batch given back clears each bit once:
// a block listed twice, or already free, is ignored, and the page's count
// comes back exactly.
TEST(SmallPools, BatchesTakeDistinctBlocksAndGiveEachBackOnce) {
  small_pools_directory* d = test_directory();
  for (uint32_t size : {16u, 20u, 256u}) {
    SCOPED_TRACE(size);
    filled_page full(size);  // the next page is active now, one block taken
    small_page* page = small_pools_lookup(full.spill);
    ASSERT_NE(page, nullptr);
    std::vector<void*> blocks(page->block_count + 8);
    uint32_t got = 0;
    // More than the page holds: the first batch ends at the page's last block.
    got = small_pools_alloc_many(d, size, blocks.data(), page->block_count + 8);
    ASSERT_EQ(got, page->block_count - 1);
    std::set<void*> distinct(blocks.begin(), blocks.begin() + got);
    distinct.insert(full.spill);
    EXPECT_EQ(distinct.size(), page->block_count);
    for (uint32_t i = 0; i < got; ++i) {
      ASSERT_EQ(small_pools_lookup(blocks[i]), page);
      EXPECT_EQ(blocks[i], page->page + (i + 1) * size);
      EXPECT_TRUE(block_in_use(page, blocks[i]));
    }
    EXPECT_EQ(page->free_count, 0u);

    // Give back every other block, one of them twice, plus one block of the
    // full page and an address outside the pools.
    std::vector<void*> back;
    for (uint32_t i = 0; i < got; i += 2) back.push_back(blocks[i]);
    back.push_back(blocks[0]);
    back.push_back(full.blocks[3]);
    int outside = 0;
    back.push_back(&outside);
    const uint32_t returned = (got + 1) / 2;
    small_pools_free_many(back.data(), (uint32_t)back.size());
    EXPECT_EQ(page->free_count, returned);
    EXPECT_EQ(full.page->free_count, 1u);
    for (uint32_t i = 0; i < got; ++i) EXPECT_EQ(block_in_use(page, blocks[i]), i % 2 == 1) << i;
    EXPECT_FALSE(block_in_use(full.page, full.blocks[3]));
    // Given back again: nothing changes.
    small_pools_free_many(back.data(), (uint32_t)back.size());
    EXPECT_EQ(page->free_count, returned);

    for (uint32_t i = 1; i < got; i += 2) free_block(blocks[i]);
    for (uint32_t i = 0; i < full.blocks.size(); ++i)
      if (i != 3) free_block(full.blocks[i]);
    full.free_the_rest();
  }
}

}  // namespace

namespace {

// Many threads take batches of one class and hand them to a neighbour, who
// checks and gives them back in batches, as the per-thread caches do: pages
// fill, are queued again by frees from other threads, empty, are released
// and made again, all at once. Every block handed out must be a block of a
// live page of the class, in use there, and held by one thread only.
TEST(SmallPools, BatchesHandedBetweenThreadsStayDistinctWhilePagesComeAndGo) {
  small_pools_directory* d = test_directory();
  constexpr uint32_t size = 28;
  constexpr int threads = 32;
  constexpr int rounds = 20000;
  constexpr uint32_t batch = 16;
  struct inbox {
    std::mutex lock;
    std::vector<uint32_t*> blocks;
  };
  std::vector<inbox> inboxes(threads);
  std::vector<int> failures(threads, 0);
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      uint32_t seed = 991 + 7 * t;
      std::vector<uint32_t*> held;
      std::vector<void*> back;
      auto check = [&](uint32_t* block) {
        small_page* page = small_pools_lookup(block);
        if (block == nullptr || page == nullptr || page->block_size != size ||
            static_cast<char*>(static_cast<void*>(block)) < page->page ||
            static_cast<char*>(static_cast<void*>(block)) >= page->page + small_pools_page_size ||
            !block_in_use(page, block)) {
          ++failures[t];
          return false;
        }
        for (uint32_t w = 1; w < size / 4; ++w)
          if (block[w] != block[0]) {
            ++failures[t];
            return false;
          }
        return true;
      };
      for (int i = 0; i < rounds; ++i) {
        seed = seed * 1664525u + 1013904223u;
        void* got[batch];
        const uint32_t want = 1 + (seed >> 24) % batch;
        const uint32_t n = small_pools_alloc_many(d, size, got, want);
        if (n == 0 || n > want) ++failures[t];
        for (uint32_t k = 0; k < n && k < want; ++k) {
          uint32_t* block = static_cast<uint32_t*>(got[k]);
          if (block == nullptr || small_pools_lookup(block) == nullptr) {
            ++failures[t];
            continue;
          }
          const uint32_t stamp = ((uint32_t)t << 24) | ((uint32_t)i << 4) | k;
          for (uint32_t w = 0; w < size / 4; ++w) block[w] = stamp;
          held.push_back(block);
        }
        // Mostly handed on; some freed here, one at a time.
        if ((seed >> 20) % 4 != 0) {
          inbox& next = inboxes[(t + 1 + (seed >> 12) % (threads - 1)) % threads];
          std::lock_guard<std::mutex> guard(next.lock);
          next.blocks.insert(next.blocks.end(), held.begin(), held.end());
        } else {
          for (uint32_t* block : held)
            if (check(block)) free_block(block);
        }
        held.clear();
        // What others handed us goes back in one batch, about a page of
        // it at once, as a cache gives back half its blocks.
        {
          std::lock_guard<std::mutex> guard(inboxes[t].lock);
          if (inboxes[t].blocks.size() >= 100 + (seed >> 8) % 100) held.swap(inboxes[t].blocks);
        }
        for (uint32_t* block : held)
          if (check(block)) back.push_back(block);
        small_pools_free_many(back.data(), (uint32_t)back.size());
        back.clear();
        held.clear();
      }
    });
  }
  for (std::thread& w : workers) w.join();
  for (inbox& box : inboxes) {
    for (uint32_t* block : box.blocks) free_block(block);
  }
  for (int t = 0; t < threads; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
}

}  // namespace
