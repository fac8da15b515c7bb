#include "physics/engine/gjk/gjk_query.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "physics/engine/gjk/gjk_test_shapes.h"

namespace {

using namespace gjk_test;

phys_collision_pair make_pair(const shape& a, const matrix4x4& pa, const shape& b, const matrix4x4& pb,
                              phys_gjk_state& state, gjk_pair_cache* cache = nullptr) {
  phys_collision_pair pair{};
  pair.shape_a = a.geom;
  pair.shape_b = b.geom;
  pair.pose_a = &pa;
  pair.pose_b = &pb;
  pair.state = &state;
  pair.cache = cache;
  return pair;
}

gjk_pair_cache empty_cache() {
  gjk_pair_cache c{};
  return c;
}

void expect_near(dvec a, dvec b, double tolerance, const std::string& what) {
  EXPECT_NEAR(a.x, b.x, tolerance) << what;
  EXPECT_NEAR(a.y, b.y, tolerance) << what;
  EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

TEST(GjkQuery, TwoSpheresWithinAndBeyondTheMargin) {
  auto a = make_sphere(1), b = make_sphere(1);
  const matrix4x4 pa = translation({0, 0, 0});
  const matrix4x4 pb = translation({2.05, 0, 0});
  // 0.05 apart, margin 0.1: touching; the points lie on the spheres and the
  // normal joins the centres (from B towards A).
  const query_answer q = run_query(*a, pa, *b, pb, 0.1f);
  ASSERT_TRUE(q.touching);
  expect_near(q.point_a, {1, 0, 0}, 1e-5, "point on A");
  expect_near(q.point_b, {1.05, 0, 0}, 1e-5, "point on B");
  expect_near(q.normal, {-1, 0, 0}, 1e-6, "normal");

  // 0.2 apart: code 0, no contact, and the cache keeps the direction only.
  phys_gjk_state state;
  gjk_pair_cache cache = empty_cache();
  cache.flags = gjk_cache_simplex;
  const matrix4x4 far = translation({2.2, 0, 0});
  phys_collision_pair pair = make_pair(*a, pa, *b, far, state, &cache);
  EXPECT_FALSE(phys_gjk_query(state, pair, 0.1f, false));
  EXPECT_EQ(cache.flags, gjk_cache_used | gjk_cache_direction);
  EXPECT_LT(cache.direction.x, 0.0f);
  EXPECT_EQ(pair.result, &state.result);
  // The distance run itself answers 0 (apart) under the margin mode.
  state.flags = 0;
  state.radius = 2.1f;
  state.tolerance = 0.0001f;
  pair.cache = nullptr;
  EXPECT_EQ(phys_gjk_distance(state, pair), phys_gjk_apart);
}

TEST(GjkQuery, OverlappingBoxesGiveTheAxisOfLeastOverlap) {
  // Unit boxes overlapping by 0.3 along y, 0.8 along x and 1.5 along z.
  const struct {
    dvec offset;
    dvec normal;
    double depth;
  } table[] = {
      {{1.2, 1.7, 0.5}, {0, -1, 0}, 0.3},
      {{-1.2, 0.1, 0.4}, {1, 0, 0}, 0.8},
      {{0.2, -0.3, -1.9}, {0, 0, 1}, 0.1},
  };
  for (const auto& row : table) {
    auto a = make_box({0, 0, 0}, {1, 1, 1}), b = make_box({0, 0, 0}, {1, 1, 1});
    const matrix4x4 pa = translation({0, 0, 0});
    const matrix4x4 pb = translation(row.offset);
    phys_gjk_state state;
    const query_answer q = run_query(*a, pa, *b, pb, 0.0f, nullptr, &state);
    // The cores overlap: a plain run from the query's relative pose answers 2.
    phys_collision_pair pair = make_pair(*a, pa, *b, pb, state);
    state.flags = gjk_state_margin_mode;
    state.offset = vector4(0, 0, 0, 0);
    EXPECT_EQ(phys_gjk_run(state, pair, vector4(-1, 0, 0, 0), false), phys_gjk_overlap);
    ASSERT_TRUE(q.touching);
    expect_near(q.normal, row.normal, 1e-4, "normal");
    // The surface points are the deepest points along the normal: A's lies
    // on A's face towards B, B's on B's face towards A.
    EXPECT_NEAR(dot(q.point_a - q.point_b, row.normal), -row.depth, 1e-4);
    EXPECT_NEAR(dot(q.point_a, row.normal), -1.0, 1e-4);
    EXPECT_NEAR(dot(q.point_b - row.offset, row.normal), 1.0, 1e-4);
  }
}

TEST(GjkQuery, AnUnmovedCachedPairEndsInItsFirstIteration) {
  std::mt19937 rng(11);
  const kind kinds[] = {kind::sphere, kind::box, kind::capsule, kind::hull, kind::patch, kind::double_sphere};
  for (kind ka : kinds) {
    for (kind kb : kinds) {
      auto a = random_shape(rng, ka), b = random_shape(rng, kb);
      const matrix4x4 pa = random_pose(rng, {0.3, -0.2, 0.1});
      const matrix4x4 pb = random_pose(rng, {6.0, 0.4, -0.3});
      gjk_pair_cache cache = empty_cache();
      phys_gjk_state state;
      const query_answer first = run_query(*a, pa, *b, pb, 10.0f, &cache, &state);
      ASSERT_TRUE(first.touching) << kind_name(ka) << " " << kind_name(kb);
      EXPECT_EQ(cache.flags, gjk_cache_used | gjk_cache_direction | gjk_cache_simplex);
      EXPECT_GE(cache.point_count, 1);
      EXPECT_LE(cache.point_count, 3);
      cache.flags &= ~gjk_cache_used;
      const query_answer second = run_query(*a, pa, *b, pb, 10.0f, &cache, &state);
      ASSERT_TRUE(second.touching);
      EXPECT_EQ(second.iterations, 1) << kind_name(ka) << " " << kind_name(kb);
      EXPECT_NE(cache.flags & gjk_cache_used, 0u);
      expect_near(second.point_a, first.point_a, 1e-4, "a");
      expect_near(second.normal, first.normal, 1e-4, "n");
    }
  }
}

TEST(GjkQuery, AWarmStartAfterMovementStillConverges) {
  std::mt19937 rng(5);
  auto a = random_shape(rng, kind::hull), b = random_shape(rng, kind::box);
  gjk_pair_cache cache = empty_cache();
  for (int step = 0; step < 40; ++step) {
    const double x = 4.0 - 0.05 * step;
    const matrix4x4 pa = translation({0, 0, 0});
    const matrix4x4 pb = random_pose(rng, {x, 0.2, 0});
    const query_answer q = run_query(*a, pa, *b, pb, 10.0f, &cache);
    const oracle_answer o = oracle(*a, pa, *b, pb);
    if (o.separation < 0) break;
    ASSERT_TRUE(q.touching);
    EXPECT_NEAR(length(q.point_a - q.point_b), o.separation, 2e-3 * (1 + o.separation)) << step;
  }
}

TEST(GjkQuery, AnEmptyShapeGivesNoContactAndDropsTheCache) {
  mesh_block empty({}, {}, {});
  phys_gjk_geom_cg_mesh mesh(empty.mesh());
  auto b = make_box({0, 0, 0}, {1, 1, 1});
  shape a;
  a.k = kind::hull;
  a.geom = &mesh;
  gjk_pair_cache cache = empty_cache();
  cache.flags = gjk_cache_direction | gjk_cache_simplex;
  cache.direction = vector4(1, 0, 0, 0);
  cache.point_count = 1;
  const matrix4x4 pose = translation({0, 0, 0});
  phys_gjk_state state;
  phys_collision_pair pair = make_pair(a, pose, *b, pose, state, &cache);
  EXPECT_FALSE(phys_gjk_query(state, pair, 0.1f, false));
  EXPECT_EQ(cache.flags, gjk_cache_used);
  // Either side.
  cache.flags = gjk_cache_direction;
  phys_collision_pair other = make_pair(*b, pose, a, pose, state, &cache);
  EXPECT_FALSE(phys_gjk_query(state, other, 0.1f, false));
  EXPECT_EQ(cache.flags, gjk_cache_used);
}

TEST(GjkQuery, PenetrationOnlyModeAnswersTouchingWithoutPoints) {
  auto a = make_box({0, 0, 0}, {1, 1, 1}), b = make_sphere(0.5);
  const matrix4x4 pa = translation({0, 0, 0});
  const struct {
    double x;
    bool touching;
  } table[] = {{1.55, true}, {1.65, false}, {1.2, true}, {0.3, true}};
  for (const auto& row : table) {
    const matrix4x4 pb = translation({row.x, 0, 0});
    gjk_pair_cache cache = empty_cache();
    cache.flags = gjk_cache_simplex;
    phys_gjk_state state;
    phys_collision_pair pair = make_pair(*a, pa, *b, pb, state, &cache);
    EXPECT_EQ(phys_gjk_query(state, pair, 0.1f, true), row.touching) << row.x;
    EXPECT_EQ(pair.result, nullptr);
    EXPECT_NE(cache.flags & gjk_cache_used, 0u);
    EXPECT_EQ(cache.flags & gjk_cache_simplex, 0u);
    if (row.x > 1) {
      EXPECT_NE(cache.flags & gjk_cache_direction, 0u);
      EXPECT_LT(cache.direction.x, 0.0f);  // from B (the sphere) towards A
    }
  }
}

TEST(GjkQuery, MarginModeEndsAsSoonAsTheCoresAreKnownApart) {
  // A sphere far from a hull: the first support already proves them apart.
  std::mt19937 rng(2);
  auto a = random_shape(rng, kind::hull), b = make_sphere(0.5);
  const matrix4x4 pa = translation({0, 0, 0}), pb = translation({30, 1, 0});
  phys_gjk_state state;
  gjk_pair_cache cache = empty_cache();
  phys_collision_pair pair = make_pair(*a, pa, *b, pb, state, &cache);
  EXPECT_FALSE(phys_gjk_query(state, pair, 0.1f, false));
  EXPECT_EQ(state.iterations, 0);
  EXPECT_EQ(cache.flags, gjk_cache_used | gjk_cache_direction);
  // Within the summed radii plus margin the pair touches, with the surface
  // gap below the margin; beyond it, not.
  auto box = make_box({0, 0, 0}, {1, 1, 1});
  const struct {
    double gap;
    bool touching;
  } table[] = {{0.05, true}, {0.099, true}, {0.101, false}, {0.3, false}, {-0.2, true}};
  for (const auto& row : table) {
    const query_answer q = run_query(*box, pa, *b, translation({1.5 + row.gap, 0.3, -0.2}), 0.1f);
    ASSERT_EQ(q.touching, row.touching) << row.gap;
    if (!q.touching) continue;
    EXPECT_NEAR(dot(q.point_a - q.point_b, q.normal), row.gap, 1e-5);
    expect_near(q.normal, {-1, 0, 0}, 1e-5, "normal");
  }
}

// The engine's answer against the double-precision oracle on random pairs of
// every kind, apart and overlapping.
TEST(GjkQuery, DistancesPointsAndNormalsMatchTheOracle) {
  std::mt19937 rng(1234);
  const kind kinds[] = {kind::sphere, kind::box, kind::capsule, kind::hull, kind::patch, kind::double_sphere};
  int overlapping = 0, apart = 0, least = 0;
  for (kind ka : kinds) {
    for (kind kb : kinds) {
      for (int trial = 0; trial < 12; ++trial) {
        const posed_pair p = random_posed_pair(rng, ka, kb, trial < 8 ? 3.2 + 0.3 * trial : 0.6 + 0.3 * (trial - 8));
        const shape *a = p.a.get(), *b = p.b.get();
        const matrix4x4 &pa = p.pa, &pb = p.pb;
        const oracle_answer o = oracle(*a, pa, *b, pb);
        const query_answer q = run_query(*a, pa, *b, pb, 100.0f);
        const std::string what = std::string(kind_name(ka)) + " " + kind_name(kb) + " " + std::to_string(trial) +
                                 " separation " + std::to_string(o.separation);
        ASSERT_TRUE(q.touching) << what;
        const double scale = 1 + std::fabs(o.separation);
        EXPECT_NEAR(length(q.normal), 1.0, 1e-5) << what;
        // Both points lie in their shapes (on the surface, within the
        // sampling of the check).
        EXPECT_LT(outside_by(*a, pa, q.point_a), 2e-3 * scale) << what;
        EXPECT_LT(outside_by(*b, pb, q.point_b), 2e-3 * scale) << what;
        const double gap = dot(q.point_a - q.point_b, q.normal);
        if (o.separation > 0) {
          // Points of the two shapes as far apart as the shapes are: a
          // closest pair. GJK stops within 0.1% of |v|^2 (which leaves the
          // normal within about 2.6 degrees of the oracle's), or when v and
          // v - w are within 0.15 degrees of a right angle, which allows an
          // error of 0.26% of |v - w|: a few thousandths on these shapes.
          ++apart;
          const double tolerance = 2e-3 * scale + 5e-3;
          EXPECT_NEAR(gap, o.separation, tolerance) << what;
          EXPECT_NEAR(length(q.point_a - q.point_b), o.separation, tolerance) << what;
          EXPECT_GT(dot(q.normal, o.normal), 0.997) << what;
        } else {
          // The witnesses are the deepest points along the normal, and no
          // answer can be shallower than the least depth.
          ++overlapping;
          const double along = -world_support(*a, pa, q.normal * -1.0) - world_support(*b, pb, q.normal);
          EXPECT_NEAR(gap, along, 0.02 * scale) << what;
          EXPECT_LT(gap, o.separation + 2e-3 * scale) << what;
          // The search is local (from the icosahedron's estimate): it finds
          // the least depth nearly always, another local optimum rarely.
          if (gap > o.separation - 0.01 * scale) ++least;
        }
      }
    }
  }
  EXPECT_GT(apart, 200);
  EXPECT_GT(overlapping, 50);
  EXPECT_GT(least, overlapping * 9 / 10);
}

TEST(GjkQuery, ThePenetrationDirectionsAreAnIcosahedron) {
  for (int i = 0; i < 12; ++i) {
    const vector4& u = phys_penetration_directions[i];
    EXPECT_NEAR(u.x * u.x + u.y * u.y + u.z * u.z, 1.0, 1e-4);
    for (int j = i + 1; j < 12; ++j) {
      const vector4& v = phys_penetration_directions[j];
      const double d = u.x * v.x + u.y * v.y + u.z * v.z;
      EXPECT_TRUE(std::fabs(std::fabs(d) - 1 / std::sqrt(5.0)) < 1e-4 || std::fabs(d + 1) < 1e-4) << i << " " << j;
    }
  }
}

TEST(GjkQuery, ConcurrentQueriesGiveTheSingleThreadAnswers) {
  // Each thread owns its states and caches; the shared direction table is
  // constant, so even the very first queries may run at once.
  std::mt19937 rng(77);
  const kind kinds[] = {kind::box, kind::hull, kind::capsule, kind::double_sphere};
  struct job {
    std::unique_ptr<shape> a, b;
    matrix4x4 pa, pb;
  };
  std::vector<job> jobs;
  for (int i = 0; i < 64; ++i) {
    job j{random_shape(rng, kinds[i % 4]), random_shape(rng, kinds[(i / 4) % 4]), random_pose(rng, {0, 0, 0}),
          random_pose(rng, {0.5 + 0.05 * i, 0, 0})};
    jobs.push_back(std::move(j));
  }
  std::vector<query_answer> threaded(jobs.size() * 4);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (size_t i = 0; i < jobs.size(); ++i)
        threaded[t * jobs.size() + i] = run_query(*jobs[i].a, jobs[i].pa, *jobs[i].b, jobs[i].pb, 0.1f);
    });
  }
  for (auto& th : threads) th.join();
  for (size_t i = 0; i < jobs.size(); ++i) {
    const query_answer single = run_query(*jobs[i].a, jobs[i].pa, *jobs[i].b, jobs[i].pb, 0.1f);
    for (int t = 0; t < 4; ++t) {
      const query_answer& q = threaded[t * jobs.size() + i];
      ASSERT_EQ(q.touching, single.touching) << i;
      if (!single.touching) continue;
      EXPECT_EQ(q.point_a.x, single.point_a.x);
      EXPECT_EQ(q.normal.y, single.normal.y);
    }
  }
}

}  // namespace
