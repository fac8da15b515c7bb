/*
 * Checks lookup, caching and refusal on small sets of boxes with half extents of 1. Hits are
 * compared with addresses inside set.boxes, so the order in which make_set adds its boxes is part
 * of what the tests expect.
 */
#include "physics/collision/subdivision/zone_box_set.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct box_node {
  alignas(16) uint8_t bytes[box_leaf_max_bytes];
};

// A unit-half-extent axis-aligned box around (x, 0, 0).
box_node box_at(float x) {
  box_node b;
  // box_at(10) spans x from 9 to 11, and y and z from -1 to 1.
  aabb_large_leaf_init(b.bytes, 0, 0, nullptr, vector3d(x, 0, 0), vector3d(1, 1, 1));
  return b;
}

// Zone 3: boxes at x = 0 and x = 10; zone 5: a box at x = 0 too.
zone_box_set make_set() {
  zone_box_set set;
  const box_node a = box_at(0), b = box_at(10);
  // The zone 5 box goes in first, so a search that ignored zones would return index 0 for a point
  // near the origin.
  set.add(a.bytes, 5);
  set.add(a.bytes, 3);
  set.add(b.bytes, 3);
  return set;
}

TEST(ZoneBoxSet, FindsTheFirstBoxOfTheCurrentZoneAndCachesIt) {
  zone_box_set set = make_set();
  set.current_zone = 3;
  const zone_box* hit = zone_box_find(&set, vector3d(0.5f, 0, 0));
  ASSERT_NE(hit, nullptr);
  // The zone-5 box holds the point too, but it is not of the zone in force.
  EXPECT_EQ(hit, &set.boxes[1]);
  EXPECT_EQ(set.cached, hit);
  EXPECT_EQ(zone_box_find(&set, vector3d(10, 0.5f, 0)), &set.boxes[2]);
  EXPECT_EQ(set.cached, &set.boxes[2]);
  // Faces count as inside.
  EXPECT_EQ(zone_box_find(&set, vector3d(11, 0, 0)), &set.boxes[2]);
}

TEST(ZoneBoxSet, AMissLeavesTheCacheAsItWas) {
  zone_box_set set = make_set();
  set.current_zone = 3;
  const zone_box* hit = zone_box_find(&set, vector3d(0, 0, 0));
  ASSERT_NE(hit, nullptr);
  // x = 5 lies in the gap between the boxes, which end at 1 and start at 9.
  EXPECT_EQ(zone_box_find(&set, vector3d(5, 0, 0)), nullptr);
  EXPECT_EQ(set.cached, hit);
  EXPECT_FALSE(zone_box_point_allowed(&set, vector3d(5, 0, 0)));
}

TEST(ZoneBoxSet, ACachedBoxOfAnotherZoneIsNotReturned) {
  zone_box_set set = make_set();
  set.current_zone = 5;
  ASSERT_EQ(zone_box_find(&set, vector3d(0, 0, 0)), &set.boxes[0]);
  // Boxes 0 and 1 are copies of the same node, so only the zone check can turn the cached one
  // down.
  set.current_zone = 3;
  EXPECT_EQ(zone_box_find(&set, vector3d(0, 0, 0)), &set.boxes[1]);
  set.current_zone = 7;
  EXPECT_EQ(zone_box_find(&set, vector3d(0, 0, 0)), nullptr);
}

TEST(ZoneBoxSet, NoZoneOrNoBoxesFindsNothingButAllowsEverywhere) {
  // current_zone is still no_zone here, as make_set does not set it.
  zone_box_set set = make_set();
  EXPECT_EQ(zone_box_find(&set, vector3d(0, 0, 0)), nullptr);
  EXPECT_TRUE(zone_box_point_allowed(&set, vector3d(50, 0, 0)));
  zone_box_set empty;
  empty.current_zone = 3;
  EXPECT_EQ(zone_box_find(&empty, vector3d(0, 0, 0)), nullptr);
  EXPECT_TRUE(zone_box_point_allowed(&empty, vector3d(50, 0, 0)));
  EXPECT_EQ(zone_box_find(nullptr, vector3d(0, 0, 0)), nullptr);
}

TEST(ZoneBoxSet, ANodeThatIsNoBoxIsRefused) {
  zone_box_set set;
  box_node bad = box_at(0);
  // Changing this one byte is enough for add to refuse the node.
  bad.bytes[0] = 10;
  EXPECT_FALSE(set.add(bad.bytes, 3));
  EXPECT_FALSE(set.add(nullptr, 3));
  EXPECT_TRUE(set.boxes.empty());
}

}  // namespace
