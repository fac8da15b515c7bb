/*
 * Recomputes the hashes with the run-time compute_string_hash and compares them with the values
 * that mash_name_hash produced, so the two functions have to agree. One helper walks a name table
 * beside its hash table, while the other tests pin the order of entries at chosen indices and the
 * suffixes of the orb names.
 */
#include "interfaces/runtime/interface_names.h"

#include <gtest/gtest.h>

#include <string>

#include "core/strings/string_hash.h"

namespace {
// Each name table holds the hashes of its own texts, in order, with no
// duplicates (a duplicate would make two bones or doors indistinguishable).
void expect_hashes_of(const char* const* names, const uint32_t* hashes, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    EXPECT_EQ(hashes[i], compute_string_hash(names[i])) << names[i];
    // Entry i is compared just with the entries before it, so each pair is checked once: 15
    // comparisons for the 6 car doors.
    for (uint32_t j = 0; j < i; ++j) EXPECT_NE(hashes[i], hashes[j]) << names[i] << " / " << names[j];
  }
}
}  // namespace

TEST(InterfaceNames, TablesHoldTheHashesOfTheirTexts) {
  expect_hashes_of(rpg_bone_names, rpg_bone_hashes, rpg_bone_count);
  expect_hashes_of(attach_bone_names, attach_bone_hashes, attach_bone_count);
  expect_hashes_of(dress_bone_names, dress_bone_hashes, dress_bone_count);
  expect_hashes_of(car_door_names, car_door_hashes, car_door_count);
  expect_hashes_of(orb_xp_spawn_names, orb_xp_spawn_hashes, orb_xp_kind_count);
}

TEST(InterfaceNames, TheSecondBoneTableExtendsTheFirst) {
  // An index below 24 has to select the same bone in either table.
  for (uint32_t i = 0; i < rpg_bone_count; ++i) EXPECT_EQ(attach_bone_hashes[i], rpg_bone_hashes[i]);
  EXPECT_STREQ(rpg_bone_names[0], "BIP01 HEAD");
  // Indices 14 and 15 sit on either side of the change from left leg to right arm, and 23, 28 and
  // 11 are the last entries of their tables. A list shorter than its count would leave a null
  // there and fail.
  EXPECT_STREQ(rpg_bone_names[14], "BIP01 L FOOT");
  EXPECT_STREQ(rpg_bone_names[15], "BIP01 R CLAVICLE");
  EXPECT_STREQ(rpg_bone_names[23], "BIP01 R FOOT");
  EXPECT_STREQ(attach_bone_names[28], "BIP01 R TOE0");
  EXPECT_STREQ(dress_bone_names[11], "BONE L DRESS03");
}

TEST(InterfaceNames, OrbTablesDeriveFromTheFiveKinds) {
  // The kinds are spelled out again here, so renaming or reordering an entry in the macro list
  // fails this test.
  const char* kinds[orb_xp_kind_count] = {"proportional", "wall", "air", "ground", "momentum"};
  for (uint32_t i = 0; i < orb_xp_kind_count; ++i) {
    std::string base = std::string("orb_xp_") + kinds[i];
    EXPECT_EQ(orb_xp_base_hashes[i], compute_string_hash(base.c_str()));
    EXPECT_EQ(orb_xp_spawn_hashes[i], compute_string_hash((base + "_spawn").c_str()));
    EXPECT_EQ(orb_xp_spawn_amount_hashes[i], compute_string_hash((base + "_spawn_amount").c_str()));
    EXPECT_EQ(orb_xp_award_amount_hashes[i], compute_string_hash((base + "_award_amount").c_str()));
  }
}

TEST(InterfaceNames, SingleNames) {
  EXPECT_EQ(keep_at_water_level_hash, compute_string_hash("keep_at_water_level"));
  EXPECT_EQ(hit_switch_hash, compute_string_hash("hit_switch"));  // case does not matter
  EXPECT_EQ(default_variant_hash, compute_string_hash("__default"));
  EXPECT_EQ(random_variant_hash, compute_string_hash("__random"));
  EXPECT_EQ(empty_name_hash, 0u);
  EXPECT_STREQ(thrown_weapon_script_signatures[6], "bounce(vector3d,vector3d,entity,num)");
}
