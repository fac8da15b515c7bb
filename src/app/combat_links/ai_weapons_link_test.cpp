/*
 * Runs the AI's weapon calls and a grenade blast's AI questions against real entities, with the
 * link's answers installed. The fixture puts the AI world services in for each test. One test
 * writes through the AI's refs and reads the world's interfaces back, and the other way round. The
 * other lends the blast answers to the world's game table and asks them about actors with and
 * without an AI core.
 */
#include "app/combat_links/ai_weapons_link.h"

#include <gtest/gtest.h>

#include "ai/combat/moves/move_weapon_fire.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/teams/ai_team_relations.h"
#include "ai/weapons/ai_fire_weapon.h"
#include "ai/weapons/ai_weapon_interfaces.h"
#include "app/ai_links/ai_world_link.h"
#include "entity/actor/actor.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity.h"
#include "entity/model/entity_test_support.h"
#include "world/weapons/grenades/grenade.h"
#include "world/weapons/weapon_interface.h"

namespace {

class AiWeaponsLink : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    install_ai_world_services();
  }
  // Undoes SetUp in reverse, so the services are gone before the world they answer from.
  void TearDown() override {
    remove_ai_world_services();
    world_fixture::TearDown();
  }
};

// The AI's view of a weapon entity is the world's weapon and gun interface,
// answered through the AI world link.
TEST_F(AiWeaponsLink, TheAiReadsAndWritesTheWorldsWeaponInterfaces) {
  actor holder(string_hash("holder"), 0);
  entity rifle;
  weapon_interface* w = create_weapon_interface_on_demand(&rifle);
  auto* gun = static_cast<gun_weapon_interface*>(interface_table_get_or_create(
      &rifle, interface_type_gun_weapon, []() -> generic_interface* { return new gun_weapon_interface(); }));
  ASSERT_NE(w, nullptr);
  ASSERT_NE(gun, nullptr);
  // Set straight on the world's interface, so the reads through the ref below prove both sides
  // share one object.
  w->weapon_flags = weapon_kind_flag::one_handed;
  w->flags = weapon_flag::has_aim_beam;

  const weapon_ref ref = weapon_ref::of(&rifle);
  ASSERT_TRUE(ref);
  EXPECT_TRUE(weapon_has_gun(&rifle));
  EXPECT_FALSE(weapon_has_thrown(&rifle));
  EXPECT_EQ(ref.weapon_flags(), weapon_kind_flag::one_handed);
  ref.set_holder(holder.handle);
  EXPECT_EQ(w->holder, holder.handle);
  EXPECT_EQ(ref.get_holder(), &holder);
  ref.set_in_hand(true);
  EXPECT_TRUE(ref.is_in_hand());
  gun_ref::of(&rifle).start_aim_beam();
  EXPECT_TRUE(w->flags & weapon_flag::aim_beam_on);
  ref.set_holstered(false);
  EXPECT_FALSE(ref.is_in_hand());

  // A scripted shot: an empty clip of 6 gets one round, the aim is stored.
  gun->clip_size = 6;
  gun->rounds = 0;
  ASSERT_TRUE(fire_weapon(&holder, rifle.handle, 0, true, 0, vector3d(0, 0, 9)));
  EXPECT_EQ(gun->shots_fired, 1u);
  EXPECT_EQ(gun->rounds, 0) << "the refilled round is spent";
  EXPECT_EQ(gun->aim_point_set, 1);
  EXPECT_FLOAT_EQ(gun->aim_point.z, 9.0f);
  EXPECT_EQ(weapon_gun_cool_down(&rifle), 0.0f) << "every gun is ready to fire";
}

// A grenade's blast sees the victims' AI cores and their teams' relations
// through the link.
TEST_F(AiWeaponsLink, TheBlastAsksTheAiWhoHasACoreAndWhichTeamsLikeEachOther) {
  ai_team_relations_init();
  // An actor wired to an AI core on a given team. The pointers aim at the struct's own members, so
  // a copy would still point into the original.
  struct body {
    explicit body(uint32_t team) : a(string_hash("body"), 0) {
      core.owner = &a;
      core.team = team;
      holder.core = &core;
      a.ai_holder = &holder;
    }
    // Members die in reverse order, holder and core before the actor, so the actor's pointer is
    // cleared first and its destructor finds no dead holder.
    ~body() { a.ai_holder = nullptr; }
    actor a;
    ai_core core;
    ai_holder holder{};
  };
  body thrower(4), friend_of(5), stranger(6);
  actor plain(string_hash("plain"), 0);
  ai_team_set_likes(4, 5);
  // Starts from a copy of the table in force, so entries the link leaves alone keep their current
  // answers.
  world_game_services answers = world_game();
  grenade_blast_ai_answers(answers);
  scoped_install<world_game_services> blast(world_game, answers);
  EXPECT_TRUE(world_game().has_ai(&thrower.a));
  EXPECT_FALSE(world_game().has_ai(&plain));
  // Team 4 was told to like 5 and nothing was said of 6, hence true here and false for the
  // stranger.
  EXPECT_TRUE(world_game().team_likes(&thrower.a, &friend_of.a));
  EXPECT_FALSE(world_game().team_likes(&thrower.a, &stranger.a));
  EXPECT_FALSE(world_game().team_likes(&thrower.a, &plain)) << "a victim without AI is nobody's friend";
  EXPECT_FALSE(world_game().team_likes(&plain, &friend_of.a));
  // Clears the like set above, since the relations outlive this test.
  ai_team_relations_init();
}

}  // namespace
