#include "entity/model/measures/distance_clip_range.h"

#include <gtest/gtest.h>

#include "entity/model/entity.h"
#include "entity/model/entity_test_support.h"

namespace {

class DistanceClipRange : public entity_test::world_fixture {};

TEST_F(DistanceClipRange, EachClassGivesItsNearAndFar) {
  const struct {
    uint32_t clip_class;
    bool far_mark;
    float near_distance, far_distance;
  } rows[] = {
      {0, false, 40, 50},   {1, false, 15, 20},  {9, false, 90, 100},   {14, false, 500, 510},
      {15, false, 250, 250}, {3, true, 250, 250},
  };
  for (const auto& r : rows) {
    entity e(string_hash("CLIPPED"), 0);
    e.flags2 = (e.flags2 & ~entity_base::flags2_clip_class_mask) | r.clip_class;
    if (r.far_mark) e.flags2 |= entity_base::flags2_far_clip;
    float n = -1.0f, f = -1.0f;
    get_distance_clip_range(&e, &n, &f);
    EXPECT_EQ(n, r.near_distance) << r.clip_class;
    EXPECT_EQ(f, r.far_distance) << r.clip_class;
  }
  float n = -1.0f, f = -1.0f;
  get_distance_clip_range(nullptr, &n, &f);
  EXPECT_EQ(n, 40.0f);
  EXPECT_EQ(f, 50.0f);
}

}  // namespace

TEST(FindNearestDistanceClip, PicksTheRowWhoseNearDistanceIsClosestAndTheLowerOnATie) {
  const struct {
    float distance;
    uint32_t row;
  } rows[] = {
      {17.5f, 1},   // 15 and 20 are as near: the lower row
      {1000.0f, 14},  // near 500, before the last row's 100000
      {251.0f, 13},   // the slingshot flight's: 280 is nearer than 220
      {0.0f, 1},
      {225.0f, 0},
  };
  for (const auto& r : rows) EXPECT_EQ(find_nearest_distance_clip(r.distance), r.row) << r.distance;
}
