#include "ai/teams/team_lists.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ai/framework/ai_actor_test_support.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/teams/ai_team_relations.h"
#include "entity/model/entity_test_support.h"

namespace {

std::vector<ai_core*> visit(team_lists::team_query q) {
  std::vector<ai_core*> out;
  for (; !q.is_done(); q.next()) out.push_back(q.get());
  return out;
}

class TeamLists : public ::testing::Test {
 protected:
  ai_core* make(uint32_t team) {
    cores.push_back(std::make_unique<ai_core>());
    cores.back()->team = team;
    return cores.back().get();
  }
  void TearDown() override {
    cores.clear();
    ai_team_lists().rebuild();
  }
  std::vector<std::unique_ptr<ai_core>> cores;
};

TEST_F(TeamLists, RebuildFilesActiveBeforeLightAndLeavesOutSuspendedAndTeamless) {
  ai_core* light = make(5);
  ai_core* a = make(5);
  ai_core* asleep = make(5);
  ai_core* teamless = make(20);
  ai_core* b = make(2);
  ai_active_list.remove(light->link);
  ai_light_list.push_back(light->link);
  asleep->flags |= ai_core_flags::suspended;
  ai_team_lists().rebuild();
  EXPECT_EQ(ai_team_lists().members(5), (std::vector<ai_core*>{a, light}));
  EXPECT_EQ(ai_team_lists().members(2), (std::vector<ai_core*>{b}));
  (void)teamless;
  // Every core of the lists sits in at most one team list.
  size_t filed = 0;
  for (const auto& l : ai_team_lists().lists) filed += l.size();
  EXPECT_EQ(filed, 3u);
  ai_light_list.remove(light->link);
  ai_active_list.push_back(light->link);
}

TEST_F(TeamLists, QueriesVisitTheMaskedTeamsInTeamOrder) {
  ai_core* five_a = make(5);
  ai_core* two = make(2);
  ai_core* five_b = make(5);
  ai_core* nine = make(9);
  ai_team_lists().rebuild();
  struct query_case {
    uint32_t mask;
    std::vector<ai_core*> expected;
  };
  const query_case cases[] = {
      {0u, {}},
      {1u << 7 | 1u << 19, {}},          // only empty teams
      {1u << 5, {five_a, five_b}},
      {1u << 9 | 1u << 2, {two, nine}},  // by team, not by mask order
      {1u << 3 | 1u << 5, {five_a, five_b}},
      {0xFFFFFFFFu, {two, five_a, five_b, nine}},  // bits past 19 name no team
  };
  for (const query_case& c : cases) {
    SCOPED_TRACE(c.mask);
    EXPECT_EQ(visit(team_lists::team_query(c.mask)), c.expected);
  }
  EXPECT_TRUE(team_lists::team_query().is_done());
}

// A search over a crowd walks each team's list itself and moves on by team:
// the query is done right after the last team with members, whatever
// position the walk left, and skips the mask's empty teams.
TEST_F(TeamLists, WalkingByTeamVisitsEachMaskedTeamOnceAndThenIsDone) {
  make(2);
  make(5);
  make(5);
  make(19);
  ai_team_lists().rebuild();
  struct walk_case {
    uint32_t mask;
    std::vector<int32_t> teams;
  };
  const walk_case cases[] = {
      {0u, {}},
      {1u << 3 | 1u << 4, {}},
      {1u << 2 | 1u << 3 | 1u << 5, {2, 5}},
      {1u << 19, {19}},
      {0xFFFFFFFFu, {2, 5, 19}},
  };
  for (const walk_case& c : cases) {
    SCOPED_TRACE(c.mask);
    team_lists::team_query q(c.mask);
    std::vector<int32_t> teams;
    std::vector<uint32_t> counts;
    for (q.first(); !q.is_done() && teams.size() < 8; q.next_team_after_walk()) {
      teams.push_back(q.team);
      counts.push_back(q.count);
    }
    EXPECT_EQ(teams, c.teams);
    for (size_t i = 0; i < teams.size(); ++i) EXPECT_EQ(counts[i], ai_team_lists().members(teams[i]).size());
    EXPECT_TRUE(q.is_done());
    EXPECT_GE(q.team, 20);
    // Asked again from the start, it walks the same teams.
    q.first();
    EXPECT_EQ(q.is_done(), c.teams.empty());
    if (!c.teams.empty()) {
      EXPECT_EQ(q.team, c.teams.front());
    }
  }
}

TEST_F(TeamLists, HatedAndLikedQueriesFollowTheRelationsAndNoTeamHatesNobody) {
  ai_team_relations_init();
  ai_core* cop = make(ai_team::TEAM_POLICE);
  ai_core* gang = make(ai_team::TEAM_GANG_A);
  ai_core* civilian = make(ai_team::TEAM_CIVILIAN);
  ai_core* teamless = make(20);
  ai_team_lists().rebuild();
  EXPECT_EQ(visit(team_lists::team_query(cop, false)), (std::vector<ai_core*>{gang}));
  EXPECT_EQ(visit(team_lists::team_query(cop, true)), (std::vector<ai_core*>{cop, civilian}));
  EXPECT_EQ(visit(team_lists::team_query(gang, false)), (std::vector<ai_core*>{cop}));
  EXPECT_TRUE(team_lists::team_query(teamless, false).is_done());
  EXPECT_TRUE(team_lists::team_query(teamless, true).is_done());
  EXPECT_TRUE(team_lists::team_query(nullptr, false).is_done());
  // A setter is seen by the next query.
  ai_team_set_hates(ai_team::TEAM_POLICE, ai_team::TEAM_CIVILIAN);
  EXPECT_EQ(visit(team_lists::team_query(cop, false)), (std::vector<ai_core*>{civilian, gang}));
  ai_team_relations_init();
}

TEST_F(TeamLists, EachMembersActorIsFiledBesideItThroughRebuildsAndDepartures) {
  // Stand-in owners: the lists only hand the pointers on.
  int tags[4] = {};
  auto owner = [&](int i) { return reinterpret_cast<actor*>(&tags[i]); };
  ai_core* a = make(5);
  ai_core* b = make(5);
  ai_core* ownerless = make(5);
  ai_core* c = make(2);
  a->owner = owner(0);
  b->owner = owner(1);
  c->owner = owner(3);
  ai_team_lists().rebuild();
  EXPECT_EQ(ai_team_lists().member_actors(5), (std::vector<actor*>{owner(0), owner(1), nullptr}));
  EXPECT_EQ(ai_team_lists().member_actors(2), (std::vector<actor*>{owner(3)}));
  (void)ownerless;

  // A core that goes takes its actor's entry with it, the rest keep step.
  cores.erase(cores.begin() + 1);
  EXPECT_EQ(ai_team_lists().members(5), (std::vector<ai_core*>{a, ownerless}));
  EXPECT_EQ(ai_team_lists().member_actors(5), (std::vector<actor*>{owner(0), nullptr}));

  ai_team_lists().clear();
  for (uint32_t t = 0; t < ai_team_count; ++t) {
    EXPECT_TRUE(ai_team_lists().members(t).empty());
    EXPECT_TRUE(ai_team_lists().member_actors(t).empty());
  }
}

class TeamListPositions : public entity_test::world_fixture {
 protected:
  void TearDown() override {
    ai_team_lists().clear();
    entity_test::world_fixture::TearDown();
  }
  // Entry for entry beside the members, the place each actor reads its
  // position from, and nothing for a core without an actor.
  static void expect_places_beside_members(uint32_t team, const char* when) {
    const team_lists& lists = ai_team_lists();
    const float* const* places = lists.member_positions(team);
    ASSERT_NE(places, nullptr) << when;
    const auto& actors = lists.member_actors(team);
    ASSERT_EQ(actors.size(), lists.members(team).size()) << when;
    for (size_t i = 0; i < actors.size(); ++i)
      EXPECT_EQ(places[i], actors[i] != nullptr ? actors[i]->abs_position_storage() : nullptr) << when << " " << i;
  }
};

TEST_F(TeamListPositions, EachMembersPlaceFollowsDeparturesAndMovesOfWhereItLives) {
  std::unique_ptr<ai_test::ai_actor> members[3];
  for (int i = 0; i < 3; ++i) {
    members[i] = std::make_unique<ai_test::ai_actor>(("m" + std::to_string(i)).c_str(), 5);
    members[i]->core->owner = members[i].get();
    members[i]->set_abs_position(vector3d(static_cast<float>(i), 0.0f, 0.0f));
  }
  auto ownerless = std::make_unique<ai_core>();
  ownerless->team = 5;
  ai_team_lists().rebuild();
  expect_places_beside_members(5, "built");
  ASSERT_EQ(ai_team_lists().member_positions(5)[3], nullptr);

  // A member that goes while the places are known: the rest keep step.
  ai_team_lists().forget(members[1]->core);
  expect_places_beside_members(5, "after a departure");
  // A member that starts a motion record is read from the record from then on.
  members[2]->apply_relative_translation(vector3d(0.0f, 0.0f, 0.0f), 0.1f);
  expect_places_beside_members(5, "after a motion record");
  ai_team_lists().rebuild();
  expect_places_beside_members(5, "rebuilt");
}

}  // namespace
