#include "world/weapons/frame/collision_pairs.h"

#include <gtest/gtest.h>

#include "world/weapons/frame/weapon_frames.h"

namespace {

class CollisionPairs : public ::testing::Test {
 protected:
  void SetUp() override { collision_pair_list_clear(); }
  void TearDown() override { collision_pair_list_clear(); }
};

TEST_F(CollisionPairs, APairIsFoundInEitherOrder) {
  collision_pair_add(7, 9, 1, 2.0f);
  collision_pair p{};
  ASSERT_TRUE(collision_pair_find(9, 7, &p));
  EXPECT_EQ(p.a, 7u);
  EXPECT_EQ(p.flag, 1u);
  EXPECT_TRUE(collision_pair_find(7, 9, nullptr));
  EXPECT_FALSE(collision_pair_find(7, 8, nullptr));
}

// The weapons' frame job (the world frame's timed entries) drops a record
// in the frame its summed time steps reach its time, not a frame later.
TEST_F(CollisionPairs, ARecordOfTwoSecondsGoesInTheFrameTheStepsReachTwo) {
  collision_pair_add(1, 2, 1, 2.0f);
  collision_pair_add(3, 4, 1, 0.0f);  // spent already: gone at the first walk
  collision_pair_add(5, 6, 1, 2.25f);
  for (int frame = 1; frame <= 4; ++frame) {
    timed_entries_frame_advance(0.5f);
    EXPECT_FALSE(collision_pair_find(3, 4, nullptr));
    EXPECT_EQ(collision_pair_find(1, 2, nullptr), frame < 4) << "frame " << frame;
    EXPECT_TRUE(collision_pair_find(5, 6, nullptr)) << "frame " << frame;
  }
  collision_pair p{};
  ASSERT_TRUE(collision_pair_find(5, 6, &p));
  EXPECT_FLOAT_EQ(p.seconds_left, 0.25f);
  timed_entries_frame_advance(0.5f);  // past its time: clamped to 0, gone
  EXPECT_EQ(collision_pair_count(), 0u);
}

}  // namespace
