/*
 * Pins the variable dictionary to fixed ids, names, kinds and hashes, and checks the neighbouring
 * name tables of the animation code in the same way. The tables are compared with literal lists
 * written out here, so a name inserted, removed or moved in the shared .inc list fails a test
 * instead of silently renumbering the ids. Expected hashes come from compute_string_hash at run
 * time, which also shows that it agrees with the mash_name_hash used to fill the variable table.
 * The tests share no state and can run in any order.
 */
#include "anim/als/als_variable_names.h"

#include <gtest/gtest.h>

#include <cctype>
#include <iterator>
#include <string>

#include "anim/als/definition/als_class_names.h"
#include "anim/als/definition/als_scripted_records.h"
#include "anim/sync_point_names.h"
#include "core/strings/string_hash.h"

// Each row is checked in both directions, from id to name and hash, and from hash back to id.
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
    // The reverse lookup returns the first id with a matching hash, so this also fails if a lower
    // id shares the hash.
    EXPECT_EQ(als_variable_find(compute_string_hash(c.name)), static_cast<int32_t>(c.id));
  }
  // An unknown name must give the negative result and not an id, since 0 is a real variable.
  EXPECT_EQ(als_variable_find(compute_string_hash("NOT_A_VARIABLE")), -1);
}

// The position in the list is the expected id, so one name inserted near the top would shift each
// id after it and show up as a run of failures.
TEST(AlsVariableNames, TheStoredNamesInTheirFixedOrder) {
  // The 141 number, 15 vector and 5 id parameter names every module shares,
  // in id order: the animation logic files hold the ids as numbers.
  const char* const stored[] = {
      "DESIRED_SPEED", "DESIRED_SPEED_PCT", "TURN_RATE", "TURN_RATE_MULTIPLIER", "TURN_RATE_ACCEL_TIME",
      "WALLSPRINT_TRANS_TYPE", "CRAWL_TYPE", "CRAWL_TRANSITION_TYPE", "CRAWL_APPROACH_ANGLE",
      "CRAWL_APPROACH_VERT_VELOCITY", "CRAWL_CORNER_ANGLE", "JUMP_TYPE", "COMBAT_DESIRED_BRANCH",
      "COMBAT_DESIRED_MOVE", "COMBAT_NUM_TARGETS", "COMBAT_NEXT_NUM_TARGETS", "COMBAT_SAME_PRIMARY_TARGET",
      "COMBAT_MOVES_WITH_SAME_PRIMARY_TARGET", "COMBAT_TARGET_ANGLE", "COMBAT_TARGET_FACING_ANGLE",
      "COMBAT_TARGET_UP_ANGLE", "COMBAT_TARGET_TILT_ANGLE", "COMBAT_SECONDARY_TARGET_ANGLE", "COMBAT_ACTIVE",
      "COMBAT_BUTTON_HELD", "COMBAT_BUTTON_HELD_THROUGH_STATE", "COMBAT_SCRIPT_DESIRED_MOVE", "COMBAT_DODGE_TYPE",
      "COMBAT_BLOCK_TYPE", "COMBAT_HIT_TARGET", "COMBAT_CHAIN_SIZE", "COMBAT_SECONDARY_CHAIN_SIZE",
      "COMBAT_ATTACK_APPLIED", "COMBAT_ATTACK_MISSED", "COMBAT_PREV_ATTACK_MISSED", "COMBAT_ATTACK_DODGED",
      "COMBAT_PREV_ATTACK_DODGED", "COMBAT_ATTACK_BLOCKED", "COMBAT_PREV_ATTACK_BLOCKED", "COMBAT_ATTACK_CONNECTED",
      "COMBAT_PREV_ATTACK_CONNECTED", "COMBAT_PRIMARY_TARGET_STUNNED", "COMBAT_NEXT_PRIMARY_TARGET_STUNNED",
      "COMBAT_STRENGTH_TEST_STATUS", "COMBAT_PRIMARY_TARGET_TYPE", "COMBAT_PRIMARY_IS_ENEMY",
      "COMBAT_NEXT_PRIMARY_TARGET_TYPE", "COMBAT_NEXT_PRIMARY_TARGET_SEAT", "COMBAT_NEXT_TARGET_ANGLE",
      "COMBAT_NEXT_SECONDARY_TARGET_ANGLE", "COMBAT_NEXT_TARGET_STICK_ANGLE", "COMBAT_RECOVERY_TIME",
      "COMBAT_PRIMARY_TARGET_ALLOW_GRAPPLE", "COMBAT_NEXT_PRIMARY_TARGET_ALLOW_GRAPPLE",
      "COMBAT_PRIMARY_TARGET_ALLOW_BEATDOWN", "COMBAT_NEXT_PRIMARY_TARGET_ALLOW_BEATDOWN",
      "COMBAT_PRIMARY_TARGET_ALLOW_MOMENTUM", "COMBAT_NEXT_PRIMARY_TARGET_ALLOW_MOMENTUM",
      "COMBAT_PRIMARY_TARGET_ALLOW_OLD_WEB_FIRE", "COMBAT_PRIMARY_TARGET_ALLOW_FRIENDLY_WEBCAST",
      "COMBAT_FIRST_TARGET_HIT_THIS_FRAME", "COMBAT_TARGET_IN_RARURORED_MODE", "COMBAT_TARGET_SWINGING",
      "COMBAT_TARGET_SWING_ATTACK", "WEBCAST_APPROACH_UNRESOLVED", "WEBCAST_APPROACH_JUNCTION",
      "WEBCAST_APPROACH_HIT_NORMAL", "WEBCAST_APPROACH_HIT_STRONG", "WEBCAST_APPROACH_FAIL_BLOCK",
      "WEBCAST_APPROACH_FAIL_COUNTER", "WEBCAST_APPROACH_INPUT_BRANCH", "WEBCAST_APPROACH_DIR",
      "WEBCAST_APPROACH_COUNTER_PCT", "WEBCAST_APPROACH_DISABLE_SYNC", "COMBAT_TARGET_STATE",
      "COMBAT_TARGET_AIRBORNE", "WEBCAST_HIT_CHAIN_NUMBER", "WEBCAST_CRIT_CHAIN_NUMBER", "DASH_ACTIVE",
      "STRENGTH_TEST_STATUS", "HIT_REACT_LEVEL", "AIR_HIT_REACT_LEVEL", "WOUNDED_STUN_DURATION",
      "WOUNDED_KNOCKDOWN_DURATION", "KNOCKBACK_SCALE", "KNOCKUP_SCALE", "KNOCKDOWN_SCALE", "AIR_KNOCKBACK_SCALE",
      "AIR_KNOCKUP_SCALE", "AIR_KNOCKDOWN_SCALE", "HIT_REACT_DIRECTION", "WALL_GRIND_DIR", "TO_WALL_ANGLE",
      "FIRE_STOP", "AI_CUSTOM_PARAM_A", "DESIRED_DISTANCE", "IN_COMBAT_MODE", "USE_BRANCH_RESULT", "LEDGE_HEIGHT",
      "WALLRUN_DEVIATION", "PHYS_PRIM_FORCE_SCALE", "PHYS_PRIM_BONE", "PHYS_PRIM_FORCE_TORQUE_MUL",
      "PHYS_PRIM_FORCE_SPIN_ONLY", "DISABLE_MOCOMP_MOVEMENT", "DISABLE_MOCOMP_FACING", "META_LINEAR_BLEND_AMOUNT",
      "META_LINEAR_BLEND_AMOUNT_2", "META_LINEAR_BLEND_AMOUNT_3", "META_LINEAR_BLEND_AMOUNT_4",
      "META_LINEAR_BLEND_AMOUNT_5", "SWING_BOOST_TIMER", "CHANGE_SWING_DIRECTION", "FALL_SPEED", "POLE_SWING_SPEED",
      "POLE_SWING_ANGLE", "POLE_SWING_JUMP_TYPE", "POLE_SWING_ORIENTATION", "WALL_SPRINT_JUMP_TYPE",
      "JUMP_DIRECTION", "HAD_WALL_COLLISION", "COLLISION_LATERAL_ANGLE", "COLLISION_LATERAL_SPEED",
      "COLLISION_VERTICAL_ANGLE", "COLLISION_VERTICAL_SPEED", "PLAYER_DESIRES_RARURORED_MODE",
      "PLAYER_IN_RARURORED_MODE", "PLAYER_IN_COMBAT_MODE", "PLAYER_IN_FOCUS_MODE", "PLAYER_IS_WEBCLIMBING",
      "PLAYER_IS_THROWING", "PLAYER_IS_EVADING", "SURFACE_TRANSITION_TYPE", "ENTITY_ATTACHMENT_SIDE",
      "COUNTER_COMBAT_TYPE", "AI_DVX_CAPTURE_MODE", "DVX_IDLE_TRACK_TARGET", "OBSTACLE_AVOID_TYPE",
      "SLIM_READY_STANCE_REQUEST", "ON_NON_WALKABLE_TERRAIN", "WALL_TRANSITION_DIRECTION", "ATTACH_NORMAL",
      "DESIRED_UP_VECTOR", "DESIRED_FORWARD_VECTOR", "DESIRED_MOVEMENT_DIR", "DESIRED_DESTINATION", "ATTACH_POINT",
      "ATTACK_DIRECTION", "AIM_DIRECTION", "PHYS_PRIM_FORCE_DIR", "PHYS_PRIM_FORCE_POINT",
      "COMBAT_PRIMARY_TARGET_DELTA", "COMBAT_PRIMARY_TARGET_DELTA_NORM", "COMBAT_NEXT_PRIMARY_TARGET_DELTA",
      "COMBAT_NEXT_PRIMARY_TARGET_DELTA_NORM", "HOP_OBJECT_REL_COLLISION_POINT", "COMBAT_PRIMARY_TARGET_ID",
      "COMBAT_PRIMARY_TARGET_VAR_ID", "COMBAT_NEXT_PRIMARY_TARGET_ID", "COMBAT_PRIMARY_TARGET_SKELETON",
      "HOP_OBJECT_SKELETON_TYPE",
  };
  // Ties the list to 141 + 15 + 5 = 161 names at compile time. A missing comma would join two
  // neighbouring literals into one and leave 160, which stops the build here and not in a
  // confusing shift of ids.
  static_assert(std::size(stored) == als_number_variable_count + als_vector_variable_count + als_id_variable_count);
  for (uint32_t id = 0; id < std::size(stored); ++id) {
    EXPECT_STREQ(als_variable_names[id], stored[id]) << "id " << id;
    // The table was filled with mash_name_hash, the expected value comes from compute_string_hash;
    // data hashed by either must find the same variable.
    EXPECT_EQ(als_variable_hashes[id], compute_string_hash(stored[id])) << stored[id];
    // Upper-case names hash exactly like their lower-case forms.
    std::string lower(stored[id]);
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF, and plain char may be signed.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(als_variable_hashes[id], compute_string_hash(lower.c_str())) << stored[id];
  }
  // The last number is 140, the first vector 141 and the first hash 156; checking through the
  // constants keeps them in step with the literal limits inside als_variable_kind.
  EXPECT_EQ(als_variable_kind(als_first_vector_variable - 1), ALS_VARIABLE_NUMBER);
  EXPECT_EQ(als_variable_kind(als_first_vector_variable), ALS_VARIABLE_VECTOR);
  EXPECT_EQ(als_variable_kind(als_first_id_variable), ALS_VARIABLE_HASH);
}

// als_variable_find stops at the first match, so if two names shared a hash the one with the
// higher id could not be reached by name.
TEST(AlsVariableNames, NamesAreDistinct) {
  // Taking j below i visits each pair once and never compares an entry with itself: 275 * 274 / 2
  // = 37675 pairs.
  for (uint32_t i = 0; i < als_var::variable_count; ++i)
    for (uint32_t j = 0; j < i; ++j) EXPECT_NE(als_variable_hashes[i], als_variable_hashes[j]) << i << " " << j;
}

// Entry 0 has no digit and entry 9 carries the 9, so the index equals the number in the name; only
// the two ends are checked.
TEST(SyncPointNames, SyncThenOneToNine) {
  EXPECT_EQ(sync_point_hashes[0], compute_string_hash("SYNC"));
  EXPECT_EQ(sync_point_hashes[9], compute_string_hash("SYNC9"));
}

// Covers the lookup that answers 0 for a miss, so a row expecting 0 may be either a real hit on
// DESIRED_SPEED or an unknown name.
TEST(AlsVariableDictionary, IndexByName) {
  // The variable at 185 is found only by the spelling ROTATATION; the row with ROTATION expects 0.
  // Changing the spelling in the list would break lookups by the name in use. The lower-case rows
  // show that case does not matter.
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
  // 274 is the last id, variable_count - 1, so a name lost from the computed part of the list
  // shows here.
  EXPECT_STREQ(als_variable_names[274], "AI_CAR_SKELETON_NAME");
}

// Testing both ends of each range catches a limit that is off by one: with 142 in place of 141 in
// als_variable_kind, id 141 would come out as a number.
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
  // 275 equals variable_count, the first value that is no id.
  EXPECT_EQ(als_variable_kind(275), ALS_VARIABLE_NONE);
  // This is also what the -1 of als_variable_find becomes when cast to unsigned, so a failed
  // lookup passed on unchecked has no kind.
  EXPECT_EQ(als_variable_kind(0xFFFFFFFFu), ALS_VARIABLE_NONE);
}

TEST(AlsNameTables, ClassAndParameterHashes) {
  // Names and hashes are separate arrays matched by index, so an entry added to or moved in one
  // alone fails from that index on.
  for (uint32_t i = 0; i < als_class_name_count; ++i)
    EXPECT_EQ(als_class_name_hashes[i], compute_string_hash(als_class_names[i])) << als_class_names[i];
  for (uint32_t i = 0; i < als_param_name_count; ++i)
    EXPECT_EQ(als_param_name_hashes[i], compute_string_hash(als_param_names[i])) << als_param_names[i];
  // The classes answer the same hashes as the table holds.
  auto listed = [](uint32_t hash) {
    // Looks for membership and not for a position, so reordering both class tables together leaves
    // the checks below passing.
    for (uint32_t i = 0; i < als_class_name_count; ++i)
      if (als_class_name_hashes[i] == hash) return true;
    return false;
  };
  EXPECT_TRUE(listed(als::scripted_state::mash_class_hash));
  EXPECT_TRUE(listed(als::base_layer_scripted_state::mash_class_hash));
  EXPECT_TRUE(listed(als::scripted_trans_group::mash_class_hash));
  EXPECT_TRUE(listed(compute_string_hash("animation_add_on")));
  EXPECT_EQ(als_param::script_exe, compute_string_hash("script_exe"));
  // The constant is upper-case and the text lower-case; they agree because the hash ignores case.
  EXPECT_EQ(als_param::ALS_CLONE_ANIM_POOL_OBJECT, compute_string_hash("als_clone_anim_pool_object"));
}
