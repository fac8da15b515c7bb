/*
 * Checks the exit code table in both directions: from number to name through state_exit_code_name,
 * and from hashed name to number through exit_code_from_name. A string's position in the local
 * list is the code it is expected to have, so the first test walks the list by index and holds
 * both lookups against it. The second test covers what lies outside the list: texts that must not
 * match, a hash built from 0, and the boundary between the last code and NO_EXIT.
 */
#include "ai/names/state_exit_code.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace {

// The behaviour-script parser's list of the codes, written out on its own:
// the two lists must agree name for name, since state graphs and behaviour
// texts share the numbering.
const char* const behaviour_text_codes[] = {
    "EXIT_MACHINE_BY_REQUEST", "EXIT_WITH_SUCCESS", "EXIT_WITH_FAILURE", "EXIT_WITH_PATHED_GOTO",
    "EXIT_WITH_NON_PATHED_GOTO", "EXIT_WITH_CLIMB_UP_ON", "EXIT_WITH_CLIMB_OVER", "EXIT_WITH_STEP_UP_ON",
    "EXIT_WITH_VAULT_OVER", "EXIT_WITH_THREAT", "EXIT_WITH_THREAT_LOST", "EXIT_WITH_THREAT_DEAD",
    "EXIT_WITH_THREAT_UNKNOWN", "EXIT_WITH_PATROL", "EXIT_WITH_SEARCH", "EXIT_WITH_ATTACK", "EXIT_WITH_HIT_SWITCH",
    "EXIT_WITH_RANGED_HIT_SWITCH", "EXIT_WITH_DAMAGED", "EXIT_WITH_EXPLODED", "EXIT_WITH_STUNNED", "EXIT_WITH_DEATH",
    "EXIT_WITH_BIPED_PHYSICS", "EXIT_WITH_PICK_UP_AI", "EXIT_WITH_PUT_DOWN_AI", "EXIT_WITH_PICK_UP_OBJ",
    "EXIT_WITH_PUT_DOWN_OBJ", "EXIT_WITH_SURPRISE", "EXIT_WITH_TRANSITION", "EXIT_WITH_MEDICAL_EMERGENCY",
    "EXIT_WITH_WANDER", "EXIT_WITH_MANUAL", "EXIT_WITH_RESET_GOTO", "EXIT_WITH_FLEE", "EXIT_WITH_COWER",
    "EXIT_WITH_WATCH", "EXIT_WITH_PUPPET", "EXIT_WITH_HOSTAGE_VICTIM", "EXIT_WITH_HOLDUP_VICTIM",
    "EXIT_WITH_BEAT_UP_VICTIM", "EXIT_WITH_ABDUCTION_VICTIM", "EXIT_WITH_HARASSMENT_VICTIM", "EXIT_WITH_STEAL_CAR",
    "EXIT_WITH_TAKE_COVER", "EXIT_WITH_TAKE_HOSTAGE", "EXIT_WITH_MORALE_BOOST", "EXIT_WITH_COMMAND_ATTACK",
    "EXIT_WITH_HOLDUP", "EXIT_WITH_BACKUP", "EXIT_WITH_FLEE_REACTION", "EXIT_WITH_COWER_REACTION",
    "EXIT_WITH_RALLY_TROOPS", "EXIT_WITH_REVIVE_ALLY", "EXIT_WITH_CHEER", "EXIT_WITH_RAPPEL", "EXIT_WITH_BEAT_UP",
    "EXIT_WITH_ABDUCTION", "EXIT_WITH_HARASSMENT", "EXIT_WITH_VANDALIZE", "EXIT_WITH_STAND", "EXIT_WITH_JUMP",
    "EXIT_WITH_LAND", "EXIT_WITH_FALL", "EXIT_WITH_CRAWL", "EXIT_WITH_ENTER_CAR", "EXIT_WITH_EXIT_CAR",
    "EXIT_WITH_DRIVE_CAR", "EXIT_WITH_CAR_SHOOT", "EXIT_WITH_DODGE_CAR", "EXIT_WITH_WALL_SPLAT",
    "EXIT_WITH_GROUND_SPLAT", "EXIT_WITH_WEB_TIE", "EXIT_WITH_POLE_HANG", "EXIT_WITH_SWING",
    "EXIT_WITH_ACTIVE_SWING", "EXIT_WITH_ZIP", "EXIT_WITH_WALL_SPRINT", "EXIT_WITH_WALL_GRIND",
    "EXIT_WITH_POLE_SWING", "EXIT_WITH_YOYO", "EXIT_WITH_RECOVER", "EXIT_WITH_STRENGTH_TEST",
    "EXIT_WITH_SLINGSHOT_POINT", "EXIT_WITH_AGILITY_TEST", "EXIT_WITH_DODGE", "EXIT_WITH_BLOCK", "EXIT_WITH_SWIM",
    "EXIT_WITH_SKYDIVE", "EXIT_WITH_CAR_COMBAT", "EXIT_WITH_BOUNCE", "EXIT_WITH_WALLPLANT", "EXIT_WITH_WALL_EVADE",
    "EXIT_WITH_EVADE", "EXIT_WITH_PROP_THROW", "EXIT_WITH_EXT_PROP_THROW", "EXIT_WITH_JUMP_LAUNCH",
    "EXIT_WITH_OBSTACLE_HOP", "EXIT_WITH_OBSTACLE_BREAK", "EXIT_WITH_SYNC_OBSTACLE_AVOID",
    "EXIT_WITH_FLEE_FROM_ENTITY", "EXIT_WITH_FLEE_TO_POS", "EXIT_WITH_FLEE_EXECUTE", "EXIT_WITH_FLEE_TO_COVER",
    "EXIT_WITH_DEBUG_TEST_STATE", "EXIT_WITH_ATTACH_TO_SURFACE", "EXIT_WITH_RIDE_BROMBO",
};
// The array takes its length from its initialisers, so a dropped entry, or a lost comma that joins
// two strings into one, stops the build here. It also keeps the index loop below within the array.
// Two swapped entries pass this check and show up only when the test runs.
static_assert(sizeof(behaviour_text_codes) / sizeof(behaviour_text_codes[0]) == state_exit_code_count);

TEST(StateExitCode, EveryNameInEitherCaseGivesItsCode) {
  for (uint32_t code = 0; code < state_exit_code_count; ++code) {
    const std::string name = behaviour_text_codes[code];
    // Compares characters, not pointers, and a null name is reported as a failure instead of being
    // read.
    EXPECT_STREQ(state_exit_code_name(code), name.c_str()) << code;
    std::string lower = name;
    // std::tolower needs a value that fits unsigned char, so a plain char, which may be negative,
    // is converted first.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // A lookup gives one code per hash, so two names with the same hash would fail here for one of
    // them.
    EXPECT_EQ(exit_code_from_name(string_hash(name.c_str())), code) << name;
    EXPECT_EQ(exit_code_from_name(string_hash(lower.c_str())), code) << lower;
  }
}

TEST(StateExitCode, UnknownAndEmptyNamesGiveNoExit) {
  const char* misses[] = {"", "NO_EXIT", "::EXIT_WITH_SUCCESS", "EXIT_WITH_SUCCES", "EXIT_WITH_SUCCESS ", "success"};
  for (const char* m : misses) EXPECT_EQ(exit_code_from_name(string_hash(m)), NO_EXIT) << '"' << m << '"';
  EXPECT_EQ(exit_code_from_name(string_hash(0u)), NO_EXIT);
  EXPECT_EQ(exit_code_from_name(string_hash("EXIT_WITH_RIDE_BROMBO")), EXIT_WITH_RIDE_BROMBO);
  // Numbering starts at 0, so 106 names end at 105 and NO_EXIT takes 106. Adding a code shifts
  // NO_EXIT and means changing these numbers too.
  EXPECT_EQ(static_cast<uint32_t>(EXIT_WITH_RIDE_BROMBO), 105u);
  EXPECT_EQ(static_cast<uint32_t>(NO_EXIT), 106u);
  // 106 is the first number past the names, so this tests that the upper bound is exclusive.
  EXPECT_EQ(state_exit_code_name(NO_EXIT), nullptr);
}

}  // namespace
