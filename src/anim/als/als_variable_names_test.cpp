#include "anim/als/als_variable_names.h"

#include <gtest/gtest.h>

#include "anim/als/definition/als_class_names.h"
#include "anim/als/definition/als_scripted_records.h"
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
  EXPECT_EQ(als_variable_find(compute_string_hash("NOT_A_VARIABLE")), -1);
}

TEST(AlsVariableNames, NamesAreDistinct) {
  for (uint32_t i = 0; i < als_var::variable_count; ++i)
    for (uint32_t j = 0; j < i; ++j) EXPECT_NE(als_variable_hashes[i], als_variable_hashes[j]) << i << " " << j;
}

TEST(SyncPointNames, SyncThenOneToNine) {
  EXPECT_EQ(sync_point_hashes[0], compute_string_hash("SYNC"));
  EXPECT_EQ(sync_point_hashes[9], compute_string_hash("SYNC9"));
}

TEST(AlsVariableDictionary, IndexByName) {
  struct {
    const char* name;
    uint32_t index;
  } cases[] = {
      {"DESIRED_SPEED", 0},
      {"desired_speed", 0},
      {"NOT_A_VARIABLE", 0},
      {"", 0},
      {"HOP_OBJECT_SKELETON_TYPE", 160},
      {"CURRENT_TIME_IN_SECONDS", 161},
      {"current_time_in_seconds", 161},
      {"SWING_ANGULAR_ROTATATION_SPEED", 185},
      {"SWING_ANGULAR_ROTATION_SPEED", 0},
      {"DVX_TARGET_IS_CARRIED", 254},
      {"CURRENT_UP_VECTOR", 255},
      {"LAST_COLLISION_NORMAL", 260},
      {"ENTITY_ID", 261},
      {"ALS_STATE", 263},
      {"AI_CAR_SKELETON_NAME", 274},
  };
  for (const auto& c : cases) EXPECT_EQ(als_variable_index(compute_string_hash(c.name)), c.index) << c.name;
  EXPECT_EQ(als_variable_index(0), 0u);
  EXPECT_STREQ(als_variable_names[274], "AI_CAR_SKELETON_NAME");
}

TEST(AlsVariableDictionary, KindByIndex) {
  struct {
    uint32_t first, last;
    als_variable_kind_t kind;
  } ranges[] = {
      {0, 140, ALS_VARIABLE_NUMBER}, {141, 155, ALS_VARIABLE_VECTOR}, {156, 160, ALS_VARIABLE_HASH},
      {161, 254, ALS_VARIABLE_NUMBER}, {255, 260, ALS_VARIABLE_VECTOR}, {261, 274, ALS_VARIABLE_HASH},
  };
  for (const auto& r : ranges) {
    EXPECT_EQ(als_variable_kind(r.first), r.kind) << r.first;
    EXPECT_EQ(als_variable_kind(r.last), r.kind) << r.last;
  }
  EXPECT_EQ(als_variable_kind(275), ALS_VARIABLE_NONE);
  EXPECT_EQ(als_variable_kind(0xFFFFFFFFu), ALS_VARIABLE_NONE);
}

TEST(AlsNameTables, ClassAndParameterHashes) {
  for (uint32_t i = 0; i < als_class_name_count; ++i)
    EXPECT_EQ(als_class_name_hashes[i], compute_string_hash(als_class_names[i])) << als_class_names[i];
  for (uint32_t i = 0; i < als_param_name_count; ++i)
    EXPECT_EQ(als_param_name_hashes[i], compute_string_hash(als_param_names[i])) << als_param_names[i];
  // The classes answer the same hashes as the table holds.
  auto listed = [](uint32_t hash) {
    for (uint32_t i = 0; i < als_class_name_count; ++i)
      if (als_class_name_hashes[i] == hash) return true;
    return false;
  };
  EXPECT_TRUE(listed(als::scripted_state::mash_class_hash));
  EXPECT_TRUE(listed(als::base_layer_scripted_state::mash_class_hash));
  EXPECT_TRUE(listed(als::scripted_trans_group::mash_class_hash));
  EXPECT_TRUE(listed(compute_string_hash("animation_add_on")));
  EXPECT_EQ(als_param::script_exe, compute_string_hash("script_exe"));
  EXPECT_EQ(als_param::ALS_CLONE_ANIM_POOL_OBJECT, compute_string_hash("als_clone_anim_pool_object"));
}
