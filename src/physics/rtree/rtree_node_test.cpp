/*
 * Tests the R-tree's quantised boxes and the node operations built on them: clearing, expanding,
 * refitting, freeing and splitting. Entries come mostly from box_entry, whose frame of origin 0
 * and scale 1 lets the expected sides be worked out by hand, and expect_box compares the six
 * sides. Tests that work on boxes or single nodes keep their nodes on the stack. Those that follow
 * child values take nodes from the shared pool and use a real tree, because a child value is an
 * offset from that tree's node base.
 */
#include "physics/rtree/rtree_node.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "physics/rtree/rtree_storage.h"

namespace {

const float zero_origin[3] = {0, 0, 0};
const float unit_scale[3] = {1, 1, 1};

// With this frame a whole-number corner quantises exactly: each minimum side is 1 - min and each
// maximum side 1 + max.
rtree_entry box_entry(float x0, float y0, float z0, float x1, float y1, float z1, uint32_t child) {
  rtree_entry e;
  rtree_entry_set_box(&e, vector3d(x0, y0, z0), vector3d(x1, y1, z1), child, zero_origin, unit_scale);
  return e;
}

// The sides are listed axis by axis, minimum side before maximum side: x, x, y, y, z, z. Comparing
// vectors makes a failure print both lists.
void expect_box(const rtree_entry& e, std::initializer_list<int16_t> box) {
  std::vector<int16_t> got(e.box, e.box + 6);
  EXPECT_EQ(got, std::vector<int16_t>(box));
}

TEST(rtree_node, entry_bytes_are_negated_minimums_then_the_child) {
  // The point (0, 0, 0) to (2, 3, 4) at origin 0, scale 1, child 0x12345678:
  // -min sides 1 - 0 = 1, max sides 1 + 2, 1 + 3, 1 + 4.
  const rtree_entry e = box_entry(0, 0, 0, 2, 3, 4, 0x12345678);
  const uint8_t expected[16] = {0x01, 0x00, 0x03, 0x00, 0x01, 0x00, 0x04, 0x00,
                                0x01, 0x00, 0x05, 0x00, 0x78, 0x56, 0x34, 0x12};
  EXPECT_EQ(std::memcmp(&e, expected, 16), 0);

  rtree_node node;
  rtree_node_clear(&node);
  // Each side is 0x8001, which is -32767, one below the lowest side that clamping gives (-32766).
  // An empty box therefore loses to a real one whenever the larger side is taken.
  const uint8_t empty[16] = {0x01, 0x80, 0x01, 0x80, 0x01, 0x80, 0x01, 0x80,
                             0x01, 0x80, 0x01, 0x80, 0xFF, 0xFF, 0xFF, 0xFF};
  for (const rtree_entry& entry : node.entry) EXPECT_EQ(std::memcmp(&entry, empty, 16), 0);
  EXPECT_EQ(rtree_node_used_count(&node), 0u);
}

// The 1 added to both sides makes up for the truncation, which moves a value by less than 1. For
// 2.7 the sides -1 and 3 stand for the range 1 to 3, which still contains the point.
TEST(rtree_node, quantisation_clamps_and_truncates_toward_zero) {
  struct row {
    float p;           // the same point on every axis
    float origin, scale;
    int16_t min_side, max_side;
  } rows[] = {
      {0.0f, 0.0f, 1.0f, 1, 1},              // at the origin: 1 and 1
      {2.7f, 0.0f, 1.0f, -1, 3},             // 1 - 2.7 = -1.7 -> -1, 3.7 -> 3
      {-2.7f, 0.0f, 1.0f, 3, -1},            // 3.7 -> 3, -1.7 -> -1
      {12.0f, 10.0f, 2.0f, -3, 5},           // (12 - 10) x 2 = 4
      {1.0e6f, 0.0f, 1.0f, -32766, 32766},   // beyond the range on the maximum side
      {-1.0e6f, 0.0f, 1.0f, 32766, -32766},  // and on the minimum side
  };
  for (const row& r : rows) {
    const float origin[3] = {r.origin, r.origin, r.origin};
    const float scale[3] = {r.scale, r.scale, r.scale};
    rtree_entry e;
    rtree_entry_set_box(&e, vector3d(r.p, r.p, r.p), vector3d(r.p, r.p, r.p), 7, origin, scale);
    SCOPED_TRACE(r.p);
    expect_box(e, {r.min_side, r.max_side, r.min_side, r.max_side, r.min_side, r.max_side});
    EXPECT_EQ(e.child, 7u);
  }
}

TEST(rtree_node, expanding_by_the_empty_box_changes_nothing_and_two_boxes_give_their_union) {
  rtree_node empty_node;
  rtree_node_clear(&empty_node);
  const rtree_entry& empty = empty_node.entry[0];
  for (const rtree_entry& box : {box_entry(0, 0, 0, 0, 0, 0, 1), box_entry(-5, 2, 3, 9, 8, 7, 2), empty}) {
    rtree_entry target = box;
    rtree_box_expand(&target, &empty);
    // The comparison covers the child too, so expanding must leave the target's own child in
    // place.
    EXPECT_EQ(std::memcmp(&target, &box, sizeof box), 0);
  }
  // As sides, a is {1, 2, 1, 2, 1, 2} and b is {4, -1, -1, 7, 2, 1}. Since minimums are stored
  // negated, the union is simply the larger value of each side.
  rtree_entry a = box_entry(0, 0, 0, 1, 1, 1, 5);
  const rtree_entry b = box_entry(-3, 2, -1, -2, 6, 0, 9);
  rtree_box_expand(&a, &b);
  expect_box(a, {4, 2, 1, 7, 2, 2});
  EXPECT_EQ(a.child, 5u);
}

// Gives each test an empty tree with a root from the node pool. Tear-down walks the tree from its
// root, so a test must leave root and height consistent.
struct pooled_tree : ::testing::Test {
  rtree_tree tree{};
  void SetUp() override { dynamic_rtree_init(&tree, vector3d(-1, -1, -1), vector3d(1, 1, 1)); }
  void TearDown() override { dynamic_rtree_clear(&tree); }
};

TEST_F(pooled_tree, refit_takes_the_union_of_the_used_child_entries_and_keeps_the_child) {
  rtree_node* child = rtree_node_alloc(sizeof(rtree_node));
  ASSERT_NE(child, nullptr);
  // A node from the pool is not cleared, and leftover words could pass for used entries.
  rtree_node_clear(child);
  child->entry[0] = box_entry(1, 2, 3, 4, 5, 6, 100);
  // The parent starts far larger than the child's contents, so the expected box shows that a refit
  // replaces the old box instead of growing it.
  rtree_entry parent = box_entry(-100, -100, -100, 100, 100, 100, rtree_child_value(&tree, child));
  const uint32_t child_value = parent.child;
  rtree_entry_refit(&tree, &parent);
  expect_box(parent, {0, 5, -1, 6, -2, 7});  // the first entry alone
  EXPECT_EQ(parent.child, child_value);

  // A used entry after an empty one is not part of the node.
  child->entry[2] = box_entry(50, 50, 50, 60, 60, 60, 101);
  rtree_entry_refit(&tree, &parent);
  expect_box(parent, {0, 5, -1, 6, -2, 7});
  // Filling the gap brings entry 2 back into the node. On x the union runs from -8 to 60, giving 1
  // + 8 = 9 and 1 + 60 = 61.
  child->entry[1] = box_entry(-8, 0, 0, 0, 9, 0, 102);
  rtree_entry_refit(&tree, &parent);
  expect_box(parent, {9, 61, 1, 61, 1, 61});
  // This node was never linked under the root, so tear-down would not return it.
  rtree_node_free(child);
}

TEST_F(pooled_tree, freeing_from_the_root_level_returns_every_node_below_the_root) {
  // Root -> two inner nodes -> one leaf node each (height 2).
  rtree_node* inner[2];
  rtree_node* leaves[2];
  for (int i = 0; i < 2; ++i) {
    inner[i] = rtree_node_alloc(sizeof(rtree_node));
    leaves[i] = rtree_node_alloc(sizeof(rtree_node));
    rtree_node_clear(inner[i]);
    rtree_node_clear(leaves[i]);
    leaves[i]->entry[0] = box_entry(0, 0, 0, 1, 1, 1, 40 + i);
    inner[i]->entry[0] = box_entry(0, 0, 0, 1, 1, 1, rtree_child_value(&tree, leaves[i]));
    tree.root->entry[i] = box_entry(0, 0, 0, 1, 1, 1, rtree_child_value(&tree, inner[i]));
  }
  // The nodes were linked by hand, so the height is set by hand too. It marks level 2 as the
  // leaves, whose child values 40 and 41 are plain numbers and not node offsets.
  tree.height = 2;
  // Read after the four allocations. The count includes this thread's own list and stash, so freed
  // nodes show up wherever the pool keeps them.
  const uint32_t free_before = rtree_node_pool().free_count();
  rtree_free_subtree(&tree, tree.root, 0);
  EXPECT_EQ(rtree_node_pool().free_count(), free_before + 4);  // not the root
  // The root is still the tree's; the test's tear-down returns it.
  rtree_node_clear(tree.root);
  // Together with the cleared root this leaves an empty tree. Otherwise tear-down would follow the
  // old entries and free the four nodes a second time.
  tree.height = 0;
}

TEST(rtree_node_split, nine_equal_boxes_split_four_and_five_in_list_order) {
  rtree_node full, second;
  rtree_node_clear(&second);
  // All eight entries are written here, so this node needs no clearing first, unlike the second
  // one.
  for (uint32_t i = 0; i < 8; ++i) full.entry[i] = box_entry(1, 1, 1, 2, 2, 2, i);
  const rtree_entry added = box_entry(1, 1, 1, 2, 2, 2, 8);
  rtree_entry p1, p2, all;
  rtree_node_split(&full, &added, &second, &p1, &p2, &all);
  ASSERT_EQ(rtree_node_used_count(&full), 4u);
  ASSERT_EQ(rtree_node_used_count(&second), 5u);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(full.entry[i].child, i);
  for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(second.entry[i].child, 4 + i);
  for (const rtree_entry* box : {&p1, &p2, &all}) {
    expect_box(*box, {0, 3, 0, 3, 0, 3});
    // The split yields boxes only; the child values of the two groups' entries are not filled in.
    EXPECT_EQ(box->child, rtree_no_child);
  }
}

TEST(rtree_node_split, two_clusters_along_one_axis_split_between_them) {
  struct row {
    const char* name;
    int axis;  // the axis the boxes are spread along
  } rows[] = {{"x", 0}, {"y", 1}, {"z", 2}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // Four boxes near 0 and five near 100 along the axis; the same on the
    // others (whose groups are then all high, nine).
    auto spread = [&](float at, uint32_t child) {
      float lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
      lo[r.axis] = at;
      hi[r.axis] = at + 1;
      return box_entry(lo[0], lo[1], lo[2], hi[0], hi[1], hi[2], child);
    };
    // Near and far boxes alternate, so cutting the list in its given order would mix the clusters.
    const float at[9] = {100, 0, 101, 1, 102, 2, 103, 3, 104};  // entry 8 is the added one
    rtree_node full, second;
    rtree_node_clear(&second);
    for (uint32_t i = 0; i < 8; ++i) full.entry[i] = spread(at[i], i);
    const rtree_entry added = spread(at[8], 8);
    rtree_entry p1, p2, all;
    rtree_node_split(&full, &added, &second, &p1, &p2, &all);
    // The low group (near 0) is the first.
    ASSERT_EQ(rtree_node_used_count(&full), 4u);
    ASSERT_EQ(rtree_node_used_count(&second), 5u);
    // Within each group the children are expected in their original list order.
    const uint32_t low[4] = {1, 3, 5, 7}, high[5] = {0, 2, 4, 6, 8};
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(full.entry[i].child, low[i]);
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(second.entry[i].child, high[i]);
    // An axis has its minimum side at 2 x axis and its maximum side at the next index, so z uses 4
    // and 5.
    EXPECT_EQ(p1.box[2 * r.axis + 1], 1 + 4);    // max of the low group: 3 + 1
    EXPECT_EQ(p2.box[2 * r.axis], 1 - 100);      // -min of the high group
    EXPECT_EQ(all.box[2 * r.axis + 1], 1 + 105);
  }
}

}  // namespace
