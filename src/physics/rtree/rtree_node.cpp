#include "physics/rtree/rtree_node.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "physics/rtree/rtree_storage.h"

namespace {

int16_t quantise(float v) {
  // fmax/fmin also turn a NaN into a bound, so the conversion is defined.
  v = std::fmin(std::fmax(v, -rtree_quantum_limit), rtree_quantum_limit);
  return static_cast<int16_t>(static_cast<int32_t>(v));
}

}  // namespace

uint32_t rtree_node_used_count(const rtree_node* node) {
  uint32_t n = 0;
  while (n < rtree_node_entries && rtree_entry_used(node->entry[n])) ++n;
  return n;
}

void rtree_entry_make_empty(rtree_entry* entry) {
  for (int16_t& v : entry->box) v = rtree_empty_value;
  entry->child = rtree_no_child;
}

void rtree_entry_set_box(rtree_entry* entry, const vector3d& min, const vector3d& max, uint32_t child,
                         const float origin[3], const float scale[3]) {
  const float lo[3] = {min.x, min.y, min.z};
  const float hi[3] = {max.x, max.y, max.z};
  for (int axis = 0; axis < 3; ++axis) {
    entry->box[2 * axis] = quantise(1.0f - (lo[axis] - origin[axis]) * scale[axis]);
    entry->box[2 * axis + 1] = quantise(1.0f + (hi[axis] - origin[axis]) * scale[axis]);
  }
  entry->child = child;
}

void rtree_node_clear(rtree_node* node) {
  for (rtree_entry& e : node->entry) rtree_entry_make_empty(&e);
}

void rtree_box_expand(rtree_entry* target, const rtree_entry* other) {
  for (int i = 0; i < 6; ++i)
    if (other->box[i] > target->box[i]) target->box[i] = other->box[i];
}

void rtree_entry_refit(const rtree_tree* tree, rtree_entry* entry) {
  const uint32_t child = entry->child;
  rtree_entry_make_empty(entry);
  const rtree_node* node = rtree_child_node(tree, child);
  for (uint32_t i = 0; i < rtree_node_entries && rtree_entry_used(node->entry[i]); ++i)
    rtree_box_expand(entry, &node->entry[i]);
  entry->child = child;
}

void rtree_free_subtree(const rtree_tree* tree, rtree_node* node, int32_t depth) {
  if (depth < tree->height)
    for (uint32_t i = 0; i < rtree_node_entries && rtree_entry_used(node->entry[i]); ++i)
      rtree_free_subtree(tree, rtree_child_node(tree, node->entry[i].child), depth + 1);
  if (depth != 0) rtree_node_free(node);
}

namespace {

// Sizes of the union of a group's boxes, and of the overlap of two unions,
// in 64 bits (each extent reaches 65532 units).
struct group_box {
  int32_t neg_min[3];
  int32_t max[3];
};

group_box group_of(const rtree_entry* const* order, uint32_t from, uint32_t to) {
  group_box g;
  for (int k = 0; k < 3; ++k) g.neg_min[k] = g.max[k] = rtree_empty_value;
  for (uint32_t i = from; i < to; ++i)
    for (int k = 0; k < 3; ++k) {
      g.neg_min[k] = std::max<int32_t>(g.neg_min[k], order[i]->box[2 * k]);
      g.max[k] = std::max<int32_t>(g.max[k], order[i]->box[2 * k + 1]);
    }
  return g;
}

int64_t volume(const group_box& g) {
  int64_t v = 1;
  for (int k = 0; k < 3; ++k) v *= std::max<int64_t>(0, int64_t(g.neg_min[k]) + g.max[k]);
  return v;
}

int64_t overlap(const group_box& a, const group_box& b) {
  int64_t v = 1;
  for (int k = 0; k < 3; ++k) {
    const int64_t side = int64_t(std::min(a.max[k], b.max[k])) + std::min(a.neg_min[k], b.neg_min[k]);
    if (side <= 0) return 0;
    v *= side;
  }
  return v;
}

}  // namespace

// The nine entries sorted by their centre along each axis in turn, cut into
// two runs of at least three: the cut whose two boxes overlap least wins,
// then the one whose boxes are smallest together, then the more even one.
// The order within a run is the sorted one, ties kept in list order.
void rtree_node_split(rtree_node* full, const rtree_entry* added, rtree_node* second, rtree_entry* first_parent,
                      rtree_entry* second_parent, rtree_entry* union_box) {
  constexpr uint32_t count = rtree_node_entries + 1;
  rtree_entry list[count];
  rtree_entry_make_empty(union_box);
  for (uint32_t i = 0; i < count; ++i) {
    list[i] = i < rtree_node_entries ? full->entry[i] : *added;
    rtree_box_expand(union_box, &list[i]);
  }

  // Cuts in the order a tie keeps: the even ones first.
  constexpr uint32_t cuts[] = {4, 5, 3, 6};
  const rtree_entry* best_order[count];
  int64_t best_overlap = INT64_MAX, best_volume = INT64_MAX;
  uint32_t best_cut = 4;
  for (int axis = 0; axis < 3; ++axis) {
    const rtree_entry* order[count];
    for (uint32_t i = 0; i < count; ++i) order[i] = &list[i];
    // The centre doubled: max - min, with min stored negated.
    std::stable_sort(order, order + count, [axis](const rtree_entry* a, const rtree_entry* b) {
      return int32_t(a->box[2 * axis + 1]) - a->box[2 * axis] < int32_t(b->box[2 * axis + 1]) - b->box[2 * axis];
    });
    for (uint32_t cut : cuts) {
      const group_box low = group_of(order, 0, cut), high = group_of(order, cut, count);
      const int64_t o = overlap(low, high), v = volume(low) + volume(high);
      if (o < best_overlap || (o == best_overlap && v < best_volume)) {
        best_overlap = o;
        best_volume = v;
        best_cut = cut;
        std::copy(order, order + count, best_order);
      }
    }
  }

  rtree_node_clear(full);
  rtree_node_clear(second);
  rtree_entry_make_empty(first_parent);
  rtree_entry_make_empty(second_parent);
  for (uint32_t i = 0; i < count; ++i) {
    if (i < best_cut) {
      full->entry[i] = *best_order[i];
      rtree_box_expand(first_parent, best_order[i]);
    } else {
      second->entry[i - best_cut] = *best_order[i];
      rtree_box_expand(second_parent, best_order[i]);
    }
  }
}
