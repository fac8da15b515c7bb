/*
 * Checks the compile-time name tables against the run-time string hash, so that a name hashed
 * while the game runs finds the same entry. Single buttons and the boost exceptions are spelled
 * out, then a loop rebuilds the names of the whole table from the button texts. The remaining
 * tests pin the hash conventions and the reaction graph keys.
 */
#include "ai/names/combat_names.h"

#include <gtest/gtest.h>

#include <string>

#include "core/strings/string_hash.h"

namespace {

TEST(CombatNames, ButtonEventNames) {
  static_assert(sizeof(combat_button_begin_names) / sizeof(uint32_t) == 38);
  static_assert(sizeof(combat_button_end_names) / sizeof(uint32_t) == 38);
  EXPECT_EQ(combat_button_begin_names[combat_button::light_melee], compute_string_hash("light_melee_button_begin"));
  EXPECT_EQ(combat_button_end_names[combat_button::light_melee], compute_string_hash("light_melee_button_end"));
  EXPECT_EQ(combat_button_end_names[combat_button::grab_obj], compute_string_hash("grab_obj_button_end"));
  // The number of the last button is pinned, as inserting or removing one before it would shift
  // the numbers.
  EXPECT_EQ(static_cast<uint32_t>(combat_button::grab_obj), 37u);
  // The boost buttons end with the short form but begin with the full one.
  const struct {
    combat_button::id button;
    const char* begin;
    const char* end;
  } boosts[] = {
      {combat_button::boost_power_attack, "boost_power_attack_button_begin", "ba_power_attack_button_end"},
      {combat_button::boost_speed_attack, "boost_speed_attack_button_begin", "ba_speed_attack_button_end"},
      {combat_button::boost_air_attack, "boost_air_attack_button_begin", "ba_air_attack_button_end"},
      {combat_button::boost_web_attack, "boost_web_attack_button_begin", "ba_web_attack_button_end"},
  };
  for (const auto& b : boosts) {
    EXPECT_EQ(combat_button_begin_names[b.button], compute_string_hash(b.begin)) << b.begin;
    EXPECT_EQ(combat_button_end_names[b.button], compute_string_hash(b.end)) << b.end;
  }
  for (uint32_t i = 0; i < combat_button::count; ++i) {
    const std::string name = combat_button_texts[i];
    EXPECT_EQ(combat_button_begin_names[i], compute_string_hash((name + "_button_begin").c_str())) << name;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // Boost buttons are skipped because their end names were checked above.
    if (name.rfind("boost_", 0) != 0) {
      EXPECT_EQ(combat_button_end_names[i], compute_string_hash((name + "_button_end").c_str())) << name;
    }
  }
}

TEST(CombatNames, NameConventions) {
  // Hashing ignores the case of A-Z; the empty name is 0; a class-name
  // constant equals the hash of its text.
  EXPECT_EQ(compute_string_hash("COMBAT_ACTIVE"), compute_string_hash("combat_active"));
  EXPECT_EQ(compute_string_hash(""), 0u);
  EXPECT_EQ(string_hash().value, 0u);
  // A literal number pins the hash function itself; comparing two computed hashes would not notice
  // if both changed together.
  EXPECT_EQ(compute_string_hash("combo_move_data"), 0x289FB91Fu);
  // With a null text the hash passed beside it is taken as it is.
  EXPECT_EQ(string_hash(nullptr, 0x289FB91Fu).value, 0x289FB91Fu);
}

TEST(CombatNames, SyncReactionGraphKeys) {
  EXPECT_EQ(sync_combat_react_key, resource_key(compute_string_hash("sync_combat_react"), 85));
  EXPECT_EQ(sync_controlled_combat_react_key, resource_key(compute_string_hash("sync_controlled_combat_react"), 85));
}

}  // namespace
