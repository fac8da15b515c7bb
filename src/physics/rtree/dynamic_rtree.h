#pragma once
// A spatial index of objects (32-bit ids: handles or addresses) by
// axis-aligned box: a quantised R-tree of eight-entry nodes over pooled
// storage (rtree_storage.h) and a reader-writer lock. Updates and removals
// hold the write side for their whole run; queries hold the read side, and a
// caller may hold it over several queries (begin_read / end_read) while
// writers wait (sync).
//
// Queries are conservative: boxes are widened by a quantum on every side, so
// a visitor may see an object whose box only comes within one quantum of the
// query; callers test the objects themselves.

#include <emmintrin.h>

#include <cstdint>

#include "core/locks/recursive_rw_lock.h"
#include "core/math/vector3d.h"
#include "physics/rtree/rtree_node.h"
#include "physics/rtree/rtree_storage.h"

class dynamic_rtree {
 public:
  dynamic_rtree() : owner_{nullptr, nullptr} {}
  ~dynamic_rtree() { release(); }
  dynamic_rtree(const dynamic_rtree&) = delete;
  dynamic_rtree& operator=(const dynamic_rtree&) = delete;

  // Creates the tree for the world box (corners in any order), releasing the
  // one held before.
  void init(const vector3d& a, const vector3d& b);
  // Frees the tree and its lock block; the index is empty and uninitialised.
  void release();
  bool initialised() const { return owner_.tree != nullptr && owner_.tree->root != nullptr; }

  // Files the id under the box of the two corners (field-wise minimum and
  // maximum), moving it when it is filed already. False when the index is
  // not initialised or storage ran out (the id is then not filed).
  bool update(uint32_t id, const vector3d& a, const vector3d& b);
  bool insert(uint32_t id, const vector3d& min, const vector3d& max) { return update(id, min, max); }
  // The box centre +- radius; a radius of 0 or less unfiles the id.
  bool insert_sphere(uint32_t id, const vector3d& centre, float radius);
  // False when the id is not filed (nothing changes).
  bool remove(uint32_t id);
  bool contains(uint32_t id) const;

  // Read holds over several queries; sync returns once no reader holds the
  // index.
  void begin_read() const;
  void end_read() const;
  void sync();

  // visit(id) for every filed object whose (widened) box holds the point,
  // meets the box, or meets the segment a -> b. Each takes a read hold.
  template <class F>
  void visit_point(const vector3d& p, F&& visit) const {
    visit_box(p, p, visit);
  }
  template <class F>
  void visit_box(const vector3d& min, const vector3d& max, F&& visit) const;
  template <class F>
  void visit_sphere_box(const vector3d& centre, float radius, F&& visit) const {
    visit_box(vector3d(centre.x - radius, centre.y - radius, centre.z - radius),
              vector3d(centre.x + radius, centre.y + radius, centre.z + radius), visit);
  }
  template <class F>
  void visit_segment(const vector3d& a, const vector3d& b, F&& visit) const;

  // The tree's own steps: `entry` goes in at `level` levels below the root
  // (the height for a leaf entry); an entry is removed by its address, its
  // level's kind given by `leaf`. Callers hold the write side.
  bool insert_entry(const rtree_entry& entry, int32_t level);
  void remove_entry(rtree_entry* entry, bool leaf);

  const rtree_tree* tree() const { return owner_.tree; }
  // Filed objects.
  uint32_t size() const { return count_; }

 private:
  struct query {
    float lo[3];
    float hi[3];
  };
  // A box query's bounds as the whole numbers an entry's fields are
  // compared with: an entry is passed over when ceil(lo) > its max or
  // ceil(-hi) > its negated min, which is the same test as against the
  // unrounded bounds.
  struct box_query {
    int32_t lo[3];
    int32_t neg_hi[3];
  };
  query quantised(const vector3d& a, const vector3d& b) const;
  static box_query whole_bounds(const query& q);
  // The entries of a node that meet the box, bit i for entry i. The eight
  // are compared at once, field by field as 16-bit lanes: a query's bounds
  // are clamped into the quantum range, so they fit a lane, and an unused
  // entry never meets (its maximums are below any query's minimum), so no
  // entry needs the used test first.
  static uint32_t node_box_mask(const rtree_node& node, const box_query& q) {
    const __m128i bounds = _mm_setr_epi16(static_cast<int16_t>(q.neg_hi[0]), static_cast<int16_t>(q.lo[0]),
                                          static_cast<int16_t>(q.neg_hi[1]), static_cast<int16_t>(q.lo[1]),
                                          static_cast<int16_t>(q.neg_hi[2]), static_cast<int16_t>(q.lo[2]),
                                          INT16_MIN, INT16_MIN);  // the child's halves: never greater
    uint32_t mask = 0;
    for (uint32_t i = 0; i < rtree_node_entries; i += 2) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&node.entry[i]));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&node.entry[i + 1]));
      // A lane is set where a bound passes the entry's field: that entry
      // misses. Packing the two entries' lanes to bytes gives one mask.
      const __m128i missed_lanes = _mm_packs_epi16(_mm_cmpgt_epi16(bounds, a), _mm_cmpgt_epi16(bounds, b));
      const uint32_t missed = static_cast<uint32_t>(_mm_movemask_epi8(missed_lanes));
      mask |= (static_cast<uint32_t>((missed & 0xFFu) == 0) | (static_cast<uint32_t>((missed >> 8) == 0) << 1)) << i;
    }
    return mask;
  }
  static bool segment_meets(const rtree_entry& e, const query& from_to);
  // Walks the nodes whose entries node_test(node) marks (bit i for entry i;
  // only used entries may be marked).
  template <class NodeTest, class F>
  void walk(const NodeTest& node_test, F& visit) const;
  recursive_rw_lock* lock() const { return static_cast<recursive_rw_lock*>(owner_.block); }
  void refresh_upward(rtree_node* node);
  bool record(const rtree_entry* entry, bool leaf);

  rtree_owner_record owner_;
  uint32_t count_ = 0;
};

// Walks depth first; the stack holds each open level's remaining children.
template <class NodeTest, class F>
void dynamic_rtree::walk(const NodeTest& node_test, F& visit) const {
  const rtree_tree* t = owner_.tree;
  if (t == nullptr || t->root == nullptr) return;
  constexpr int32_t stack_size = 8 * 64;
  struct open {
    const rtree_node* node;
    int32_t depth;
  } stack[stack_size];
  int32_t top = 0;
  stack[top++] = {t->root, 0};
  while (top > 0) {
    const open o = stack[--top];
    uint32_t hits = node_test(*o.node);
    if (o.depth >= t->height) {
      for (; hits != 0; hits &= hits - 1) visit(o.node->entry[__builtin_ctz(hits)].child);
    } else {
      for (; hits != 0 && top < stack_size; hits &= hits - 1)
        stack[top++] = {rtree_child_node(t, o.node->entry[__builtin_ctz(hits)].child), o.depth + 1};
    }
  }
}

template <class F>
void dynamic_rtree::visit_box(const vector3d& min, const vector3d& max, F&& visit) const {
  if (lock() == nullptr) return;
  const box_query q = whole_bounds(quantised(min, max));
  begin_read();
  walk([&q](const rtree_node& node) { return node_box_mask(node, q); }, visit);
  end_read();
}

template <class F>
void dynamic_rtree::visit_segment(const vector3d& a, const vector3d& b, F&& visit) const {
  if (lock() == nullptr || owner_.tree == nullptr) return;
  // The end points in the tree's units, unordered: lo holds a, hi holds b.
  const rtree_tree* t = owner_.tree;
  const float pa[3] = {a.x, a.y, a.z}, pb[3] = {b.x, b.y, b.z};
  query q;
  for (int k = 0; k < 3; ++k) {
    q.lo[k] = (pa[k] - t->origin[k]) * t->scale[k];
    q.hi[k] = (pb[k] - t->origin[k]) * t->scale[k];
  }
  begin_read();
  walk(
      [&q](const rtree_node& node) {
        uint32_t hits = 0;
        for (uint32_t i = 0; i < rtree_node_entries && rtree_entry_used(node.entry[i]); ++i)
          hits |= static_cast<uint32_t>(segment_meets(node.entry[i], q)) << i;
        return hits;
      },
      visit);
  end_read();
}

// The stress job ("dynamic_rtree_stress_module"): rounds of random updates
// and removals of ids below 10,000 in boxes about the origin, one rand()
// draw deciding each round. The job's word 0 is the index and word 1 the
// round count; a count of 0 runs dynamic_rtree_stress_rounds rounds (a long
// soak, too long for a frame).
struct jq_job;
struct job_type;
inline constexpr uint32_t dynamic_rtree_stress_rounds = 10000000;
void dynamic_rtree_stress(dynamic_rtree& index, uint32_t rounds);
void dynamic_rtree_stress_job(jq_job* job);
extern job_type dynamic_rtree_stress_job_type;
