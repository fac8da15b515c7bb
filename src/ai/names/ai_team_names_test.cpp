#include "ai/names/ai_team_names.h"

#include <gtest/gtest.h>

namespace {

TEST(AiTeamNames, BareNamesGiveTheirTeamIgnoringCase) {
  EXPECT_EQ(ai_team_from_name(string_hash("police")), 1u);
  EXPECT_EQ(ai_team_from_name(string_hash("QUELLAN")), 0u);
  EXPECT_EQ(ai_team_from_name(string_hash("Symbiote_Pod")), 15u);
  EXPECT_EQ(ai_team_from_name(string_hash("TRUE_NEUTRAL")), 19u);
}

TEST(AiTeamNames, UnknownAndEmptyNamesGiveNoTeam) {
  EXPECT_EQ(ai_team_from_name(string_hash("")), ai_team_none);
  EXPECT_EQ(ai_team_from_name(string_hash("TEAM_POLICE")), ai_team_none);  // the prefixed form is not a bare name
  EXPECT_EQ(ai_team_from_name(string_hash("nobody")), ai_team_none);
}

}  // namespace

namespace {

TEST(AiTeamNames, NameByNumber) {
  string_hash out(0xDEADu);
  EXPECT_EQ(ai_team_name(&out, 1), &out);
  EXPECT_EQ(out, string_hash("POLICE"));
  ai_team_name(&out, 19);
  EXPECT_EQ(out, string_hash("TRUE_NEUTRAL"));
  for (uint32_t t = 0; t < ai_team_count; ++t) EXPECT_EQ(ai_team_from_name(*ai_team_name(&out, t)), t);
  // A number outside the table names no team rather than reading past it.
  ai_team_name(&out, ai_team_none);
  EXPECT_EQ(out.value, 0u);
}

}  // namespace
