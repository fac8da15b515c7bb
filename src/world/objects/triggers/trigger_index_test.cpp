/*
 * Checks the index through its public calls: lookups by point, segment and box, moving and
 * unfiling a trigger, and filing before init. Only addresses go in and come back, so no real
 * trigger is made.
 */
#include "world/objects/triggers/trigger_index.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// The index never reads a trigger: addresses of aligned stand-ins serve.
struct alignas(16) stand_in {
  uint8_t bytes[16];
};

struct trigger_index_test : ::testing::Test {
  stand_in objects[4];
  trigger* a = reinterpret_cast<trigger*>(&objects[0]);
  trigger* b = reinterpret_cast<trigger*>(&objects[1]);
  trigger* c = reinterpret_cast<trigger*>(&objects[2]);
  trigger_index index;

  // A set ignores visiting order and would also hide a trigger visited twice.
  std::set<trigger*> at(const vector3d& p) {
    std::set<trigger*> found;
    index.visit_point(p, [&](trigger* t) { found.insert(t); });
    return found;
  }
};

TEST_F(trigger_index_test, triggers_outside_the_world_box_are_still_found_where_they_are) {
  index.init(vector3d(-100, -100, -100), vector3d(100, 100, 100));
  index.insert_sphere(a, vector3d(0, 0, 0), 1);
  index.insert_sphere(b, vector3d(500, 0, 0), 1);
  index.insert_sphere(c, vector3d(-500, 0, 0), 1);
  EXPECT_EQ(at(vector3d(0.5f, 0, 0)), std::set<trigger*>{a});
  EXPECT_EQ(at(vector3d(500, 0, 0)), std::set<trigger*>{b});
  EXPECT_EQ(at(vector3d(-500, 0.5f, 0)), std::set<trigger*>{c});
  EXPECT_TRUE(at(vector3d(50, 0, 0)).empty());

  std::set<trigger*> along;
  // The segment crosses a's box, x from -1 to 1, and ends at 50, far short of b's, which starts
  // near 499.
  index.visit_segment(vector3d(-5, 0, 0), vector3d(50, 0, 0), [&](trigger* t) { along.insert(t); });
  EXPECT_EQ(along, std::set<trigger*>{a});
  std::set<trigger*> near;
  // The asked box spans x from 0.5 to 5.5, so it overlaps a's box though its centre lies outside
  // it.
  index.visit_sphere_box(vector3d(3, 0, 0), 2.5f, [&](trigger* t) { near.insert(t); });
  EXPECT_EQ(near, std::set<trigger*>{a});
}

TEST_F(trigger_index_test, refiling_moves_a_trigger_and_no_radius_unfiles_it) {
  index.init(vector3d(-100, -100, -100), vector3d(100, 100, 100));
  index.insert_sphere(a, vector3d(0, 0, 0), 2);
  index.insert_sphere(a, vector3d(40, 0, 0), 2);
  EXPECT_EQ(index.size(), 1u);
  EXPECT_TRUE(at(vector3d(0, 0, 0)).empty());
  // The box now spans x from 38 to 42, so 41 is inside.
  EXPECT_EQ(at(vector3d(41, 0, 0)), std::set<trigger*>{a});
  // The tree is built by now, so the zero radius gets past the early return and reaches the tree,
  // which unfiles a.
  index.insert_sphere(a, vector3d(40, 0, 0), 0);
  EXPECT_FALSE(index.contains(a));
  EXPECT_TRUE(at(vector3d(41, 0, 0)).empty());
}

TEST_F(trigger_index_test, an_index_filed_before_it_is_built_keeps_its_triggers) {
  index.insert_sphere(a, vector3d(10, 0, 0), 1);  // built over +-1000 on the way
  index.init(vector3d(-100, -100, -100), vector3d(100, 100, 100));
  EXPECT_TRUE(index.contains(a));
  EXPECT_EQ(at(vector3d(10, 0, 0)), std::set<trigger*>{a});
  index.clear();
  EXPECT_FALSE(index.contains(a));
  EXPECT_EQ(index.size(), 0u);
}

}  // namespace
