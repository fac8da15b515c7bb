/*
 * Checks the lookup from name hash to team number, for table names in any case and for names
 * outside the table.
 */
#include "ai/framework/ai_team_names.h"

#include <gtest/gtest.h>

namespace {

TEST(AiTeamNames, BareNamesGiveTheirTeamIgnoringCase) {
  EXPECT_EQ(ai_team_from_name(string_hash("police")), 1u);
  EXPECT_EQ(ai_team_from_name(string_hash("QUELLAN")), 0u);
  // Numbers count from 0, so the sixteenth table entry gives 15.
  EXPECT_EQ(ai_team_from_name(string_hash("Symbiote_Pod")), 15u);
  EXPECT_EQ(ai_team_from_name(string_hash("TRUE_NEUTRAL")), 19u);
}

TEST(AiTeamNames, UnknownAndEmptyNamesGiveNoTeam) {
  EXPECT_EQ(ai_team_from_name(string_hash("")), ai_team_none);
  EXPECT_EQ(ai_team_from_name(string_hash("TEAM_POLICE")), ai_team_none);  // the prefixed form is not a bare name
  EXPECT_EQ(ai_team_from_name(string_hash("nobody")), ai_team_none);
}

}  // namespace
