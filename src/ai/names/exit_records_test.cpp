/*
 * Rebuilds the exit-record names as ordinary strings, hashes them at run time and compares them
 * with the compile-time tables. One test walks every code, others fix chosen entries and the gaps
 * left as 0. The last two cover byte handling in the hash and the rule that a 0 name is never
 * looked up, using a real param_list.
 */
#include "ai/names/exit_records.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "resources/params/param_list.h"

namespace {

uint32_t hash_of(const std::string& text) { return compute_string_hash(text.c_str()); }

TEST(ExitRecords, EachTableNamesItsFamilyByCode) {
  static_assert(sizeof(to_state_on_names) / sizeof(uint32_t) == 106);
  static_assert(sizeof(exit_layer_on_names) / sizeof(uint32_t) == 106);
  static_assert(sizeof(raise_event_on_names) / sizeof(uint32_t) == 106);
  static_assert(sizeof(timeout_with_names) / sizeof(uint32_t) == 106);
  for (uint32_t code = 0; code < state_exit_code_count; ++code) {
    // The code must stay below the count here, since building a std::string from the null suffix
    // would be undefined.
    const std::string suffix = exit_record_suffix(code);
    if (code != EXIT_WITH_PUPPET) {
      EXPECT_EQ(to_state_on_names[code], hash_of("to_state_on_" + suffix)) << code;
      EXPECT_EQ(exit_layer_on_names[code], hash_of("exit_layer_on_" + suffix)) << code;
    }
    EXPECT_EQ(raise_event_on_names[code], hash_of("raise_event_on_" + suffix)) << code;
    // Code 0 is kept out of the naming rule below; FixedEntries pins its suffix instead.
    if (code == 0) continue;
    // The suffix is the code's name without its prefix, lower-cased.
    std::string expected = std::string(state_exit_code_name(code)).substr(10);
    // tolower is undefined for negative values other than EOF, hence the step through unsigned
    // char.
    for (char& c : expected) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(suffix, expected) << code;
  }
  // NO_EXIT lies outside the table, so it has no suffix.
  EXPECT_EQ(exit_record_suffix(NO_EXIT), nullptr);
}

TEST(ExitRecords, FixedEntries) {
  EXPECT_EQ(to_state_on_names[0], hash_of("to_state_on_exit_request"));
  EXPECT_EQ(exit_layer_on_names[0], hash_of("exit_layer_on_exit_request"));
  EXPECT_EQ(to_state_on_names[EXIT_WITH_SUCCESS], hash_of("to_state_on_success"));
  EXPECT_EQ(exit_layer_on_names[EXIT_WITH_WALL_SPLAT], hash_of("exit_layer_on_wall_splat"));
  EXPECT_EQ(to_state_on_names[105], hash_of("to_state_on_ride_brombo"));
  // Puppet: no routing names, but its event name exists.
  EXPECT_EQ(to_state_on_names[36], 0u);
  EXPECT_EQ(exit_layer_on_names[36], 0u);
  EXPECT_EQ(raise_event_on_names[36], hash_of("raise_event_on_puppet"));
  EXPECT_EQ(exit_record_name::to_state_always, hash_of("to_state_always"));
  EXPECT_EQ(exit_record_name::als_invulnerability_timer, hash_of("als_invulnerability_timer"));
}

TEST(ExitRecords, OnlySuccessAndFailureHaveTimeoutNames) {
  for (uint32_t code = 0; code < state_exit_code_count; ++code) {
    if (code == EXIT_WITH_SUCCESS)
      EXPECT_EQ(timeout_with_names[code], hash_of("timeout_with_success"));
    else if (code == EXIT_WITH_FAILURE)
      EXPECT_EQ(timeout_with_names[code], hash_of("timeout_with_failure"));
    else
      EXPECT_EQ(timeout_with_names[code], 0u) << code;
  }
}

TEST(ExitRecords, NamesFoldOnlyPlainCapitalsWithSignedBytes) {
  // The tables are hashed at compile time; they must agree with the run-time
  // hash, which folds A-Z only and takes bytes as signed.
  EXPECT_EQ(hash_of("TO_STATE_ON_SUCCESS"), to_state_on_names[EXIT_WITH_SUCCESS]);
  // These two bytes are 32 apart, just like a capital and its small letter, so folding beyond A-Z
  // would make the hashes equal.
  EXPECT_NE(hash_of("to_state_on_succ\xC9ss"), hash_of("to_state_on_succ\xE9ss"));
  // 0xC9 is 201, and 201 - 256 gives the -55 added here.
  EXPECT_EQ(hash_of("to_state_on_\xC9"), hash_of("to_state_on_") * 33u + static_cast<uint32_t>(-55));
}

TEST(ExitRecords, AnEmptyNameIsNeverLookedUp) {
  param_list node;
  node.set_int(0, 1);  // a parameter stored under the empty name
  node.set_hash(to_state_on_names[EXIT_WITH_SUCCESS], hash_of("idle"));
  // Shows that the parameter under 0 really exists, so the refusals below come from the check on
  // the name and not from an empty list.
  EXPECT_TRUE(node.has(0));
  EXPECT_TRUE(exit_record_present(node, to_state_on_names[EXIT_WITH_SUCCESS]));
  EXPECT_FALSE(exit_record_present(node, to_state_on_names[EXIT_WITH_PUPPET]));
  EXPECT_FALSE(exit_record_present(node, exit_layer_on_names[EXIT_WITH_PUPPET]));
  EXPECT_FALSE(exit_record_present(node, timeout_with_names[EXIT_WITH_DEATH]));
  // This name is not 0; it is refused simply because the node does not hold it.
  EXPECT_FALSE(exit_record_present(node, to_state_on_names[EXIT_WITH_FAILURE]));
}

}  // namespace
