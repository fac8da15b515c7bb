/*
 * Checks the locked walks and the writer's wait against a small static collision image with three
 * box leaves along x, at 0, 100 and 200. The fixture builds the image and hands its tree and a
 * zeroed lock to the object under test, so the tests can read the lock's counters directly.
 */
#include "physics/locked_subdivision.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "fixtures/physics_data/collision_writers.h"
#include "fixtures/packs/byte_writer.h"
#include "physics/collision/static_world/static_collision_data.h"

namespace {

struct collecting_visitor : subdivision_visitor {
  // Leaves are kept in visit order. Returning zero lets the walk go on, which the box test needs
  // to collect two leaves.
  uint32_t visit(void* leaf) override {
    seen.push_back(leaf);
    return 0;
  }
  std::vector<void*> seen;
};

class locked_subdivision_test : public ::testing::Test {
 protected:
  void SetUp() override {
    static_colgeom_desc desc;
    for (float x : {0.0f, 100.0f, 200.0f}) {
      static_box_leaf_desc d;
      d.centre = vector3d(x, 0, 0);
      d.half = vector3d(5, 5, 5);
      desc.leaves.push_back(d);
    }
    bytes = std::make_unique<fixture_buffer>(static_colgeom_write(desc, &layout), 128);
    // The size given is what remains after the image header, and the fix-up runs before the tree
    // is taken from the root.
    ASSERT_TRUE(static_colgeom_root_fix_up(root(), bytes->size() - collision_image_root));
    tree.tree = static_colgeom_root_tree(root());
    ASSERT_NE(tree.tree, nullptr);
    tree.lock = &lock;
  }
  // The written image holds the root object after its image header.
  uint8_t* root() { return bytes->data() + collision_image_root; }
  // Leaf offsets count from the root object, so the result compares directly with the pointers a
  // visitor collects.
  void* leaf(int i) { return root() + layout.leaf_offsets[i]; }

  std::unique_ptr<fixture_buffer> bytes;
  static_colgeom_layout layout;
  recursive_rw_lock lock{};
  locked_subdivision tree{};
};

TEST_F(locked_subdivision_test, box_point_and_sphere_walks_find_the_leaves_under_them) {
  collecting_visitor box;
  // In x, 90 to 210 meets the leaves spanning 95 to 105 and 195 to 205, while the first leaf ends
  // at 5.
  tree.visit_box(vector3d(90, -1, -1), vector3d(210, 1, 1), box);
  EXPECT_EQ(box.seen, (std::vector<void*>{leaf(1), leaf(2)}));

  collecting_visitor point;
  tree.visit_point(vector3d(3, 0, 0), point);
  EXPECT_EQ(point.seen, (std::vector<void*>{leaf(0)}));

  collecting_visitor sphere;
  // The box spans 4 to 20 in z and the leaf ends at 5, so they overlap by 1 although the centre
  // lies outside the leaf.
  subdivision_visit_sphere_box(tree, vector3d(100, 0, 12), 8.0f, sphere, 7);
  EXPECT_EQ(sphere.seen, (std::vector<void*>{leaf(1)}));

  // Every walk gave its read back.
  EXPECT_EQ(lock.reader_count, 0u);
  EXPECT_EQ(lock.owner, 0u);
}

TEST_F(locked_subdivision_test, sync_returns_only_once_the_readers_are_gone) {
  std::atomic<bool> reading{false}, release{false}, synced{false};
  std::thread reader([&] {
    tree.lock_read();
    reading = true;
    while (!release) std::this_thread::yield();
    tree.unlock_read();
  });
  while (!reading) std::this_thread::yield();
  std::thread writer([&] {
    tree.sync();
    synced = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // The reader holds the lock until release is set, so a slow machine cannot make this check fail.
  EXPECT_FALSE(synced);
  release = true;
  reader.join();
  writer.join();
  EXPECT_TRUE(synced);
  EXPECT_EQ(lock.writer_count, 0u);
  EXPECT_EQ(lock.owner, 0u);

  lock.owner = 12345;
  recursive_rw_lock_clear_owner(lock);
  EXPECT_EQ(lock.owner, 0u);
}

}  // namespace
