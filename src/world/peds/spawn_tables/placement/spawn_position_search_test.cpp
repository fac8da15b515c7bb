#include "entity/model/services/game_state.h"
#include "world/peds/spawn_tables/placement/spawn_position_search.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <memory>
#include <vector>

#include "ai/pathfinding/navmesh/region_points.h"
#include "core/base/service_table.h"
#include "entity/model/entity.h"
#include "world/peds/spawn_tables/regions/region_spawn_interface.h"
#include "world/peds/spawn_tables/regions/region_spawn_manager.h"
#include "world/peds/spawn_tables/tables/spawn_items.h"
#include "world/peds/spawn_tables/tables/spawn_table_images.h"
#include "world/peds/spawn_tables/tables/spawn_table_manager.h"
#include "world/peds/spawn_tables/placement/spawn_zone_registries.h"

namespace {

// What the renderer would answer for every sphere.
struct view_answer {
  bool in_view = false;
  bool culled = false;
};
view_answer g_answer;
spawn_view_tests g_tests{[](const vector3d&, float) { return g_answer.in_view; },
                         [](const vector3d&, float) { return g_answer.culled; }};

// The draws a seed gives, the generator seeded again after.
std::vector<uint32_t> draws_of(unsigned seed, int n) {
  srand(seed);
  std::vector<uint32_t> d;
  for (int i = 0; i < n; ++i) d.push_back(static_cast<uint32_t>(rand()));
  srand(seed);
  return d;
}

// The hero at the origin looking along +z, unless a test turns it.
class SpawnPositionSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    g_answer = {};
    spawn_view_tests_set(&g_tests);
    srand(7);
  }
  void TearDown() override {
    spawn_view_tests_set(nullptr);
    spawn_point_groups_forget(&regions[0]);
    spawn_point_groups_forget(&regions[1]);
    spawn_point_groups_forget(&regions[2]);
    for (reserved_spawn_position* at : std::vector<reserved_spawn_position*>(manager.owned_positions))
      manager.release_position(at);
  }

  region_road_point* point(float x, float y, float z) {
    auto p = std::make_unique<region_road_point>();
    p->position = vector3d(x, y, z);
    points.push_back(std::move(p));
    return points.back().get();
  }
  // One group of type 3 in the first region's interface.
  void group(std::vector<base_region_point*> ps, int region = 0) {
    spawn_point_group_set(&regions[region], 3, std::move(ps));
    table[region] = &regions[region];
  }
  bool find_free(reserved_spawn_position** out) {
    return find_free_position_from(manager, table, 8, view, out, 3);
  }
  // A position held by a live item (in the borrowed list: the spacing
  // reads both).
  void hold(float x, float y, float z) {
    holds.emplace_back();
    holds.back().position = vector3d(x, y, z);
  }
  void enter_holds() {
    for (auto& held : holds) manager.borrowed_positions.push_back(&held);
  }
  // A list named "corner" of these points.
  void list_of(const std::vector<vector3d>& at, uint8_t separated = 0) {
    list_points.clear();
    list_slots.clear();
    for (const vector3d& p : at) {
      list_points.push_back(std::make_unique<reserved_spawn_position>());
      list_points.back()->position = p;
      list_points.back()->separated = separated;
    }
    for (auto& p : list_points) list_slots.push_back(p.get());
    list.name = mString("corner");
    list.points.count = static_cast<uint32_t>(list_slots.size());
    list.points.data = list_slots.data();
    manager.selection.spawn_point_lists.add(&list);
  }
  bool find_in_list(reserved_spawn_position** out, bool always_on, bool friendly, bool default_despawn) {
    return find_position_in_list_from(manager, view, "corner", out, always_on, friendly, default_despawn);
  }

  spawn_table_manager manager;
  region_spawn_interface regions[3]{};
  region_spawn_interface* table[8] = {};
  spawn_search_view view{vector3d(0, 0, 0), vector3d(0, 0, 1)};
  std::vector<std::unique_ptr<region_road_point>> points;
  std::deque<reserved_spawn_position> holds;
  spawn_point_list list{};
  std::vector<std::unique_ptr<reserved_spawn_position>> list_points;
  std::vector<reserved_spawn_position*> list_slots;
};

// ---- the default search ----

TEST_F(SpawnPositionSearch, DefaultSpacingIsNinetyInTheGroundPlane) {
  struct spacing_case {
    vector3d held;
    bool taken;
  } cases[] = {
      {{90.0f, 0.0f, 200.0f}, true},     // exactly 90 apart: not closer
      {{89.9f, 0.0f, 200.0f}, false},
      {{0.0f, 500.0f, 289.0f}, false},   // far above, but close on the ground
      {{0.0f, 0.0f, 300.0f}, true},
  };
  for (const spacing_case& c : cases) {
    SCOPED_TRACE(c.held.x + c.held.z);
    holds.clear();
    manager.borrowed_positions.clear();
    hold(c.held.x, c.held.y, c.held.z);
    enter_holds();
    group({point(0, 0, 200)});
    reserved_spawn_position* out = reinterpret_cast<reserved_spawn_position*>(1);
    EXPECT_EQ(find_free(&out), c.taken);
    EXPECT_EQ(out != nullptr, c.taken);
    if (out != nullptr) manager.release_position(out);
  }
}

TEST_F(SpawnPositionSearch, DefaultViewTestWithinOneFortyIsOutsideOrCulled) {
  // 130 ahead of the hero: 106 from the point 24 ahead, inside the ring.
  struct view_case {
    view_answer answer;
    bool taken;
  } cases[] = {
      {{true, false}, false},  // plainly in sight
      {{false, false}, true},  // off screen
      {{true, true}, true},    // in the view but hidden by occluders
      {{false, true}, true},
  };
  group({point(0, 0, 130)});
  for (const view_case& c : cases) {
    g_answer = c.answer;
    reserved_spawn_position* out = nullptr;
    EXPECT_EQ(find_free(&out), c.taken) << c.answer.in_view << c.answer.culled;
    if (out != nullptr) manager.release_position(out);
  }
}

TEST_F(SpawnPositionSearch, DefaultRingAppliesOnlyWithinOneForty) {
  g_answer = {false, true};
  struct ring_case {
    float z;
    bool taken;
  } cases[] = {
      {100.0f, false},  // 76 from the point ahead: inside the inner ring
      {139.0f, true},
      {150.0f, true},   // no view test and no ring test, even in plain sight
      {347.0f, true},   // 299 from the point 48 ahead
      {349.0f, false},  // beyond the despawn distance of it
  };
  for (const ring_case& c : cases) {
    g_answer = c.z >= 140.0f ? view_answer{true, false} : view_answer{false, true};
    spawn_point_groups_forget(&regions[0]);
    group({point(0, 0, c.z)});
    reserved_spawn_position* out = nullptr;
    EXPECT_EQ(find_free(&out), c.taken) << c.z;
    if (out != nullptr) manager.release_position(out);
  }
}

TEST_F(SpawnPositionSearch, DefaultRingTakesTheOffsetsVerticalPartAsTheHeight) {
  // Looking up: the point ahead is 19.2 along and 14.4 up. The candidate
  // lies 89 from it on the ground, well below: inside the inner ring on the
  // ground alone, outside it with the offset's height, and far outside the
  // ring with any real height difference.
  view.forward = vector3d(0.0f, 0.6f, 0.8f);
  g_answer = {false, true};
  group({point(0, -300, 19.2f + 89.0f)});
  reserved_spawn_position* out = nullptr;
  ASSERT_TRUE(find_free(&out));
  EXPECT_FLOAT_EQ(out->position.y, -300.0f);
}

TEST_F(SpawnPositionSearch, DefaultSkipsPointsInNoSpawnZones) {
  manager.selection.no_spawn_zones.add("yard", make_sphere_zone("yard", vector3d(0, 0, 200), 10.0f));
  region_road_point* outside = point(0, 0, 250);
  group({point(0, 0, 200), point(0, 0, 200), outside});
  reserved_spawn_position* out = nullptr;
  ASSERT_TRUE(find_free(&out));
  EXPECT_FLOAT_EQ(out->position.z, 250.0f);
  manager.release_position(out);
  manager.selection.no_spawn_zones.add("yard2", make_sphere_zone("yard2", vector3d(0, 0, 250), 10.0f));
  EXPECT_FALSE(find_free(&out));
  EXPECT_EQ(out, nullptr);
}

TEST_F(SpawnPositionSearch, DefaultStartsAtADrawnPointAndWrapsOverHeldOnes) {
  // Entry 0 free and entry 1 without points draw nothing; entry 2's group
  // of three starts at the first draw.
  group({}, 1);
  table[1] = &regions[1];
  table[0] = nullptr;
  std::vector<base_region_point*> ps = {point(-150, 0, 200), point(0, 0, 200), point(150, 0, 200)};
  group(ps, 2);
  const std::vector<uint32_t> d = draws_of(11, 2);
  const uint32_t start = d[0] % 3;
  reserved_spawn_position* out = nullptr;
  ASSERT_TRUE(find_free(&out));
  EXPECT_FLOAT_EQ(out->position.x, ps[start]->position.x);
  // The claim is a copy of the point, not the point.
  auto* claim = dynamic_cast<region_point_claim*>(out->claim);
  ASSERT_NE(claim, nullptr);
  EXPECT_NE(claim->point, ps[start]);
  EXPECT_FLOAT_EQ(claim->point->position.x, ps[start]->position.x);
  ASSERT_EQ(manager.owned_positions.size(), 1u);
  EXPECT_EQ(manager.owned_positions[0], out);
  EXPECT_EQ(out->in_use, 0);
  EXPECT_EQ(out->spawn_data.size(), 0u);

  // The taken point now blocks itself: the next search from the second
  // draw skips it and wraps on.
  const uint32_t next_start = d[1] % 3;
  reserved_spawn_position* second = nullptr;
  ASSERT_TRUE(find_free(&second));
  uint32_t expected = next_start == start ? (start + 1) % 3 : next_start;
  EXPECT_FLOAT_EQ(second->position.x, ps[expected]->position.x);
}

// ---- the list search ----

TEST_F(SpawnPositionSearch, ListDrawsAndDiscardsOneRandFirst) {
  // Seven points, each one a list search would take.
  list_of({{-60, 0, 150}, {-40, 0, 150}, {-20, 0, 150}, {0, 0, 150}, {20, 0, 150}, {40, 0, 150}, {60, 0, 150}});
  const std::vector<uint32_t> d = draws_of(5, 2);
  reserved_spawn_position* out = nullptr;
  ASSERT_TRUE(find_in_list(&out, false, false, true));
  EXPECT_EQ(out, list_slots[d[1] % 7]);
  ASSERT_EQ(manager.borrowed_positions.size(), 1u);
  EXPECT_EQ(manager.borrowed_positions[0], out);
}

TEST_F(SpawnPositionSearch, AlwaysOnTakesTheFirstFreePointFromADrawnStart) {
  // Next to a held position and inside a zone: always-on items make no
  // other check.
  list_of({{0, 0, 10}, {0, 0, 20}, {0, 0, 30}, {0, 0, 40}});
  hold(0, 0, 25);
  enter_holds();
  manager.selection.no_spawn_zones.add("all", make_sphere_zone("all", vector3d(0, 0, 0), 1000.0f));
  const std::vector<uint32_t> d = draws_of(3, 1);
  const uint32_t start = d[0] % 4;
  list_slots[start]->in_use = 1;
  reserved_spawn_position* out = nullptr;
  ASSERT_TRUE(find_in_list(&out, true, false, true));
  EXPECT_EQ(out, list_slots[(start + 1) % 4]);

  // A list of one point draws nothing.
  list_of({{0, 0, 10}});
  const std::vector<uint32_t> e = draws_of(9, 1);
  ASSERT_TRUE(find_in_list(&out, true, false, true));
  EXPECT_EQ(static_cast<uint32_t>(rand()), e[0]);
}

TEST_F(SpawnPositionSearch, AListWhoseEveryPointIsInUseFindsNothing) {
  list_of({{0, 0, 150}, {0, 0, 160}});
  for (reserved_spawn_position* p : list_slots) p->in_use = 1;
  reserved_spawn_position sentinel{};
  reserved_spawn_position* kept = &sentinel;
  reserved_spawn_position* out = kept;
  EXPECT_FALSE(find_in_list(&out, true, false, true));
  EXPECT_FALSE(find_in_list(&out, false, false, true));
  EXPECT_FALSE(find_in_list(&out, false, true, false));
  EXPECT_EQ(out, kept);  // unchanged
  EXPECT_TRUE(manager.borrowed_positions.empty());
  // Missing and empty lists too.
  EXPECT_FALSE(find_position_in_list_from(manager, view, "elsewhere", &out, true, false, true));
  list_of({});
  EXPECT_FALSE(find_in_list(&out, true, false, true));
}

TEST_F(SpawnPositionSearch, ListSpacingIsOneFifteenAndFiveForSeparatedPoints) {
  struct spacing_case {
    uint8_t separated;
    float held_x;
    bool taken;
  } cases[] = {
      {0, 115.0f, true}, {0, 114.9f, false}, {1, 5.0f, true}, {1, 4.9f, false}, {1, 114.9f, true},
  };
  for (const spacing_case& c : cases) {
    holds.clear();
    manager.borrowed_positions.clear();
    hold(c.held_x, 0, 150);
    enter_holds();
    list_of({{0, 0, 150}}, c.separated);
    reserved_spawn_position* out = nullptr;
    EXPECT_EQ(find_in_list(&out, false, false, true), c.taken) << int(c.separated) << " " << c.held_x;
  }
}

TEST_F(SpawnPositionSearch, ListViewTestWithinOneFortyIsOutsideAndCulled) {
  // 130 ahead: inside the ring about the point one unit ahead.
  struct view_case {
    view_answer answer;
    bool taken;
  } cases[] = {
      {{true, false}, false},
      {{true, true}, false},  // hidden by occluders, but in the view
      {{false, false}, false},
      {{false, true}, true},
  };
  for (const view_case& c : cases) {
    g_answer = c.answer;
    manager.borrowed_positions.clear();
    list_of({{0, 0, 130}});
    reserved_spawn_position* out = nullptr;
    EXPECT_EQ(find_in_list(&out, false, false, true), c.taken) << c.answer.in_view << c.answer.culled;
  }
  // The list measures the 140 in three dimensions: high above, no view test.
  g_answer = {true, false};
  manager.borrowed_positions.clear();
  list_of({{0, 100, 130}});
  reserved_spawn_position* out = nullptr;
  EXPECT_TRUE(find_in_list(&out, false, false, true));
}

TEST_F(SpawnPositionSearch, ListRingIsAboutOneUnitAheadWithTheOffsetsHeight) {
  // 92 ahead: 91 from the point one unit ahead (in the ring), 68 from a
  // point the lookahead ahead. Far below: the candidate's height is not
  // used, or the ring would reject it.
  g_answer = {false, true};
  list_of({{0, -300, 92}});
  reserved_spawn_position* out = nullptr;
  EXPECT_TRUE(find_in_list(&out, false, false, true));
}

TEST_F(SpawnPositionSearch, ZonesBlockListPointsUnlessFriendly) {
  manager.selection.no_spawn_zones.add("yard", make_sphere_zone("yard", vector3d(0, 0, 150), 10.0f));
  list_of({{0, 0, 150}});
  reserved_spawn_position* out = nullptr;
  EXPECT_FALSE(find_in_list(&out, false, false, true));
  EXPECT_TRUE(find_in_list(&out, false, true, true));
}

TEST_F(SpawnPositionSearch, WithoutTheDefaultDespawnDistanceOnlyOneFiftyFromTwoAheadCounts) {
  // Behind the hero, in plain sight and inside the inner ring.
  g_answer = {true, false};
  struct near_case {
    float z;
    bool taken;
  } cases[] = {{-30.0f, true}, {-147.0f, true}, {-149.0f, false}};
  for (const near_case& c : cases) {
    manager.borrowed_positions.clear();
    list_of({{0, 0, c.z}});
    reserved_spawn_position* out = nullptr;
    EXPECT_EQ(find_in_list(&out, false, true, false), c.taken) << c.z;
  }
}

// ---- the items' own searches ----

entity*& g_hero = g_game_state.hero;  // the record's, while a test runs

TEST_F(SpawnPositionSearch, ASpawnPointedItemAsksForAPointOfItsListByItsKind) {
  scoped_game_state hero_services{[] {
    game_state_record s = g_game_state;
    s.hero = nullptr;
    return s;
  }()};
  spawn_table_manager* saved = g_spawn_table_manager;
  g_spawn_table_manager = &manager;
  entity hero(string_hash("searching_hero"), 0);

  list_of({{0, 0, 150}});
  manager.selection.no_spawn_zones.add("yard", make_sphere_zone("yard", vector3d(0, 0, 150), 10.0f));
  mString name("corner");
  mString* names[1] = {&name};
  friendly_spawn_item friendly;
  friendly.spawn_point_names.count = 1;
  friendly.spawn_point_names.data = names;
  extra_pack_optional_spawn_item plain;
  plain.spawn_point_names.count = 1;
  plain.spawn_point_names.data = names;

  reserved_spawn_position* out = nullptr;
  EXPECT_FALSE(friendly.find_spawn_position(&out)) << "no hero";
  g_hero = &hero;
  EXPECT_FALSE(plain.find_spawn_position(&out)) << "the zone holds for an item that is not friendly";
  ASSERT_TRUE(friendly.find_spawn_position(&out));
  EXPECT_EQ(out, list_slots[0]);
  manager.release_position(out);

  // A spawn without a position searches and, with no live item to stand
  // there yet, gives the position back.
  friendly.max_active = 1;
  const std::vector<uint32_t> d = draws_of(21, 3);
  EXPECT_EQ(friendly.spawn(nullptr), nullptr);
  EXPECT_TRUE(manager.borrowed_positions.empty());
  EXPECT_EQ(static_cast<uint32_t>(rand()), d[2]) << "the list search drew two";
  EXPECT_EQ(list_slots[0]->in_use, 0);

  for (spawn_pointed_scripted_spawn_item* item : {static_cast<spawn_pointed_scripted_spawn_item*>(&friendly),
                                                  static_cast<spawn_pointed_scripted_spawn_item*>(&plain)}) {
    item->spawn_point_names.count = 0;
    item->spawn_point_names.data = nullptr;
  }
  g_hero = nullptr;
  g_spawn_table_manager = saved;
}

}  // namespace
