#include "ai/slim/text/slim_constant_table.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <map>
#include <string>

#include "ai/slim/slim_native_functions.h"
#include "core/strings/string_hash.h"
#include "fixtures/support/debug_capture.h"

namespace {

std::map<std::string, int32_t> constants_by_name() {
  std::map<std::string, int32_t> out;
  slim_table<slim_constant_row> table = slim_constant_table();
  for (size_t i = 0; i < table.count; ++i) out.emplace(table.rows[i].name, table.rows[i].value);
  return out;
}

TEST(slim_constant_table, holds_every_constant_once_each_with_a_scope) {
  slim_table<slim_constant_row> table = slim_constant_table();
  ASSERT_EQ(table.count, 254u);
  EXPECT_EQ(constants_by_name().size(), table.count) << "a name is listed twice";
  for (size_t i = 0; i < table.count; ++i) {
    const char* name = table.rows[i].name;
    const char* last = std::strstr(name, "::");
    ASSERT_NE(last, nullptr) << name;
    // "::NAME" for the root, else a qualifier before the last "::".
    EXPECT_NE(name[std::strlen(name) - 1], ':') << name;
  }
}

TEST(slim_constant_table, constants_keep_their_values) {
  const std::map<std::string, int32_t> constants = constants_by_name();
  struct expected {
    const char* name;
    int32_t value;
  };
  const expected cases[] = {
      {"::NO_EXIT", 106},
      {"::true", 1},
      {"::false", 0},
      {"::NULL", 0},
      {"::_AI_WEAPON_DRAWN", 1},
      {"::NUM_SPECTACLE_TYPES", 9},
      {"als::SLIM_READY_STANCE_REQUEST", 138},
      {"cpu_combat_inode::_ATTACK_CHAIN_CAR_SHOOTING", 2},
      {"slim::slim_probe_sense::FROM_ROOT", 0},
      {"slim::slim_probe_sense::RELATIVE_DOWN", 2},
      {"slim::slim_set_attack_target_command::ATTACK_TARGET_TYPE_INVALID", -1},
      {"slim::slim_set_attack_target_command::ATTACK_TARGET_TYPE_COUNT", 6},
      {"slim::slim_set_target_command::SET_CLOSEST_ENEMY", 1},
      {"slim::slim_veh_is_at_waypoint_sense::WAYPOINT_TYPE_ANY", 4},
      {"ai_target::TARGET_LOS", 64},
      {"ai_target::TARGET_AI_TARGETABLE", 0x20000000},
      {"ai_target::TARGET_AUTO_PICKUP_MANIP_OBJ", INT32_MIN},  // bit 31, kept signed
      {"ai_target::DVX_TARGET_AVAILABLE_POD", 1},
      {"ai_team::TEAM_QUELLAN", 0},
      {"ai_team::TEAM_TRUE_NEUTRAL", 19},
      {"event::VEHICLE_PURPOSE_DONE", static_cast<int32_t>(compute_string_hash("VEHICLE_PURPOSE_DONE"))},
      {"::EXIT_MACHINE_BY_REQUEST", 0},
      {"::EXIT_WITH_RIDE_BROMBO", 105},
  };
  for (const expected& c : cases) {
    auto found = constants.find(c.name);
    ASSERT_NE(found, constants.end()) << c.name;
    EXPECT_EQ(found->second, c.value) << c.name;
  }
  // Flag bits or together as a text's or-chains do.
  EXPECT_EQ(constants.at("ai_target::TARGET_LOS") | constants.at("ai_target::TARGET_ALIVE"), 80);
  EXPECT_EQ(static_cast<uint32_t>(constants.at("ai_target::TARGET_VISIBLE") | constants.at("ai_target::TARGET_ALIVE") |
                                  constants.at("ai_target::TARGET_AI_TARGETABLE")),
            0x20010010u);
}

TEST(slim_constant_table, exit_codes_are_the_ai_names_in_code_order_at_the_root) {
  slim_table<slim_constant_row> table = slim_constant_table();
  ASSERT_EQ(table.count, slim_scoped_constant_count + state_exit_code_count);
  for (uint32_t code = 0; code < state_exit_code_count; ++code) {
    const slim_constant_row& row = table.rows[slim_scoped_constant_count + code];
    EXPECT_EQ(std::string(row.name), std::string("::") + state_exit_code_name(code));
    EXPECT_EQ(row.value, static_cast<int32_t>(code));
  }
}

TEST(slim_function_table, names_twelve_functions_in_their_scopes) {
  slim_table<slim_function_row> table = slim_function_table();
  ASSERT_EQ(table.count, 12u);
  std::map<void*, const char*> addresses;
  for (size_t i = 0; i < table.count; ++i) {
    const slim_function_row& row = table.rows[i];
    const char* scope = row.is_sense ? "slim::slim_senses::" : "slim::slim_commands::";
    EXPECT_EQ(std::strncmp(row.name, scope, std::strlen(scope)), 0) << row.name;
    EXPECT_NE(row.address, nullptr) << row.name;
    EXPECT_TRUE(addresses.emplace(row.address, row.name).second) << row.name << " shares an address";
  }
  EXPECT_EQ(table.rows[0].is_sense, 0);
  EXPECT_EQ(table.rows[6].is_sense, 1);
  auto always_true = reinterpret_cast<slim::slim_sense_function>(table.rows[10].address);
  auto always_false = reinterpret_cast<slim::slim_sense_function>(table.rows[11].address);
  EXPECT_STREQ(table.rows[10].name, "slim::slim_senses::sense_always_true");
  EXPECT_TRUE(always_true(nullptr, 0.0f));
  EXPECT_FALSE(always_false(nullptr, 0.0f));
}

TEST(slim_function_table, without_a_controller_every_function_is_quiet_and_does_nothing) {
  debug_capture capture;
  slim_table<slim_function_row> table = slim_function_table();
  for (size_t i = 0; i < table.count; ++i) {
    const slim_function_row& row = table.rows[i];
    SCOPED_TRACE(row.name);
    if (row.is_sense) {
      const bool answer = reinterpret_cast<slim::slim_sense_function>(row.address)(nullptr, 0.016f);
      EXPECT_EQ(answer, std::strcmp(row.name, "slim::slim_senses::sense_always_true") == 0);
    } else {
      reinterpret_cast<slim::slim_command_function>(row.address)(nullptr, 0.016f, 2);
    }
  }
  EXPECT_EQ(capture.count(), 0u);
}

}  // namespace
