// The GJK pair query (closest points and normal of two convex shapes)
// against Bullet's btGjkPairDetector (double-precision build, margins 0 as
// in the reference test) in the same run, over 256 random poses per pair of
// shape kinds a little apart: cold (no pair cache; a fresh detector) and
// warm (the pair's cache from its last query; the detector kept with its
// separating axis). One overlapping pair of boxes shows the penetration
// search beside Bullet's EPA. Without Bullet the reference reports a skip.

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "bench_ratio.h"
#include "physics/engine/gjk/gjk_test_shapes.h"

#ifdef BENCH_HAVE_BULLET64
#include "reference/bullet_gjk_shapes.h"
#endif

namespace {

using namespace gjk_test;

// The timed loops step through the poses in order and wrap, so a run of 300 iterations queries
// poses 0 to 43 twice and the others once.
constexpr int pose_count = 256;

// Parallel arrays: index i names one pair in all of them. The vectors must not grow once pairs()
// has returned the set, because gjk_ruvade keeps pointers to elements of pa, pb and caches.
struct pair_set {
  std::vector<std::unique_ptr<shape>> a, b;
  std::vector<matrix4x4> pa, pb;
  std::vector<gjk_pair_cache> caches;
#ifdef BENCH_HAVE_BULLET64
  std::vector<bullet_shape> ba, bb;
#endif
};

// Case 0-5: pairs apart by 0.2 to 1.2; case 6: boxes overlapping.
const kind case_kinds[7][2] = {{kind::box, kind::box},         {kind::hull, kind::hull},
                               {kind::capsule, kind::box},     {kind::sphere, kind::hull},
                               {kind::hull, kind::patch},      {kind::double_sphere, kind::box},
                               {kind::box, kind::box}};
// Indexed by the same case number as case_kinds, so the two tables must keep the same order and
// length.
const char* case_names[7] = {"box_box", "hull_hull", "capsule_box", "sphere_hull",
                             "hull_patch", "double_sphere_box", "box_box_overlap"};

// Builds a case's set on first use and keeps it until exit, so the cold, warm and reference runs
// of one case share the same shapes and poses.
const pair_set& pairs(int c) {
  static std::unique_ptr<pair_set> sets[7];
  if (sets[c]) return *sets[c];
  auto set = std::make_unique<pair_set>();
  // A fixed seed per case makes the poses repeat from run to run. Adding, removing or reordering a
  // draw below changes the poses that follow.
  std::mt19937 rng(90 + c);
  std::uniform_real_distribution<double> spread(-1, 1), gap(0.2, 1.2);
  while (static_cast<int>(set->a.size()) < pose_count) {
    auto a = random_shape(rng, case_kinds[c][0]), b = random_shape(rng, case_kinds[c][1]);
    const matrix4x4 pa = random_pose(rng, {0, 0, 0});
    const dvec dir = unit({spread(rng), spread(rng), spread(rng)});
    // Place B along dir at the wanted gap from A (or overlapping by it).
    matrix4x4 pb = random_pose(rng, {0, 0, 0});
    // Both shapes still sit at the origin here, so reach is the distance along dir at which their
    // supporting planes meet. With supports 1.5 and 1.0 and a gap of 0.4, B goes 2.9 along dir.
    // The planes are then 0.4 apart, which makes 0.4 a lower bound on the true distance.
    const double reach = world_support(*a, pa, dir) + world_support(*b, pb, dir * -1.0);
    // The overlap case scales the gap to a depth of 0.06 to 0.36 along dir.
    const double want = c == 6 ? -0.3 * gap(rng) : gap(rng);
    const dvec at = dir * (reach + want);
    // Row 3 holds the translation, and B's random rotation stays as drawn.
    pb.m[3][0] = static_cast<float>(at.x), pb.m[3][1] = static_cast<float>(at.y), pb.m[3][2] = static_cast<float>(at.z);
#ifdef BENCH_HAVE_BULLET64
    // Converted before the moves below, which leave a and b null.
    set->ba.push_back(to_bullet(*a));
    set->bb.push_back(to_bullet(*b));
#endif
    set->a.push_back(std::move(a));
    set->b.push_back(std::move(b));
    set->pa.push_back(pa);
    set->pb.push_back(pb);
    set->caches.push_back(gjk_pair_cache{});
  }
  sets[c] = std::move(set);
  return *sets[c];
}

void gjk_ruvade(benchmark::State& state, bool warm) {
  const int c = static_cast<int>(state.range(0));
  // The cast is needed because the warm run writes the caches. The set itself was not created
  // const.
  pair_set& set = const_cast<pair_set&>(pairs(c));
  // One state serves the whole list, so each query replaces the result of the one before.
  phys_gjk_state st;
  std::vector<phys_collision_pair> list(pose_count);
  for (int i = 0; i < pose_count; ++i) {
    phys_collision_pair& p = list[i];
    p = phys_collision_pair{};
    p.shape_a = set.a[i]->geom;
    p.shape_b = set.b[i]->geom;
    p.pose_a = &set.pa[i];
    p.pose_b = &set.pb[i];
    p.state = &st;
    // Emptied on every call, since the library may call this function several times and an earlier
    // run would otherwise leave its cache behind.
    set.caches[i] = gjk_pair_cache{};
    p.cache = warm ? &set.caches[i] : nullptr;
    // An untimed query fills each cache, so the first timed pass is already warm.
    if (warm) phys_gjk_query(st, p, 100.0f, false);
  }
  int i = 0;
  int64_t touching = 0;
  for (auto _ : state) {
    touching += phys_gjk_query(st, list[i], 100.0f, false);
    benchmark::DoNotOptimize(st.result);
    if (++i == pose_count) i = 0;
  }
  // The mean of the query's return value per iteration.
  state.counters["touching"] = static_cast<double>(touching) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations());
}

void gjk_ruvade_cold(benchmark::State& state) { gjk_ruvade(state, false); }
void gjk_ruvade_warm(benchmark::State& state) { gjk_ruvade(state, true); }

#ifdef BENCH_HAVE_BULLET64
void gjk_bullet(benchmark::State& state, bool warm) {
  const int c = static_cast<int>(state.range(0));
  const pair_set& set = pairs(c);
  // The detectors keep pointers to these two solvers, so both are declared first and destroyed
  // last.
  btVoronoiSimplexSolver simplex;
  btGjkEpaPenetrationDepthSolver epa;
  std::vector<btGjkPairDetector> detectors;
  std::vector<btGjkPairDetector::ClosestPointInput> inputs(pose_count);
  detectors.reserve(pose_count);
  for (int i = 0; i < pose_count; ++i) {
    detectors.emplace_back(set.ba[i].shape.get(), set.bb[i].shape.get(), &simplex, &epa);
    // The product applies the shape's own local offset first and then the pose.
    inputs[i].m_transformA = to_bt(set.pa[i]) * set.ba[i].local;
    inputs[i].m_transformB = to_bt(set.pb[i]) * set.bb[i].local;
    if (warm) {
      btPointCollector out;
      detectors[i].getClosestPoints(inputs[i], out, nullptr);
    }
  }
  int i = 0;
  for (auto _ : state) {
    // A collector keeps only the nearest point it is given, so one reused across pairs could hold
    // on to an earlier, smaller distance.
    btPointCollector out;
    if (warm) {
      detectors[i].getClosestPoints(inputs[i], out, nullptr);
    } else {
      // Building the detector is part of the timed cold cost.
      btGjkPairDetector fresh(set.ba[i].shape.get(), set.bb[i].shape.get(), &simplex, &epa);
      fresh.getClosestPoints(inputs[i], out, nullptr);
    }
    benchmark::DoNotOptimize(out.m_distance);
    if (++i == pose_count) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
void gjk_bullet_cold(benchmark::State& state) { gjk_bullet(state, false); }
void gjk_bullet_warm(benchmark::State& state) { gjk_bullet(state, true); }
#else
void gjk_bullet_skip(benchmark::State& state) {
  for (auto _ : state) {
  }
  state.SkipWithError("skipped: built without Bullet's double-precision build (REFERENCE_BULLET off or not found)");
}
// Both builds define the same two names, so register_all needs no condition.
void gjk_bullet_cold(benchmark::State& state) { gjk_bullet_skip(state); }
void gjk_bullet_warm(benchmark::State& state) { gjk_bullet_skip(state); }
#endif

void register_all() {
  for (int c = 0; c < 7; ++c) {
    const std::string name = std::string("gjk_") + case_names[c];
    // The argument is the case number, which the benchmark reads back through state.range(0).
    benchmark::RegisterBenchmark((name + "/ruvade/cold").c_str(), gjk_ruvade_cold)->Arg(c);
    benchmark::RegisterBenchmark((name + "/bullet/cold").c_str(), gjk_bullet_cold)->Arg(c);
    benchmark::RegisterBenchmark((name + "/ruvade/warm").c_str(), gjk_ruvade_warm)->Arg(c);
    benchmark::RegisterBenchmark((name + "/bullet/warm").c_str(), gjk_bullet_warm)->Arg(c);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Registration happens at run time, so it must come before the call that runs the benchmarks.
  register_all();
  return bench_ratio_main(argc, argv, {"bullet"});
}
