// The box query of a region's static collision tree (50000 box leaves over
// a 2000 x 2000 district) against Bullet's dynamic AABB tree (btDbvt, built
// over the same leaf boxes and optimised top-down) in the same run, for
// query boxes of 1, 10 and 100 units: queries per second and leaves handed
// to the visitor per second. Then the segment test of a box leaf, in ns.
// Without Bullet the reference benchmarks report a skip.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "bench_ratio.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/physics_data/collision_writers.h"
#include "physics/collision/subdivision/box_leaf.h"
#include "physics/collision/static_world/static_collision_data.h"
#include "physics/collision/subdivision/subdivision_methods.h"
#include "physics/collision/subdivision/subdivision_tree.h"

#ifdef BENCH_HAVE_BULLET
#include <BulletCollision/BroadphaseCollision/btDbvt.h>
#endif

namespace {

// Generates one large district image from a fixed seed and files the same leaf boxes in two trees,
// the image's own and Bullet's. The district is built on first use and then shared, so both query
// benchmarks search identical data with identical boxes, and each counts the leaves it is handed.
// The segment benchmark stands apart: it writes a small image with a single leaf and calls that
// leaf's test directly, without a tree search.
constexpr int leaf_count = 50000;
constexpr int query_count = 4096;

struct district {
  // Must stay declared before image: members are initialised in declaration order, and image's
  // initialiser writes the layout through a pointer. Declared later, it would be constructed after
  // that write.
  static_colgeom_layout layout;
  // Owns the bytes that the leaf pointers stored in the Bullet tree refer to, so it has to live as
  // long as they are used.
  fixture_buffer image;
  const subdivision_tree_header* tree = nullptr;
  std::vector<vector3d> lo, hi;  // each leaf's world box
#ifdef BENCH_HAVE_BULLET
  btDbvt reference;
#endif

  // Static because it runs inside the constructor's initialiser list, before the object is
  // complete; it touches no members.
  static static_colgeom_desc leaves() {
    std::mt19937 rng(50);
    std::uniform_real_distribution<float> pos(-1000, 1000), height(0, 60), half(0.5f, 8), yaw(0, 6.28f);
    static_colgeom_desc desc;
    for (int i = 0; i < leaf_count; ++i) {
      static_box_leaf_desc d;
      // Cycles through kinds 4 to 9: leaf 0 gets 4, leaf 5 gets 9 and leaf 6 gets 4 again.
      d.kind = static_cast<uint8_t>(4 + i % 6);
      d.centre = vector3d(pos(rng), height(rng), pos(rng));
      d.half = vector3d(half(rng), half(rng), half(rng));
      d.yaw = yaw(rng);
      desc.leaves.push_back(d);
    }
    return desc;
  }

  district() : image(static_colgeom_write(leaves(), &layout), 128) {
    uint8_t* root = image.data() + collision_image_root;
    // The root is fixed up before the tree or any leaf is read. On failure the constructor stops
    // here, leaving tree null and the box lists empty, and query_box_ruvade tests for that null.
    if (!static_colgeom_root_fix_up(root, image.size() - collision_image_root)) return;
    tree = static_colgeom_root_tree(root);
    // Leaf offsets count from the root, not from the start of the image.
    for (uint32_t offset : layout.leaf_offsets) {
      vector3d mn, mx;
      leaf_node_get_world_aabb(root + offset, mn, mx);
      lo.push_back(mn);
      hi.push_back(mx);
#ifdef BENCH_HAVE_BULLET
      reference.insert(btDbvtVolume::FromMM(btVector3(mn.x, mn.y, mn.z), btVector3(mx.x, mx.y, mx.z)), root + offset);
#endif
    }
#ifdef BENCH_HAVE_BULLET
    // Runs once, after the last insert, so the reference is searched in its rebuilt form rather
    // than in the shape left by insertion order.
    reference.optimizeTopDown();
#endif
  }
};

district& the_district() {
  // Constructed on the first call. The benchmarks call this ahead of their timed loops, so the
  // build is not measured.
  static district d;
  return d;
}

// Query boxes of one size, centred anywhere over the district.
std::vector<std::pair<vector3d, vector3d>> queries(float size) {
  // The seed depends on the size alone (1 gives 8, 10 gives 71, 100 gives 701), so both engines
  // get the same boxes for a given argument.
  std::mt19937 rng(static_cast<uint32_t>(size * 7 + 1));
  std::uniform_real_distribution<float> pos(-1000, 1000), height(0, 60);
  std::vector<std::pair<vector3d, vector3d>> out;
  for (int i = 0; i < query_count; ++i) {
    const vector3d c(pos(rng), height(rng), pos(rng));
    // The size is the full edge: 10 gives h = 5, so a box centred at x = 0 spans -5 to 5.
    const float h = size * 0.5f;
    out.push_back({vector3d(c.x - h, c.y - h, c.z - h), vector3d(c.x + h, c.y + h, c.z + h)});
  }
  return out;
}

struct counting_visitor : subdivision_visitor {
  uint64_t leaves = 0;
  uint32_t visit(void*) override {
    ++leaves;
    // Keeps the walk going after each leaf. Stopping early would make the count incomparable with
    // Bullet's, whose callback returns nothing and cannot stop the search.
    return visit_go_on;
  }
};

void query_box_ruvade(benchmark::State& state) {
  district& d = the_district();
  if (d.tree == nullptr) return state.SkipWithError("the district's tree was refused");
  const auto boxes = queries(static_cast<float>(state.range(0)));
  counting_visitor v;
  size_t i = 0;
  for (auto _ : state) {
    const auto& b = boxes[i++ % boxes.size()];
    subdivision_query_box(b.first, b.second, d.tree, v);
  }
  benchmark::DoNotOptimize(v.leaves);
  state.SetItemsProcessed(state.iterations());
  // The total over all iterations, which kIsRate divides by the elapsed time.
  state.counters["leaves/s"] = benchmark::Counter(static_cast<double>(v.leaves), benchmark::Counter::kIsRate);
}

#ifdef BENCH_HAVE_BULLET
struct counting_collide : btDbvt::ICollide {
  uint64_t leaves = 0;
  void Process(const btDbvtNode*) override { ++leaves; }
};
#endif

void query_box_bullet(benchmark::State& state) {
#ifdef BENCH_HAVE_BULLET
  district& d = the_district();
  const auto boxes = queries(static_cast<float>(state.range(0)));
  // Boxes are converted to Bullet's volume type up front, so the loop times the search and not the
  // conversion.
  std::vector<btDbvtVolume> volumes;
  for (const auto& b : boxes)
    volumes.push_back(btDbvtVolume::FromMM(btVector3(b.first.x, b.first.y, b.first.z),
                                           btVector3(b.second.x, b.second.y, b.second.z)));
  counting_collide c;
  size_t i = 0;
  for (auto _ : state) d.reference.collideTV(d.reference.m_root, volumes[i++ % volumes.size()], c);
  benchmark::DoNotOptimize(c.leaves);
  state.SetItemsProcessed(state.iterations());
  state.counters["leaves/s"] = benchmark::Counter(static_cast<double>(c.leaves), benchmark::Counter::kIsRate);
#else
  for (auto _ : state) {
  }
  state.SkipWithError("skipped: built without Bullet (REFERENCE_BULLET off or libbullet-dev:i386 not found)");
#endif
}

// The segment test of one box leaf of a kind, over segments that hit it
// about half the time.
void box_leaf_segment_test(benchmark::State& state) {
  const uint8_t kind = static_cast<uint8_t>(state.range(0));
  static_colgeom_desc desc;
  static_box_leaf_desc leaf;
  leaf.kind = kind;
  leaf.centre = vector3d(10, 2, -5);
  leaf.half = vector3d(3, 2, 5);
  leaf.yaw = 0.6f;
  desc.leaves.push_back(leaf);
  static_colgeom_layout layout;
  fixture_buffer image(static_colgeom_write(desc, &layout), 128);
  // The leaf is addressed through its offset from the root; image must stay alive while node is in
  // use.
  const uint8_t* node = image.data() + collision_image_root + layout.leaf_offsets[0];
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> u(-12, 12);
  std::vector<std::pair<vector3d, vector3d>> segments;
  // Both ends are drawn within 12 units of the leaf's centre on each axis, so x runs from -2 to
  // 22.
  for (int i = 0; i < 1024; ++i)
    segments.push_back({vector3d(10 + u(rng), 2 + u(rng), -5 + u(rng)), vector3d(10 + u(rng), 2 + u(rng), -5 + u(rng))});
  // Looked up once from the node, so the loop times the test without the lookup.
  subdivision_methods& methods = subdivision_methods_of(node);
  uint32_t hits = 0;
  size_t i = 0;
  for (auto _ : state) {
    const auto& s = segments[i++ & 1023];
    vector3d p, n;
    float t;
    hits += methods.segment_test(node, s.first, s.second, p, n, &t, false) ? 1 : 0;
  }
  benchmark::DoNotOptimize(hits);
  // The fraction of tests that reported a hit: 512 hits in 1024 iterations give 0.5.
  state.counters["hit share"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}

BENCHMARK(query_box_ruvade)->Name("query_box/ruvade")->Arg(1)->Arg(10)->Arg(100);
BENCHMARK(query_box_bullet)->Name("query_box/bullet")->Arg(1)->Arg(10)->Arg(100);
// These arguments are leaf kinds, unlike the query benchmarks above, where the argument is the box
// edge.
BENCHMARK(box_leaf_segment_test)->Name("box_leaf_segment_test")->Arg(4)->Arg(5)->Arg(6)->Arg(7);

}  // namespace

int main(int argc, char** argv) { return bench_ratio_main(argc, argv, {"bullet"}); }
