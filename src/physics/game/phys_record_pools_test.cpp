#include "physics/game/phys_records.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "physics/engine/phys_test_world.h"

namespace {

struct small_record {
  rigid_body* body;  // first, as the follower pool needs
  int32_t value;
};

int resets_seen = 0;
void count_reset() { ++resets_seen; }

TEST(PhysDensePool, ReleasesKeepTheRecordsInUsePackedAndTheLastReleaseResets) {
  // Each row: records taken, storage indices released in order, then the
  // expected in-use storage order and the storage index the next take gives.
  struct row {
    int take;
    std::vector<int> release;
    std::vector<int> in_use;
    int next;
  };
  const row rows[] = {
      {1, {0}, {}, 0},                  // the only record: the pool resets
      {3, {0}, {2, 1}, 0},              // the last one moves into the gap
      {3, {1, 1}, {0, 2}, 1},           // a second release of the same record does nothing
      {3, {2, 0, 1}, {}, 0},            // emptied one by one: storage order again
      {4, {0, 2, 1}, {3}, 1},           // the released ones come back last-released first
  };
  for (const row& r : rows) {
    phys_dense_pool<small_record, 4> pool("small");
    std::vector<small_record*> taken;
    for (int i = 0; i < r.take; ++i) taken.push_back(pool.take());
    for (int k : r.release) pool.free(&pool.records[k]);
    std::vector<int> in_use;
    for (int32_t i = 0; i < pool.count(); ++i) in_use.push_back(pool.storage_index(pool.at(i)));
    EXPECT_EQ(in_use, r.in_use) << "take " << r.take;
    EXPECT_EQ(pool.storage_index(pool.take()), r.next) << "take " << r.take;
  }
}

TEST(PhysDensePool, PointersThatAreNotLiveRecordsAreIgnored) {
  phys_dense_pool<small_record, 4> pool("small");
  small_record* a = pool.take();
  pool.take();
  small_record outside{};
  pool.free(nullptr);
  pool.free(&outside);
  pool.free(reinterpret_cast<small_record*>(reinterpret_cast<char*>(a) + 4));  // inside a record
  pool.free(&pool.records[3]);                                                  // never taken
  EXPECT_EQ(pool.count(), 2);
  EXPECT_FALSE(pool.in_use(&pool.records[3]));
  EXPECT_TRUE(pool.in_use(a));
}

TEST(PhysDensePool, ResetRunsTheHookAndAFullPoolYieldsNothing) {
  resets_seen = 0;
  phys_dense_pool<small_record, 2> pool("small", false, &count_reset);
  EXPECT_EQ(resets_seen, 1);  // the start-up reset
  pool.take();
  small_record* b = pool.take();
  EXPECT_TRUE(pool.full());
  EXPECT_EQ(pool.take(), nullptr);
  pool.free(b);
  pool.free(&pool.records[0]);
  EXPECT_EQ(resets_seen, 2);  // the last release reset it
}

TEST(PhysDensePool, TheGamePoolsHoldTheirCountsAndNoMore) {
  struct pool_case {
    phys_dense_pool_header* pool;
    int32_t capacity;
  };
  const pool_case cases[] = {
      {&g_phys_entity_records, 192},
      {&g_phys_body_records, 512},
      {&g_gjk_cache_records, NUM_PHYS_GJK_CACHE_INFO},
  };
  for (const pool_case& c : cases) {
    phys_dense_pool_reset(*c.pool);
    std::set<void*> seen;
    for (int32_t i = 0; i < c.capacity; ++i) seen.insert(phys_dense_pool_take(*c.pool));
    EXPECT_EQ(int32_t(seen.size()), c.capacity) << c.pool->name;
    EXPECT_EQ(seen.count(nullptr), 0u) << c.pool->name;
    EXPECT_EQ(phys_dense_pool_take(*c.pool), nullptr) << c.pool->name;
    phys_dense_pool_reset(*c.pool);
    EXPECT_EQ(c.pool->pool.count, 0) << c.pool->name;
  }
  EXPECT_EQ(NUM_PHYS_GJK_CACHE_INFO, 2000);
}

TEST(PhysDensePool, APoolOfBodyOwnersFreesTheBodiesWithTheRecords) {
  phys_test::scoped_world w;
  phys_dense_pool<small_record, 4> pool("followers", true);
  for (int i = 0; i < 3; ++i) pool.take()->body = phys_test::make_body();
  ASSERT_EQ(w.world->bodies.count, 3);
  small_record* first = &pool.records[0];
  pool.free(first);
  EXPECT_EQ(first->body, nullptr);
  EXPECT_EQ(w.world->bodies.count, 2);
  kinematic_follower_pool_release_all(pool);
  EXPECT_EQ(w.world->bodies.count, 0);
  EXPECT_EQ(pool.count(), 0);
}

// ---- the pair-cache tree ----

// In-order keys, and whether every balance is the height difference.
int check_subtree(const gjk_cache_record* n, std::vector<uint64_t>& keys, bool& balanced) {
  if (n == nullptr) return 0;
  const int l = check_subtree(n->left, keys, balanced);
  keys.push_back(gjk_cache_tree_traits::key(n));
  const int r = check_subtree(n->right, keys, balanced);
  if (n->balance != r - l || n->balance < -1 || n->balance > 1) balanced = false;
  return 1 + (l > r ? l : r);
}

struct cache_tree_fixture : ::testing::Test {
  void SetUp() override { g_gjk_cache_records.reset(); }
  void TearDown() override { g_gjk_cache_records.reset(); }
  gjk_cache_record* add(uint32_t k0, uint32_t k1) {
    gjk_cache_record* r = g_gjk_cache_records.take();
    gjk_cache_tree_insert(&g_gjk_cache_tree_root, k0, k1, r);
    return r;
  }
};
using GjkCacheTree = cache_tree_fixture;

TEST_F(GjkCacheTree, ThreeAscendingKeysTurnOnceAroundTheMiddle) {
  add(1, 0);
  gjk_cache_record* two = add(2, 0);
  add(3, 0);
  ASSERT_EQ(g_gjk_cache_tree_root, two);
  EXPECT_EQ(two->balance, 0);
  EXPECT_EQ(two->left->gjk.key[0], 1u);
  EXPECT_EQ(two->right->gjk.key[0], 3u);
}

TEST_F(GjkCacheTree, KeysOrderByTheFirstWordThenTheSecondUnsigned) {
  add(5, 0xFFFFFFF0u);
  add(5, 7);
  add(0x90000000u, 1);  // above 5 unsigned
  add(5, 0x80000000u);
  std::vector<uint64_t> keys;
  bool balanced = true;
  check_subtree(g_gjk_cache_tree_root, keys, balanced);
  const std::vector<uint64_t> expected = {gjk_cache_key(5, 7), gjk_cache_key(5, 0x80000000u),
                                          gjk_cache_key(5, 0xFFFFFFF0u), gjk_cache_key(0x90000000u, 1)};
  EXPECT_EQ(keys, expected);
  EXPECT_TRUE(balanced);
  EXPECT_NE(gjk_cache_tree_find(g_gjk_cache_tree_root, 5, 0x80000000u), nullptr);
  EXPECT_EQ(gjk_cache_tree_find(g_gjk_cache_tree_root, 5, 8), nullptr);
}

TEST_F(GjkCacheTree, TheFullPoolStaysABalancedSearchTreeThroughInsertsAndErases) {
  std::srand(7);
  std::set<uint64_t> model;
  std::vector<std::pair<uint32_t, uint32_t>> keys;
  while (int32_t(keys.size()) < NUM_PHYS_GJK_CACHE_INFO) {
    const uint32_t k0 = uint32_t(std::rand() % 64) * 0x04000000u;  // shared first words, high bits set
    const uint32_t k1 = uint32_t(std::rand());
    if (!model.insert(gjk_cache_key(k0, k1)).second) continue;
    keys.push_back({k0, k1});
    add(k0, k1);
  }
  EXPECT_EQ(g_gjk_cache_records.take(), nullptr);
  for (size_t i = 0; i < keys.size(); i += 3) {
    gjk_cache_record* r = gjk_cache_tree_erase(&g_gjk_cache_tree_root, keys[i].first, keys[i].second);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(gjk_cache_tree_traits::key(r), gjk_cache_key(keys[i].first, keys[i].second));
    model.erase(gjk_cache_key(keys[i].first, keys[i].second));
    g_gjk_cache_records.free(r);
  }
  EXPECT_EQ(gjk_cache_tree_erase(&g_gjk_cache_tree_root, keys[0].first, keys[0].second), nullptr);
  std::vector<uint64_t> in_order;
  bool balanced = true;
  const int height = check_subtree(g_gjk_cache_tree_root, in_order, balanced);
  EXPECT_TRUE(balanced);
  EXPECT_EQ(in_order, std::vector<uint64_t>(model.begin(), model.end()));
  EXPECT_LE(height, 16);
  EXPECT_EQ(g_gjk_cache_records.count(), int32_t(model.size()));
}

TEST_F(GjkCacheTree, ThePoolsResetClearsTheRoot) {
  add(1, 1);
  g_gjk_cache_records.free(g_gjk_cache_records.at(0));  // the only record: reset
  EXPECT_EQ(g_gjk_cache_tree_root, nullptr);
}

TEST(GjkCacheSnap, PointsMoveToTheNearerCapsuleEndAndTiesGoToB) {
  const float shape[7] = {0, 0, 0, 0, 2, 0, 0.5f};  // A at the origin, B two up
  const phys_gjk_geom_capsule capsule(shape);
  vector4 points[3] = {{0.1f, 0.2f, 0, 1}, {0, 1.0f, 0, 1}, {3, 1.9f, 0, 1}};
  gjk_cache_snap_to_capsule(points, 3, capsule);
  const float expected_y[3] = {0.0f, 2.0f, 2.0f};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(points[i].x, 0.0f) << i;
    EXPECT_EQ(points[i].y, expected_y[i]) << i;
    EXPECT_EQ(points[i].w, 0.0f) << i;
  }
}

// ---- body chains ----

TEST(PhysBodyChain, AppendAndUnlinkKeepBothDirectionsAndTheCount) {
  phys_entity_record record{};
  phys_body_record b[3]{};
  for (phys_body_record& body : b) phys_body_chain_append(&record, &body);
  ASSERT_EQ(record.body_count, 3);
  EXPECT_EQ(record.first, &b[0]);
  EXPECT_EQ(record.last, &b[2]);
  EXPECT_EQ(b[1].prev, &b[0]);
  EXPECT_EQ(b[1].next, &b[2]);

  phys_body_chain_unlink(&record, &b[1]);
  EXPECT_EQ(b[0].next, &b[2]);
  EXPECT_EQ(b[2].prev, &b[0]);
  EXPECT_EQ(b[1].next, &b[2]);  // its own links stay
  phys_body_chain_unlink(&record, &b[2]);
  EXPECT_EQ(record.last, &b[0]);
  phys_body_chain_unlink(&record, &b[0]);
  EXPECT_EQ(record.first, nullptr);
  EXPECT_EQ(record.last, nullptr);
  EXPECT_EQ(record.body_count, 0);
}

TEST(PhysScratchArena, CarvesAlignedAndFailsPastTheEnd) {
  alignas(16) unsigned char bytes[64];
  phys_scratch_arena arena{bytes, bytes + 64, bytes + 1, bytes + 1};
  void* a = phys_scratch_arena_alloc(arena, 8, 16);
  EXPECT_EQ(a, bytes + 16);
  EXPECT_EQ(phys_scratch_arena_alloc(arena, 4, 4), bytes + 24);
  EXPECT_EQ(phys_scratch_arena_alloc(arena, 41, 4), nullptr);  // one byte too many
  EXPECT_EQ(arena.current, bytes + 28);
  EXPECT_EQ(phys_scratch_arena_alloc(arena, 36, 4), bytes + 28);
  EXPECT_EQ(arena.current, bytes + 64);
}

// The collision jobs carve from one arena at once: every block handed out is
// aligned, inside the arena and nobody else's, and the arena fills exactly.
TEST(PhysScratchArena, JobsCarvingAtOnceGetDisjointBlocksUntilItIsFull) {
  constexpr uint32_t size = 1 << 21;
  std::vector<unsigned char> storage(size + 16);
  unsigned char* base = reinterpret_cast<unsigned char*>((reinterpret_cast<uintptr_t>(storage.data()) + 15) & ~uintptr_t(15));
  phys_scratch_arena arena{base, base + size, base, base};
  constexpr int jobs = 4;
  std::vector<std::pair<uintptr_t, uintptr_t>> blocks[jobs];
  std::vector<std::thread> threads;
  for (int j = 0; j < jobs; ++j)
    threads.emplace_back([&, j] {
      // 16-aligned 16-byte blocks keep the arena's bytes whole, so it ends full.
      for (;;) {
        void* at = phys_scratch_arena_alloc(arena, 16, 16);
        if (at == nullptr) break;
        blocks[j].emplace_back(reinterpret_cast<uintptr_t>(at), reinterpret_cast<uintptr_t>(at) + 16);
      }
    });
  for (std::thread& t : threads) t.join();
  std::vector<std::pair<uintptr_t, uintptr_t>> all;
  for (const auto& b : blocks) all.insert(all.end(), b.begin(), b.end());
  std::sort(all.begin(), all.end());
  ASSERT_EQ(all.size(), size / 16u);
  for (size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(all[i].first, reinterpret_cast<uintptr_t>(base) + 16 * i);  // no gap, no overlap
    if (all[i].first != reinterpret_cast<uintptr_t>(base) + 16 * i) break;
  }
  EXPECT_EQ(arena.current, base + size);
}

// While a batch runs on the workers each thread carves its small records
// from a chunk of its own: the blocks stay aligned, inside the arena and
// disjoint, no line holds two threads' records, the arena is used to its
// end, and once the batch is over the main thread carves on past every
// chunk.
TEST(PhysScratchArena, InABatchEachThreadCarvesFromChunksOfItsOwnAndTheArenaGoesOnAfterIt) {
  constexpr uint32_t size = 1 << 18;
  std::vector<unsigned char> storage(size + 64);
  unsigned char* base = reinterpret_cast<unsigned char*>((reinterpret_cast<uintptr_t>(storage.data()) + 63) & ~uintptr_t(63));
  phys_scratch_arena arena{base, base + size, base, base};
  struct block {
    uintptr_t begin, end;
    int thread;
  };
  constexpr int jobs = 4;
  std::vector<block> blocks[jobs];
  phys_arena_chunks_open();
  std::vector<std::thread> threads;
  for (int j = 0; j < jobs; ++j)
    threads.emplace_back([&, j] {
      for (uint32_t k = 0;; ++k) {
        const uint32_t bytes = 4 + (k * 37 + uint32_t(j) * 11) % 253;  // up to the largest chunked request
        const uint32_t alignment = k % 3 == 0 ? 16 : 4;
        void* at = phys_scratch_arena_alloc(arena, bytes, alignment);
        if (at == nullptr) break;
        const uintptr_t a = reinterpret_cast<uintptr_t>(at);
        EXPECT_EQ(a % alignment, 0u);
        blocks[j].push_back({a, a + bytes, j});
      }
    });
  for (std::thread& t : threads) t.join();
  phys_arena_chunks_close();
  std::vector<block> all;
  for (const auto& b : blocks) all.insert(all.end(), b.begin(), b.end());
  std::sort(all.begin(), all.end(), [](const block& x, const block& y) { return x.begin < y.begin; });
  ASSERT_FALSE(all.empty());
  EXPECT_GE(all.front().begin, reinterpret_cast<uintptr_t>(base));
  EXPECT_LE(all.back().end, reinterpret_cast<uintptr_t>(base + size));
  for (size_t i = 1; i < all.size(); ++i) {
    ASSERT_LE(all[i - 1].end, all[i].begin) << "blocks " << i - 1 << " and " << i << " overlap";
    // (Within the last chunk's room the requests are carved alone.)
    const bool chunked = all[i].end <= reinterpret_cast<uintptr_t>(base + size - phys_arena_chunk_bytes);
    if (chunked && all[i - 1].thread != all[i].thread) {
      EXPECT_NE((all[i - 1].end - 1) / 64, all[i].begin / 64) << "a shared line";
    }
  }
  // Every thread stopped only when not even its request fitted alone.
  EXPECT_GT(arena.current + 260, base + size);
  // After the batch the arena's own pointer carves again: from the mark.
  arena.current = arena.mark = base + size / 2;
  void* after = phys_scratch_arena_alloc(arena, 16, 16);
  EXPECT_EQ(after, base + size / 2);
}

}  // namespace
