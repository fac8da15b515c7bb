#include "physics/collision/entities/proximity/proximity_sets.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "entity/model/entity_pool.h"
#include "physics/collision/subdivision/subdivision_walk.h"

namespace {

// Keys of the tests: addresses that spread over the buckets.
void* key(uint32_t i) { return reinterpret_cast<void*>(static_cast<uintptr_t>(0x10000 + i * 0x104)); }

struct collecting : subdivision_visitor {
  std::multiset<void*> seen;
  uint32_t visit(void* k) override {
    seen.insert(k);
    return visit_go_on;
  }
};

// A region's set over [0, 160] in x and z: cells of 40 (N = 4) and 10 (N = 16).
struct region_set : ::testing::Test {
  dynamic_proximity_map_stack* stack = nullptr;
  entity_proximity_set* set = nullptr;
  void SetUp() override {
    stack = proximity_stack_acquire();
    ASSERT_NE(stack, nullptr);
    set = entity_proximity_set_create_for_region(stack, vector3d(0, 0, 0), vector3d(160, 50, 160));
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->map_count, 2);
  }
  void TearDown() override {
    entity_proximity_set_destroy(set);
    proximity_stack_release(stack);
  }
  uint32_t entries(int map) const { return set->maps[map]->entry_count; }
};

// The worked examples want cells longer in z than in x: a map over 160 x 640
// has fine cells of 10 x 40.
TEST(EntityProximitySet, ThreeCellsStayInTheFineMapSixGoCoarse) {
  dynamic_proximity_map_stack* stack = proximity_stack_acquire();
  ASSERT_NE(stack, nullptr);
  entity_proximity_set* set = entity_proximity_set_create_for_region(stack, vector3d(0, 0, 0), vector3d(160, 1, 640));
  ASSERT_NE(set, nullptr);
  entity_proximity_place(set, key(1), vector3d(55, 0, 60), 6.0f);  // x 49..61: 3 cells; z 54..66: 1
  const proximity_placement* p = entity_proximity_find(set, key(1));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->map_index, 1u);
  EXPECT_EQ(p->ix0, 4);
  EXPECT_EQ(p->ix1, 6);
  EXPECT_EQ(p->iz0, 1);
  EXPECT_EQ(p->iz1, 1);
  entity_proximity_place(set, key(2), vector3d(55, 0, 80), 6.0f);  // z 74..86: 2 rows, 6 cells
  p = entity_proximity_find(set, key(2));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->map_index, 0u);
  EXPECT_EQ(p->ix0, 1);
  EXPECT_EQ(p->ix1, 1);
  EXPECT_EQ(p->iz0, 0);
  EXPECT_EQ(p->iz1, 0);
  entity_proximity_set_destroy(set);
  proximity_stack_release(stack);
}

TEST_F(region_set, ThreeByOneStaysFineAndThreeByTwoGoesCoarse) {
  // Spheres whose boxes span x 41..69 (fine cells 4..6) and z 51..59 (cell
  // 5), or z 45..59 (cells 4..5).
  entity_proximity_place(set, key(1), vector3d(55, 0, 55), 4.0f);
  struct row {
    vector3d centre;
    float radius;
    uint32_t map;
    uint32_t cells;
  };
  // Radius r spans [c - r, c + r] on both axes: choose centres so that x
  // covers three fine cells and z one or two.
  const row rows[] = {
      {{55, 0, 55}, 4.0f, 1, 1},      // 51..59: one cell each way
      {{50, 0, 55}, 4.0f, 1, 2},      // x 46..54: cells 4, 5; z one
      {{50, 0, 50}, 4.0f, 1, 4},      // 2 x 2 = 4: still fine
      {{55, 0, 50}, 9.0f, 0, 1},      // x 46..64 (3), z 41..59 (2): 6 fine, one coarse
      {{55, 0, 55}, 12.0f, 0, 1},     // 3 x 3 fine
      {{40, 0, 40}, 2.0f, 1, 4},      // on a corner of four fine cells
      {{40, 0, 40}, 12.0f, 0, 4},     // and of four coarse ones: the coarse map at last
  };
  for (const row& r : rows) {
    entity_proximity_place(set, key(7), r.centre, r.radius);
    const proximity_placement* p = entity_proximity_find(set, key(7));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->map_index, r.map) << r.centre.x << " " << r.centre.z << " r " << r.radius;
    EXPECT_EQ(static_cast<uint32_t>((p->ix1 - p->ix0 + 1) * (p->iz1 - p->iz0 + 1)), r.cells) << r.radius;
    EXPECT_EQ(entries(0) + entries(1), 1 + r.cells);
  }
  entity_proximity_place(set, key(8), vector3d(55, 0, 55.5f), 5.5f);  // x 49.5..60.5 (4..6), z 50..61 (5..6)
  EXPECT_EQ(entity_proximity_find(set, key(8))->map_index, 0u);        // 3 x 2 = 6: coarse
  entity_proximity_place(set, key(9), vector3d(55, 0, 55), 5.0f);      // x 50..60 (5..6), z 50..60 (5..6)
  EXPECT_EQ(entity_proximity_find(set, key(9))->map_index, 1u);        // 2 x 2: fine
}

TEST_F(region_set, AnUnmovedUpdateChangesNothingAndRemovalGivesEverythingBack) {
  entity_pool& pool = dynamic_proximity_entry_pool();
  const uint32_t in_use = pool.in_use();
  entity_proximity_place(set, key(1), vector3d(50, 0, 50), 4.0f);  // 2 x 2 fine cells
  EXPECT_EQ(pool.in_use(), in_use + 4);
  const void* head = proximity_map_cell_node(&set->maps[1]->node, 4, 4);
  dynamic_list_entry* first = static_cast<const dynamic_list_node*>(head)->head;
  // Moving inside the same cells: the same entries stay.
  entity_proximity_place(set, key(1), vector3d(50.5f, 0, 49.5f), 4.0f);
  EXPECT_EQ(static_cast<const dynamic_list_node*>(head)->head, first);
  EXPECT_EQ(pool.in_use(), in_use + 4);
  EXPECT_EQ(set->maps[1]->entity_count, 1u);
  // Across a border: out of the old cells, into the new.
  entity_proximity_place(set, key(1), vector3d(75, 0, 75), 2.0f);
  EXPECT_EQ(pool.in_use(), in_use + 1);
  EXPECT_EQ(static_cast<const dynamic_list_node*>(head)->head, nullptr);
  EXPECT_EQ(set->maps[1]->entity_count, 1u);

  EXPECT_FALSE(entity_proximity_remove(set, key(2)));
  EXPECT_TRUE(entity_proximity_remove(set, key(1)));
  EXPECT_FALSE(entity_proximity_remove(set, key(1)));
  EXPECT_EQ(pool.in_use(), in_use);
  EXPECT_EQ(set->maps[1]->entity_count, 0u);
  EXPECT_EQ(entries(0) + entries(1), 0u);
}

TEST_F(region_set, NotANumberLandsInTheFirstCell) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  entity_proximity_place(set, key(1), vector3d(nan, 0, nan), 1.0f);
  const proximity_placement* p = entity_proximity_find(set, key(1));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->map_index, 1u);
  EXPECT_EQ(p->ix0, 0);
  EXPECT_EQ(p->iz1, 0);
  entity_proximity_place(set, key(2), vector3d(30, 0, 30), nan);
  p = entity_proximity_find(set, key(2));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->ix0, 0);
  EXPECT_EQ(p->ix1, 0);
  collecting v;
  entity_proximity_visit_sphere(set, vector3d(nan, 0, nan), 0.0f, v);
  EXPECT_TRUE(v.seen.count(key(1)));
}

// Queries against a double-precision oracle: every key whose sphere meets
// the query sphere in x-z is handed on (no miss), and nothing is handed on
// whose cells lie wholly off the query's cells.
TEST_F(region_set, SphereQueriesMissNothingThatOverlaps) {
  std::mt19937 gen(7);
  auto uniform = [&gen](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(gen); };
  struct item {
    double x, z, r;
  };
  std::vector<item> items;
  for (uint32_t i = 0; i < 300; ++i) {
    items.push_back({uniform(-10, 170), uniform(-10, 170), uniform(0, 30)});
    entity_proximity_place(set, key(i), vector3d(float(items[i].x), 0, float(items[i].z)), float(items[i].r));
  }
  for (int q = 0; q < 200; ++q) {
    const double cx = uniform(-20, 180), cz = uniform(-20, 180), cr = uniform(0, 25);
    collecting v;
    EXPECT_EQ(entity_proximity_visit_sphere(set, vector3d(float(cx), 0, float(cz)), float(cr), v), 0u);
    for (uint32_t i = 0; i < items.size(); ++i) {
      // Overlap of the two boxes in x-z, the test the cells stand for.
      const double reach = items[i].r + cr - 1e-3;  // clear of float rounding at the edge
      const bool overlap = std::fabs(items[i].x - cx) <= reach && std::fabs(items[i].z - cz) <= reach;
      // Both inside the map: outside it the clamp folds everything onto the edge cells.
      if (overlap) {
        EXPECT_TRUE(v.seen.count(key(i))) << "query " << q << " item " << i;
      }
    }
    // Whatever is handed on shares a cell with the query's rectangle.
    for (void* k : v.seen) {
      const proximity_placement* p = entity_proximity_find(set, k);
      ASSERT_NE(p, nullptr);
      const proximity_map* m = &set->maps[p->map_index]->node;
      const float reach = float(cr) + 0.01f;
      const uint32_t qx0 = proximity_map_cell(m, 0, float(cx) - reach);
      const uint32_t qx1 = proximity_map_cell(m, 0, float(cx) + reach);
      const uint32_t qz0 = proximity_map_cell(m, 2, float(cz) - reach);
      const uint32_t qz1 = proximity_map_cell(m, 2, float(cz) + reach);
      EXPECT_TRUE(p->ix0 <= qx1 && qx0 <= p->ix1 && p->iz0 <= qz1 && qz0 <= p->iz1);
    }
  }
}

TEST(ProximityStacks, EightStacksOfEightKilobytesAnswerNullPastTheirEnd) {
  proximity_stacks_create();
  std::vector<dynamic_proximity_map_stack*> taken;
  while (dynamic_proximity_map_stack* s = proximity_stack_acquire()) taken.push_back(s);
  ASSERT_EQ(taken.size(), proximity_stack_count);
  EXPECT_EQ(proximity_stack_acquire(), nullptr);
  dynamic_proximity_map_stack* s = taken[3];
  proximity_stack_release(s);
  EXPECT_EQ(proximity_stack_acquire(), s);

  ASSERT_NE(s->allocate(1), nullptr);  // 8 bytes
  EXPECT_EQ(s->used(), 8u);
  EXPECT_NE(s->allocate(8192 - 16), nullptr);
  EXPECT_EQ(s->allocate(9), nullptr);  // rounds to 16: past the end
  EXPECT_EQ(s->used(), 8192u - 8u);
  EXPECT_NE(s->allocate(8), nullptr);
  EXPECT_EQ(s->allocate(1), nullptr);
  EXPECT_EQ(s->allocate(0xFFFFFFF8u), nullptr);

  // A set whose stack is full gets no maps; the set itself first needs room.
  s->reset();
  ASSERT_NE(s->allocate(8192 - 1200), nullptr);
  entity_proximity_set* set = entity_proximity_set_create_for_region(s, vector3d(0, 0, 0), vector3d(10, 1, 10));
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->map_count, 0);
  entity_proximity_place(set, key(1), vector3d(1, 0, 1), 1);  // skipped: nowhere to file it
  EXPECT_EQ(entity_proximity_find(set, key(1)), nullptr);
  entity_proximity_set_destroy(set);
  s->reset();
  EXPECT_EQ(entity_proximity_set_create_for_region(s, vector3d(0, 0, 0), vector3d(10, 1, 10)) != nullptr, true);
  for (dynamic_proximity_map_stack* t : taken) proximity_stack_release(t);
  EXPECT_EQ(proximity_stacks_in_use(), 0u);
}

TEST(ProximityStacks, ThePoolSizeIsASettingHeldToTheThirtyTwoBitsOfItsMask) {
  const struct {
    int32_t setting;
    uint32_t stacks;
  } cases[] = {{0, 0}, {-3, 0}, {1, 1}, {12, 12}, {32, 32}, {40, 32}, {1000, 32}};
  for (const auto& c : cases) {
    proximity_stacks_destroy();
    proximity_stacks_set_pool_size(c.setting);
    EXPECT_EQ(proximity_stacks_pool_size(), c.stacks) << c.setting;
    proximity_stacks_create();
    std::vector<dynamic_proximity_map_stack*> taken;
    while (dynamic_proximity_map_stack* s = proximity_stack_acquire()) {
      taken.push_back(s);
      if (taken.size() > proximity_stack_limit) break;
    }
    EXPECT_EQ(taken.size(), c.stacks) << c.setting;
    EXPECT_EQ(proximity_stacks_in_use(), c.stacks) << c.setting;
    for (dynamic_proximity_map_stack* t : taken) {
      ASSERT_NE(t->base, nullptr);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(t->base) % 16, 0u);
      EXPECT_EQ(t->capacity, 8192u);
      proximity_stack_release(t);
    }
    EXPECT_EQ(proximity_stacks_in_use(), 0u);
  }
  proximity_stacks_destroy();
  proximity_stacks_set_pool_size(static_cast<int32_t>(proximity_stack_count));
  proximity_stacks_create();
}

// Placements and removals on several threads while another queries: each
// thread owns its keys, so at the end every key a thread left in is there
// exactly once.
TEST_F(region_set, PlacementsRemovalsAndQueriesOnSeveralThreads) {
  constexpr uint32_t threads = 4, per_thread = 40, rounds = 200;
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    uint32_t n = 0;
    while (!stop.load() && n < 100000) {
      collecting v;
      entity_proximity_visit_sphere(set, vector3d(80, 0, 80), 60.0f, v);
      ++n;
    }
  });
  std::vector<std::thread> writers;
  for (uint32_t t = 0; t < threads; ++t)
    writers.emplace_back([&, t] {
      for (uint32_t round = 0; round < rounds; ++round)
        for (uint32_t i = 0; i < per_thread; ++i) {
          void* k = key(t * per_thread + i);
          const float x = float((round * 7 + i * 13) % 160), z = float((round * 3 + i * 29) % 160);
          if ((round + i) % 5 == 4)
            entity_proximity_remove(set, k);
          else
            entity_proximity_place(set, k, vector3d(x, 0, z), float((i % 4) * 3));
        }
    });
  for (std::thread& w : writers) w.join();
  stop = true;
  reader.join();
  collecting all;
  for (int i = 0; i < set->map_count; ++i) proximity_map_visit_all(&set->maps[i]->node, all);
  uint32_t filed = 0;
  for (uint32_t k = 0; k < threads * per_thread; ++k) {
    const proximity_placement* p = entity_proximity_find(set, key(k));
    const bool in = (rounds - 1 + k % per_thread) % 5 != 4;
    EXPECT_EQ(p != nullptr, in) << k;
    if (p == nullptr) continue;
    ++filed;
    const uint32_t cells = (p->ix1 - p->ix0 + 1) * (p->iz1 - p->iz0 + 1);
    EXPECT_EQ(all.seen.count(key(k)), cells) << k;
  }
  EXPECT_EQ(set->maps[0]->entity_count + set->maps[1]->entity_count, filed);
}

}  // namespace
