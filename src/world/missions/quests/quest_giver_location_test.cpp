/*
 * Checks what the locations answer without a record, an entity or an AI: position, facing and the
 * state test. The objects are built at run time and filled by hand, so no mashed data is read.
 */
#include "world/missions/quests/quest_giver_location.h"

#include <gtest/gtest.h>

namespace {

void expect_vector(const vector3d& v, float x, float y, float z) {
  EXPECT_FLOAT_EQ(v.x, x);
  EXPECT_FLOAT_EQ(v.y, y);
  EXPECT_FLOAT_EQ(v.z, z);
}

TEST(QuestGiverLocation, EachKindAnswersItsPositionAndFacing) {
  const vector3d caller(7.0f, 8.0f, 9.0f);

  quest_giver_location_item base;
  vector3d out = caller;
  // The caller's distinctive value must come back, which shows that the base wrote nothing.
  expect_vector(base.location_position(out), 7, 8, 9);
  expect_vector(base.location_facing(), 1, 0, 0);

  despawn_quest_giver_location away;
  out = caller;
  expect_vector(away.location_position(out), 0, 0, 0);
  expect_vector(away.location_facing(), 1, 0, 0);

  static_quest_giver_location still;
  still.position = vector3d(1, 2, 3);
  still.facing = vector3d(0, 3, 4);
  out = caller;
  expect_vector(still.location_position(out), 1, 2, 3);
  expect_vector(still.location_facing(), 0, 0.6f, 0.8f);
  // Normalised where it lies.
  expect_vector(still.facing, 0, 0.6f, 0.8f);
}

TEST(QuestGiverLocation, AZeroFacingStaysZero) {
  static_quest_giver_location still;
  // A zero vector has no direction; expecting zero rules out the NaN that dividing by its length
  // would give.
  still.facing = vector3d(0, 0, 0);
  expect_vector(still.location_facing(), 0, 0, 0);
}

TEST(QuestGiverLocation, PatrolAnswersItsCurrentPoint) {
  // Declared ahead of the patrol, so the points are still alive when it is destroyed.
  vector3d a(1, 0, 0), b(2, 0, 0), c(3, 0, 0);
  patrol_quest_giver_location patrol;
  patrol.points.push_back(&a);
  patrol.points.push_back(&b);
  patrol.points.push_back(&c);
  vector3d out(-1, -1, -1);
  patrol.current_point = 1;
  expect_vector(patrol.location_position(out), 2, 0, 0);
  patrol.current_point = 0;
  expect_vector(patrol.location_position(out), 1, 0, 0);
  // An index past the route reads nothing.
  out = vector3d(-1, -1, -1);
  // Three points make 2 the last valid index, so 3 is the first one past the route.
  patrol.current_point = 3;
  expect_vector(patrol.location_position(out), -1, -1, -1);
  expect_vector(patrol.location_facing(), 1, 0, 0);
}

TEST(QuestGiverLocation, StateTest) {
  // The range covers both sides of each accepted state, with the gap at 5.
  for (uint32_t s = 0; s < 10; ++s) {
    const bool expected = s == 3 || s == 4 || s == 6 || s == 7;
    EXPECT_EQ(quest_location_state_test(s), expected) << s;
  }
  EXPECT_FALSE(quest_location_state_test(0xFFFFFFFFu));
}

}  // namespace
