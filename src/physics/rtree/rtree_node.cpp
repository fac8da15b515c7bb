#include "physics/rtree/rtree_node.h"

#include <cmath>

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

void rtree_node_split(rtree_node* full, const rtree_entry* added, rtree_node* second, rtree_entry* first_parent,
                      rtree_entry* second_parent, rtree_entry* union_box) {
  constexpr uint32_t count = rtree_node_entries + 1;
  rtree_entry list[count];
  rtree_entry_make_empty(union_box);
  for (uint32_t i = 0; i < count; ++i) {
    list[i] = i < rtree_node_entries ? full->entry[i] : *added;
    rtree_box_expand(union_box, &list[i]);
  }

  // Per axis: low when the entry lies nearer the union's minimum side than
  // its maximum side.
  bool low[3][count];
  uint32_t larger[3];
  for (int axis = 0; axis < 3; ++axis) {
    uint32_t lows = 0;
    for (uint32_t i = 0; i < count; ++i) {
      const int32_t to_min = union_box->box[2 * axis] - list[i].box[2 * axis];
      const int32_t to_max = union_box->box[2 * axis + 1] - list[i].box[2 * axis + 1];
      low[axis][i] = to_min < to_max;
      lows += low[axis][i] ? 1 : 0;
    }
    larger[axis] = lows > count - lows ? lows : count - lows;
  }
  const int axis = larger[0] < larger[1] && larger[0] < larger[2] ? 0 : larger[1] < larger[2] ? 1 : 2;

  rtree_node_clear(full);
  rtree_node_clear(second);
  rtree_entry_make_empty(first_parent);
  rtree_entry_make_empty(second_parent);

  bool first_group[count];
  uint32_t firsts = 0;
  for (uint32_t i = 0; i < count; ++i) firsts += (first_group[i] = low[axis][i]) ? 1 : 0;
  if (firsts == 0 || firsts == count)
    for (uint32_t i = 0; i < count; ++i) first_group[i] = i < 4;

  uint32_t n1 = 0, n2 = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (first_group[i]) {
      full->entry[n1++] = list[i];
      rtree_box_expand(first_parent, &list[i]);
    } else {
      second->entry[n2++] = list[i];
      rtree_box_expand(second_parent, &list[i]);
    }
  }
}
