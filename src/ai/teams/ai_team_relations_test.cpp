/*
 * Checks the team relation table against a full written-out copy of its defaults, then checks how
 * the setters, the hero reset and the gauges change it. Expected masks are spelled as team names
 * and turned into bits through the name lookup, so the numbering of the names is tested along with
 * the rows. The cases share the one process-wide table, which the fixture rebuilds around each of
 * them. Calls that have to change nothing are checked by comparing the whole table before and
 * after.
 */
#include "ai/teams/ai_team_relations.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <sstream>
#include <string>

namespace {

// A mask from space-separated bare team names.
uint32_t mask_of(const char* names) {
  // Each name is looked up by its hash and sets the bit of its team number, so "QUELLAN POLICE"
  // gives 1 | 2 = 3. Order and repeats make no difference, as the bits are or-ed together.
  std::istringstream in(names);
  std::string name;
  uint32_t m = 0;
  while (in >> name) {
    const uint32_t t = ai_team_from_name(string_hash(name.c_str()));
    EXPECT_LT(t, ai_team_count) << name;
    m |= 1u << t;
  }
  return m;
}

class AiTeamRelations : public ::testing::Test {
 protected:
  void SetUp() override { ai_team_relations_init(); }
  // The table outlives the fixture, so it is rebuilt here too: a later suite in the same process
  // starts from the defaults and not from the last case's edits.
  void TearDown() override { ai_team_relations_init(); }
};

TEST_F(AiTeamRelations, DefaultsAreTheTableRowByRow) {
  const char* police_hates = "BOSS GANG_A GANG_B GANG_C GANG_D OLD_TIME HARLEM_A HARLEM_B DOSTAN SYMBIOTE";
  const char* police_likes = "QUELLAN POLICE VARNOK CIVILIAN HIDDEN_SYMBIOTE SPECIAL_A";
  const char* lawmen = "QUELLAN POLICE VARNOK SPECIAL_A";
  // The same ten teams as police_hates, here as the likes of BOSS and OLD_TIME. Relations are
  // one-sided: BOSS likes GANG_D, while GANG_D's own row hates BOSS.
  const char* gang_friends = "BOSS GANG_A GANG_B GANG_C GANG_D OLD_TIME HARLEM_A HARLEM_B DOSTAN SYMBIOTE";
  const char* symbiote_hates = "QUELLAN POLICE VARNOK CIVILIAN OLD_TIME HARLEM_A HARLEM_B DOSTAN SPECIAL_A";
  const char* symbiote_likes = "HIDDEN_SYMBIOTE SYMBIOTE SYMBIOTE_POD";
  struct row {
    const char* team;
    const char* hates;
    const char* likes;
  };
  // The rows stand in team number order, because the loop below uses the index as the team number.
  const row rows[] = {
      {"QUELLAN", "BOSS GANG_A GANG_B GANG_C GANG_D OLD_TIME HARLEM_A HARLEM_B DOSTAN SYMBIOTE SYMBIOTE_POD", police_likes},
      {"POLICE", police_hates, police_likes},
      {"VARNOK", police_hates, police_likes},
      {"CIVILIAN", police_hates, police_likes},
      {"HIDDEN_SYMBIOTE", "OLD_TIME HARLEM_A HARLEM_B DOSTAN",
       "QUELLAN POLICE VARNOK CIVILIAN HIDDEN_SYMBIOTE SYMBIOTE SPECIAL_A"},
      {"BOSS", lawmen, gang_friends},
      {"GANG_A", "QUELLAN POLICE VARNOK GANG_B GANG_C GANG_D OLD_TIME SPECIAL_A",
       "BOSS GANG_A HARLEM_A HARLEM_B DOSTAN SYMBIOTE"},
      {"GANG_B", "QUELLAN POLICE VARNOK GANG_A GANG_C GANG_D OLD_TIME SPECIAL_A",
       "BOSS GANG_B HARLEM_A HARLEM_B DOSTAN SYMBIOTE"},
      {"GANG_C", "QUELLAN POLICE VARNOK GANG_A GANG_B GANG_D OLD_TIME SPECIAL_A",
       "BOSS GANG_C HARLEM_A HARLEM_B DOSTAN SYMBIOTE"},
      {"GANG_D",
       "QUELLAN POLICE VARNOK CIVILIAN HIDDEN_SYMBIOTE BOSS GANG_A GANG_B GANG_C GANG_D OLD_TIME HARLEM_A HARLEM_B "
       "DOSTAN SYMBIOTE SPECIAL_A",
       ""},
      {"OLD_TIME", lawmen, gang_friends},
      {"HARLEM_A", "QUELLAN POLICE VARNOK HARLEM_B DOSTAN SYMBIOTE SPECIAL_A", "HARLEM_A"},
      {"HARLEM_B", "QUELLAN POLICE VARNOK OLD_TIME HARLEM_A DOSTAN SYMBIOTE SPECIAL_A", "HARLEM_B"},
      {"DOSTAN", "QUELLAN POLICE VARNOK OLD_TIME HARLEM_A HARLEM_B SYMBIOTE SPECIAL_A", "DOSTAN"},
      {"SYMBIOTE", symbiote_hates, symbiote_likes},
      {"SYMBIOTE_POD", symbiote_hates, symbiote_likes},
      {"SPECIAL_A", "SYMBIOTE_POD SPECIAL_B", "SPECIAL_A"},
      {"SPECIAL_B", "SPECIAL_A", "SPECIAL_B"},
      {"HATE_ALL",
       "QUELLAN POLICE VARNOK CIVILIAN BOSS GANG_A GANG_B GANG_C GANG_D OLD_TIME HARLEM_A HARLEM_B DOSTAN SYMBIOTE "
       "SPECIAL_A",
       ""},
      {"TRUE_NEUTRAL", "", "TRUE_NEUTRAL"},
  };
  // Fatal on purpose: with a different number of rows the loop would index past the array or leave
  // teams unchecked.
  ASSERT_EQ(std::size(rows), ai_team_count);
  for (uint32_t t = 0; t < ai_team_count; ++t) {
    SCOPED_TRACE(rows[t].team);
    // A row out of place stops the test here, before its masks are compared with those of another
    // team.
    ASSERT_EQ(ai_team_from_name(string_hash(rows[t].team)), t);
    EXPECT_EQ(ai_team_hate_mask(t), mask_of(rows[t].hates));
    EXPECT_EQ(ai_team_like_mask(t), mask_of(rows[t].likes));
    EXPECT_EQ(g_ai_team_relations.team_masks[t], 1u << t);
  }
  // A team does not always like itself: the rows say so.
  EXPECT_TRUE(ai_team_hates(ai_team::TEAM_GANG_D, ai_team::TEAM_GANG_D));
  EXPECT_FALSE(ai_team_likes(ai_team::TEAM_GANG_D, ai_team::TEAM_GANG_D));
  // HATE_ALL stands in neither of its own masks, so it is neutral to itself, whereas GANG_D hates
  // itself.
  EXPECT_FALSE(ai_team_likes(ai_team::TEAM_HATE_ALL, ai_team::TEAM_HATE_ALL));
  EXPECT_TRUE(ai_team_is_neutral(ai_team::TEAM_HATE_ALL, ai_team::TEAM_HATE_ALL));
}

// Uses CIVILIAN (3) and GANG_A (6). Row 3 starts with bit 6 in its hate mask, while row 6 holds
// bit 3 in neither mask, so a setter that also wrote the reverse relation would show up in row 6.
TEST_F(AiTeamRelations, SettersChangeOnlyTheFirstTeamsRowAndNeverLeaveAPairBoth) {
  const uint32_t gang_row_hates = ai_team_hate_mask(6), gang_row_likes = ai_team_like_mask(6);
  ASSERT_TRUE(ai_team_hates(3, 6));
  ai_team_set_likes(3, 6);
  EXPECT_TRUE(ai_team_likes(3, 6));
  EXPECT_FALSE(ai_team_hates(3, 6));
  EXPECT_EQ(ai_team_hate_mask(6), gang_row_hates);
  EXPECT_EQ(ai_team_like_mask(6), gang_row_likes);

  ai_team_set_hates(3, 6);
  EXPECT_TRUE(ai_team_hates(3, 6));
  EXPECT_FALSE(ai_team_likes(3, 6));
  ai_team_clear_hates(3, 6);
  EXPECT_TRUE(ai_team_is_neutral(3, 6));
  // Clearing what is not there changes nothing.
  const uint32_t before = ai_team_hate_mask(3);
  // The pair is already neutral here, so a clear that toggled the bit instead of masking it out
  // would set it again and fail the comparison.
  ai_team_clear_hates(3, 6);
  ai_team_clear_likes(3, 6);
  EXPECT_EQ(ai_team_hate_mask(3), before);
}

// 20 is the first number past the table, and 0xFFFFFFFF is what -1 becomes as an unsigned value.
// For 20 to 31 the bit does exist in a 32-bit mask, so only a range check keeps a setter from
// storing it.
TEST_F(AiTeamRelations, NoTeamAnswersNothingAndSettersIgnoreIt) {
  // Team 20 is "no team"; anything above is just as far outside the table.
  for (uint32_t none : {20u, 21u, 31u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(none);
    EXPECT_EQ(ai_team_hate_mask(none), 0u);
    EXPECT_EQ(ai_team_like_mask(none), 0u);
    EXPECT_FALSE(ai_team_hates(none, 0));
    EXPECT_FALSE(ai_team_hates(ai_team::TEAM_HATE_ALL, none));
    EXPECT_FALSE(ai_team_likes(none, none));
    // Without a team all three questions answer false, so "neither hates nor likes" does not imply
    // neutral.
    EXPECT_FALSE(ai_team_is_neutral(none, 0));
    EXPECT_FALSE(ai_team_is_neutral(0, none));
    EXPECT_FALSE(ai_team_in_group(none, ai_team_group_all));
    const ai_team_relations before = g_ai_team_relations;
    ai_team_set_hates(none, 1);
    ai_team_set_hates(1, none);
    ai_team_set_likes(none, 1);
    ai_team_set_likes(1, none);
    ai_team_clear_hates(1, none);
    ai_team_clear_likes(1, none);
    EXPECT_EQ(std::memcmp(&before, &g_ai_team_relations, sizeof before), 0);
  }
}

TEST_F(AiTeamRelations, HeroResetRestoresHisRelationsAndKeepsOthers) {
  using namespace ai_team;
  EXPECT_TRUE(ai_team_in_group(TEAM_QUELLAN, ai_team_group_law));
  EXPECT_TRUE(ai_team_in_group(TEAM_SPECIAL_A, ai_team_group_law));
  EXPECT_TRUE(ai_team_in_group(TEAM_GANG_D, ai_team_group_villains));
  EXPECT_FALSE(ai_team_in_group(TEAM_SYMBIOTE_POD, ai_team_group_villains));
  // The first and third edits involve QUELLAN, once in another team's row and once in his own, and
  // the reset has to undo both. The second is between two gangs and has to survive.
  ai_team_set_hates(TEAM_POLICE, TEAM_QUELLAN);
  ai_team_set_likes(TEAM_GANG_A, TEAM_GANG_B);
  ai_team_set_likes(TEAM_QUELLAN, TEAM_BOSS);

  ai_team_relations_reset();
  EXPECT_FALSE(ai_team_in_group(TEAM_QUELLAN, ai_team_group_law));
  EXPECT_FALSE(ai_team_in_group(TEAM_SPECIAL_A, ai_team_group_law));
  EXPECT_TRUE(ai_team_in_group(TEAM_POLICE, ai_team_group_law));
  EXPECT_TRUE(ai_team_likes(TEAM_POLICE, TEAM_QUELLAN));
  EXPECT_FALSE(ai_team_hates(TEAM_POLICE, TEAM_QUELLAN));
  EXPECT_TRUE(ai_team_hates(TEAM_QUELLAN, TEAM_BOSS));
  EXPECT_FALSE(ai_team_likes(TEAM_QUELLAN, TEAM_BOSS));
  // By default GANG_A hates GANG_B, so a reset that simply rebuilt the whole table would fail
  // here.
  EXPECT_TRUE(ai_team_likes(TEAM_GANG_A, TEAM_GANG_B));
  EXPECT_TRUE(ai_team_hates(TEAM_SYMBIOTE, TEAM_QUELLAN));
}

TEST_F(AiTeamRelations, GaugesRiseByTheirRateClampedOrFillAtANegativeRateAndRestartTheirTimer) {
  using namespace ai_team;
  struct row {
    float value, rate, amount;
    float want;
  };
  // Before clamping, value + rate x amount gives 0.75, 1.25 and -1.5 for the first three rows. The
  // last row adds an amount of 0, which shows that the fill depends on the rate alone.
  const row rows[] = {
      {0.25f, 0.5f, 1.0f, 0.75f},
      {0.75f, 0.5f, 1.0f, 1.0f},   // clamped at 1
      {0.5f, 0.5f, -4.0f, 0.0f},   // clamped at 0
      {0.1f, -1.0f, 0.0f, 1.0f},   // a negative rate fills it
  };
  for (uint32_t gauge : {ai_team_gauge_a, ai_team_gauge_b})
    for (const row& r : rows) {
      // A gauge is three neighbouring floats of the row, value, rate and timer: gauge a takes
      // entries 0 to 2 and gauge b entries 3 to 5.
      float* g = &g_ai_team_relations.rows[TEAM_GANG_A].ramp_values[gauge];
      float* other = &g_ai_team_relations.rows[TEAM_GANG_A].ramp_values[gauge == ai_team_gauge_a ? ai_team_gauge_b : ai_team_gauge_a];
      g[ai_team_gauge_value] = r.value;
      g[ai_team_gauge_rate] = r.rate;
      g[ai_team_gauge_timer] = 3.0f;
      other[ai_team_gauge_value] = 0.5f;
      other[ai_team_gauge_timer] = 3.0f;
      if (gauge == ai_team_gauge_a)
        ai_team_table_add_gauge_a(TEAM_GANG_A, r.amount);
      else
        ai_team_table_add_gauge_b(TEAM_GANG_A, r.amount);
      EXPECT_FLOAT_EQ(g[ai_team_gauge_value], r.want) << gauge << " " << r.value << " " << r.rate;
      EXPECT_EQ(g[ai_team_gauge_timer], 0.0f);
      EXPECT_EQ(other[ai_team_gauge_value], 0.5f) << "the other gauge is left alone";
      EXPECT_EQ(other[ai_team_gauge_timer], 3.0f);
    }
  // No team, or a team past the table, changes nothing.
  const ai_team_relations before = g_ai_team_relations;
  // The team is signed in these calls, so -1 is tried as well as 20 and 25.
  ai_team_table_add_gauge_a(TEAM_NONE, 1.0f);
  ai_team_table_add_gauge_b(25, 1.0f);
  ai_team_table_add_gauge_a(-1, 1.0f);
  EXPECT_EQ(std::memcmp(&before, &g_ai_team_relations, sizeof before), 0);
}

}  // namespace
