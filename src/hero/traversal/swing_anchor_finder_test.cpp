/*
 * Tests the finder from its parts up to whole searches. The early tests call build_query and the
 * validators directly with hand-worked numbers; the middle ones fill a small test world with
 * markers, corners and walls and run the searches through it. The last two set find against a
 * reference search over a generated block, first for its bounds and then for the exact reason the
 * two differ. Blockers remembered by one search outlive a test, so SetUp clears them.
 */
#include "hero/traversal/swing_anchor_finder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <vector>

#include "entity/actor/actor.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "interfaces/player/player_interface.h"
#include "hero/traversal/anchor_candidates.h"
#include "fixtures/hero_kit/scenes/anchor_block.h"
#include "hero/traversal/anchor_test_support.h"

namespace {

using anchor_test::wall;

// Compares each component on its own, so a failure shows which axis is off; what names the table
// case.
void expect_near(const vector3d& a, const vector3d& b, const char* what, float tolerance = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tolerance) << what;
  EXPECT_NEAR(a.y, b.y, tolerance) << what;
  EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

// A weight of 1 leaves the cost to the score, and the upward normal makes the ground check start
// directly above the point. The null entity and owner make it look like plain geometry.
anchor_candidate candidate_at(const vector3d& p, float score = 1.0f) {
  return anchor_candidate{p, vector3d(0, 1, 0), p, score, 1.0f, nullptr, nullptr};
}

class SwingAnchorFinder : public anchor_test::fixture {
 protected:
  // The remembered blockers are global. Without this, the order of blocker tests in one test would
  // depend on which test ran before it.
  void SetUp() override {
    anchor_test::fixture::SetUp();
    swing_anchor_forget_blockers();
  }
  // A hero standing still at p, facing +z.
  std::unique_ptr<actor> hero_at(const vector3d& p) {
    auto a = std::make_unique<actor>(string_hash("hero"), 0);
    *a->world_po = anchor_test::placed(p);
    return a;
  }
};

TEST_F(SwingAnchorFinder, TheIdealPointLiesAlongTheTravelOrTheFacingAsItIs) {
  // 25 and 900 have exact square roots, so the derived distances can be compared for equality.
  const swing_anchor_finder f(10.0f, 6.0f, 2.0f, 25.0f, 900.0f, 0.5f);
  EXPECT_EQ(f.min_distance, 5.0f);
  EXPECT_EQ(f.max_distance, 30.0f);
  EXPECT_EQ(f.clearance_limit, 30.0f);
  const vector3d p(1, 2, 3);
  // In the second case the horizontal speed is only 0.14, although the hero rises at 3, so the
  // facing is used: (0, 5, 0.5) loses its y, reaches (0, 6, 5), is doubled to (0, 12, 10) and ends
  // at (1, 14, 13).
  const struct {
    const char* name;
    vector3d forward, velocity, offset, ideal;
  } cases[] = {
      {"still: the facing, not normalised", {0, 0, 2}, {0, 0, 0}, {0, 0, 0}, {1, 14, 43}},
      {"slower than 0.2 counts as still", {0, 5, 0.5f}, {0.1f, 3, 0.1f}, {0, 0, 0}, {1, 14, 13}},
      {"moving: the horizontal travel, normalised", {0, 0, 1}, {3, -7, 4}, {0, 0, 0}, {13, 14, 19}},
      {"the offset is added unscaled", {0, 0, 1}, {3, 0, 4}, {1, 1, 1}, {14, 15, 20}},
  };
  for (const auto& c : cases) {
    anchor_query q;
    swing_anchor_finder::build_query(q, f, p, c.forward, c.velocity, c.offset, 0.25f);
    expect_near(q.ideal_point, c.ideal, c.name);
    expect_near(q.origin, p, c.name);
    EXPECT_NEAR(q.direction.length(), 1.0f, 1e-5f) << c.name;
    // The finder's own cone is 0.5, so getting 0.25 back shows that the query takes the argument
    // and not the field.
    EXPECT_EQ(q.cone_cos, 0.25f) << c.name;
  }
}

TEST_F(SwingAnchorFinder, ACrawlingOrWallSprintingHeroOnAWallLooksAlongHisUpAxis) {
  const swing_anchor_finder f(10.0f, 4.0f, 1.0f, 25.0f, 900.0f, 0.5f);
  auto hero = hero_at({0, 0, 0});
  auto* pi = static_cast<player_interface*>(interface_table_get_or_create(
      hero.get(), interface_type_player, [] { return static_cast<generic_interface*>(new player_interface()); }));
  ASSERT_EQ(player_interface_of(hero.get()), pi);
  // The tilted case has up.y at exactly -0.7, which still counts as a wall. Its x of 0.7 is not
  // normalised, so a distance of 10 gives 7 and not 10.
  const struct {
    const char* name;
    int32_t state;
    vector3d up;
    vector3d ideal;
  } cases[] = {
      {"crawling up a wall", hero_state_crawl, {1, 0, 0}, {10, 4, 0}},
      {"wall sprinting, up tilted to the limit", hero_state_wall_sprint, {0.7f, -0.7f, 0}, {7, 4, 0}},
      {"crawling on a ceiling", hero_state_crawl, {0, -1, 0}, {0, 4, 10}},
      {"standing against the wall", hero_state_standing, {1, 0, 0}, {0, 4, 10}},
  };
  for (const auto& c : cases) {
    pi->state_id = c.state;
    // Only the up axis is overwritten, leaving the facing at +z, so an ideal point along z shows
    // that the facing was used.
    hero->world_po->m[1][0] = c.up.x, hero->world_po->m[1][1] = c.up.y, hero->world_po->m[1][2] = c.up.z;
    vector3d ideal;
    swing_anchor_finder::ideal_point_for(f, hero.get(), vector3d(0, 0, 0), vector3d(0, 0, 0), ideal);
    expect_near(ideal, c.ideal, c.name);
  }
}

TEST_F(SwingAnchorFinder, BothDistanceBoundsAreStrict) {
  anchor_test::world w;
  // A cone of -1 admits these points straight ahead, so the distance band alone decides the first
  // form.
  swing_anchor_finder f(10.0f, 0.0f, 1.0f, 25.0f, 900.0f, -1.0f);
  const anchor_query q{{0, 0, 0}, {1, 0, 0}, {10, 0, 0}, -1.0f};
  anchor_blocker_list blockers;
  const struct {
    const char* name;
    float x;
    bool valid;
  } cases[] = {
      {"exactly at min_distance", 5.0f, false},
      {"just beyond min_distance", 5.01f, true},
      {"just short of max_distance", 29.99f, true},
      {"exactly at max_distance", 30.0f, false},
  };
  for (const auto& c : cases) {
    float limit = FLT_MAX, measure = -1.0f;
    uint32_t blocker = UINT32_MAX;
    EXPECT_EQ(f.validate_basic(candidate_at({c.x, 0, 0}), q, limit, measure, blockers, blocker), c.valid) << c.name;
    if (c.valid) {
      EXPECT_FLOAT_EQ(measure, c.x * c.x) << c.name;
    }
    // The ground rules come after the distance band in the other form.
    limit = FLT_MAX;
    // The same distances at a height of 100, far above the ground rules' reach, so both validators
    // must agree on the band.
    EXPECT_EQ(f.validate_candidate(candidate_at({c.x, 100, 0}), anchor_query{{0, 100, 0}, {1, 0, 0}, {10, 100, 0}, -1.0f},
                                   limit, measure, 0.0f, blockers, blocker),
              c.valid)
        << c.name;
  }
}

TEST_F(SwingAnchorFinder, ValidationRefusesPointsOutsideTheConeThePlayAreaOrTheLimit) {
  anchor_test::world w;
  swing_anchor_finder f(10.0f, 0.0f, 1.0f, 1.0f, 900.0f, 0.5f);
  // cos 60 degrees is 0.5, and at x = 10 the rim lies at y = 17.32. The point at 17.33 is 20 away,
  // well inside the band of 1 to 30, so only the cone can refuse it.
  const anchor_query q{{0, 0, 0}, {1, 0, 0}, {10, 0, 0}, 0.5f};
  anchor_blocker_list blockers;
  float measure = 0.0f;
  uint32_t blocker = UINT32_MAX;
  auto valid = [&](anchor_candidate c, float limit = FLT_MAX) {
    return f.validate_basic(c, q, limit, measure, blockers, blocker);
  };
  EXPECT_TRUE(valid(candidate_at({10, 5, 0})));                // 26.6 degrees off
  EXPECT_FALSE(valid(candidate_at({10, 17.33f, 0})));          // just over 60 degrees off
  anchor_candidate weighted = candidate_at({10, 0, 0}, 4.0f);
  // The weight is refused on its own account; the limit here is FLT_MAX, so the cost cannot be
  // what stops it.
  weighted.weight = 0.0f;
  EXPECT_FALSE(valid(weighted)) << "a zero weight";
  weighted.weight = 0.5f;
  EXPECT_FALSE(valid(weighted, 2.0f)) << "cost 2 is not below a limit of 2";
  EXPECT_TRUE(valid(weighted, 2.01f));
  // The same point passed the cone and distance tests before, so only its z of 0 makes the
  // difference now.
  w.play_area = [](const vector3d& p) { return p.z > 0.0f; };
  EXPECT_FALSE(valid(candidate_at({10, 0, 0}))) << "outside the play area";
  EXPECT_TRUE(valid(candidate_at({10, 0, 1})));
}

TEST_F(SwingAnchorFinder, GroundRulesOfTheUnrestrictedSearch) {
  anchor_test::world w;
  w.ground = 0.0f;
  // Min distance 5; the hero low over the ground, so the ground level (the
  // hit below him plus 1) is 1.
  swing_anchor_finder f(10.0f, 6.0f, 1.0f, 25.0f, 2500.0f, 0.5f);
  auto hero = hero_at({0, 0.5f, 0});
  // The first case needs more than 5 + 1 and has exactly 6. With the ledge's top at 2, a marker at
  // 6.5 has 4.5 of clearance and fails, while one at 7 has exactly 5 and passes, because the bound
  // is not strict over a surface that was hit.
  const struct {
    const char* name;
    float y;
    std::vector<wall> walls;
    bool found;
    float clearance;
  } cases[] = {
      {"exactly min_distance above the ground level", 6.0f, {}, false, 0},
      {"higher, clear to the ground", 6.5f, {}, true, 5.5f},
      {"a ledge below it less than min_distance down", 6.5f, {wall{{-1, 0, 9}, {1, 2, 11}}}, false, 0},
      {"a ledge exactly min_distance down", 7.0f, {wall{{-1, 0, 9}, {1, 2, 11}}}, true, 5.0f},
  };
  for (const auto& c : cases) {
    anchor_marker* m = made.marker_at({0, c.y, 10});
    w.nodes = {{m}};
    w.walls = c.walls;
    // A fresh result for each case, since find only adds flags and would leave found set from the
    // case before.
    anchor_result r;
    EXPECT_EQ(f.find_from_entity(hero.get(), vector3d(0, 0, 0), vector3d(0, 0, 0), r, false), c.found) << c.name;
    if (c.found) {
      EXPECT_EQ(r.entity, m) << c.name;
      EXPECT_FLOAT_EQ(r.measure, c.clearance) << c.name;
    }
  }
}

TEST_F(SwingAnchorFinder, NothingBelowTheHeroUnlessRestricted) {
  anchor_test::world w;
  w.ground = -100.0f;
  swing_anchor_finder f(10.0f, 0.0f, 1.0f, 25.0f, 900.0f, 0.5f);
  auto hero = hero_at({0, 10, 0});
  anchor_marker* below = made.marker_at({0, 8, 10});
  w.nodes = {{below}};
  // Lower than the hero as well, so both the geometry pass and the entity pass have to respect his
  // height. Being in another cell, it cannot keep the marker out of the restricted search.
  w.geometry = {{vector3d(3, 7, 10), vector3d(0, 1, 0)}};  // another grid cell
  anchor_result r;
  EXPECT_FALSE(f.find_from_entity(hero.get(), vector3d(0, 0, 0), vector3d(0, 0, 0), r, false));
  EXPECT_EQ(r.flags, anchor_result::score_set) << "nothing found";
  EXPECT_EQ(r.score, FLT_MAX);
  anchor_result restricted;
  EXPECT_TRUE(f.find_from_entity(hero.get(), vector3d(0, 0, 0), vector3d(0, 0, 0), restricted, true));
  EXPECT_EQ(restricted.entity, below);
  // 2 down and 10 ahead gives 4 + 100. The unrestricted form would have put the ground clearance
  // here.
  EXPECT_FLOAT_EQ(restricted.measure, 104.0f) << "the squared distance";
}

TEST_F(SwingAnchorFinder, RestrictedSearchesTakeOnlyEnabledAnchors) {
  anchor_test::world w;
  w.ground = -100.0f;
  swing_anchor_finder f(10.0f, 0.0f, 1.0f, 25.0f, 900.0f, 0.5f);
  auto hero = hero_at({0, 0, 0});
  // The second argument makes the marker a disabled one. It is in reach of both searches, so the
  // restricted flag alone separates the two results.
  w.nodes = {{made.marker_at({0, 1, 10}, false)}};
  anchor_result r;
  EXPECT_FALSE(f.find_from_entity(hero.get(), vector3d(0, 0, 0), vector3d(0, 0, 0), r, true));
  EXPECT_TRUE(f.find_from_entity(hero.get(), vector3d(0, 0, 0), vector3d(0, 0, 0), r, false));
}

TEST_F(SwingAnchorFinder, AMarkerBeatsACornerAtTheSameDistance) {
  anchor_test::world w;
  w.ground = -100.0f;
  swing_anchor_finder f(10.0f, 5.0f, 1.0f, 25.0f, 900.0f, 0.5f);
  auto hero = hero_at({0, 0, 0});
  // The ideal point is (0, 5, 10); both 2 away from it.
  anchor_marker* m = made.marker_at({-2, 5, 10});
  w.nodes = {{m}};
  // Four units from the marker, so each has its own grid cell and the scores decide between them.
  w.geometry = {{vector3d(2, 5, 10), vector3d(1, 0, 0)}};
  anchor_result r;
  ASSERT_TRUE(f.find_from_entity(hero.get(), vector3d(0, 0, 0), vector3d(0, 0, 0), r, false));
  EXPECT_EQ(r.entity, m);
  EXPECT_FLOAT_EQ(r.score, 1.0f) << "a quarter of 4";
  // All six flag bits are set by a successful search.
  EXPECT_EQ(r.flags, 0x3Fu);
  expect_near(r.normal, vector3d(0, 1, 0), "world up");

  // Without the marker the corner comes with its own normal and no entity.
  w.nodes.clear();
  anchor_result corner;
  ASSERT_TRUE(f.find_from_entity(hero.get(), vector3d(0, 0, 0), vector3d(0, 0, 0), corner, false));
  EXPECT_EQ(corner.entity, nullptr);
  EXPECT_FLOAT_EQ(corner.score, 4.0f);
  expect_near(corner.normal, vector3d(1, 0, 0), "the surface normal");
}

TEST_F(SwingAnchorFinder, AnAnchorHeldByACloneComesWithoutItsEntity) {
  anchor_test::world w;
  w.ground = -100.0f;
  swing_anchor_finder f(10.0f, 5.0f, 1.0f, 25.0f, 900.0f, 0.5f);
  auto hero = hero_at({0, 0, 0});
  line_anchor* pole = made.line_at({-1, 5, 0}, {1, 5, 0});
  // The clone moves the pole 10 along z, so it runs from (-1, 5, 10) to (1, 5, 10) and its middle
  // is exactly the ideal point. The candidate has an owner, which is why the result carries no
  // entity.
  conglomerate_clone* clone = made.clone_of(made.conglomerate_of({pole}), {0, 0, 10});
  w.nodes = {{clone}};
  anchor_result r;
  ASSERT_TRUE(f.find_from_entity(hero.get(), vector3d(0, 0, 0), vector3d(0, 0, 0), r, false));
  EXPECT_EQ(r.entity, nullptr);
  expect_near(r.point, vector3d(0, 5, 10), "the pole's point nearest the ideal point, through the clone");
}

TEST_F(SwingAnchorFinder, OneCandidatePerGridCell) {
  anchor_test::world w;
  w.ground = -100.0f;
  swing_anchor_finder f(10.0f, 5.0f, 1.0f, 25.0f, 900.0f, 0.5f);
  auto hero = hero_at({0, 0, 0});
  // Cells of 57.7 / 32 = 1.8: the corner offered first takes the cell, and
  // the marker in the same cell (nearer, a quarter of the score) never enters.
  w.geometry = {{vector3d(0.3f, 5, 10), vector3d(0, 0, 1)}};
  // Its score would be a quarter of 0.01 against the corner's 0.09, so it would win by cost if it
  // had got into the list.
  w.nodes = {{made.marker_at({0.1f, 5, 10})}};
  anchor_result r;
  ASSERT_TRUE(f.find_from_entity(hero.get(), vector3d(0, 0, 0), vector3d(0, 0, 0), r, false));
  EXPECT_EQ(r.entity, nullptr);
  expect_near(r.point, vector3d(0.3f, 5, 10), "the first one inserted");
}

TEST_F(SwingAnchorFinder, TheFirstTwentyAreTestedThenEverySecondOne) {
  anchor_test::world w;
  w.ground = -100.0f;
  // A minimum distance of 1 and a distant ground let all 30 points pass the other rules, so only
  // the play area set below refuses them.
  swing_anchor_finder f(10.0f, 6.0f, 1.0f, 1.0f, 900.0f, 0.5f);
  auto hero = hero_at({0, 0.5f, 0});
  const vector3d ideal(0, 6.5f, 10);
  // 30 points 2 apart (never two in one 1.8 cell), at distinct distances.
  std::vector<vector3d> points;
  // Five columns, three rows and two layers. The 0.013 step shifts each point a little sideways,
  // which breaks the ties a regular grid would have.
  for (int i = 0; i < 30; ++i)
    points.push_back(vector3d(ideal.x + 2.0f * (i % 5) - 4.0f + 0.013f * i, ideal.y + 2.0f * ((i / 5) % 3) - 2.0f,
                              ideal.z + 2.0f * (i / 15) - 1.0f));
  for (const vector3d& p : points) w.geometry.push_back({p, vector3d(0, 1, 0)});
  std::vector<vector3d> ranked = points;
  auto d2 = [&](const vector3d& p) {
    return (p.x - ideal.x) * (p.x - ideal.x) + (p.y - ideal.y) * (p.y - ideal.y) + (p.z - ideal.z) * (p.z - ideal.z);
  };
  std::sort(ranked.begin(), ranked.end(), [&](const vector3d& a, const vector3d& b) { return d2(a) < d2(b); });
  // Equal distances would leave the rank of a point to the sort, and the cases below depend on
  // exact ranks.
  for (size_t i = 1; i < ranked.size(); ++i) ASSERT_LT(d2(ranked[i - 1]), d2(ranked[i]));

  // Rank 20 is still reached because the step from 19 is one; from there the step is two, so 21
  // and 27 are passed over while 22 and 28 are tested.
  const struct {
    uint32_t rank;
    bool found;
  } cases[] = {{0, true}, {19, true}, {20, true}, {21, false}, {22, true}, {27, false}, {28, true}};
  for (const auto& c : cases) {
    const vector3d only = ranked[c.rank];
    // Only the point of the wanted rank is valid, so the search succeeds exactly when the loop
    // visits that rank. Exact comparison works because the coordinates come back unchanged.
    w.play_area = [only](const vector3d& p) { return p.x == only.x && p.y == only.y && p.z == only.z; };
    anchor_result r;
    EXPECT_EQ(f.find_from_entity(hero.get(), vector3d(0, 0, 0), vector3d(0, 0, 0), r, false), c.found)
        << "rank " << c.rank;
  }
}

TEST_F(SwingAnchorFinder, ABlockedLineOfSightPassesToTheNextCandidateAndItsBlockerIsTriedFirst) {
  anchor_test::world w;
  w.ground = -100.0f;
  swing_anchor_finder f(10.0f, 5.0f, 1.0f, 25.0f, 900.0f, 0.5f);
  auto hero = hero_at({0, 0, 0});
  anchor_marker* best = made.marker_at({0, 5, 10});
  anchor_marker* second = made.marker_at({3, 5, 10});
  w.nodes = {{best, second}};
  // Eight walls far away, the ninth (listed last) between the hero and the
  // best anchor only.
  for (int i = 0; i < 8; ++i) w.walls.push_back(wall{{100.0f + 3 * i, 0, 0}, {101.0f + 3 * i, 1, 1}});
  // The line to (0, 5, 10) is at height 2 to 2.5 while it crosses z from 4 to 5, inside this wall.
  // The line to (3, 5, 10) is already at x = 1.2 there and passes beside it.
  w.walls.push_back(wall{{-0.5f, 2, 4}, {0.5f, 3, 5}});
  // Taken after the last push_back, since a growing vector may move its elements and leave an
  // earlier address behind.
  const void* blocking = &w.walls.back();

  anchor_result r;
  ASSERT_TRUE(f.find_from_entity(hero.get(), vector3d(0, 0, 0), vector3d(0, 0, 0), r, false));
  EXPECT_EQ(r.entity, second);
  // The first candidate met the walls in their order; the second one tries
  // the blocker first.
  ASSERT_EQ(w.blocker_tests.size(), 18u);
  // Nine tests for the best marker end at the blocker, index 8. It then moves to the front, so the
  // second marker meets it at index 9 before the other eight walls, which makes 18.
  EXPECT_EQ(w.blocker_tests[8], blocking);
  EXPECT_EQ(w.blocker_tests[9], blocking);
  EXPECT_EQ(swing_anchor_remembered_blocker_count(), 7u);

  // The next search tests the remembered pieces before the others.
  w.blocker_tests.clear();
  ASSERT_TRUE(f.find_from_entity(hero.get(), vector3d(0, 0, 0), vector3d(0, 0, 0), r, false));
  ASSERT_GE(w.blocker_tests.size(), 7u);
  // The remembered set is this wall and the first six. The partition keeps them in gathered order,
  // so the wall comes seventh, at index 6, instead of ninth.
  EXPECT_EQ(w.blocker_tests[6], blocking) << "among the first seven";

  // Forgotten (a district went), the gathered order holds again.
  swing_anchor_forget_blockers();
  EXPECT_EQ(swing_anchor_remembered_blocker_count(), 0u);
  w.blocker_tests.clear();
  ASSERT_TRUE(f.find_from_entity(hero.get(), vector3d(0, 0, 0), vector3d(0, 0, 0), r, false));
  EXPECT_EQ(w.blocker_tests[8], blocking);
}

TEST_F(SwingAnchorFinder, TheSideSearchRunsOnlyForAConeWiderThan63AtTheIdealPoint) {
  anchor_test::world w;
  w.ground = -100.0f;
  auto hero = hero_at({0, 0, 0});
  // A cone of cos 0 is 1.414 L wide at L: 44 gives 62.2, 45 gives 63.6.
  const struct {
    float reach;
    uint32_t walks;
  } cases[] = {{44.0f, 1}, {45.0f, 3}};
  // The world is empty, so the first search fails in both cases and the number of entity walks
  // shows whether the two side searches followed. 62.2 / 28 is 2.22 and 63.6 / 28 is 2.27, on
  // either side of the 2.25 threshold.
  for (const auto& c : cases) {
    swing_anchor_finder f(c.reach, 0.0f, 1.0f, 1.0f, 2500.0f, 0.0f);
    w.entity_walks = 0;
    anchor_result r;
    EXPECT_FALSE(f.find_with_side_search(hero.get(), vector3d(0, 0, 0), vector3d(0, 0, 0), r, false));
    EXPECT_EQ(w.entity_walks, c.walks) << "reach " << c.reach;
    EXPECT_EQ(f.cone_cos, 0.0f) << "a failed side search puts the cone back";
  }
}

TEST_F(SwingAnchorFinder, TheSideSearchTakesTheNearerSideAndTiesGoToTheSecond) {
  anchor_test::world w;
  w.ground = -100.0f;
  auto hero = hero_at({0, 0, 0});
  // Out of the first search's reach (more than 28 from its ideal point at
  // (0, 0, 45)), inside the side searches'.
  anchor_marker* right = made.marker_at({40, 0, 25});
  anchor_marker* left = made.marker_at({-40, 0, 25});
  const struct {
    const char* name;
    std::vector<entity_base*> anchors;
    entity_base* expected;
  } cases[] = {
      {"only the first side (+x) has one", {right}, right},
      {"only the second side has one", {left}, left},
      {"a tie goes to the second side", {right, left}, left},
  };
  for (const auto& c : cases) {
    swing_anchor_finder f(45.0f, 0.0f, 1.0f, 1.0f, 2500.0f, 0.0f);
    w.nodes = {c.anchors};
    anchor_result r;
    ASSERT_TRUE(f.find_with_side_search(hero.get(), vector3d(0, 0, 0), vector3d(0, 0, 0), r, false)) << c.name;
    EXPECT_EQ(r.entity, c.expected) << c.name;
    // The sign of x tells which side's query was remembered, which the entity alone would not show
    // for last_ideal_point.
    EXPECT_EQ(f.last_ideal_point.x > 0.0f, c.expected == right) << c.name;
    EXPECT_GT(f.cone_cos, 0.0f) << c.name << ": the narrowed cone is kept";
  }
  // Found at once: the first query's ideal point is remembered.
  swing_anchor_finder f(45.0f, 0.0f, 1.0f, 1.0f, 2500.0f, 0.0f);
  w.nodes = {{made.marker_at({0, 0, 40})}};
  anchor_result r;
  ASSERT_TRUE(f.find_with_side_search_no_offset(hero.get(), vector3d(0, 0, 0), r, false));
  expect_near(f.last_ideal_point, vector3d(0, 0, 45), "the first query's");
  // A first search that succeeds returns before the cone is narrowed, unlike the side searches
  // above.
  EXPECT_EQ(f.cone_cos, 0.0f);
}

TEST_F(SwingAnchorFinder, TheEnginesOwnWorldAnswersWithNothingLoaded) {
  // No stand-in: the line checks, blockers and entity walk of the collision
  // world, which holds nothing here.
  swing_anchor_finder f(10.0f, 5.0f, 1.0f, 25.0f, 900.0f, 0.5f);
  auto hero = hero_at({0, 10, 0});
  anchor_result r;
  EXPECT_FALSE(f.find_with_side_search(hero.get(), vector3d(3, 0, 4), vector3d(0, 0, 0), r, false));
  EXPECT_EQ(r.flags, anchor_result::score_set);
  // The collision world gives no blockers, so the remembered count drops to zero by itself.
  EXPECT_EQ(swing_anchor_remembered_blocker_count(), 0u);
  pole_record pole;
  EXPECT_EQ(find_best_pole(pole, hero.get(), vector3d(0, 0, 0), 20.0f, 5.0f, 5.0f, 0.0f).pole, 0u);
  vector3d spot;
  expect_near(find_best_wall_hang_spot(spot, hero.get()), vector3d(0, 0, 0), "no world to hang on");
}

// The exhaustive search validates every anchor of the block and every roof
// corner in the box; the finder looks at fewer (the sphere's nodes, one per
// grid cell, every second one after the twentieth). So it never finds one
// where the exhaustive search finds none, never answers a cheaper one, and
// mostly answers the same.
TEST_F(SwingAnchorFinder, OverAGeneratedBlockItNeverBeatsTheExhaustiveSearch) {
  anchor_block block(7);
  block.install();
  ASSERT_EQ(block.anchor_count(), 1984u);
  auto hero = hero_at({0, 0, 0});
  uint32_t found = 0, same = 0, total = 0;
  for (const bool restricted : {false, true})
    for (const anchor_block_pose& pose : block.poses(300, 11)) {
      swing_anchor_finder f(20.0f, 15.0f, 1.0f, 25.0f, 2500.0f, 0.3f);
      hero->world_po->m[3][0] = pose.position.x, hero->world_po->m[3][1] = pose.position.y;
      hero->world_po->m[3][2] = pose.position.z;
      anchor_query q;
      // One query serves both searches, so a difference between the answers cannot come from the
      // ideal point or the cone.
      swing_anchor_finder::build_query(q, f, pose.position, vector3d(0, 0, 1), pose.velocity, vector3d(0, 0, 0),
                                       f.cone_cos);
      anchor_result ours, theirs;
      const bool a = f.find(hero.get(), pose.velocity, vector3d(0, 0, 0), ours, restricted, q);
      const bool b = block.reference_find(f, hero.get(), q, restricted, theirs);
      ++total;
      // The finder may miss an anchor that the exhaustive search finds, so an empty answer proves
      // nothing and is skipped.
      if (!a) continue;
      ++found;
      ASSERT_TRUE(b) << "pose " << total;
      // A lower score is better. The finder chooses from fewer candidates, so it can equal the
      // reference but not go below it.
      EXPECT_GE(ours.score, theirs.score) << "pose " << total;
      if (ours.point.x == theirs.point.x && ours.point.y == theirs.point.y && ours.point.z == theirs.point.z) ++same;
    }
  EXPECT_GT(found, total / 4) << "the block offers anchors to most poses";
  EXPECT_GT(same, found / 2);
}

// Why the finder and the brute force part, pose by pose over the block: the
// finder keeps the first candidate into each cell of its grid. A brute force
// given that one rule (the same grid over the same box, the candidates in the
// order the finder inserts them) agrees with it on every search; and each
// search where the plain brute force answers otherwise, its answer is one the
// grid dropped because an earlier candidate held its cell.
TEST_F(SwingAnchorFinder, OverAGeneratedBlockItDiffersFromTheBruteForceOnlyByItsGridRule) {
  anchor_block block(7);
  block.install();
  auto hero = hero_at({0, 0, 0});
  // The default rules give the plain brute force; these add the finder's own gathering and one
  // candidate per cell, so this variant should match find exactly.
  anchor_block::reference_rules cell_rule;
  cell_rule.how = anchor_block::gather::world;
  cell_rule.one_per_cell = true;
  // Two empty answers agree; otherwise both must have found the very same coordinates, without
  // tolerance, since both start from the same points.
  const auto same = [](bool x, const anchor_result& a, bool y, const anchor_result& b) {
    return x == y && (!x || (a.point.x == b.point.x && a.point.y == b.point.y && a.point.z == b.point.z));
  };
  uint32_t searches = 0, differing = 0, found = 0;
  for (const bool restricted : {false, true})
    for (const anchor_block_pose& pose : block.poses(500, 11)) {
      ++searches;
      swing_anchor_finder f(20.0f, 15.0f, 1.0f, 25.0f, 2500.0f, 0.3f);
      hero->world_po->m[3][0] = pose.position.x, hero->world_po->m[3][1] = pose.position.y;
      hero->world_po->m[3][2] = pose.position.z;
      anchor_query q;
      swing_anchor_finder::build_query(q, f, pose.position, vector3d(0, 0, 1), pose.velocity, vector3d(0, 0, 0),
                                       f.cone_cos);
      anchor_result ours, gridded, brute;
      const bool a = f.find(hero.get(), pose.velocity, vector3d(0, 0, 0), ours, restricted, q);
      const bool g = block.reference_find(f, hero.get(), q, restricted, gridded, cell_rule);
      const bool b = block.reference_find(f, hero.get(), q, restricted, brute);
      found += a ? 1 : 0;
      ASSERT_TRUE(same(a, ours, g, gridded)) << "search " << searches;
      if (same(a, ours, b, brute)) continue;
      ++differing;
      // Losing candidates to the grid can make the finder find less, but it cannot make it find
      // something where the full list has nothing valid.
      ASSERT_TRUE(b) << "search " << searches << ": the finder found one the brute force refused";

      // Replay the finder's insertions: the brute force's answer comes to a
      // cell already held.
      std::vector<anchor_candidate> order;
      block.reference_candidates(hero.get(), q, restricted, anchor_block::gather::world, order);
      anchor_occupancy_grid grid;
      anchor_block::reference_grid(q, grid);
      bool seen = false, dropped = false;
      for (const anchor_candidate& c : order) {
        // mark returns whether an earlier candidate already held the cell, so the loop has to
        // follow the insertion order and mark every candidate it passes. It stops at the brute
        // force's answer, whose own mark tells whether it was dropped.
        const bool held = grid.mark(c.point);
        if (c.point.x == brute.point.x && c.point.y == brute.point.y && c.point.z == brute.point.z) {
          seen = true;
          dropped = held;
          break;
        }
      }
      EXPECT_TRUE(seen) << "search " << searches << ": the brute force's answer is not among the finder's candidates";
      EXPECT_TRUE(dropped) << "search " << searches << ": the brute force's answer had a cell of its own";
    }
  // The block shows the rule at work, and the finder still finds most of
  // what the brute force finds.
  EXPECT_GT(differing, 0u);
  EXPECT_GT(found, searches / 4);
}

}  // namespace
