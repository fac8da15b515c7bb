// The collision tree's box query against Bullet's dynamic AABB tree (btDbvt)
// over the same leaf boxes: every leaf btDbvt finds overlapping a query box
// is visited, and every leaf visited lies within two quanta of the box. The
// engine never links Bullet; without it these tests report a skip.

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

#include "fixtures/packs/byte_writer.h"
#include "fixtures/physics_data/collision_writers.h"
#include "physics/collision/subdivision/box_leaf.h"
#include "physics/collision/static_world/static_collision_data.h"
#include "physics/collision/subdivision/subdivision_tree.h"

#ifdef RUVADE_HAVE_BULLET
#include <BulletCollision/BroadphaseCollision/btDbvt.h>
#endif

namespace {

#ifdef RUVADE_HAVE_BULLET

// Keeps the address of each leaf the query hands over and answers visit_go_on, so one query
// gathers its whole result; the set folds repeated visits into one entry.
struct collecting_visitor : subdivision_visitor {
  std::set<const void*> seen;
  uint32_t visit(void* leaf) override {
    seen.insert(leaf);
    return visit_go_on;
  }
};

struct bullet_collector : btDbvt::ICollide {
  std::set<const void*> seen;
  // data is the pointer given to insert, so both collectors hold addresses in the same image and
  // can be compared directly.
  void Process(const btDbvtNode* leaf) override { seen.insert(leaf->data); }
};

TEST(BulletReference, BoxQueriesFindWhatBtDbvtFinds) {
  std::mt19937 rng(41);
  std::uniform_real_distribution<float> pos(-1500, 1500), half(0.5f, 12), yaw(0, 6.28f), size(0, 120);
  static_colgeom_desc desc;
  for (int i = 0; i < 5000; ++i) {
    static_box_leaf_desc d;
    // Kinds cycle through 4 to 9: i = 5 gives 9, i = 6 gives 4 again.
    d.kind = static_cast<uint8_t>(4 + i % 6);
    // The height is squeezed to -30..30 while x and z span -1500..1500, so the leaves form a flat,
    // wide world.
    d.centre = vector3d(pos(rng), pos(rng) * 0.02f, pos(rng));
    d.half = vector3d(half(rng), half(rng), half(rng));
    d.yaw = yaw(rng);
    desc.leaves.push_back(d);
  }
  static_colgeom_layout layout;
  fixture_buffer image(static_colgeom_write(desc, &layout), 128);
  uint8_t* root = image.data() + collision_image_root;
  ASSERT_TRUE(static_colgeom_root_fix_up(root, image.size() - collision_image_root));
  const subdivision_tree_header* tree = static_colgeom_root_tree(root);
  ASSERT_NE(tree, nullptr);

  btDbvt reference;
  for (size_t i = 0; i < desc.leaves.size(); ++i) {
    // Leaf offsets count from the root, not from the start of the image, and follow the order of
    // desc.leaves.
    uint8_t* leaf = root + layout.leaf_offsets[i];
    vector3d mn, mx;
    leaf_node_get_world_aabb(leaf, mn, mx);
    reference.insert(btDbvtVolume::FromMM(btVector3(mn.x, mn.y, mn.z), btVector3(mx.x, mx.y, mx.z)), leaf);
  }
  // Rebuilding rearranges the nodes only; the leaves and their volumes stay as inserted.
  reference.optimizeTopDown();

  for (int q = 0; q < 200; ++q) {
    const vector3d lo(pos(rng), pos(rng) * 0.02f - 20, pos(rng));
    const vector3d hi(lo.x + size(rng), lo.y + size(rng) * 0.3f, lo.z + size(rng));
    collecting_visitor ours;
    subdivision_query_box(lo, hi, tree, ours);
    bullet_collector theirs;
    reference.collideTV(reference.m_root, btDbvtVolume::FromMM(btVector3(lo.x, lo.y, lo.z), btVector3(hi.x, hi.y, hi.z)),
                        theirs);
    // A leaf missing from our set fails here; extra ones are allowed and bounded below.
    for (const void* leaf : theirs.seen) EXPECT_TRUE(ours.seen.count(leaf)) << "query " << q;
    // scale is quanta per world unit, so a scale of 16 would give a slack of 2 / 16 = 0.125 units
    // on that axis.
    const float slack[3] = {2 / tree->scale[0], 2 / tree->scale[1], 2 / tree->scale[2]};
    for (const void* leaf : ours.seen) {
      if (theirs.seen.count(leaf)) continue;
      vector3d mn, mx;
      leaf_node_get_world_aabb(leaf, mn, mx);
      // The query box grown by the slack on both sides must meet the leaf's box on all three axes;
      // touching counts.
      EXPECT_TRUE(mn.x <= hi.x + slack[0] && lo.x - slack[0] <= mx.x && mn.y <= hi.y + slack[1] &&
                  lo.y - slack[1] <= mx.y && mn.z <= hi.z + slack[2] && lo.z - slack[2] <= mx.z)
          << "query " << q;
    }
  }
}

#else

// The same test name as in the Bullet build, so the skip shows up under it.
TEST(BulletReference, BoxQueriesFindWhatBtDbvtFinds) {
  GTEST_SKIP() << "built without Bullet (REFERENCE_BULLET off or libbullet-dev:i386 not found)";
}

#endif

}  // namespace
