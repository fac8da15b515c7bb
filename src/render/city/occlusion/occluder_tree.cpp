/*
 * Merges the pending quads into the global shadow tree and then summarises that tree for later
 * walks. A child link of zero or more is a node index, and a negative one is a leaf named by its
 * negated plane index, so a solid leaf and the plane of its surface share one number. Each
 * insertion writes its planes past the current count and walks the quad's clipped fragment down to
 * the leaves. It replaces each leaf it can add to with a chain of nodes ending in the new leaf.
 * The analysis has to follow the last insertion, because it rewrites child links and fills the
 * per-node tables.
 */
#include "render/city/occlusion/occluder_tree.h"

#include <algorithm>
#include <cmath>

#include "render/city/occlusion/occluder_fragment.h"
#include "render/city/occlusion/occluder_selection.h"
#include "render/city/occlusion/occlusion_markers.h"
#include "render/city/occlusion/occlusion_state.h"

namespace {

// An insertion writes five planes before it knows whether any part of the
// quad is added.
constexpr uint32_t planes_per_quad = 5;
// A leaf reached may turn into one split node and four edge nodes.
constexpr uint32_t nodes_per_leaf = 5;

struct v3 {
  float x, y, z;
};
v3 minus(const vector4& a, const vector4& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
v3 cross(v3 a, v3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float dot(v3 a, v3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Scaled to unit length; false when it has none.
bool normalise(v3& v) {
  // The negated test also catches a NaN length, and on failure the vector keeps its old value.
  const float length = std::sqrt(dot(v, v));
  if (!(length > 0.0f)) return false;
  const float inverse = 1.0f / length;
  v = {v.x * inverse, v.y * inverse, v.z * inverse};
  return true;
}
// The last component is chosen so that the given point evaluates to 0; with a unit normal, other
// points evaluate to their signed distance.
vector4 plane_through(v3 n, const vector4& point) { return vector4(n.x, n.y, n.z, -(n.x * point.x + n.y * point.y + n.z * point.z)); }

// One scratch shared by all insertions and reset at the start of each, so insertions must run one
// at a time.
fragment_scratch insertion_scratch;

// Edge flag -> edge plane offset, in the order the volume's nodes are made.
constexpr uint32_t volume_flags[4] = {1, 4, 2, 8};
// Pairs with the flags by position, which puts opposite edges next to each other: with base 2 a
// full quad gives nodes on planes 2, 4, 3, 5.
constexpr uint32_t volume_planes[4] = {0, 2, 1, 3};

// Does no capacity check of its own; the leaf callback makes sure of room for five nodes
// beforehand. The back link starts as 0, which would mean node 0, so the caller must overwrite it.
int16_t new_node(occluder_tree& tree, uint32_t plane, int16_t front) {
  const int16_t index = static_cast<int16_t>(tree.node_count++);
  tree.nodes[index] = occluder_node{static_cast<int16_t>(plane), front, 0};
  return index;
}

}  // namespace

// Planes go into the free slots from base on, but the plane count moves only at the end and only
// if a part was added. An early return therefore leaves the tree as it was, and the next quad
// writes over the same slots.
bool insert_occluder_quad(const vector4 (&q)[4]) {
  occluder_tree& tree = g_occluder_tree;
  const occlusion_view& view = g_occlusion_view;
  // With fewer than five planes left the quad's own planes would not fit.
  if (tree.plane_count + planes_per_quad > occluder_plane_capacity) return false;
  fragment_scratch& scratch = insertion_scratch;
  scratch.reset();
  const fragment_bounds bounds = fragment_bounds_of(q);
  fragment start;
  if (!fragment_from_quad(scratch, q, bounds, start)) return false;

  const uint32_t base = tree.plane_count;
  const vector4& eye = view.eye;
  for (uint32_t i = 0; i < 4; ++i) {
    // Each edge plane holds the eye and two neighbouring corners; the index mask wraps the fourth
    // edge back to corner 0.
    v3 n = cross(minus(q[i], eye), minus(q[(i + 1) & 3], eye));
    normalise(n);
    vector4 plane = plane_through(n, eye);
    // Turned so that the quad's centre lies on the negative side, which is the back child in the
    // tree.
    if (occlusion_dot(plane, bounds.centre) > 0.0f) plane = vector4_negate(plane);
    plane.w += 1e-9f;
    tree.planes[base + i] = plane;
  }
  v3 own_normal = cross(minus(q[1], q[0]), minus(q[2], q[0]));
  normalise(own_normal);
  vector4 own = plane_through(own_normal, q[0]);
  const float eye_side = occlusion_dot(own, eye);
  // Squared distance of the eye from the quad's plane, so anything nearer than 0.01 is refused:
  // 0.005 gives 0.000025. A quad without area keeps a zero normal, evaluates to 0 and is refused
  // here too.
  if (eye_side * eye_side < 0.0001f) return false;
  // The eye ends up on the positive side, so negative values mean hidden behind this surface; the
  // leaf callback relies on that sign for earlier quads.
  if (eye_side < 0.0f) own = vector4_negate(own);
  tree.planes[base + 4] = own;
  const uint32_t leaf = base + 4;
  // Starts with the limits reversed so that the first vertex sets both. Only the clipped fragment
  // is measured, so corners outside the view don't widen the range.
  float lowest = occluder_open_depth, highest = -occluder_open_depth;
  for (uint32_t i = 0; i < start.count; ++i) {
    const float depth = occlusion_dot(view.depth_plane, scratch.vertex(start, i));
    lowest = std::min(lowest, depth);
    highest = std::max(highest, depth);
  }
  tree.leaf_min_depth[leaf] = lowest;
  tree.leaf_max_depth[leaf] = highest;

  uint32_t next_plane = base + planes_per_quad;
  bool added = false;
  const v3 own_n{own.x, own.y, own.z};
  auto at_node = [](int16_t, const fragment&) { return walk_step::go_on; };
  auto at_leaf = [&](int16_t* slot, int16_t leaf_index, const fragment& f) {
    // Checked at each leaf, since one quad can reach several and use up storage on the way. It
    // asks for a spare plane even when no split is needed: from base 995 the next index is 1000
    // and the quad is dropped.
    if (next_plane >= occluder_plane_capacity || tree.node_count + nodes_per_leaf >= occluder_node_capacity)
      return walk_step::go_on;
    const vector4& surface = tree.planes[leaf_index];
    const float s = occlusion_dot(surface, bounds.centre);
    // Collects the quad edges that still border this fragment. An edge clipped away sets no flag
    // and gets no node below.
    uint32_t edges = 0;
    for (uint32_t i = 0; i < f.count; ++i) edges |= scratch.flags(f, i);
    // The bounding sphere misses the earlier surface, so the sign of the centre's value settles
    // the whole quad without looking at its vertices.
    if (bounds.radius_squared < s * s) {
      if (s < 0.0f) return walk_step::go_on;  // wholly behind the earlier surface
    } else {
      // Starting both at 0 leaves a pointer null when no vertex lies on that side. The far vertex
      // is the one deepest on the eye's side of the surface, the near vertex the one deepest
      // behind it.
      float largest = 0.0f, smallest = 0.0f;
      const vector4* far_vertex = nullptr;
      const vector4* near_vertex = nullptr;
      for (uint32_t i = 0; i < f.count; ++i) {
        const float value = occlusion_dot(surface, scratch.vertex(f, i));
        if (value > largest) largest = value, far_vertex = &scratch.vertex(f, i);
        if (value < smallest) smallest = value, near_vertex = &scratch.vertex(f, i);
      }
      // Nothing reaches noticeably in front of the earlier surface, so this fragment would hide
      // nothing new.
      if (largest < 1e-7f) return walk_step::go_on;
      if (near_vertex != nullptr) {
        // Split the leaf's space where the new quad passes behind the earlier
        // surface: the part of the fragment in front of that surface lies
        // behind the split plane.
        const vector4 x = fragment_crossing(*near_vertex, smallest, *far_vertex, largest);
        // Direction of the line where the two surfaces meet. Together with the ray from the eye to
        // the crossing point it spans the split plane: a wall at depth 20 crossed at x = 0 gives
        // the plane x = 0.
        const v3 along = cross(v3{surface.x, surface.y, surface.z}, own_n);
        v3 n = cross(along, minus(x, eye));
        if (!normalise(n)) return walk_step::go_on;
        vector4 split = plane_through(n, eye);
        if (occlusion_dot(split, *far_vertex) > 0.0f) split = vector4_negate(split);
        tree.planes[next_plane] = split;
        // The front child keeps the earlier leaf, where that surface is the nearer one; the chain
        // goes on in the back child.
        const int16_t node = new_node(tree, next_plane++, static_cast<int16_t>(-leaf_index));
        *slot = node;
        slot = &tree.nodes[node].back;
      }
    }
    // Outside any edge the earlier leaf still holds, so it becomes the front child of every node;
    // only a point behind all of them reaches the new leaf.
    for (int e = 0; e < 4; ++e) {
      if ((edges & volume_flags[e]) == 0) continue;
      const int16_t node = new_node(tree, base + volume_planes[e], static_cast<int16_t>(-leaf_index));
      *slot = node;
      slot = &tree.nodes[node].back;
    }
    *slot = static_cast<int16_t>(-static_cast<int32_t>(leaf));
    added = true;
    return walk_step::go_on;
  };
  bool overflowed = false;
  fragment_walk(scratch, &tree.root, start, bounds, true, true, overflowed, at_node, at_leaf);
  // Takes in the five planes and any split planes together.
  if (added) tree.plane_count = next_plane;
  return added;
}

void build_tree() {
  occlusion_marker_span span("_build_tree");
  occluder_quad_store& store = g_occluder_quads;
  if (store.pending > 0) {
    occlusion_marker("sort_floats");
    const uint16_t* order = sort_floats(store.keys, store.pending);
    // The keys are negated scores, so ascending order gives the largest apparent size first: -0.44
    // comes before -0.25. A refused quad is simply left out.
    for (uint32_t i = 0; i < store.pending; ++i) insert_occluder_quad(store.quads[order[i]]);
  }
  store.pending = 0;
}

void analyze_tree() {
  occlusion_marker_span span("analyze_tree");
  occluder_tree& tree = g_occluder_tree;
  // A node is always appended after the one that links to it, so counting down finishes the
  // children before their parent reads them.
  for (int32_t index = static_cast<int32_t>(tree.node_count) - 1; index >= 0; --index) {
    occluder_node& node = tree.nodes[index];
    for (int16_t* child : {&node.front, &node.back})
      if (*child >= 0 && tree.node_collapse[*child] != 0) *child = tree.node_collapse[*child];
    // Zero marks a node that still decides something. With both links at -6 the entry becomes -6,
    // and the parent, visited later, links straight to leaf 6. The root link itself is not
    // changed.
    tree.node_collapse[index] = node.front == node.back ? node.front : 0;
    float lowest = occluder_open_depth, highest = -occluder_open_depth;
    int16_t height = 0;
    // Leaves count as height 1, so a node over two leaves gets 2 and its parent 3.
    for (const int16_t child : {node.front, node.back}) {
      const bool leaf = child < 0;
      lowest = std::min(lowest, leaf ? tree.leaf_min_depth[-child] : tree.node_min_depth[child]);
      highest = std::max(highest, leaf ? tree.leaf_max_depth[-child] : tree.node_max_depth[child]);
      height = std::max<int16_t>(height, leaf ? int16_t{1} : tree.node_height[child]);
    }
    tree.node_min_depth[index] = lowest;
    tree.node_max_depth[index] = highest;
    tree.node_height[index] = static_cast<int16_t>(height + 1);
  }
}
