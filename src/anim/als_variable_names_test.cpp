/*
 * Checks that the variable names, their hashes and the lookup by hash agree, and that ids keep
 * their numeric values. Each case reads both tables by id, then looks the hash up to come back to
 * the same id. The sync point hashes are checked at entries 0 and 9.
 */
#include "anim/als_variable_names.h"

#include <gtest/gtest.h>

#include "anim/sync_point_names.h"
#include "core/strings/string_hash.h"

TEST(AlsVariableNames, IdsFollowTheFixedOrder) {
  // Ids are written as numbers in the animation logic files: spot-check the
  // boundaries of each kind and a few that the hero's code names.
  struct {
    uint32_t id;
    const char* name;
  } cases[] = {
      {0, "DESIRED_SPEED"},        {1, "DESIRED_SPEED_PCT"},       {6, "CRAWL_TYPE"},
      {78, "DASH_ACTIVE"},         {92, "TO_WALL_ANGLE"},          {106, "META_LINEAR_BLEND_AMOUNT"},
      {120, "HAD_WALL_COLLISION"}, {140, "WALL_TRANSITION_DIRECTION"}, {141, "ATTACH_NORMAL"},
      {143, "DESIRED_FORWARD_VECTOR"}, {155, "HOP_OBJECT_REL_COLLISION_POINT"},
      {156, "COMBAT_PRIMARY_TARGET_ID"}, {160, "HOP_OBJECT_SKELETON_TYPE"},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(als_variable_names[c.id], c.name);
    EXPECT_EQ(als_variable_hashes[c.id], compute_string_hash(c.name));
    EXPECT_EQ(als_variable_find(compute_string_hash(c.name)), static_cast<int32_t>(c.id));
  }
  // A hash that belongs to no variable has to give -1, since 0 is a real id.
  EXPECT_EQ(als_variable_find(compute_string_hash("NOT_A_VARIABLE")), -1);
}

TEST(AlsVariableNames, NamesAreDistinct) {
  // Each pair is compared once. If two hashes were equal, a lookup could return only one of the
  // two ids.
  for (uint32_t i = 0; i < als_var::stored_count; ++i)
    for (uint32_t j = 0; j < i; ++j) EXPECT_NE(als_variable_hashes[i], als_variable_hashes[j]) << i << " " << j;
}

TEST(SyncPointNames, SyncThenOneToNine) {
  EXPECT_EQ(sync_point_hashes[0], compute_string_hash("SYNC"));
  EXPECT_EQ(sync_point_hashes[9], compute_string_hash("SYNC9"));
}
