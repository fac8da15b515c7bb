#include "physics/collision/subdivision/subdivision_tree.h"

#include <emmintrin.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <vector>

#include "core/debug/debug.h"
#include "physics/collision/subdivision/box_leaf.h"

namespace {

const uint8_t* address(uint32_t word) { return reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(word)); }

int16_t quantum(float v) {
  // Truncation toward zero of a value already within +-32766.
  return static_cast<int16_t>(static_cast<int32_t>(v));
}

// The query vector (-hi.x, lo.x, -hi.y, lo.y, -hi.z, lo.z, 0, 0); false for
// a box with a NaN corner (it overlaps nothing that can be said).
bool query_lanes(const vector3d& a, const vector3d& b, const subdivision_tree_header* tree, __m128i& out) {
  const float pa[3] = {a.x, a.y, a.z}, pb[3] = {b.x, b.y, b.z};
  int16_t lanes[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  for (int k = 0; k < 3; ++k) {
    float qa = (pa[k] - tree->origin[k]) * tree->scale[k];
    float qb = (pb[k] - tree->origin[k]) * tree->scale[k];
    if (std::isnan(qa) || std::isnan(qb)) return false;
    // No NaN is left, so plain comparisons clamp and order them (the sign
    // of a zero is lost to the truncation below either way).
    qa = std::clamp(qa, -subdivision_tree_quantum_limit, subdivision_tree_quantum_limit);
    qb = std::clamp(qb, -subdivision_tree_quantum_limit, subdivision_tree_quantum_limit);
    const float lo = std::min(qa, qb), hi = std::max(qa, qb);
    lanes[2 * k] = static_cast<int16_t>(-quantum(hi));
    lanes[2 * k + 1] = quantum(lo);
  }
  out = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes));
  return true;
}

struct ring_entry {
  const subdivision_tree_node* node;
  int32_t depth;
};

// The breadth-first queue of open nodes: the ring in the query's frame, and,
// once a query has more open nodes than the ring holds, a growable buffer
// that takes over in the same order.
class open_nodes {
 public:
  bool empty() const { return spilled_ ? spill_head_ == spill_.size() : count_ == 0; }
  void push(const ring_entry& e) {
    if (!spilled_ && count_ < subdivision_tree_ring_entries) {
      ring_[(head_ + count_) % subdivision_tree_ring_entries] = e;
      ++count_;
      return;
    }
    if (!spilled_) {
      spilled_ = true;
      spill_.reserve(2 * subdivision_tree_ring_entries);
      for (uint32_t i = 0; i < count_; ++i) spill_.push_back(ring_[(head_ + i) % subdivision_tree_ring_entries]);
      count_ = 0;
    }
    spill_.push_back(e);
  }
  ring_entry pop() {
    if (spilled_) return spill_[spill_head_++];
    const ring_entry e = ring_[head_];
    head_ = (head_ + 1) % subdivision_tree_ring_entries;
    --count_;
    return e;
  }
  // The entry pop answers next (not empty).
  const ring_entry& front() const { return spilled_ ? spill_[spill_head_] : ring_[head_]; }
  bool spilled() const { return spilled_; }

 private:
  ring_entry ring_[subdivision_tree_ring_entries];
  uint32_t head_ = 0, count_ = 0;
  bool spilled_ = false;
  std::vector<ring_entry> spill_;
  size_t spill_head_ = 0;
};

std::atomic<bool> beyond_buffers_reported{false};

}  // namespace

void subdivision_tree_header_init(subdivision_tree_header* header, const vector4& a, const vector4& b) {
  const float lo[4] = {a.x, a.y, a.z, a.w}, hi[4] = {b.x, b.y, b.z, b.w};
  for (int k = 0; k < 4; ++k) {
    header->origin[k] = (lo[k] + hi[k]) * 0.5f;
    const float half = (hi[k] - lo[k]) * 0.5f;
    header->half_extent[k] = k < 3 ? half + 20.0f : half;
    header->scale[k] = k < 3 ? 32767.0f / header->half_extent[k] : 0.0f;
  }
  header->root = 0;
  header->node_base = 0;
  header->leaf_base = 0;
  header->leaf_depth = 0;
}

namespace {

// The breadth-first walk of the box query: a child is opened (or its leaf
// listed) when its box overlaps the query box and `also` accepts it.
template <class Also>
void walk_tree(const __m128i& query, const subdivision_tree_header* tree, subdivision_visitor& visitor,
               const Also& also) {
  const __m128i mask = _mm_set_epi32(0, -1, -1, -1);  // lanes 6 and 7 (the reference) out
  const __m128i masked_query = _mm_and_si128(query, mask);

  open_nodes open;
  uint32_t leaves[subdivision_tree_leaf_entries];
  uint32_t leaf_count = 0;
  bool flushed = false;
  open.push({reinterpret_cast<const subdivision_tree_node*>(address(tree->root)), 0});
  const uint8_t* node_base = address(tree->node_base);
  while (!open.empty()) {
    const ring_entry e = open.pop();
    // The next node's children load while this one's are tested.
    if (!open.empty()) _mm_prefetch(reinterpret_cast<const char*>(open.front().node), _MM_HINT_T0);
    const bool leaf_children = e.depth >= tree->leaf_depth;
    for (uint32_t c = 0; c < 8; ++c) {
      const __m128i record = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&e.node->child[c])), mask);
      if (_mm_movemask_epi8(_mm_cmpgt_epi16(masked_query, record)) != 0) continue;
      if (!also(e.node->child[c])) continue;
      const uint32_t reference = e.node->child[c].reference;
      if (!leaf_children) {
        open.push({reinterpret_cast<const subdivision_tree_node*>(node_base + reference), e.depth + 1});
        continue;
      }
      if (leaf_count == subdivision_tree_leaf_entries) {
        // Every leaf lies at the leaf depth, and nodes there are met in
        // breadth-first order: handing a full list on keeps the order.
        for (uint32_t i = 0; i < leaf_count; ++i)
          visitor.visit(const_cast<uint8_t*>(address(tree->leaf_base + leaves[i])));
        leaf_count = 0;
        flushed = true;
      }
      leaves[leaf_count++] = reference;
    }
  }
  if ((flushed || open.spilled()) && !beyond_buffers_reported.exchange(true))
    debug_printf("collision tree: a box query met more than %u open nodes or %u leaves; the walk went on beyond them\n",
                 subdivision_tree_ring_entries, subdivision_tree_leaf_entries);
  for (uint32_t i = 0; i < leaf_count; ++i) visitor.visit(const_cast<uint8_t*>(address(tree->leaf_base + leaves[i])));
}

// Whether the segment, in the tree's quantised frame, passes through a
// child's box grown by a margin: the slab test over the three axes.
struct segment_in_quanta {
  float start[3];
  float inverse[3];  // 1 / delta; unused on an axis the segment runs across
  bool across[3];    // the segment's extent on the axis is below a quantum's millionth
  float margin;

  bool crosses(const subdivision_tree_child& child) const {
    float t0 = 0.0f, t1 = 1.0f;
    for (int k = 0; k < 3; ++k) {
      const float lo = -static_cast<float>(child.bounds[2 * k]) - margin;
      const float hi = static_cast<float>(child.bounds[2 * k + 1]) + margin;
      if (across[k]) {
        if (start[k] < lo || start[k] > hi) return false;
        continue;
      }
      float a = (lo - start[k]) * inverse[k], b = (hi - start[k]) * inverse[k];
      if (a > b) std::swap(a, b);
      // Plain comparisons (no NaN can arise here): fmax and fmin are calls
      // on this target.
      if (a > t0) t0 = a;
      if (b < t1) t1 = b;
      if (t0 > t1) return false;
    }
    return true;
  }
};

}  // namespace

void subdivision_query_box(const vector3d& min, const vector3d& max, const subdivision_tree_header* tree,
                           subdivision_visitor& visitor) {
  if (tree == nullptr || tree->root == 0) return;
  __m128i query;
  if (!query_lanes(min, max, tree, query)) return;
  walk_tree(query, tree, visitor, [](const subdivision_tree_child&) { return true; });
}

void subdivision_query_segment(const vector3d& p0, const vector3d& p1, const subdivision_tree_header* tree,
                               subdivision_visitor& visitor) {
  if (tree == nullptr || tree->root == 0) return;
  __m128i query;
  if (!query_lanes(p0, p1, tree, query)) return;
  const float a[3] = {p0.x, p0.y, p0.z}, b[3] = {p1.x, p1.y, p1.z};
  segment_in_quanta s;
  // Two quanta: far more than the single-precision error of the tests run
  // on the leaves, so no leaf the box walk would hand on with a hit in it
  // is left out.
  s.margin = 2.0f;
  for (int k = 0; k < 3; ++k) {
    s.start[k] = (a[k] - tree->origin[k]) * tree->scale[k];
    const float delta = (b[k] - tree->origin[k]) * tree->scale[k] - s.start[k];
    s.across[k] = !(std::fabs(delta) >= 1e-6f);
    s.inverse[k] = s.across[k] ? 0.0f : 1.0f / delta;
  }
  walk_tree(query, tree, visitor, [&s](const subdivision_tree_child& child) { return s.crosses(child); });
}

void subdivision_visit_box(const vector3d& min, const vector3d& max, const subdivision_tree_header* tree,
                           subdivision_visitor& visitor, uint32_t filter) {
  // TODO(physics): what the filter value handed on to the visitors selects
  // is not known, so no visitor of this engine reads it.
  (void)filter;
  subdivision_query_box(min, max, tree, visitor);
}

void subdivision_visit_wedge(const subdivision_tree_header* tree, const ground_wedge& wedge, float length,
                             subdivision_visitor& visitor) {
  if (tree == nullptr || !(length > 0.0f)) return;
  // The bounds of the wedge's sector: apex, the two far corners, and the
  // points of the arc where it turns on an axis.
  float lo[2] = {wedge.apex[0], wedge.apex[1]}, hi[2] = {wedge.apex[0], wedge.apex[1]};
  auto grow = [&](float dx, float dz) {
    const float x = wedge.apex[0] + length * dx, z = wedge.apex[1] + length * dz;
    lo[0] = std::fmin(lo[0], x);
    hi[0] = std::fmax(hi[0], x);
    lo[1] = std::fmin(lo[1], z);
    hi[1] = std::fmax(hi[1], z);
  };
  grow(wedge.edge1[0], wedge.edge1[1]);
  grow(wedge.edge2[0], wedge.edge2[1]);
  const float axes[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
  for (const auto& a : axes)
    if (ground_wedge_contains(wedge, wedge.apex[0] + a[0], wedge.apex[1] + a[1])) grow(a[0], a[1]);

  struct wedge_filter : subdivision_visitor {
    const ground_wedge* wedge;
    float length_squared;
    subdivision_visitor* inner;
    uint32_t visit(void* leaf) override {
      const vector3d c = leaf_node_centre(leaf);
      const float dx = c.x - wedge->apex[0], dz = c.z - wedge->apex[1];
      if (dx * dx + dz * dz > length_squared || !ground_wedge_contains(*wedge, c.x, c.z)) return visit_go_on;
      return inner->visit(leaf);
    }
  } filter;
  filter.wedge = &wedge;
  filter.length_squared = length * length;
  filter.inner = &visitor;
  subdivision_query_box(vector3d(lo[0], -1e9f, lo[1]), vector3d(hi[0], 1e9f, hi[1]), tree, filter);
}
