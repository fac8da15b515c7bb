#include "core/memory/heap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "core/debug/platform_hooks.h"
#include "core/memory/mspace.h"
#include "core/memory/small_block_cache.h"
#include "core/memory/small_pools.h"
#include "common/call_log.h"
#include "common/system_allocator.h"
#include "win32/kernel/kernel_control.h"

namespace {

#define SKIP_WITH_SYSTEM_ALLOCATOR() \
  if (heap_blocks_from_system()) GTEST_SKIP() << "the system allocator serves every block in this run"

// Heaps stay in the heap list for the life of the process.
memory_heap* make_heap(const char* name, uint32_t capacity, uint32_t limit = 0) {
  memory_heap* heap = new memory_heap(name, memory_heap_kind_growing, 0, capacity, nullptr);
  heap->limit = limit;
  return heap;
}

size_t mspace_usable_for(size_t request) { return ((request + 8 + 15) & ~(size_t)15) - 8; }

// Saves the live hook table and gives it back.
struct hooks_saved {
  platform_hook_table saved = platform_hooks;
  ~hooks_saved() { platform_hooks = saved; }
};

std::vector<std::string>& captured_messages() {
  static std::vector<std::string> messages;
  return messages;
}
void capture_message(const char* text) { captured_messages().push_back(text); }

TEST(Heap, DefaultHeapIsMadeOnceWithItsPools) {
  memory_heap* heap = memory_heap::get_default();
  ASSERT_NE(heap, nullptr);
  EXPECT_EQ(memory_heap::init_default(), heap);
  EXPECT_STREQ(heap->name, "default");
  EXPECT_EQ(heap->kind, memory_heap_kind_growing);
  EXPECT_EQ(heap->capacity, 0x1000000u);
  EXPECT_EQ(heap->report_step, 0x100000u);
  EXPECT_NE(heap->mspace, nullptr);
  // Under the thread checker the system serves every block and the default
  // heap is made without pools (the sanitizer build keeps them, unused).
#if defined(RUVADE_SYSTEM_ALLOCATOR)
  const bool checker = false;
#else
  const bool checker = heap_blocks_from_system();
#endif
  EXPECT_EQ(heap->flags, checker ? 0u : (uint32_t)memory_heap_small_pools);
  EXPECT_EQ(heap->pools == nullptr, checker);
  EXPECT_GE(heap->system_bytes, 0x1000000u);
  bool listed = false;
  for (memory_heap* h = memory_heap::first(); h != nullptr; h = h->next) listed |= h == heap;
  EXPECT_TRUE(listed);
  // Its first segment is one reservation of the kernel's.
  bool reserved = false;
  for (const auto& r : platform::kernel_control::reservations())
    reserved |= r.size >= 0x1000000 && r.base <= (uintptr_t)heap->mspace && (uintptr_t)heap->mspace < r.base + r.size;
  EXPECT_TRUE(reserved);
}

TEST(Heap, NamedHeapsAreLinkedAtTheHeadWithTheirNameCut) {
  memory_heap* before = memory_heap::first();
  memory_heap* heap = make_heap("a heap whose name runs past thirty-two characters", 0x10000);
  EXPECT_EQ(memory_heap::first(), heap);
  EXPECT_EQ(heap->next, before);
  EXPECT_EQ(std::string(heap->name), std::string("a heap whose name runs past thi"));
  EXPECT_EQ(heap->name[31], '\0');
  EXPECT_EQ(heap->pools, nullptr);
  EXPECT_EQ(heap->allocated_bytes, 0u);
  EXPECT_EQ(heap->marked_system_bytes, 0u);
  // The first segment holds the capacity, rounded to 64 KB with the mspace's own room.
  EXPECT_EQ(heap->system_bytes, 0x20000u);
}

TEST(Heap, TopDownHeapsReserveTopDown) {
  memory_heap* heap = new memory_heap("top down", memory_heap_kind_growing, memory_heap_top_down, 0x10000, nullptr);
  ASSERT_NE(heap->mspace, nullptr);
  bool found = false;
  for (const auto& r : platform::kernel_control::reservations()) {
    if (r.base <= (uintptr_t)heap->mspace && (uintptr_t)heap->mspace < r.base + r.size) {
      found = true;
      EXPECT_TRUE(r.top_down);
    }
  }
  EXPECT_TRUE(found);
}

// The reservation list may be asked while the heap is about to grow: here
// 12-byte blocks are held until the small pools take a fresh page, so the
// allocation that needs it is the list's own (each call's first block is
// that size and the thread's cache is empty just then). The fresh page
// comes through VirtualAlloc, which must not wait on a lock the list holds.
TEST(Heap, TheReservationListCanBeTakenWhileTheHeapGrows) {
  SKIP_WITH_SYSTEM_ALLOCATOR();
  std::vector<void*, platform::system_allocator<void*>> held;
  const size_t before = platform::kernel_control::reservations().size();
  bool grew = false;
  for (int i = 0; i < 200000 && !grew; ++i) {
    grew = platform::kernel_control::reservations().size() > before;
    held.push_back(::operator new(12));
  }
  for (void* p : held) ::operator delete(p);
  EXPECT_TRUE(grew) << "the pools never took a fresh page";
}

TEST(Heap, FixedHeapsUseTheirBlockAndNeverTheSystem) {
  alignas(16) static unsigned char block[0x8000];
  memory_heap* fixed = new memory_heap("fixed", memory_heap_kind_fixed, 0, sizeof(block), block);
  EXPECT_EQ(fixed->limit, sizeof(block));
  ASSERT_NE(fixed->mspace, nullptr);
  EXPECT_EQ(memory_heap::system_alloc(4096, fixed), MEMORY_HEAP_SYSTEM_FAILURE);
  EXPECT_EQ(memory_heap::system_free(block, sizeof(block), fixed), -1);
  memory_heap* without = new memory_heap("fixed, no block", memory_heap_kind_fixed, 0, 0x8000, nullptr);
  EXPECT_EQ(without->mspace, nullptr);
#if !defined(RUVADE_SYSTEM_ALLOCATOR)
  EXPECT_EQ(without->alloc(10, 0), nullptr);
  void* inside = fixed->alloc(1000, 0);
  ASSERT_NE(inside, nullptr);
  EXPECT_TRUE(inside >= (void*)block && inside < (void*)(block + sizeof(block)));
  EXPECT_EQ(fixed->alloc(0x9000, 0), nullptr);
  EXPECT_EQ(fixed->system_bytes, 0u);
  fixed->free(inside);
#endif
}

TEST(Heap, RequestsOf256BytesOrLessAreSmallBlocks) {
  SKIP_WITH_SYSTEM_ALLOCATOR();
  struct row {
    size_t size, alignment;
    bool small;
    size_t usable;
  };
  const row rows[] = {
      {0, 0, true, 4},      {1, 0, true, 4},      {13, 0, true, 16},      {256, 0, true, 256},
      {257, 0, false, 264}, {24, 16, false, 24},  {32, 16, true, 32},     {128, 64, true, 128},
      {1000, 0, false, 1000}, {100000, 0, false, mspace_usable_for(100000)},
  };
  for (const row& r : rows) {
    void* block = r.alignment ? heap_alloc_aligned(r.size, r.alignment) : heap_alloc(r.size);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(small_pools_lookup(block) != nullptr, r.small) << r.size << " align " << r.alignment;
    EXPECT_EQ(memory_heap::get_default()->usable_size(block), r.usable) << r.size;
    if (!r.small) { EXPECT_EQ((uintptr_t)block % 16, 0u); }
    if (r.alignment) { EXPECT_EQ((uintptr_t)block % r.alignment, 0u); }
    heap_free(block);
  }
}

TEST(Heap, AlignedBlocksAreAligned) {
  for (size_t alignment : {16u, 32u, 64u, 128u, 256u, 4096u}) {
    for (size_t size : {1u, 24u, 100u, 256u, 5000u}) {
      void* block = heap_alloc_aligned(size, alignment);
      ASSERT_NE(block, nullptr);
      EXPECT_EQ((uintptr_t)block % alignment, 0u) << size << " align " << alignment;
      memset(block, 0x5A, size);
      heap_free(block);
    }
  }
  void* record = default_heap_mspace_alloc(40, 8);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ((uintptr_t)record % 16, 0u);
  EXPECT_EQ(small_pools_lookup(record), nullptr);
  heap_free(record);
}

// A block keeps the alignment the heap's own blocks have, whichever
// allocator serves it: 16 for every block past the small classes and for
// a small class that is a multiple of 16, the class size's own power of
// two below that, and what was asked for. Under valgrind's thread checker
// the system allocator serves, and its malloc aligns to 8 only.
TEST(Heap, BlocksKeepTheHeapsAlignmentWhicheverAllocatorServes) {
  struct row {
    const char* call;
    size_t size, alignment;
    size_t expected;
  };
  const row rows[] = {
      {"heap_alloc", 48, 0, 16},          {"heap_alloc", 64, 0, 16},          {"heap_alloc", 24, 0, 8},
      {"heap_alloc", 300, 0, 16},         {"heap_alloc", 5000, 0, 16},        {"heap_alloc_aligned", 24, 16, 16},
      {"heap_alloc_aligned", 8, 16, 16},  {"mspace", 40, 0, 16},              {"mspace", 8, 8, 16},
      {"heap_realloc", 480, 0, 16},       {"heap_realloc", 100, 16, 16},      {"heap_realloc", 20, 0, 4},
  };
  // Four of each, all held at once, so no run of lucky addresses passes.
  for (const row& r : rows) {
    const std::string call = r.call;
    void* blocks[4] = {};
    for (void*& block : blocks) {
      if (call == "heap_alloc") {
        block = heap_alloc(r.size);
      } else if (call == "heap_alloc_aligned") {
        block = heap_alloc_aligned(r.size, r.alignment);
      } else if (call == "mspace") {
        block = default_heap_mspace_alloc(r.size, r.alignment);
      } else {
        // Grown from a block that holds no such alignment.
        void* start = heap_alloc(12);
        ASSERT_NE(start, nullptr);
        memset(start, 0x6B, 12);
        block = heap_realloc(start, r.size, r.alignment);
        ASSERT_NE(block, nullptr);
        for (int i = 0; i < 12; ++i) EXPECT_EQ(static_cast<unsigned char*>(block)[i], 0x6B) << r.size;
      }
      ASSERT_NE(block, nullptr) << r.call << " " << r.size;
      EXPECT_EQ((uintptr_t)block % r.expected, 0u) << r.call << " " << r.size << " align " << r.alignment;
      memset(block, 0x3C, r.size);
    }
    for (void* block : blocks) heap_free(block);
  }
  // A new of a 16-aligned record, as every class holding a vector4 is.
  struct alignas(16) quad {
    float v[4];
  };
  std::vector<quad*> quads;
  for (int i = 0; i < 8; ++i) {
    quads.push_back(new quad{});
    EXPECT_EQ((uintptr_t)quads.back() % 16, 0u);
  }
  for (quad* q : quads) delete q;
}

// A new of a class aligned past 8 bytes asks operator new for its
// alignment: the plain operator new is only promised the 8 bytes that some
// mallocs give, and valgrind's tools put theirs in place of the heap's.
namespace aligned_new_calls {
int plain = 0;
int aligned = 0;
}  // namespace aligned_new_calls

TEST(Heap, ANewOfAClassAlignedPast8BytesAsksForItsAlignment) {
  struct alignas(16) quad {
    float v[4];
    static void* operator new(size_t size) {
      ++aligned_new_calls::plain;
      return ::operator new(size, std::align_val_t(16));
    }
    static void* operator new(size_t size, std::align_val_t alignment) {
      ++aligned_new_calls::aligned;
      EXPECT_EQ((size_t)alignment, 16u);
      return ::operator new(size, alignment);
    }
    static void operator delete(void* block, std::align_val_t alignment) { ::operator delete(block, alignment); }
    static void operator delete(void* block) { ::operator delete(block, std::align_val_t(16)); }
  };
  aligned_new_calls::plain = 0;
  aligned_new_calls::aligned = 0;
  quad* q = new quad{};
  EXPECT_EQ(aligned_new_calls::aligned, 1);
  EXPECT_EQ(aligned_new_calls::plain, 0);
  delete q;
}

TEST(Heap, AllocatedBytesFollowUsableSizes) {
  SKIP_WITH_SYSTEM_ALLOCATOR();
  memory_heap* heap = make_heap("statistics", 0x10000);
  void* a = heap->alloc(300, 0);
  void* b = heap->alloc(20, 0);  // no pools here: an mspace block
  EXPECT_EQ(heap->allocated_bytes, mspace_usable_for(300) + mspace_usable_for(20));
  EXPECT_EQ(heap->usable_size(a), mspace_usable_for(300));
  heap->free(a);
  heap->free(b);
  EXPECT_EQ(heap->allocated_bytes, 0u);
  EXPECT_EQ(heap->usable_size(nullptr), 0u);
}

TEST(Heap, ReallocMovesAndKeepsTheBytes) {
  unsigned char* block = static_cast<unsigned char*>(heap_alloc(40));
  for (int i = 0; i < 40; ++i) block[i] = (unsigned char)i;
#if !defined(RUVADE_SYSTEM_ALLOCATOR)
  small_page* page = small_pools_lookup(block);
  ASSERT_NE(page, nullptr);
  uint32_t index = (uint32_t)((char*)block - page->page) / page->block_size;
#endif
  unsigned char* grown = static_cast<unsigned char*>(heap_realloc(block, 1000));
  ASSERT_NE(grown, nullptr);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(grown[i], i);
#if !defined(RUVADE_SYSTEM_ALLOCATOR)
  EXPECT_NE(grown, block);
  EXPECT_EQ(small_pools_lookup(grown), nullptr);
  // The old block is free again: kept by this thread's cache until it goes
  // back to its page.
  small_block_cache_flush();
  if (small_pools_lookup(page->page) == page) {
    EXPECT_EQ((page->bitmap()[index / 64] >> (63 - index % 64)) & 1, 0u);
  }
#endif
  unsigned char* shrunk = static_cast<unsigned char*>(heap_realloc(grown, 8));
  ASSERT_NE(shrunk, nullptr);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(shrunk[i], i);
  unsigned char* fresh = static_cast<unsigned char*>(heap_realloc(nullptr, 64, 32));
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ((uintptr_t)fresh % 32, 0u);
  heap_free(shrunk);
  heap_free(fresh);
}

TEST(Heap, AFailedReallocKeepsTheOldBlock) {
  SKIP_WITH_SYSTEM_ALLOCATOR();
  memory_heap* heap = make_heap("realloc limit", 0x10000, 0x40000);
  unsigned char* block = static_cast<unsigned char*>(heap->alloc(1000, 0));
  ASSERT_NE(block, nullptr);
  memset(block, 0xC3, 1000);
  const uint32_t allocated = heap->allocated_bytes;
  EXPECT_EQ(heap->realloc(block, 0x100000, 0), nullptr);
  EXPECT_EQ(heap->usable_size(block), mspace_usable_for(1000));
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(block[i], 0xC3);
  EXPECT_EQ(heap->allocated_bytes, allocated);
  heap->free(block);  // still a live block of its heap
  EXPECT_EQ(heap->allocated_bytes, 0u);
}

TEST(Heap, NullFreesDoNothing) {
  heap_free(nullptr);
  memory_heap* heap = make_heap("null free", 0x10000);
  uint32_t allocated = heap->allocated_bytes;
  heap->free(nullptr);
  heap->mspace_free(nullptr);
  EXPECT_EQ(heap->allocated_bytes, allocated);
}

TEST(Heap, ALimitedHeapRunsOutWithoutPassingItsLimit) {
  SKIP_WITH_SYSTEM_ALLOCATOR();
  memory_heap* heap = make_heap("exhaustion", 0x10000, 0x80000);
  std::vector<void*> blocks;
  for (int i = 0; i < 64; ++i) {
    void* block = heap->alloc(0x10000, 0);
    if (block == nullptr) break;
    blocks.push_back(block);
  }
  EXPECT_GT(blocks.size(), 2u);
  EXPECT_LT(blocks.size(), 8u);
  EXPECT_LE(heap->system_bytes, 0x80000u);
  // The failure refreshed every heap's marks.
  EXPECT_EQ(heap->marked_system_bytes, heap->system_bytes);
  EXPECT_EQ(heap->marked_allocated_bytes, heap->allocated_bytes);
  for (void* block : blocks) heap->free(block);
  EXPECT_NE(heap->alloc(0x10000, 0), nullptr);  // the memory came back
}

TEST(Heap, AlignedAllocReportsFailuresUnlessQuiet) {
  hooks_saved saved;
  static memory_heap* limited = make_heap("aligned exhaustion", 0x10000, 0x20000);
  platform_hooks.message_output = capture_message;
  platform_hooks.aligned_alloc = [](size_t size, size_t alignment, uint32_t) -> void* {
#if defined(RUVADE_SYSTEM_ALLOCATOR)
    // The system allocator never runs out here; the heap's answer is what matters.
    return size > 0x20000 ? nullptr : limited->alloc(size, alignment);
#else
    return limited->alloc(size, alignment);
#endif
  };
  platform_hooks.free = [](void* block) { limited->free(block); };
  captured_messages().clear();
  int32_t live = platform_hooks_aligned_block_count.load();

  void* block = aligned_alloc(1000, 64, 0);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ((uintptr_t)block % 64, 0u);
  EXPECT_EQ(platform_hooks_aligned_block_count.load(), live + 1);
  aligned_free(block);
  EXPECT_EQ(platform_hooks_aligned_block_count.load(), live);
  EXPECT_TRUE(captured_messages().empty());

  EXPECT_EQ(aligned_alloc(0x100000, 16, 0), nullptr);
  ASSERT_EQ(captured_messages().size(), 1u);
  EXPECT_EQ(captured_messages()[0], "Memory allocation failed. 1048576 bytes, 16 align");
  EXPECT_EQ(aligned_alloc(0x100000, 16, aligned_alloc_quiet), nullptr);
  EXPECT_EQ(captured_messages().size(), 1u);
  platform_hooks_aligned_block_count.store(live);
}

TEST(Heap, AlignedAllocWithTheStartUpTableUsesTheDefaultHeap) {
  hooks_saved saved;
  set_platform_hooks(&platform_default_hooks);
  void* block = aligned_alloc(500, 128, 0);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ((uintptr_t)block % 128, 0u);
#if !defined(RUVADE_SYSTEM_ALLOCATOR)
  EXPECT_NE(mspace_owner(block), nullptr);
#endif
  aligned_free(block);
  // Without a table the C run time's aligned allocation serves.
  platform_hooks = {};
  block = aligned_alloc(500, 256, 0);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ((uintptr_t)block % 256, 0u);
  aligned_free(block);
}

TEST(Heap, MarksFollowTheStatisticsByTheReportStep) {
  memory_heap* heap = make_heap("marks", 0x10000);
  memory_heap::refresh_marks(true);
  EXPECT_EQ(heap->marked_system_bytes, heap->system_bytes);
  uint32_t base = heap->allocated_bytes;
  heap->allocated_bytes = base + 0x100000;  // exactly one step: not more than it
  memory_heap::refresh_marks(false);
  EXPECT_EQ(heap->marked_allocated_bytes, base);
  heap->allocated_bytes = base + 0x100001;
  memory_heap::refresh_marks(false);
  EXPECT_EQ(heap->marked_allocated_bytes, base + 0x100001);
  heap->allocated_bytes = base + 0x80000;  // within a step of the mark
  memory_heap::refresh_marks(false);
  EXPECT_EQ(heap->marked_allocated_bytes, base + 0x100001);
  heap->allocated_bytes = base;  // a fall counts as well
  memory_heap::refresh_marks(false);
  EXPECT_EQ(heap->marked_allocated_bytes, base);
}

TEST(Heap, SystemMemoryIsTakenAndGivenBackInWholeReservations) {
  memory_heap* heap = make_heap("system", 0x10000, 0x80000);
  uint32_t before = heap->system_bytes;
  void* run = memory_heap::system_alloc(0x20000, heap);
  ASSERT_NE(run, MEMORY_HEAP_SYSTEM_FAILURE);
  EXPECT_EQ(heap->system_bytes, before + 0x20000);
  EXPECT_EQ(memory_heap::system_alloc(0x80000, heap), MEMORY_HEAP_SYSTEM_FAILURE);  // past the limit
  EXPECT_EQ(memory_heap::system_free(static_cast<char*>(run) + 0x10000, 0x10000, heap), -1);  // not its start
  EXPECT_EQ(memory_heap::system_free(run, 0x10000, heap), -1);  // smaller than the reservation
  EXPECT_EQ(heap->system_bytes, before + 0x20000);
  EXPECT_EQ(memory_heap::system_free(run, 0x20000, heap), 0);
  EXPECT_EQ(heap->system_bytes, before);
}

TEST(Heap, DestroyMspaceGivesItsMemoryBack) {
  memory_heap* heap = make_heap("destroyed", 0x10000);
  ASSERT_NE(heap->mspace, nullptr);
  heap->destroy_mspace();
  EXPECT_EQ(heap->mspace, nullptr);
  EXPECT_EQ(heap->system_bytes, 0u);
#if !defined(RUVADE_SYSTEM_ALLOCATOR)
  EXPECT_EQ(heap->mspace_alloc(100, 16), nullptr);
#endif
  // Made again, it serves blocks as the first one did; a second make keeps it.
  heap->make_mspace();
  ASSERT_NE(heap->mspace, nullptr);
  const mspace_state* made = heap->mspace;
  heap->make_mspace();
  EXPECT_EQ(heap->mspace, made);
  void* block = heap->mspace_alloc(100, 16);
  EXPECT_NE(block, nullptr);
  heap->mspace_free(block);
  heap->destroy_mspace();
}

TEST(Heap, OperatorNewAndDeleteUseTheDefaultHeap) {
  struct alignas(64) wide {
    char bytes[100];
  };
  int* number = new int(7);
  wide* aligned = new wide;
  EXPECT_EQ((uintptr_t)aligned % 64, 0u);
#if !defined(RUVADE_SYSTEM_ALLOCATOR)
  EXPECT_NE(small_pools_lookup(number), nullptr);
  EXPECT_NE(small_pools_lookup(aligned), nullptr);  // class 128 is a multiple of 64
  // Kept in a volatile so the allocation cannot be left out.
  char* volatile huge = new (std::nothrow) char[0x7FF00000];
  EXPECT_EQ(huge, nullptr);
  EXPECT_THROW(huge = new char[0x7FF00000], std::bad_alloc);
#endif
  delete aligned;
  delete number;
}

TEST(Heap, ThreadsAllocateAndFreeTogether) {
  constexpr int threads = 4;
  constexpr int rounds = 20000;
  std::vector<int> damaged(threads, 0);
  // Blocks made on one thread are freed on the next one.
  std::mutex handoff_lock;
  std::vector<std::pair<uint32_t*, size_t>> handoff;
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      std::vector<std::pair<uint32_t*, size_t>> live;
      uint32_t seed = 99 + t;
      for (int i = 0; i < rounds; ++i) {
        seed = seed * 1664525u + 1013904223u;
        if (live.size() < 200 && (seed >> 29) < 5) {
          size_t size = 4 + (seed >> 8) % (((seed >> 20) & 3) == 0 ? 4000 : 300);
          uint32_t* block = static_cast<uint32_t*>(heap_alloc(size));
          if (block == nullptr) {
            ++damaged[t];
            continue;
          }
          for (size_t w = 0; w < size / 4; ++w) block[w] = (uint32_t)(uintptr_t)block;
          live.push_back({block, size});
        } else if (!live.empty()) {
          size_t index = (seed >> 4) % live.size();
          auto entry = live[index];
          live[index] = live.back();
          live.pop_back();
          for (size_t w = 0; w < entry.second / 4; ++w)
            if (entry.first[w] != (uint32_t)(uintptr_t)entry.first) ++damaged[t];
          if ((seed & 7) == 0) {
            std::lock_guard<std::mutex> hold(handoff_lock);
            handoff.push_back(entry);
          } else {
            heap_free(entry.first);
          }
        }
        if ((i & 63) == 0) {
          std::vector<std::pair<uint32_t*, size_t>> taken;
          {
            std::lock_guard<std::mutex> hold(handoff_lock);
            taken.swap(handoff);
          }
          for (auto& entry : taken) heap_free(entry.first);
        }
      }
      for (auto& entry : live) heap_free(entry.first);
    });
  }
  for (std::thread& w : workers) w.join();
  for (auto& entry : handoff) heap_free(entry.first);
  for (int t = 0; t < threads; ++t) EXPECT_EQ(damaged[t], 0) << "thread " << t;
}

}  // namespace

// Many threads allocate and free on the default heap at once, blocks cross
// from thread to thread, and the allocated-bytes figure must come out exact:
// while every thread holds its blocks it is the start value plus their
// usable sizes, and once all are freed it is the start value again. An
// update lost between threads shows as a difference.
TEST(HeapStress, AllocatedBytesStayExactAcrossThreads) {
  constexpr int threads = 6;
  constexpr int rounds = 30000;
  constexpr int live_limit = 256;
  memory_heap* heap = memory_heap::get_default();
  struct alignas(64) worker_state {
    void* live[live_limit];
    int live_count = 0;
    uint64_t live_bytes = 0;
    int damaged = 0;
  };
  // Everything the threads use is made before the start value is read.
  std::vector<worker_state> states(threads);
  std::vector<std::thread> workers;
  workers.reserve(threads);
  std::atomic<int> arrived{0};
  std::atomic<bool> counted{false};
  std::atomic<int> handed{0};
  std::atomic<bool> freeing{false};

  small_block_cache_flush();
  // The pools' own tables, made as pages are needed, count in the figure.
  auto figure = [heap] {
    return __atomic_load_n(&heap->allocated_bytes, __ATOMIC_SEQ_CST) -
           __atomic_load_n(&small_pools_table_bytes, __ATOMIC_SEQ_CST);
  };
  const uint32_t before = figure();
  std::atomic<bool> go{false};
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      worker_state& me = states[t];
      uint32_t seed = 1234567u * (t + 1);
      for (int i = 0; i < rounds; ++i) {
        seed = seed * 1664525u + 1013904223u;
        if (me.live_count < live_limit && (seed >> 29) < 5) {
          // Mostly small blocks, some of the general allocator's.
          size_t size = ((seed >> 12) & 7) == 0 ? 257 + (seed >> 16) % 3000 : (seed >> 16) % 257;
          void* block = (seed & 0x100) ? heap_alloc(size) : heap_alloc_aligned(size, 16);
          if (block == nullptr) {
            ++me.damaged;
            continue;
          }
          memset(block, t, size < 4 ? size : 4);
          me.live[me.live_count++] = block;
        } else if (me.live_count > 0) {
          int index = (int)((seed >> 8) % (uint32_t)me.live_count);
          void* block = me.live[index];
          me.live[index] = me.live[--me.live_count];
          if ((seed & 0xF0) == 0) {
            void* moved = heap_realloc(block, (seed >> 20) % 400);
            if (moved == nullptr) ++me.damaged; else me.live[me.live_count++] = moved;
          } else {
            heap_free(block);
          }
        }
      }
      for (int i = 0; i < me.live_count; ++i) me.live_bytes += heap->usable_size(me.live[i]);
      // Each thread's own pending change goes into the figure before it is read.
      small_block_cache_flush();
      arrived.fetch_add(1);
      while (!counted.load()) std::this_thread::yield();
      // Every thread frees the blocks of the thread before it.
      handed.fetch_add(1);
      while (!freeing.load()) std::this_thread::yield();
      worker_state& other = states[(t + threads - 1) % threads];
      for (int i = 0; i < other.live_count; ++i) heap_free(other.live[i]);
    });
  }
  // Making the threads took blocks of this thread's own; they are counted
  // in the start value.
  small_block_cache_flush();
  const uint32_t start = figure();
  go.store(true);
  while (arrived.load() < threads) std::this_thread::yield();
  uint64_t held = 0;
  for (const worker_state& s : states) held += s.live_bytes;
  EXPECT_EQ(figure(), (uint32_t)(start + held));
  counted.store(true);
  while (handed.load() < threads) std::this_thread::yield();
  freeing.store(true);
  for (std::thread& w : workers) w.join();  // each thread's cache goes back as it ends
  small_block_cache_flush();
  EXPECT_EQ(figure(), before);
  for (int t = 0; t < threads; ++t) EXPECT_EQ(states[t].damaged, 0) << "thread " << t;
}

namespace {

// Growing the pools calls out of the heap, and the system memory stand-in
// logs the call; with a log of one record that drops the previous record,
// whose text is a block of the class being refilled, freed by the very
// thread that is filling that class's cache. The block must go back without
// upsetting the refill: every block handed out is a whole block of its class.
TEST(SmallBlockCache, ABlockFreedWhileItsClassIsRefilledGoesBackSoundly) {
  SKIP_WITH_SYSTEM_ALLOCATOR();
  constexpr uint32_t size = 252;
  std::vector<void*> blocks;
  memory_heap* heap = memory_heap::get_default();
  const uint32_t system_before = __atomic_load_n(&heap->system_bytes, __ATOMIC_ACQUIRE);
  uint32_t grown = 0;
  int bad = 0;
  std::thread worker([&] {
    platform::call_log_set_capacity(1);
    const std::string text(size - 1, 'x');  // its copy in each record is a block of the class
    // Enough blocks to use up the pages already free and grow a few times.
    const uint32_t count = (small_pools_free_page_count() + 3 * 64) * (small_pools_page_size / size);
    for (uint32_t i = 0; i < count && bad == 0; ++i) {
      platform::call_log_record("heap test", "record", text);
      void* block = heap_alloc(size);
      small_page* page = small_pools_lookup(block);
      if (block == nullptr || page == nullptr || page->block_size != size) ++bad;
      blocks.push_back(block);
    }
    grown = __atomic_load_n(&heap->system_bytes, __ATOMIC_ACQUIRE) - system_before;
    platform::call_log_clear();
    platform::call_log_set_capacity(1000000);
    for (void* block : blocks) heap_free(block);
    small_block_cache_flush();
  });
  worker.join();
  EXPECT_EQ(bad, 0);
  EXPECT_GT(grown, 0u) << "the pools never grew: no free came back inside a refill";
  std::sort(blocks.begin(), blocks.end());
  EXPECT_EQ(std::adjacent_find(blocks.begin(), blocks.end()), blocks.end()) << "a block handed out twice";
}

}  // namespace

namespace {

// A thread that keeps 64 large blocks live at a time, round after round,
// serves them from its own cache: the blocks it frees stay in use as far as
// their pages know, none going back to the shared pools between rounds.
TEST(SmallBlockCache, RoundsOfSixtyFourLargeBlocksStayInTheThreadsCache) {
  SKIP_WITH_SYSTEM_ALLOCATOR();
  for (const uint32_t size : {128u, 200u, 256u}) {
    int given_back = 0;
    std::thread worker([&] {
      // One block kept aside first leaves a refill's worth less one in the
      // cache, so the rounds never line up with the refills.
      void* aside = heap_alloc(size);
      void* blocks[64];
      for (int round = 0; round < 4; ++round) {
        for (void*& block : blocks) block = heap_alloc(size);
        for (void* block : blocks) heap_free(block);
        for (void* block : blocks) {
          small_page* page = small_pools_lookup(block);
          if (page == nullptr || !small_page_block_in_use(page, small_page_index(page, block))) ++given_back;
        }
      }
      heap_free(aside);
      small_block_cache_flush();
    });
    worker.join();
    EXPECT_EQ(given_back, 0) << size << "-byte blocks went back to the pools between rounds";
  }
}

}  // namespace
