/*
 * Exercises the answer table through its function pointers, as a caller of the seats' hooks would,
 * on test actors in a fixture world. One test writes flags and target slots and reads them back
 * from the actor's basic module, then asks about AI and team. The other holds the team answers
 * against the relation functions themselves. The relations are reached through free functions, so
 * the fixture restores them after a test.
 */
#include "ai/civilian/car/ai_occupant_answers.h"

#include <gtest/gtest.h>

#include "ai/framework/ai_actor_test_support.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/modules/ai_basic_inode.h"
#include "ai/teams/ai_team_relations.h"
#include "entity/model/entity_test_support.h"

namespace {

class OccupantAnswers : public entity_test::world_fixture {
 protected:
  // Without this reset, the hatred of team 2 for team 5 set below would carry over into later
  // tests.
  void TearDown() override {
    ai_team_relations_init();
    entity_test::world_fixture::TearDown();
  }
};

// Boarding marks the character's own AI: its basic module's flags and
// target slots; a character without that module is left alone.
TEST_F(OccupantAnswers, TheSeatsWriteTheCharactersFlagsAndTargets) {
  const interfaces_game_services s = ai_occupant_answers();
  ai_test::ai_actor rider("rider", 4);
  rider.core->owner = &rider;
  auto* basic = static_cast<ai_basic_inode*>(rider.core->add_inode(new ai_basic_inode()));
  ASSERT_NE(basic, nullptr);

  s.set_ai_flag(&rider, occupant_interface::ai_flag_entering, true);
  EXPECT_TRUE(basic->get_flag(occupant_interface::ai_flag_entering));
  EXPECT_FALSE(basic->get_flag(occupant_interface::ai_flag_inside));
  s.set_ai_flag(&rider, occupant_interface::ai_flag_entering, false);
  EXPECT_FALSE(basic->get_flag(occupant_interface::ai_flag_entering));

  const vector3d door(3.0f, 0.0f, -2.0f);
  s.set_target_location(&rider, 1, &door);
  vector3d at;
  basic->get_target_position(at, 1);
  EXPECT_EQ(at.x, 3.0f);
  EXPECT_EQ(at.z, -2.0f);
  EXPECT_NE(basic->get_target_type(1), 0u);
  s.set_target_location(&rider, 1, nullptr);
  EXPECT_EQ(basic->get_target_type(1), 0u) << "no point clears the slot";

  ai_test::ai_actor bare("bare");
  bare.core->owner = &bare;
  s.set_ai_flag(&bare, occupant_interface::ai_flag_inside, true);  // no basic module: nothing
  s.set_target_location(&bare, 4, &door);
  s.set_ai_flag(nullptr, occupant_interface::ai_flag_inside, true);
  s.set_target_location(nullptr, 4, nullptr);

  EXPECT_TRUE(s.has_ai(&rider));
  EXPECT_EQ(s.ai_team(&rider), 4);
  // An actor built without a core takes the null branch: no AI, and no_team instead of a number.
  actor plain(string_hash("plain"), 0);
  EXPECT_FALSE(s.has_ai(&plain));
  EXPECT_EQ(s.ai_team(&plain), occupant_interface::no_team);
}

TEST_F(OccupantAnswers, TeamsRegardEachOtherByTheRelations) {
  const interfaces_game_services s = ai_occupant_answers();
  ai_team_set_hates(2, 5);
  struct row {
    int32_t team, other;
    bool hates;
  };
  // The reverse pair 5, 2 is compared with ai_team_hates, so the test does not presume that hatred
  // is mutual. The rows with -1 need the sign test before the cast, since -1 as uint32_t would be
  // team 4294967295.
  const row rows[] = {{2, 5, true}, {5, 2, ai_team_hates(5, 2)}, {2, 3, ai_team_hates(2, 3)}, {-1, 5, false},
                      {2, -1, false}, {occupant_interface::no_team, 5, false}};
  for (const row& r : rows) EXPECT_EQ(s.team_hates(r.team, r.other), r.hates) << r.team << " " << r.other;
  EXPECT_EQ(s.team_likes(3, 3), ai_team_likes(3, 3));
  EXPECT_FALSE(s.team_likes(-1, 3));
}

}  // namespace
