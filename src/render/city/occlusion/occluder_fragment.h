#pragma once
// Convex pieces of a quad (or of a grid cell's rectangle) pushed down the
// occluder tree: the scratch space they live in, their clip against the side
// planes of the view and their split by a node's plane, and the walk that
// hands them from the root to the leaves.
//
// A fragment is a run of list words in the scratch space; each word holds a
// vertex index (low 16 bits) and the vertex's edge flags (high 16 bits): the
// flag of the quad edge that starts at that vertex, 0 when the edge leaving
// it runs along a cutting plane. The scratch space is fixed (256 vertices,
// 1024 list words); a split that would pass it is refused.

#include <cstdint>

#include "core/math/vector4.h"
#include "render/city/occlusion/occlusion_state.h"

inline constexpr uint32_t fragment_vertex_capacity = 256;
inline constexpr uint32_t fragment_word_capacity = 1024;

struct fragment {
  uint32_t first;  // first list word
  uint32_t count;  // vertices
};

struct alignas(16) fragment_scratch {
  vector4 vertices[fragment_vertex_capacity];
  uint32_t words[fragment_word_capacity];
  uint32_t vertex_count;
  uint32_t word_count;

  void reset() { vertex_count = word_count = 0; }
  const vector4& vertex(const fragment& f, uint32_t i) const { return vertices[words[f.first + i] & 0xFFFFu]; }
  uint32_t flags(const fragment& f, uint32_t i) const { return words[f.first + i] >> 16; }
  // A fragment of the points with the given flags (null: none); false when
  // the scratch space is full.
  bool make(const vector4* points, const uint32_t* point_flags, uint32_t count, fragment& out);
};

// The quad's (or rectangle's) bounding sphere and its smallest value against
// the four side planes of the view.
struct fragment_bounds {
  vector4 centre;  // the mean of the corners, w 1
  float radius_squared;
  float nearest_side;
};
fragment_bounds fragment_bounds_of(const vector4 (&corners)[4]);

// The corners as a fragment with the flags 1, 2, 4 and 8, clipped against
// the side planes P1..P4 of the view when the bounds cross one of them.
// False when the quad lies outside the view, when fewer than 3 vertices are
// left, or when the scratch space is full.
bool fragment_from_quad(fragment_scratch& scratch, const vector4 (&corners)[4], const fragment_bounds& bounds,
                        fragment& out);

// Where `plane` cuts the fragment.
enum class fragment_side { front, back, both, in_plane, overflow };
struct fragment_split {
  fragment_side side;
  fragment front;
  fragment back;
  uint32_t crossings;
};
fragment_split fragment_split_by(fragment_scratch& scratch, const fragment& f, const vector4& plane);

// The point where the segment a-b crosses a plane, interpolated from the end
// with the smaller absolute plane value (da, db: the ends' values).
vector4 fragment_crossing(const vector4& a, float da, const vector4& b, float db);

// What a walk's hooks answer.
enum class walk_step {
  go_on,     // at a node: side test or split as usual; at a leaf: the fragment is done
  finished,  // the fragment is done
  stop,      // the walk ends at once
};

// Pushes the fragment down the tree from the slot: at a node with plane p,
// a fragment wholly on one side of p (by the bounds' sphere) goes on to that
// child, else it is split and its back part waits on a stack. `at_node`
// (node index, fragment) runs first at every node, `at_leaf` (slot, leaf,
// fragment) at every leaf slot reached. With `drop_uneven_splits` a split
// that made a number of crossing points other than 0 or 2 drops the
// fragment. A split that would pass the scratch space ends the walk, or with
// `drop_overflowing` drops only that fragment. Returns false when the walk
// was stopped or ended for want of scratch space (`overflowed` tells that
// some split was refused), true when every fragment was done.
template <class at_node_fn, class at_leaf_fn>
bool fragment_walk(fragment_scratch& scratch, int16_t* slot, const fragment& start, const fragment_bounds& bounds,
                   bool drop_uneven_splits, bool drop_overflowing, bool& overflowed, at_node_fn&& at_node,
                   at_leaf_fn&& at_leaf) {
  struct pending {
    int16_t* slot;
    fragment piece;
  };
  pending stack[fragment_word_capacity / 3 + 1];
  uint32_t depth = 0;
  overflowed = false;
  fragment current = start;
  occluder_tree& tree = g_occluder_tree;
  for (;;) {
    const int16_t value = *slot;
    bool done = false;
    if (value >= 0) {
      const walk_step step = at_node(value, current);
      if (step == walk_step::stop) return false;
      if (step == walk_step::finished) {
        done = true;
      } else {
        occluder_node& node = tree.nodes[value];
        const vector4& plane = tree.planes[node.plane];
        const float s = occlusion_dot(plane, bounds.centre);
        if (s * s >= bounds.radius_squared) {
          slot = s < 0.0f ? &node.back : &node.front;
        } else {
          const fragment_split split = fragment_split_by(scratch, current, plane);
          if (split.side == fragment_side::overflow) {
            overflowed = true;
            if (!drop_overflowing) return false;
            done = true;
          } else if (split.side == fragment_side::in_plane ||
              (drop_uneven_splits && split.crossings != 0 && split.crossings != 2)) {
            done = true;
          } else if (split.side == fragment_side::back) {
            slot = &node.back;
          } else if (split.side == fragment_side::front) {
            slot = &node.front;
          } else {
            stack[depth++] = pending{&node.back, split.back};
            current = split.front;
            slot = &node.front;
          }
        }
      }
    } else {
      const walk_step step = at_leaf(slot, static_cast<int16_t>(-value), current);
      if (step == walk_step::stop) return false;
      done = true;
    }
    if (done) {
      if (depth == 0) return true;
      --depth;
      slot = stack[depth].slot;
      current = stack[depth].piece;
    }
  }
}
