#include "physics/collision/static_world/static_collision_world.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "fixtures/packs/byte_writer.h"
#include "fixtures/physics_data/collision_writers.h"
#include "physics/collision/static_world/region_lists.h"
#include "physics/collision/static_world/static_collision_data.h"
#include "physics/collision/subdivision/subdivision_tree.h"
#include "physics/collision/subdivision/subdivision_walk.h"

namespace {

// ---- traversal slots ----

struct slot_counts {
  uint32_t users[6];
  uint32_t exclusive[6];
};

TEST(TraversalSlots, TheChoiceTable) {
  struct row {
    slot_counts counts;
    bool exclusive;
    uint32_t pick;
  } rows[] = {
      {{{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}}, false, 0},
      {{{1, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}}, false, 1},
      {{{2, 1, 1, 3, 0, 0}, {0, 0, 0, 0, 0, 0}}, false, 4},
      // Slot 0 held exclusively: slot 1 although it has more users.
      {{{1, 3, 3, 3, 3, 3}, {1, 0, 0, 0, 0, 0}}, false, 1},
      // Every other slot has exclusive users: slot 0.
      {{{4, 1, 1, 1, 1, 1}, {0, 1, 1, 1, 1, 1}}, true, 0},
      {{{3, 3, 2, 2, 5, 2}, {0, 0, 0, 0, 0, 0}}, true, 2},  // ties keep the lower slot
  };
  for (const row& r : rows) {
    subdivision_slots_set_counts(r.counts.users, r.counts.exclusive);
    const uint32_t slot = subdivision_visit_begin(r.exclusive);
    EXPECT_EQ(slot, r.pick);
    EXPECT_EQ(subdivision_slot_users(slot), r.counts.users[r.pick] + 1);
    subdivision_visit_end(slot, r.exclusive);
    EXPECT_EQ(subdivision_slot_users(slot), r.counts.users[r.pick]);
  }
  const slot_counts idle{};
  subdivision_slots_set_counts(idle.users, idle.exclusive);
}

TEST(TraversalSlots, StampsRunFromOneTo65535) {
  uint32_t slot = subdivision_visit_begin(false);
  subdivision_visit_end(slot, false);
  ASSERT_EQ(slot, 0u);
  uint16_t previous = subdivision_slot_stamp(0);
  EXPECT_NE(previous, 0);
  bool wrapped = false;
  for (int i = 0; i < 65536; ++i) {
    slot = subdivision_visit_begin(false);
    const uint16_t stamp = subdivision_slot_stamp(slot);
    subdivision_visit_end(slot, false);
    ASSERT_NE(stamp, 0);
    if (previous == 65535) {
      EXPECT_EQ(stamp, 1);
      wrapped = true;
    } else {
      ASSERT_EQ(stamp, previous + 1);
    }
    previous = stamp;
  }
  EXPECT_TRUE(wrapped);
}

// ---- the active region table ----

// Regions as the region map would list them: the table resolves an index
// through the map's bounds records.
struct region_fixture : ::testing::Test {
  static constexpr uint32_t count = 4;
  struct fake_region {
    std::unique_ptr<fixture_buffer> image;
    const subdivision_tree_header* tree = nullptr;
    std::atomic<int> alive{1};
    uint32_t leaves = 0;
  };
  fake_region regions[count];
  region_bounds_record records[count];
  region_bounds_record* saved_table = nullptr;
  uint32_t saved_count = 0;

  void SetUp() override {
    saved_table = region_bounds_table;
    saved_count = region_bounds_count;
    active_region_table_reset();
    for (uint32_t i = 0; i < count; ++i) {
      static_colgeom_desc desc;
      for (int k = 0; k < 40; ++k) {
        static_box_leaf_desc d;
        d.centre = vector3d(i * 100.0f + (k % 8) * 10.0f, 0, (k / 8) * 10.0f);
        desc.leaves.push_back(d);
      }
      regions[i].leaves = 40;
      regions[i].image = std::make_unique<fixture_buffer>(static_colgeom_write(desc), 128);
      uint8_t* root = regions[i].image->data() + collision_image_root;
      EXPECT_TRUE(static_colgeom_root_fix_up(root, regions[i].image->size() - collision_image_root));
      regions[i].tree = static_colgeom_root_tree(root);
      records[i] = {&regions[i], vector3d(i * 100.0f - 5, -5, -5), vector3d(i * 100.0f + 80, 5, 45)};
    }
    region_bounds_table = records;
    region_bounds_count = count;
  }
  void TearDown() override {
    active_region_table_reset();
    region_bounds_table = saved_table;
    region_bounds_count = saved_count;
  }
  void take(uint16_t i) { ASSERT_TRUE(active_region_take(i, records[i].min, records[i].max)); }
};

TEST_F(region_fixture, EntriesAreTakenInTableOrderAndFreedToTheSentinels) {
  take(2);
  take(0);
  take(2);  // held already: nothing changes
  const active_region_entry* t = active_region_table();
  EXPECT_EQ(active_region_entry_index(t[0]), 2);
  EXPECT_EQ(active_region_entry_index(t[1]), 0);
  EXPECT_EQ(active_region_entry_index(t[2]), active_region_free);
  EXPECT_EQ(t[0].min[0], 195.0f);
  active_region_release(2);
  EXPECT_EQ(active_region_entry_index(t[0]), active_region_free);
  EXPECT_EQ(t[0].min[0], FLT_MAX);
  EXPECT_EQ(t[0].max[2], -FLT_MAX);
  take(3);  // the first free entry again
  EXPECT_EQ(active_region_entry_index(t[0]), 3);
  for (uint16_t i = 10; i < 17; ++i) EXPECT_TRUE(active_region_take(i, vector3d(0, 0, 0), vector3d(1, 1, 1)));
  EXPECT_FALSE(active_region_take(17, vector3d(0, 0, 0), vector3d(1, 1, 1)));  // nine taken
  EXPECT_EQ(active_region_find(17), nullptr);
  EXPECT_NE(active_region_find(14), nullptr);
}

TEST_F(region_fixture, PreSelectionBySphereAndSegment) {
  take(1);  // x in [95, 180]
  take(0);  // x in [-5, 80]
  region_hit_list hits{};
  subdivision_visit_sphere(vector3d(185, 0, 0), 5, hits);  // centre - radius equals max: touches
  ASSERT_EQ(hits.count, 1);
  EXPECT_EQ(hits.regions[0], &regions[1]);
  hits.count = 0;
  subdivision_visit_sphere(vector3d(185.01f, 0, 0), 5, hits);
  EXPECT_EQ(hits.count, 0);
  // A zero-length segment with margin 20: the regions within 20 on each axis.
  hits.count = 0;
  subdivision_visit_segment(vector3d(90, 0, 20), vector3d(90, 0, 20), hits, vector3d(20, 20, 20));
  ASSERT_EQ(hits.count, 2);
  EXPECT_EQ(hits.regions[0], &regions[1]);  // table order
  EXPECT_EQ(hits.regions[1], &regions[0]);
  hits.count = 0;
  subdivision_visit_segment(vector3d(101, 26, 20), vector3d(120, 40, 20), hits, vector3d(20, 20, 20));
  EXPECT_EQ(hits.count, 0);  // 26 - 20 lies above the bounds' top of 5
  // A free entry is never selected, whatever the query.
  active_region_release(0);
  hits.count = 0;
  subdivision_visit_sphere(vector3d(0, 0, 0), 1e30f, hits);
  ASSERT_EQ(hits.count, 1);
  EXPECT_EQ(hits.regions[0], &regions[1]);
}

TEST_F(region_fixture, ASegmentsBoundsTakeEitherEndAndANaNEndGivesWayToTheOther) {
  take(1);  // x in [95, 180]
  take(0);  // x in [-5, 80]
  const float nan = std::nanf("");
  const struct {
    const char* what;
    vector3d p0, p1;
    int count;  // regions selected; region 0 when one
  } cases[] = {
      {"ends in order", vector3d(70, 0, 20), vector3d(85, 0, 20), 1},
      {"ends reversed", vector3d(85, 0, 20), vector3d(70, 0, 20), 1},
      {"reversed on every axis", vector3d(85, 4, 30), vector3d(70, -4, 10), 1},
      {"first end not a number", vector3d(nan, 0, 20), vector3d(70, 0, 20), 1},
      {"second end not a number", vector3d(70, 0, 20), vector3d(nan, 0, 20), 1},
      {"both ends not a number", vector3d(nan, 0, 20), vector3d(nan, 0, 20), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    region_hit_list hits{};
    subdivision_visit_segment(c.p0, c.p1, hits, vector3d(0, 0, 0));
    ASSERT_EQ(hits.count, c.count);
    if (c.count == 1) {
      EXPECT_EQ(hits.regions[0], &regions[0]);
    }
  }
}

TEST_F(region_fixture, RootVisitsQueryTheRegionsTree) {
  struct counter : subdivision_visitor {
    int n = 0;
    uint32_t visit(void*) override { return ++n, visit_go_on; }
  } c;
  const uint8_t* root = regions[0].image->data() + collision_image_root;
  static_colgeom_root_visit_segment(root, vector3d(-10, 0, -10), vector3d(200, 0, 200), c);
  EXPECT_EQ(c.n, 40);
  c.n = 0;
  static_colgeom_root_visit_point(root, vector3d(10, 0, 10), c);  // the leaf at (10, 0, 10)
  EXPECT_EQ(c.n, 1);
  static_colgeom_root_visit_point(nullptr, vector3d(10, 0, 10), c);
  EXPECT_EQ(c.n, 1);
}

// Every walk selects its regions, walks their trees under its slot and
// counts the leaves it sees first; more threads than slots, and a thread
// that takes regions out and puts them back the while. A region is only
// marked gone after its release returned, so a walk must never meet one.
TEST_F(region_fixture, WalksPlacementsAndRemovalsOnSeveralThreads) {
  for (uint16_t i = 0; i < count; ++i) take(i);
  std::atomic<bool> stop{false};
  std::atomic<int> faults{0}, walks{0};
  struct stamp_visitor : subdivision_visitor {
    uint32_t slot;
    fake_region* region;
    std::atomic<int>* faults;
    uint32_t first = 0;
    uint32_t visit(void* leaf) override {
      if (region->alive.load() != 1) faults->fetch_add(1);
      if (leaf_node_first_visit(leaf, slot)) ++first;
      return visit_go_on;
    }
  };
  auto walker = [&] {
    for (int w = 0; w < 1500; ++w) {
      const uint32_t slot = subdivision_visit_begin(w % 7 == 0);
      region_hit_list hits{};
      subdivision_visit_sphere(vector3d(150, 0, 20), 400, hits);
      for (int32_t h = 0; h < hits.count; ++h) {
        auto* r = static_cast<fake_region*>(hits.regions[h]);
        stamp_visitor v;
        v.slot = slot;
        v.region = r;
        v.faults = &faults;
        // Two overlapping queries in one walk: the second sees no leaf first.
        subdivision_query_box(vector3d(-1e4f, -1e4f, -1e4f), vector3d(1e4f, 1e4f, 1e4f), r->tree, v);
        subdivision_query_box(vector3d(-1e4f, -1e4f, -1e4f), vector3d(1e4f, 1e4f, 1e4f), r->tree, v);
        if (v.first != r->leaves) faults.fetch_add(1);
      }
      subdivision_visit_end(slot, w % 7 == 0);
      walks.fetch_add(1);
    }
  };
  std::thread placer([&] {
    for (int round = 0; !stop.load(); ++round) {
      const uint16_t i = static_cast<uint16_t>(round % count);
      active_region_release(i);
      regions[i].alive.store(0);  // the tree may go now
      regions[i].alive.store(1);  // and a new one come
      take(i);
    }
  });
  std::vector<std::thread> walkers;
  for (int t = 0; t < 9; ++t) walkers.emplace_back(walker);
  for (auto& t : walkers) t.join();
  stop.store(true);
  placer.join();
  EXPECT_EQ(faults.load(), 0);
  EXPECT_EQ(walks.load(), 9 * 1500);
  for (uint32_t s = 0; s < 6; ++s) EXPECT_EQ(subdivision_slot_users(s), 0u);
}

TEST_F(region_fixture, ReleaseWaitsForTheWalkInFlight) {
  take(0);
  std::atomic<bool> selected{false}, finish{false}, released{false};
  std::thread walk([&] {
    const uint32_t slot = subdivision_visit_begin(false);
    region_hit_list hits{};
    subdivision_visit_sphere(vector3d(0, 0, 0), 1, hits);
    selected.store(hits.count == 1);
    while (!finish.load()) std::this_thread::yield();
    subdivision_visit_end(slot, false);
  });
  while (!selected.load()) std::this_thread::yield();
  std::thread release([&] {
    active_region_release(0);
    released.store(true);
  });
  // The entry is freed at once: a new walk no longer selects the region.
  while (active_region_find(0) != nullptr) std::this_thread::yield();
  for (int i = 0; i < 2000 && !released.load(); ++i) std::this_thread::yield();
  EXPECT_FALSE(released.load());  // the walk still holds its slot
  finish.store(true);
  walk.join();
  release.join();
  EXPECT_TRUE(released.load());
}

}  // namespace
