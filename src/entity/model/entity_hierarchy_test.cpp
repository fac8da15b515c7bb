/*
 * Tests the parent-child links and transforms of entities: what becomes of the local and world
 * matrices when an entity is linked, unlinked, placed, turned or destroyed. Entities are placed,
 * linked and then compared by world position within a small tolerance. Two tests hold the link
 * lock on a second thread to show that a lone root is placed without it. Tests that count moved
 * entities first empty the list with moved_entity_list_process, because their own set-up fills it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "entity/frame/moved_entity_list.h"
#include "entity/model/camera_scale.h"
#include "entity/model/entity_lock.h"
#include "entity/model/entity_math.h"
#include "entity/model/entity_test_support.h"

namespace {

class EntityHierarchy : public entity_test::world_fixture {};

// Builds a matrix turned by yaw radians about the y axis; the position row is written last and
// leaves the axes alone.
matrix4x4 placed(float x, float y, float z, float yaw = 0) {
  matrix4x4 m;
  matrix4x4_from_axis_angle(m, vector3d(0, 1, 0), yaw);
  po_set_position(m, vector3d(x, y, z));
  return m;
}

// Compares positions and axes alike; the tolerance absorbs rounding from matrix products and
// inverses.
void expect_near(const vector3d& a, const vector3d& b) {
  EXPECT_NEAR(a.x, b.x, 1e-4f);
  EXPECT_NEAR(a.y, b.y, 1e-4f);
  EXPECT_NEAR(a.z, b.z, 1e-4f);
}

vector3d world_position(const entity_base& e) {
  vector3d p;
  e.get_abs_position(p);
  return p;
}

TEST_F(EntityHierarchy, SetParentKeepsTheLocalPoAndMovesWithTheParent) {
  entity parent, child;
  parent.set_rel_po(placed(10, 0, 0));
  child.set_rel_po(placed(1, 2, 3));
  // Until here the child's two pointers share one matrix. Linking allocates a separate world
  // matrix and fills it with local times parent, so (1, 2, 3) under (10, 0, 0) gives (11, 2, 3).
  child.set_parent(&parent);
  ASSERT_EQ(child.parent, &parent);
  EXPECT_EQ(parent.first_child, &child);
  EXPECT_TRUE(child.has_separate_world_po());
  expect_near(po_position(*child.local_po), vector3d(1, 2, 3));
  expect_near(world_position(child), vector3d(11, 2, 3));
  parent.set_rel_position(vector3d(20, 0, 0));
  expect_near(world_position(child), vector3d(21, 2, 3));
  // the same parent again changes nothing
  matrix4x4 before = *child.local_po;
  // set_parent returns early for the current parent. Appending the child a second time could make
  // it its own sibling, which the null next_sibling below rules out.
  child.set_parent(&parent);
  EXPECT_EQ(std::memcmp(&before, child.local_po, sizeof(before)), 0);
  EXPECT_EQ(child.next_sibling, nullptr);
}

TEST_F(EntityHierarchy, SetParentRelKeepsTheWorldPosition) {
  entity parent, child;
  // The parent is turned as well as moved, so keeping the world position takes a full inverse of
  // its matrix, not just a subtraction.
  parent.set_rel_po(placed(5, 0, 0, 1.0f));
  child.set_rel_po(placed(1, 2, 3));
  child.set_parent_rel(&parent);
  expect_near(world_position(child), vector3d(1, 2, 3));
  child.set_parent_rel(nullptr);
  EXPECT_EQ(child.parent, nullptr);
  expect_near(world_position(child), vector3d(1, 2, 3));
  // On release the old world matrix is written into the local one, so with no parent the two agree
  // again.
  expect_near(po_position(*child.local_po), vector3d(1, 2, 3));
}

TEST_F(EntityHierarchy, UnlinkKeepsTheSeparateWorldPo) {
  entity parent, child;
  child.set_parent(&parent);
  matrix4x4* separate = child.world_po;
  child.set_parent(nullptr);
  EXPECT_EQ(child.parent, nullptr);
  EXPECT_EQ(parent.first_child, nullptr);
  // Unlinking neither frees the world matrix nor joins the pointers again. Such a root is
  // refreshed by copying local into world, and that path takes the link lock.
  EXPECT_EQ(child.world_po, separate);
  EXPECT_NE(child.world_po, child.local_po);
}

TEST_F(EntityHierarchy, ChildrenAppendAndUnlinkFromTheMiddle) {
  entity parent, a, b, c;
  a.set_parent(&parent);
  b.set_parent(&parent);
  c.set_parent(&parent);
  EXPECT_EQ(parent.first_child, &a);
  EXPECT_EQ(a.next_sibling, &b);
  EXPECT_EQ(b.next_sibling, &c);
  // Removing b walks the list to the sibling before it, here a, and joins that one to c.
  b.unlink_from_parent();
  EXPECT_EQ(a.next_sibling, &c);
  ASSERT_NE(parent.attached, nullptr);
  // The attached list is kept apart from the sibling chain: three links added entries and the
  // unlink removed one.
  EXPECT_EQ(parent.attached->count, 2u);
}

TEST_F(EntityHierarchy, AncestorsAndCyclesRefused) {
  entity a, b, c;
  b.set_parent(&a);
  c.set_parent(&b);
  EXPECT_TRUE(c.has_ancestor(&a));
  EXPECT_TRUE(c.has_ancestor(&b));
  EXPECT_FALSE(a.has_ancestor(&c));
  // The search starts at the parent, so an entity isn't its own ancestor; set_parent therefore
  // tests for linking to itself separately.
  EXPECT_FALSE(c.has_ancestor(&c));
  // Created just before the refused link, so the single report counted is that refusal.
  debug_capture reports;
  a.set_parent(&c);  // would close a loop
  EXPECT_EQ(a.parent, nullptr);
  EXPECT_EQ(reports.count(), 1u);
}

TEST_F(EntityHierarchy, RootIsTheTopOfTheParentChain) {
  entity a, b, c, alone;
  b.set_parent(&a);
  c.set_parent(&b);
  EXPECT_EQ(c.get_root(), &a);
  EXPECT_EQ(b.get_root(), &a);
  EXPECT_EQ(a.get_root(), &a);
  EXPECT_EQ(alone.get_root(), &alone);
  // c stays linked under b, so its walk up the parents now stops there instead of at a.
  b.unlink_from_parent();
  EXPECT_EQ(c.get_root(), &b) << "the chain ends where it is cut";
}

TEST_F(EntityHierarchy, CameraScaleFallsWithDepthAlongTheView) {
  entity camera;
  camera.set_abs_po(placed(5, 0, 0, 3.14159265f / 2));  // turned: its view axis is world x or -x
  const matrix4x4& po = *camera.world_po;
  // Read from the matrix rather than written out, so the test doesn't depend on which way the
  // quarter turn points the view.
  const vector3d view(po.m[2][0], po.m[2][1], po.m[2][2]);
  struct row {
    float along, across, scale;
  } rows[] = {{1, 0, 1.0f}, {4, 0, 0.25f}, {4, 3, 0.25f}, {0, 2, 0.0f}, {-2, 0, 0.0f}};
  // Only the depth along the view counts: 4 gives 1/4 = 0.25 with or without 3 units of sideways
  // offset, while depths 0 and -2 give 0. The camera's own position plays no part, since the
  // vector is already relative.
  for (const row& r : rows) {
    const vector3d side(0, 1, 0);
    const vector3d v(view.x * r.along + side.x * r.across, view.y * r.along + side.y * r.across,
                     view.z * r.along + side.z * r.across);
    EXPECT_NEAR(camera_scale_at(&camera, v), r.scale, 1e-5f) << r.along << "," << r.across;
  }
  EXPECT_EQ(camera_scale_at(nullptr, view), 0.0f);
}

// Whether the call returned while another thread held the link lock (that
// thread lets go after five seconds at most).
template <typename F>
bool returns_while_link_lock_held(F&& call) {
  std::atomic<bool> held{false};
  std::atomic<bool> done{false};
  bool waited_out = false;
  // The lock must be held by another thread: the owning thread can take it again, so holding it
  // here would block nothing.
  std::thread holder([&] {
    entity_lock_scope guard(entity_link_lock());
    held = true;
    for (int i = 0; i < 5000 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // True only if the loop ran out before call() returned. A blocked call then gets the lock and
    // finishes, so the test fails instead of hanging.
    waited_out = !done;
  });
  while (!held) std::this_thread::yield();
  call();
  done = true;
  // waited_out is a plain bool written by the other thread; joining first makes it valid to read.
  holder.join();
  return !waited_out;
}

// A root without children is placed as given without the link lock
// (another thread holds it throughout); a root's children follow it, and a
// child still goes through its parent.
TEST_F(EntityHierarchy, SetAbsPoOfALoneRootTakesNoLinkLock) {
  entity lone;
  // With no parent, no children and one shared matrix, both the placing and the refresh after it
  // take their lock-free early return.
  EXPECT_TRUE(returns_while_link_lock_held([&] { lone.set_abs_po(placed(4, 5, 6, 0.5f)); }))
      << "the root waited for the link lock";
  expect_near(world_position(lone), vector3d(4, 5, 6));

  entity root, child, grandchild;
  child.set_rel_po(placed(1, 0, 0));
  child.set_parent(&root);
  grandchild.set_parent(&child);
  root.set_abs_po(placed(10, 0, 0));
  expect_near(world_position(child), vector3d(11, 0, 0));
  grandchild.set_abs_po(placed(1, 1, 1));
  // The parent stands at (11, 0, 0) in the world, so reaching x = 1 needs a local x of 1 - 11 =
  // -10.
  expect_near(po_position(*grandchild.local_po), vector3d(-10, 1, 1));
  expect_near(world_position(grandchild), vector3d(1, 1, 1));
}

// A root's absolute position is its local one: set without the link lock,
// keeping its orientation, and its children follow it.
TEST_F(EntityHierarchy, SetAbsPositionOfARootTakesNoLinkLock) {
  entity lone;
  lone.set_rel_po(placed(1, 2, 3, 0.5f));
  EXPECT_TRUE(returns_while_link_lock_held([&] { lone.set_abs_position(vector3d(4, 5, 6)); }))
      << "the root waited for the link lock";
  expect_near(world_position(lone), vector3d(4, 5, 6));
  // Compared with a fresh matrix of the same yaw, to show that only the position was replaced.
  expect_near(po_axis(*lone.world_po, 0), po_axis(placed(0, 0, 0, 0.5f), 0));

  entity root, child;
  child.set_rel_po(placed(1, 0, 0));
  child.set_parent(&root);
  root.set_abs_position(vector3d(10, 0, 0));
  expect_near(world_position(child), vector3d(11, 0, 0));
}

TEST_F(EntityHierarchy, SetAbsPositionUnderARotatedParent) {
  entity parent, child;
  parent.set_rel_po(placed(3, 0, 0, 0.5f));
  child.set_parent(&parent);
  // The target is turned into the parent's frame by projecting it on the parent's axes, less the
  // projection of the parent's own position.
  child.set_abs_position(vector3d(7, 8, 9));
  expect_near(world_position(child), vector3d(7, 8, 9));
  matrix4x4 target = placed(-1, 4, 2, 2.0f);
  child.set_abs_po(target);
  expect_near(world_position(child), vector3d(-1, 4, 2));
  // A matching position alone wouldn't reveal a wrong rotation, so an axis is checked too.
  expect_near(po_axis(*child.world_po, 0), po_axis(target, 0));
}

// A root's position row is replaced in place: its axes stay bit for bit,
// its children follow, and only a real move files them as moved.
TEST_F(EntityHierarchy, SetAbsPositionOfARootKeepsItsAxes) {
  entity root, child;
  root.set_rel_po(placed(3, 0, 0, 0.5f));
  child.set_rel_po(placed(0, 0, 2));
  child.set_parent(&root);
  const matrix4x4 before = *root.local_po;
  // Placing and linking have already marked entities as moved; emptying the list leaves only what
  // the next call adds.
  moved_entity_list_process();
  root.set_abs_position(vector3d(5, 6, 7));
  // Covers the first three rows, the axes, byte for byte; the fourth row holds the position and is
  // meant to change.
  EXPECT_EQ(std::memcmp(before.m, root.local_po->m, 3 * sizeof(before.m[0])), 0);
  EXPECT_EQ(root.local_po->m[3][3], 1.0f);
  expect_near(world_position(root), vector3d(5, 6, 7));
  // The child's local offset (0, 0, 2) means two units along the root's z axis, which is turned,
  // so the axis is scaled by 2 and added to the new position.
  expect_near(world_position(child), vector3d_add(vector3d(5, 6, 7), vector3d_scale(po_axis(before, 2), 2.0f)));
  EXPECT_EQ(moved_entity_list_count(), 2u);  // the root and its child
  moved_entity_list_process();
  // The same position again: neither the root nor the recomputed child differs from before, so
  // nothing is marked.
  root.set_abs_position(vector3d(5, 6, 7));
  EXPECT_EQ(moved_entity_list_count(), 0u);
}

TEST_F(EntityHierarchy, LookAt) {
  struct look_case {
    vector3d target;
    vector3d x, y, z;
  } cases[] = {
      {vector3d(0, 0, 0), vector3d(1, 0, 0), vector3d(0, 1, 0), vector3d(0, 0, 1)},   // own position: face +z
      {vector3d(0, 10, 0), vector3d(1, 0, 0), vector3d(0, 0, -1), vector3d(0, 1, 0)},  // straight above
      {vector3d(5, 0, 0), vector3d(0, 0, -1), vector3d(0, 1, 0), vector3d(1, 0, 0)},
  };
  // The expected x axis is y cross z. Straight above, the view runs along the usual up direction,
  // so y falls back to -z. For the target (5, 0, 0), z becomes +x and x becomes -z.
  for (const look_case& c : cases) {
    entity e;
    e.look_at(c.target);
    expect_near(po_axis(*e.local_po, 0), c.x);
    expect_near(po_axis(*e.local_po, 1), c.y);
    expect_near(po_axis(*e.local_po, 2), c.z);
    // look_at builds its matrix at the origin and then puts the local position back, so turning
    // must not move the entity.
    expect_near(world_position(e), vector3d(0, 0, 0));
  }
}

TEST_F(EntityHierarchy, TearDownDetachesChildrenWhereTheyAre) {
  entity child;
  {
    entity parent;
    parent.set_rel_position(vector3d(4, 0, 0));
    child.set_parent(&parent);
    expect_near(world_position(child), vector3d(4, 0, 0));
  }
  EXPECT_EQ(child.parent, nullptr);
  // The child's local position was zero, so it stays at x = 4 only if its world matrix was copied
  // into the local one on detaching; a plain unlink would drop it back to the origin.
  expect_near(world_position(child), vector3d(4, 0, 0));
}

TEST_F(EntityHierarchy, DetachingASubtreeLeavesEveryPieceWhereItStands) {
  entity top, root, a, a1, a2, b;
  top.set_rel_position(vector3d(100, 0, 0));
  root.set_rel_position(vector3d(1, 0, 0));
  a.set_rel_position(vector3d(0, 1, 0));
  a1.set_rel_position(vector3d(0, 0, 1));
  a2.set_rel_position(vector3d(0, 0, 2));
  b.set_rel_position(vector3d(0, 3, 0));
  root.set_parent(&top);
  a.set_parent(&root);
  b.set_parent(&root);
  a1.set_parent(&a);
  a2.set_parent(&a);
  const vector3d at_a2 = world_position(a2);
  // The offsets add up along the chain top, root, a, a2: x = 100 + 1, y = 1, z = 2.
  expect_near(at_a2, vector3d(101, 1, 2));

  // Works from the leaves up: a1 and a2 leave a, then a and b leave root, and root leaves top
  // last. Each piece takes its world matrix as its local one while its parent is still placed.
  root.detach_subtree();
  for (entity* e : {&root, &a, &a1, &a2, &b}) {
    EXPECT_EQ(e->parent, nullptr);
    EXPECT_EQ(e->first_child, nullptr);
    EXPECT_EQ(e->next_sibling, nullptr);
  }
  EXPECT_EQ(top.first_child, nullptr);
  expect_near(world_position(a2), at_a2);
  expect_near(world_position(b), vector3d(101, 3, 0));
  // Moving a former parent moves nothing below it now.
  a.set_rel_position(vector3d(50, 50, 50));
  expect_near(world_position(a1), vector3d(101, 1, 1));
  root.detach_subtree();  // alone already: nothing to do
  EXPECT_EQ(root.parent, nullptr);
}

TEST_F(EntityHierarchy, ChildrenMovedRefreshesAndMarksEachChild) {
  entity parent, a, b;
  parent.set_rel_position(vector3d(1, 0, 0));
  a.set_rel_position(vector3d(0, 1, 0));
  b.set_rel_position(vector3d(0, 2, 0));
  a.set_parent(&parent);
  b.set_parent(&parent);
  moved_entity_list_process();
  // Moved by other means than the entity model's own setters.
  po_set_position(*parent.local_po, vector3d(5, 0, 0));
  // A direct write to the parent's matrix runs no refresh, so the child's world position is still
  // the old one.
  expect_near(world_position(a), vector3d(1, 1, 0));
  parent.children_moved();
  expect_near(world_position(a), vector3d(5, 1, 0));
  expect_near(world_position(b), vector3d(5, 2, 0));
  // Each child is marked twice, by the refresh that moves it and by children_moved itself, yet is
  // listed once. The parent isn't listed, since children_moved marks only its children.
  ASSERT_EQ(moved_entity_list_count(), 2u);
  EXPECT_EQ(moved_entity_list[0], a.handle);
  EXPECT_EQ(moved_entity_list[1], b.handle);
  moved_entity_list_process();
}

}  // namespace
