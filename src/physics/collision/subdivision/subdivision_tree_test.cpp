/*
 * Box queries over a quantised tree are checked against an independent scalar walk of the same
 * nodes. Leaf descriptions are written into an image, fixed up in place and queried with a visitor
 * that records leaf addresses, so results compare by address and, where the oracle is used, by
 * order as well. Query corners for the random oracle comparison sit halfway between quanta, which
 * keeps float and double truncation in agreement. Further cases cover the header's arithmetic,
 * world-space overlap, NaN and infinite corners, and walks that outgrow the fixed buffers. The
 * report for such walks is given once per process, so that case depends on no earlier query having
 * triggered it.
 */
#include "physics/collision/subdivision/subdivision_tree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <limits>
#include <random>
#include <set>
#include <vector>

#include "fixtures/packs/byte_writer.h"
#include "fixtures/physics_data/collision_writers.h"
#include "fixtures/support/debug_capture.h"
#include "physics/collision/subdivision/box_leaf.h"
#include "physics/collision/static_world/static_collision_data.h"

namespace {

// Keeps visits in arrival order and does not drop repeats, so a leaf handed on twice shows up in a
// comparison. Results pile up over several queries unless the caller clears them.
struct collecting_visitor : subdivision_visitor {
  std::vector<void*> seen;
  uint32_t visit(void* leaf) override {
    seen.push_back(leaf);
    return visit_go_on;
  }
};

// A written tree, fixed up in its own buffer.
struct written_tree {
  // Must stay declared before image: members are initialised in declaration order, and image's
  // initialiser fills this layout.
  static_colgeom_layout layout;
  fixture_buffer image;
  const subdivision_tree_header* tree = nullptr;
  // The fix-up stores addresses inside this buffer in the header, so the tree is usable only while
  // the buffer stays where it is.
  explicit written_tree(const static_colgeom_desc& d) : image(static_colgeom_write(d, &layout), 128) {
    EXPECT_TRUE(static_colgeom_root_fix_up(root(), image.size() - collision_image_root));
    tree = static_colgeom_root_tree(root());
  }
  uint8_t* root() { return image.data() + collision_image_root; }
  uint8_t* leaf(size_t i) { return root() + layout.leaf_offsets[i]; }
};

// The fixed seed makes a run repeatable. Heights are squeezed to a tenth of the spread, and kinds
// cycle through 4 to 9: leaf 5 gets 9, leaf 6 gets 4 again.
static_colgeom_desc random_leaves(uint32_t count, uint32_t seed, float spread) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> pos(-spread, spread), half(0.5f, 20), yaw(0, 6.28f);
  static_colgeom_desc desc;
  for (uint32_t i = 0; i < count; ++i) {
    static_box_leaf_desc d;
    d.kind = static_cast<uint8_t>(4 + i % 6);
    d.centre = vector3d(pos(rng), pos(rng) * 0.1f, pos(rng));
    d.half = vector3d(half(rng), half(rng), half(rng));
    d.yaw = yaw(rng);
    desc.leaves.push_back(d);
  }
  return desc;
}

// ---- the oracle: the breadth-first walk in double precision ----

const uint8_t* at(uint32_t address) { return reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(address)); }

std::vector<void*> oracle_query(const subdivision_tree_header* tree, const vector3d& a, const vector3d& b) {
  const double pa[3] = {a.x, a.y, a.z}, pb[3] = {b.x, b.y, b.z};
  long lo[3], hi[3];
  for (int k = 0; k < 3; ++k) {
    if (std::isnan(pa[k]) || std::isnan(pb[k])) return {};
    double qa = (pa[k] - tree->origin[k]) * tree->scale[k], qb = (pb[k] - tree->origin[k]) * tree->scale[k];
    qa = std::fmin(std::fmax(qa, -32766.0), 32766.0);
    qb = std::fmin(std::fmax(qb, -32766.0), 32766.0);
    // Truncation comes before lround because lround alone would turn 2.5 into 3, while the query's
    // integer cast gives 2 (and -2 for -2.5).
    lo[k] = std::lround(std::trunc(std::fmin(qa, qb)));
    hi[k] = std::lround(std::trunc(std::fmax(qa, qb)));
  }
  std::vector<void*> out;
  std::deque<std::pair<const subdivision_tree_node*, int>> open{{reinterpret_cast<const subdivision_tree_node*>(at(tree->root)), 0}};
  while (!open.empty()) {
    auto [node, depth] = open.front();
    open.pop_front();
    for (const subdivision_tree_child& c : node->child) {
      bool overlaps = true;
      // Minimums are stored negated, hence the minus sign. An empty child's -32768 reads as
      // minimum 32768 and maximum -32768 in int arithmetic, which fails even against a query
      // clamped to the full -32766 to 32766.
      for (int k = 0; k < 3; ++k) overlaps = overlaps && -c.bounds[2 * k] <= hi[k] && lo[k] <= c.bounds[2 * k + 1];
      if (!overlaps) continue;
      if (depth < tree->leaf_depth)
        open.push_back({reinterpret_cast<const subdivision_tree_node*>(at(tree->node_base + c.reference)), depth + 1});
      else
        out.push_back(const_cast<uint8_t*>(at(tree->leaf_base + c.reference)));
    }
  }
  return out;
}

// A world coordinate whose quantised value is k + 0.5 on axis k: float and
// double agree on its truncation.
float half_quantum(const subdivision_tree_header* tree, int axis, int k) {
  // For k = 3 the scaled value is 3.5 and truncates to 3; for k = -3 it is -2.5 and truncates to
  // -2. Half a quantum of distance from the nearest integer absorbs the rounding of the conversion
  // to float.
  return static_cast<float>(tree->origin[axis] + (k + 0.5) / double(tree->scale[axis]));
}

TEST(SubdivisionTree, HeaderInitFramesTheBoxWithAMarginOfTwenty) {
  subdivision_tree_header h;
  // A non-zero fill makes the later checks for 0 prove that the fields were written.
  std::memset(&h, 0xEE, sizeof h);
  subdivision_tree_header_init(&h, vector4(3, 4, 5, 1), vector4(3, 4, 5, 1));
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(h.half_extent[k], 20.0f);
    EXPECT_EQ(h.scale[k], 32767.0f / 20.0f);
  }
  EXPECT_EQ(h.origin[1], 4.0f);
  EXPECT_EQ(h.origin[3], 1.0f);
  EXPECT_EQ(h.half_extent[3], 0.0f);
  EXPECT_EQ(h.scale[3], 0.0f);
  EXPECT_EQ(h.root, 0u);
  EXPECT_EQ(h.node_base, 0u);
  EXPECT_EQ(h.leaf_base, 0u);
  EXPECT_EQ(h.leaf_depth, 0);
  // On x the half extent is 100 + 20 = 120, on y 30 + 20 = 50 and on z 10 + 20 = 30; the fourth
  // lane gets no margin, so (4 - 0) / 2 = 2.
  subdivision_tree_header_init(&h, vector4(-100, 0, 10, 0), vector4(100, 60, 30, 4));
  EXPECT_EQ(h.origin[0], 0.0f);
  EXPECT_EQ(h.half_extent[0], 120.0f);
  EXPECT_EQ(h.half_extent[1], 50.0f);
  EXPECT_EQ(h.half_extent[3], 2.0f);
  EXPECT_EQ(h.scale[2], 32767.0f / 30.0f);
}

TEST(SubdivisionTree, QueriesVisitWhatTheDoubleOracleVisitsInItsOrder) {
  written_tree t(random_leaves(3000, 5, 2000));
  ASSERT_NE(t.tree, nullptr);
  // Depth 3 allows 8 x 8 x 8 = 512 nodes above the leaves, room for 4096; depth 2 would hold only
  // 512 leaves.
  ASSERT_EQ(t.tree->leaf_depth, 3);
  std::mt19937 rng(11);
  // Corners run from -33000 to 49000, past the limit of 32766 on both sides, so clamping is
  // compared too.
  std::uniform_int_distribution<int> k(-33000, 25000), span(0, 24000);
  size_t visited = 0;
  for (int q = 0; q < 300; ++q) {
    int lo[3], hi[3];
    for (int a = 0; a < 3; ++a) lo[a] = k(rng), hi[a] = lo[a] + span(rng);
    vector3d p0(half_quantum(t.tree, 0, lo[0]), half_quantum(t.tree, 1, lo[1]), half_quantum(t.tree, 2, lo[2]));
    vector3d p1(half_quantum(t.tree, 0, hi[0]), half_quantum(t.tree, 1, hi[1]), half_quantum(t.tree, 2, hi[2]));
    if (q % 3 == 1) std::swap(p0.y, p1.y);  // corners in any order
    collecting_visitor v;
    subdivision_query_box(p0, p1, t.tree, v);
    ASSERT_EQ(v.seen, oracle_query(t.tree, p0, p1)) << "query " << q;
    visited += v.seen.size();
  }
  // Without this, queries that all came back empty would match the oracle and pass.
  EXPECT_GT(visited, 3000u);  // the queries do reach leaves
}

TEST(SubdivisionTree, EveryLeafWhoseBoxOverlapsIsVisitedAndNoFarOne) {
  const static_colgeom_desc desc = random_leaves(2000, 9, 1000);
  written_tree t(desc);
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> pos(-1100, 1100), size(0, 150);
  for (int q = 0; q < 100; ++q) {
    const vector3d lo(pos(rng), pos(rng) * 0.1f, pos(rng));
    const vector3d hi(lo.x + size(rng), lo.y + size(rng) * 0.2f, lo.z + size(rng));
    collecting_visitor v;
    subdivision_query_box(lo, hi, t.tree, v);
    const std::set<void*> seen(v.seen.begin(), v.seen.end());
    // A set smaller than the list would mean that some leaf was visited twice.
    ASSERT_EQ(seen.size(), v.seen.size());
    // Two quanta of slack: the child boxes are one unit wider, the query
    // truncated by less than one.
    const double slack[3] = {2.0 / t.tree->scale[0], 2.0 / t.tree->scale[1], 2.0 / t.tree->scale[2]};
    // The check is one-sided each way: an overlapping leaf must be seen, and a seen leaf must be
    // near. A leaf that only the slack brings into reach may go either way.
    for (size_t i = 0; i < desc.leaves.size(); ++i) {
      vector3d mn, mx;
      leaf_node_get_world_aabb(t.leaf(i), mn, mx);
      const double l[3] = {lo.x, lo.y, lo.z}, h[3] = {hi.x, hi.y, hi.z};
      const double a[3] = {mn.x, mn.y, mn.z}, b[3] = {mx.x, mx.y, mx.z};
      bool overlaps = true, near = true;
      for (int k = 0; k < 3; ++k) {
        overlaps = overlaps && a[k] <= h[k] && l[k] <= b[k];
        near = near && a[k] <= h[k] + slack[k] && l[k] - slack[k] <= b[k];
      }
      if (overlaps) {
        EXPECT_TRUE(seen.count(t.leaf(i))) << "leaf " << i << " query " << q;
      }
      if (seen.count(t.leaf(i))) {
        EXPECT_TRUE(near) << "leaf " << i << " query " << q;
      }
    }
  }
}

TEST(SubdivisionTree, EdgeCasesOfTheQueryBox) {
  written_tree t(random_leaves(200, 21, 300));
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  collecting_visitor v;
  // A NaN corner visits nothing, on any axis.
  subdivision_query_box(vector3d(nan, 0, 0), vector3d(1000, 1000, 1000), t.tree, v);
  subdivision_query_box(vector3d(-1000, -1000, -1000), vector3d(1000, 1000, nan), t.tree, v);
  EXPECT_TRUE(v.seen.empty());
  // Infinite corners clamp to the frame: every leaf.
  subdivision_query_box(vector3d(-inf, -inf, -inf), vector3d(inf, inf, inf), t.tree, v);
  EXPECT_EQ(v.seen.size(), 200u);
  // Wholly outside the frame: clamped to its border, which no leaf reaches.
  v.seen.clear();
  subdivision_query_box(vector3d(1e6f, 0, 0), vector3d(2e6f, 10, 10), t.tree, v);
  EXPECT_TRUE(v.seen.empty());
  // A tree of leaf depth 0: the root's children are the leaves.
  written_tree small(random_leaves(5, 1, 50));
  ASSERT_EQ(small.tree->leaf_depth, 0);
  v.seen.clear();
  subdivision_query_box(vector3d(-inf, -inf, -inf), vector3d(inf, inf, inf), small.tree, v);
  // Five leaves fit under the root, so they come out in child order, and the unused child slots
  // add nothing even to an infinite box.
  EXPECT_EQ(v.seen, (std::vector<void*>{small.leaf(0), small.leaf(1), small.leaf(2), small.leaf(3), small.leaf(4)}));
  // No tree, or a tree without a root: nothing.
  subdivision_query_box(vector3d(0, 0, 0), vector3d(1, 1, 1), nullptr, v);
  // The list is not cleared first; the count staying at 5 shows that the null tree added nothing.
  EXPECT_EQ(v.seen.size(), 5u);
}

// 32000 leaves at depth 4: a query over all of them has 4096 open nodes at
// once and hands on more leaves than the list holds. Nothing is dropped, the
// order stays breadth first, and it is reported once.
TEST(SubdivisionTree, AWalkBeyondTheRingAndTheLeafListLosesNothing) {
  static_colgeom_desc desc;
  for (int i = 0; i < 32000; ++i) {
    static_box_leaf_desc d;
    // Two layers of 80 rows of 200 leaves, 3 apart: leaf 16000 lies at x 0, y 1, z 240.
    d.centre = vector3d(float(i % 200) * 3, float(i / 16000), float(i / 200) * 3);
    desc.leaves.push_back(d);
  }
  written_tree t(desc);
  ASSERT_EQ(t.tree->leaf_depth, 4);
  debug_capture capture;
  // The second pass shows that the report is not repeated. The smaller trees above stay below both
  // limits; a larger query run earlier in the process would use up the report and leave the count
  // at 0.
  for (int pass = 0; pass < 2; ++pass) {
    collecting_visitor v;
    const vector3d lo(-10, -10, -10), hi(1000, 10, 1000);
    subdivision_query_box(lo, hi, t.tree, v);
    // The list of 5500 is handed on five times during the walk, 27500 leaves in all, and the last
    // 4500 follow at its end.
    ASSERT_EQ(v.seen.size(), 32000u);
    EXPECT_EQ(v.seen, oracle_query(t.tree, lo, hi));
  }
  EXPECT_EQ(capture.count(), 1u);
  EXPECT_TRUE(capture.contains("collision tree: a box query met more than 800 open nodes or 5500 leaves"));
}

}  // namespace
