#include "physics/game/candidates/gjk_pair_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <thread>
#include <vector>

#include "physics/engine/phys_test_world.h"

namespace {

class PairCache : public ::testing::Test {
 protected:
  void SetUp() override { g_gjk_cache_records.reset(); }
  void TearDown() override { g_gjk_cache_records.reset(); }
};

TEST_F(PairCache, BothOrdersShareOneRecordAndTheOtherOrderTurnsIt) {
  gjk_cache_record* r = gjk_pair_cache_get(200, 100, true);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->gjk.key[0], 100u);
  EXPECT_EQ(r->gjk.key[1], 200u);
  EXPECT_EQ(r->gjk.flags, gjk_cache_swapped);
  r->gjk.direction = vector4(1, 2, 3, 4);
  r->gjk.points_a[0] = vector4(1, 0, 0, 0);
  r->gjk.points_b[0] = vector4(0, 1, 0, 0);
  r->gjk.point_count = 1;
  r->gjk.flags |= gjk_cache_direction | gjk_cache_simplex;

  EXPECT_EQ(gjk_pair_cache_get(100, 200, true), r);
  EXPECT_EQ(g_gjk_cache_records.count(), 1);
  EXPECT_FALSE(r->gjk.flags & gjk_cache_swapped);
  EXPECT_EQ(r->gjk.direction.x, -1.0f);
  EXPECT_EQ(r->gjk.direction.w, -4.0f);
  EXPECT_EQ(r->gjk.points_a[0].y, 1.0f);
  EXPECT_EQ(r->gjk.points_b[0].x, 1.0f);
  EXPECT_EQ(gjk_pair_cache_get(100, 200, true), r);  // same order: unchanged
  EXPECT_EQ(r->gjk.direction.x, -1.0f);
}

TEST(PairCacheOrient, FlipCases) {
  auto record = [](uint32_t flags, int32_t points) {
    gjk_pair_cache c{};
    c.direction = vector4(1, -2, 3, -4);
    for (int i = 0; i < 3; ++i) {
      c.points_a[i] = vector4(float(i), 10, 0, 1);
      c.points_b[i] = vector4(float(i), 20, 0, 1);
    }
    c.point_count = points;
    c.key[0] = 5;
    c.key[1] = 9;
    c.flags = flags;
    return c;
  };
  const uint32_t both = gjk_cache_direction | gjk_cache_simplex;
  struct {
    const char* name;
    uint32_t flags;
    int32_t points;
    bool swapped;
    bool flips, direction_negated;
    int32_t points_moved;
  } cases[] = {
      {"already in the asked order", both, 3, false, false, false, 0},
      {"already swapped", both | gjk_cache_swapped, 3, true, false, false, 0},
      {"a full simplex turns", both, 3, true, true, true, 3},
      {"only the points in use move", both, 2, true, true, true, 2},
      {"no points in use", both, 0, true, true, true, 0},
      {"an invalid direction stays", gjk_cache_simplex, 1, true, true, false, 1},
      {"invalid points stay", gjk_cache_direction | gjk_cache_swapped, 3, false, true, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const gjk_pair_cache before = record(c.flags, c.points);
    gjk_pair_cache r = before;
    gjk_pair_cache_orient(r, c.swapped);
    EXPECT_EQ((r.flags & gjk_cache_swapped) != 0, c.swapped);
    EXPECT_EQ(r.flags ^ before.flags, c.flips ? gjk_cache_swapped : 0u);
    EXPECT_EQ(r.direction.x, c.direction_negated ? -1.0f : 1.0f);
    EXPECT_EQ(r.direction.w, c.direction_negated ? 4.0f : -4.0f);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(r.points_a[i].y, i < c.points_moved ? 20.0f : 10.0f) << "point " << i;
      EXPECT_EQ(r.points_b[i].y, i < c.points_moved ? 10.0f : 20.0f) << "point " << i;
    }
    EXPECT_EQ(r.key[0], 5u);
    // Turning back restores the record byte for byte.
    gjk_pair_cache_orient(r, !c.swapped);
    gjk_pair_cache_orient(r, (before.flags & gjk_cache_swapped) != 0);
    EXPECT_EQ(std::memcmp(&r, &before, sizeof r), 0);
  }
}

TEST_F(PairCache, AgingDropsRecordsTheFrameDidNotUse) {
  gjk_cache_record* used = gjk_pair_cache_get(1, 2, true);
  gjk_pair_cache_get(3, 4, true);
  gjk_pair_cache_get(5, 6, true);
  used->gjk.flags |= gjk_cache_used;
  gjk_pair_cache_age();
  ASSERT_EQ(g_gjk_cache_records.count(), 1);
  EXPECT_EQ(gjk_cache_tree_find(g_gjk_cache_tree_root, 1, 2), used);
  EXPECT_FALSE(used->gjk.flags & gjk_cache_used);
  EXPECT_EQ(gjk_cache_tree_find(g_gjk_cache_tree_root, 3, 4), nullptr);
  gjk_pair_cache_age();
  EXPECT_EQ(g_gjk_cache_records.count(), 0);
}

TEST_F(PairCache, AFullPoolGivesPairsWithoutHistory) {
  phys_test::scoped_world world;  // keeps the out-of-memory lines
  for (uint32_t i = 0; i < uint32_t(NUM_PHYS_GJK_CACHE_INFO); ++i) ASSERT_NE(gjk_pair_cache_get(i, i + 1, true), nullptr);
  EXPECT_EQ(gjk_pair_cache_get(7, 9, true), nullptr);
  EXPECT_EQ(phys_test::count_reports("POOL OUT OF MEMORY"), 0);
  EXPECT_EQ(gjk_pair_cache_get(7, 9, false), nullptr);
  EXPECT_EQ(phys_test::count_reports(
                "POOL OUT OF MEMORY, phys_gjk_cache_system_avl_tree, INCREASE NUM_PHYS_GJK_CACHE_INFO."),
            1);
  EXPECT_NE(gjk_pair_cache_get(5, 4, true), nullptr);  // known pairs are still found
}

// Records come and go over many frames: every pair still held is found as
// the record it had, in either order, and every dropped one comes back new.
TEST_F(PairCache, OverManyFramesOfChurnEveryHeldPairKeepsItsRecord) {
  std::map<std::pair<uint32_t, uint32_t>, gjk_cache_record*> held;
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  for (int frame = 0; frame < 40; ++frame) {
    SCOPED_TRACE(frame);
    // Keys from a narrow range, so pairs collide on their home slots.
    for (int k = 0; k < 120; ++k) {
      const uint32_t a = 0x1000 + (next() >> 8) % 64 * 16, b = 0x1000 + (next() >> 8) % 64 * 16;
      gjk_cache_record* r = gjk_pair_cache_get(a, b, true);
      ASSERT_NE(r, nullptr);
      const auto key = std::make_pair(std::min(a, b), std::max(a, b));
      EXPECT_EQ(r->gjk.key[0], key.first);
      EXPECT_EQ(r->gjk.key[1], key.second);
      const auto it = held.find(key);
      if (it != held.end()) {
        EXPECT_EQ(it->second, r);
      }
      held[key] = r;
      if (next() % 3 != 0) r->gjk.flags |= gjk_cache_used;
    }
    gjk_pair_cache_age();
    for (auto it = held.begin(); it != held.end();)
      it = gjk_cache_tree_find(g_gjk_cache_tree_root, it->first.first, it->first.second) == it->second ? std::next(it)
                                                                                                       : held.erase(it);
    ASSERT_EQ(size_t(g_gjk_cache_records.count()), held.size());
    for (const auto& [key, r] : held) {
      EXPECT_EQ(gjk_pair_cache_get(key.second, key.first, true), r);
      r->gjk.flags |= gjk_cache_used;  // kept through the next age
    }
    gjk_pair_cache_age();
    ASSERT_EQ(size_t(g_gjk_cache_records.count()), held.size());
  }
  // A reset forgets every pair.
  g_gjk_cache_records.reset();
  gjk_cache_record* fresh = gjk_pair_cache_get(held.begin()->first.first, held.begin()->first.second, true);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->gjk.point_count, 0);
  EXPECT_EQ(g_gjk_cache_records.count(), 1);
}

TEST_F(PairCache, LookupsOnSeveralThreadsAreAllCounted) {
  gjk_pair_cache_counts_reset();
  // A pair belongs to one job: each thread asks for pairs of its own.
  std::vector<std::thread> threads;
  for (uint32_t t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (uint32_t i = 0; i < 1000; ++i) gjk_pair_cache_get(10 + t, 100 + i % 10, true);
    });
  for (std::thread& t : threads) t.join();
  const gjk_pair_cache_counts counts = gjk_pair_cache_counts_read();
  EXPECT_EQ(counts.lookups, 4000u);
  EXPECT_EQ(counts.found, 4000u - 40u);  // each thread's ten pairs were new once
  EXPECT_EQ(g_gjk_cache_records.count(), 40);
  gjk_pair_cache_counts_reset();
  EXPECT_EQ(gjk_pair_cache_counts_read().lookups, 0u);
}

}  // namespace
