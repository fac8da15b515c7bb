/*
 * Tests the district graph and the hero list against small worlds built by a fixture. The fixture
 * installs record callbacks that read the tests' own region type, and builds a bounds table so
 * that region numbers resolve; a region's number is its place in the order of the add calls. Tests
 * add regions and boxes first, then build, then query. The hero list is shared by the whole
 * process, so tests that leave districts in it clear it before their regions are freed.
 */
#include "physics/collision/static_world/region_graph.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "entity/model/entity.h"
#include "entity/model/services/game_state.h"
#include "physics/collision/subdivision/box_leaf.h"
#include "physics/collision/static_world/lego_record.h"
#include "physics/collision/subdivision/subdivision_walk.h"

namespace {

// A district as these tests see it: the callbacks in graph_records cast the opaque region pointer
// back to this type, so each region handed to the code under test must be one.
struct graph_region {
  uint32_t flags = 0;
  uint32_t name = 0;
  std::vector<uint16_t> connections;
  bool has_array = true;
  const region_connection_groups* groups = nullptr;
  // All zero until box() fills it; a zero first byte is read as having no bounding leaf.
  alignas(16) uint8_t box[box_leaf_max_bytes] = {};
};

region_record_services graph_records() {
  // Starts from the installed record, so services not replaced below keep their present entries.
  region_record_services s = region_records();
  s.flags = [](const void* r) { return static_cast<const graph_region*>(r)->flags; };
  s.bounding_leaf = [](const void* r) -> const void* {
    const auto* g = static_cast<const graph_region*>(r);
    return g->box[0] != 0 ? g->box : nullptr;
  };
  s.connections = [](const void* r, uint32_t* count) -> const uint16_t* {
    const auto* g = static_cast<const graph_region*>(r);
    *count = static_cast<uint32_t>(g->connections.size());
    return g->has_array ? g->connections.data() : nullptr;
  };
  s.connection_groups = [](const void* r) { return static_cast<const graph_region*>(r)->groups; };
  s.pathfinding_name = [](const void* r) { return static_cast<const graph_region*>(r)->name; };
  return s;
}

// A world of regions whose bounds table makes region numbers resolve, with
// connection records built from (name, flags) pairs.
class region_world : public ::testing::Test {
 protected:
  // install_ is the first member, so it is set up before the regions exist and destroyed after
  // they are gone.
  region_world() : install_(region_records, graph_records()) {
    block_ = {sizeof memory_, 8, memory_, memory_};
  }

  graph_region* add(uint32_t name, uint32_t flags = 0) {
    // Each region has its own allocation, so the returned pointer stays valid when the vector
    // grows.
    regions_.emplace_back(new graph_region);
    regions_.back()->name = name;
    regions_.back()->flags = flags;
    return regions_.back().get();
  }
  void box(graph_region* r, const vector3d& centre, const vector3d& half) {
    aabb_large_leaf_init(r->box, 0, 0, nullptr, centre, half);
  }
  // The bounds table (and the region map over it) of every region so far.
  region_grid* build(uint32_t n = 4) {
    std::vector<region_bounds_record> items;
    for (auto& r : regions_) {
      // A region without a box still gets an entry, with zero bounds, because leaving it out would
      // shift the numbers of the regions after it.
      region_bounds_record item{r.get(), vector3d(0, 0, 0), vector3d(0, 0, 0)};
      if (r->box[0] != 0) leaf_node_get_world_aabb(r->box, item.min, item.max);
      items.push_back(item);
    }
    // Rewinds the block, so another build reuses the same memory; don't keep using a grid from an
    // earlier build.
    block_.cursor = block_.base;
    return region_grid_build(&block_, items.data(), static_cast<uint32_t>(items.size()), n);
  }
  // The records of one region: one group with a record per (name, flags).
  const region_connection_groups* records(std::vector<std::pair<uint32_t, uint8_t>> entries) {
    auto& s = storage_.emplace_back(new record_storage);
    for (auto [name, flags] : entries) {
      region_connection_record r{};
      r.name_hash = name;
      r.flags = flags;
      s->records.push_back(r);
    }
    // Pointers are taken only after the last push_back, since growth of the records vector would
    // move the records and leave earlier pointers dangling.
    for (auto& r : s->records) s->pointers.push_back(&r);
    s->group = {static_cast<uint32_t>(s->pointers.size()), s->pointers.data()};
    s->group_pointer = &s->group;
    s->groups = {1, &s->group_pointer};
    return &s->groups;
  }

  // group_pointer and groups point into the object itself, so it must stay at one address; the
  // fixture holds it through a unique_ptr for that reason.
  struct record_storage {
    std::vector<region_connection_record> records;
    std::vector<const region_connection_record*> pointers;
    region_connection_group group;
    const region_connection_group* group_pointer;
    region_connection_groups groups;
  };
  scoped_install<region_record_services> install_;
  alignas(16) uint8_t memory_[32768];
  region_list_block block_;
  std::vector<std::unique_ptr<graph_region>> regions_;
  std::vector<std::unique_ptr<record_storage>> storage_;
};

TEST_F(region_world, ConnectionFlagTestsReadByteFourteenOfTheNamedRecord) {
  struct row {
    uint8_t flags;
    bool flagged;
    bool open;
  };
  const row rows[] = {{0, false, true}, {1, true, true}, {2, false, false}, {3, true, false}};
  for (const row& r : rows) {
    // The second record, 78 with both bits set, would turn the flagged answer true for rows 0 and
    // 2 if names were not compared.
    const region_connection_groups* g = records({{77, r.flags}, {78, 0x3}});
    EXPECT_EQ(region_connection_is_flagged(g, 77), r.flagged) << int(r.flags);
    EXPECT_EQ(region_connection_is_open(g, 77), r.open) << int(r.flags);
    EXPECT_FALSE(region_connection_is_open(g, 79));  // no record names it
  }
  EXPECT_FALSE(region_connection_is_open(nullptr, 77));
  // Any record of the name counts.
  EXPECT_TRUE(region_connection_is_open(records({{77, 2}, {77, 0}}), 77));
  // Four bytes of name hash and ten of words put the flags at offset 14.
  static_assert(offsetof(region_connection_record, flags) == 14);
}

TEST_F(region_world, NextNeighborReturnsEachUsableNeighbourOnceInOrder) {
  graph_region* from = add(1);
  graph_region* a = add(10);
  graph_region* closed = add(11);
  graph_region* excluded = add(12, region_flag_search_excluded);
  graph_region* forced = add(13, region_flag_search_excluded | region_flag_search_forced);
  graph_region* flagged = add(14);
  graph_region* b = add(15);
  build();
  // These are region numbers: from was added first and is 0, so 1 to 6 name a to b in the order
  // they were added.
  from->connections = {1, 2, 3, 4, 5, 6};
  // Names 12 and 13 are open here, so only the search flags separate them: the excluded region is
  // skipped, the forced one returned.
  from->groups = records({{10, 0}, {11, 2}, {12, 0}, {13, 0}, {14, 1}, {15, 0}});

  EXPECT_EQ(region_get_connection_count(from), 6);
  EXPECT_EQ(region_get_connected_region(from, 2), excluded);
  EXPECT_TRUE(region_connection_usable(from, 0));
  EXPECT_FALSE(region_connection_usable(from, 1));  // closed
  EXPECT_FALSE(region_connection_usable(from, 4));  // flagged

  uint32_t cursor = 0;
  std::vector<void*> got;
  while (void* n = region_next_neighbor(from, &cursor)) got.push_back(n);
  // The three hits leave the cursor at 1, 4 and 6: the closed and excluded regions are stepped
  // over on the way to forced, the flagged one on the way to b.
  EXPECT_EQ(got, (std::vector<void*>{a, forced, b}));
  EXPECT_EQ(cursor, 6u);
  EXPECT_EQ(region_next_neighbor(from, &cursor), nullptr);
  (void)closed;
  (void)flagged;

  // Without pathfinding data nothing is usable.
  from->groups = nullptr;
  cursor = 0;
  EXPECT_EQ(region_next_neighbor(from, &cursor), nullptr);
  // All six connections were looked at and refused within one call, so the cursor is at the end
  // although nothing was returned.
  EXPECT_EQ(cursor, 6u);
}

TEST_F(region_world, ARegionWithoutConnectionsHasNoNeighbour) {
  graph_region* lone = add(1);
  build();
  lone->has_array = false;
  lone->groups = records({{1, 0}});
  EXPECT_EQ(region_get_connection_count(lone), 0);
  uint32_t cursor = 0;
  EXPECT_EQ(region_next_neighbor(lone, &cursor), nullptr);
  // With a count of 0 the step returns before it touches the cursor.
  EXPECT_EQ(cursor, 0u);
}

TEST_F(region_world, TheHeroListKeepsTheBoxesThatHoldTheHeroFacesIncluded) {
  graph_region* holds = add(1);
  // Spans x 0 to 100, so the hero at x 100 stands on its upper face, just as he stands on the
  // lower face of the next box.
  box(holds, vector3d(50, 10, 50), vector3d(50, 10, 50));
  graph_region* face = add(2);
  box(face, vector3d(130, 10, 50), vector3d(30, 10, 50));  // its x face at 100
  graph_region* near = add(3);
  // Spans 110 to 190 in x and z. From (100, 5, 20) the gaps are 10 and 90, a distance of about
  // 90.6: inside the walk's radius of 100, yet the box does not hold the point.
  box(near, vector3d(150, 10, 150), vector3d(40, 10, 40));  // within 100, not holding
  region_grid* map = build();
  nearby_hero_regions_rebuild_at(vector3d(100, 5, 20), map);
  EXPECT_EQ(nearby_hero_regions_count(), 2);
  EXPECT_TRUE(nearby_hero_regions_contains(holds));
  EXPECT_TRUE(nearby_hero_regions_contains(face));
  EXPECT_FALSE(nearby_hero_regions_contains(near));
  EXPECT_EQ(region_scratchpads_in_use(), 0u);

  // The sense-less rebuild without a hero empties the list.
  nearby_hero_regions_rebuild();
  // The earlier rebuild left two districts, so a count of 0 shows that the list was emptied and
  // not merely left alone.
  EXPECT_EQ(nearby_hero_regions_count(), 0);
}

TEST_F(region_world, AFullHeroListIgnoresFurtherRegions) {
  std::vector<graph_region*> stacked;
  for (uint32_t i = 0; i < 18; ++i) {
    stacked.push_back(add(i));
    // The x spans run from -10..30 for the first box to 7..47 for the last, so all 18 hold x 12
    // and only the capacity limits the list.
    box(stacked.back(), vector3d(10 + i, 5, 10), vector3d(20, 5, 20));
  }
  region_grid* map = build();
  nearby_hero_regions_rebuild_at(vector3d(12, 5, 10), map);
  EXPECT_EQ(nearby_hero_regions_count(), nearby_hero_regions_capacity);
  // The first fifteen visited are kept in visiting order, which here is the order they were added;
  // numbers 15 to 17 are dropped.
  for (int32_t i = 0; i < nearby_hero_regions_capacity; ++i) EXPECT_EQ(nearby_hero_regions_at(i), stacked[i]);
  EXPECT_FALSE(nearby_hero_regions_contains(stacked[15]));
  // The list outlives the fixture. Left filled, it would hold addresses of freed regions, and a
  // later region at the same address would seem to hold the hero.
  nearby_hero_regions_clear();
}

TEST_F(region_world, LegosOfADistrictThatHoldsTheHeroAreMarkedLocked) {
  graph_region* home = add(1);
  box(home, vector3d(0, 0, 0), vector3d(10, 10, 10));
  graph_region* away = add(2);
  box(away, vector3d(100, 0, 0), vector3d(10, 10, 10));
  region_grid* map = build();
  nearby_hero_regions_rebuild_at(vector3d(1, 1, 1), map);
  uint8_t legos[3 * lego_small_bytes] = {};
  legos[0] = lego_kind_sphere;
  legos[lego_small_bytes] = lego_kind_box;  // not a sphere lego: left as it is
  // The high bit is not part of the kind, so this record must still count as a sphere lego.
  legos[2 * lego_small_bytes] = lego_kind_sphere | 0x80;
  // The hero at (1, 1, 1) is outside this box, which starts at x 90, so the call must change
  // nothing.
  lego_leaves_mark_locked(legos, 3, away);
  EXPECT_EQ(legos[1], 0);
  lego_leaves_mark_locked(legos, 3, home);
  EXPECT_EQ(legos[1], 255);
  EXPECT_EQ(legos[lego_small_bytes + 1], 0);
  EXPECT_EQ(legos[2 * lego_small_bytes + 1], 255);
  nearby_hero_regions_clear();
}

// The hero comes from the world the region table installs.
TEST_F(region_world, TheRebuildReadsTheHeroAndTheMapTheWorldInstalls) {
  graph_region* home = add(1);
  box(home, vector3d(0, 0, 0), vector3d(10, 10, 10));
  // Static so that the lambda below can read it without a capture.
  static region_grid* map;
  map = build();
  entity hero;
  hero.set_abs_position(vector3d(2, 3, 4));
  // Copies the fixture's record and replaces only the map source, so the box test still reaches
  // graph_region.
  region_record_services records = region_records();
  records.region_map = []() -> const void* { return map; };
  scoped_install<region_record_services> world(region_records, records);
  game_state_record game = g_game_state;
  // The hero is declared before the scoped objects, so it is destroyed after them.
  game.hero = &hero;
  scoped_game_state with_hero(game);
  nearby_hero_regions_rebuild();
  EXPECT_TRUE(nearby_hero_regions_contains(home));
  nearby_hero_regions_clear();
}

// Lookups and hero-list rebuilds on several threads at once answer as one
// thread alone does, and every scratchpad goes back.
TEST_F(region_world, LookupsOnSeveralThreadsAnswerAsOneThreadDoes) {
  std::vector<graph_region*> all;
  for (uint32_t i = 0; i < 64; ++i) {
    all.push_back(add(i, i % 3 == 0 ? 0x80 : 0));
    // Centres are 50 apart with half sizes of 40, so neighbours overlap by 30 (the first two span
    // x -15..65 and 35..115) and many points lie in several boxes.
    box(all.back(), vector3d(float(i % 8) * 50 + 25, 10, float(i / 8) * 50 + 25), vector3d(40, 10, 40));
  }
  region_grid* map = build(8);
  std::vector<vector3d> points;
  std::mt19937 gen(3);
  std::uniform_real_distribution<float> along(-10.0f, 410.0f);
  for (int i = 0; i < 256; ++i) points.push_back(vector3d(along(gen), 5, along(gen)));
  std::vector<void*> expected;
  // The reference answers are taken before a second thread exists.
  for (const vector3d& p : points) expected.push_back(find_preferred_region_at_point(map, p));
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round)
        for (size_t i = 0; i < points.size(); ++i) {
          if (find_preferred_region_at_point(map, points[i]) != expected[i]) ++wrong;
          // The offset t makes the threads rebuild at different points. Each thread rebuilds 4
          // times a round, so 6 threads over 20 rounds make 480 rebuilds among the lookups.
          if ((i + t) % 64 == 0) nearby_hero_regions_rebuild_at(points[i], map);
        }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(region_scratchpads_in_use(), 0u);
  // Which rebuild ran last depends on timing, so only the bound on the count can be checked, not
  // the contents.
  EXPECT_LE(nearby_hero_regions_count(), nearby_hero_regions_capacity);
  nearby_hero_regions_clear();
}

// The region visitor keeps twenty regions; the twenty-first and later are
// ignored, never written past its list.
TEST_F(region_world, TheRegionVisitorKeepsTwentyRegions) {
  std::vector<graph_region*> stacked;
  for (uint32_t i = 0; i < 24; ++i) {
    stacked.push_back(add(i));
    // The boxes share one centre, which is also the visited point, so all 24 hold it.
    box(stacked.back(), vector3d(50, 5, 50), vector3d(10.0f + i, 5, 10.0f + i));
  }
  region_grid* map = build();
  region_visitor v(vector3d(50, 5, 50), region_visit_collect_all);
  region_map_visit_point(map, v.point, v);
  // Must stop the test on failure, because the loop below uses the count to index stacked.
  ASSERT_EQ(v.count, region_visitor::capacity);
  for (int32_t i = 0; i < v.count; ++i) EXPECT_EQ(v.regions[i], stacked[i]);
  EXPECT_EQ(region_scratchpads_in_use(), 0u);
}

}  // namespace
