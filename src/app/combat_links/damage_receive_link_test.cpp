// The damage path's calls answered by the areas that exist, seen through
// receive_damage: the victim's AI flag, the lock threshold once the summon
// manager is there, a vehicle's last attacker and the hero's credit for
// hurting a car with an enemy inside, the seats emptied by a car destroyed
// in a death; and the damage lock's rank against the AI and seat locks.

#include "app/entity_links/interfaces_game_link.h"
#include "app/combat_links/damage_receive_link.h"
#include "interfaces/base/interfaces_game.h"
#include "app/city_links/vehicle_link.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>

#include "ai/framework/ai_actor_test_support.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_flag_set.h"
#include "ai/framework/actor_core/info_node.h"
#include "ai/framework/actor_core/module_kinds.h"
#include "core/jobs/job_queue.h"
#include "core/locks/recursive_lock.h"
#include "entity/actor/actor.h"
#include "entity/actor/actor_services.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/damage/damage_queries.h"
#include "interfaces/damage/hits/damage_receive.h"
#include "interfaces/damage/damage_services.h"
#include "interfaces/occupant_interface.h"
#include "interfaces/vehicle/vehicle_damage.h"
#include "interfaces/vehicle/vehicle_test_support.h"
#include "fixtures/missions/quest_writer.h"
#include "fixtures/packs/byte_writer.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/mash/mash_object.h"
#include "world/missions/mission_manager.h"
#include "world/missions/quests/quest_manager.h"
#include "world/missions/quests/quest_resources.h"
#include "world/peds/spawn_tables/tables/spawn_table_manager.h"
#include "world/peds/summon_manager.h"
#include "world/weapons/weapon_interface.h"

namespace {

// What the link answers, set over the table in force (as the game's one
// installer sets it with the other links' answers).
void install_damage_receive_answers() {
  interfaces_game_services s = interfaces_game();
  damage_receive_answers(s);
  interfaces_game.install(s);
}

}  // namespace


namespace {

constexpr uint32_t damaged_flag = 105;

// The basic behaviour module, present by kind only.
class basic_module : public info_node {
 public:
  uint32_t get_class_hash() const override { return compute_string_hash(module_kind_class_name(36)); }
};

// The basic module's AI flags, until the basic module class holds them.
std::map<ai_core*, ai_flag_set>& flag_sets() {
  static std::map<ai_core*, ai_flag_set> sets;
  return sets;
}
ai_flag_set* basic_flags(ai_core* core) { return &flag_sets()[core]; }

using ai_test::ai_actor;

// An actor with a real AI core of a team and a basic module.
std::unique_ptr<ai_actor> basic_ai_actor(const char* name, uint32_t team) {
  auto a = std::make_unique<ai_actor>(name, team);
  a->core->add_inode(new basic_module());
  return a;
}

class damage_receive_link : public vehicle_test::car_fixture {
 protected:
  void SetUp() override {
    car_fixture::SetUp();
    ai_set_basic_flags_lookup(basic_flags);
    saved_summons = g_summon_manager;
    g_summon_manager = nullptr;
  }
  void TearDown() override {
    interfaces_game.reset();
    remove_damage_receive_services();
    g_summon_manager = saved_summons;
    actors.clear();
    flag_sets().clear();
    ai_set_basic_flags_lookup(nullptr);
    car_fixture::TearDown();
  }

  ai_actor* make_actor(const char* name, uint32_t team, int32_t hit_points) {
    actors.push_back(basic_ai_actor(name, team));
    ai_actor* a = actors.back().get();
    a->flags |= entity_base::flag_visible;
    damage_interface* d = create_damage_interface_on_demand(a);
    d->hit_points.reset(hit_points, 0, 1000);
    return a;
  }

  static int32_t hit(entity_base* victim, entity_base* by, int32_t damage, entity_base* source = nullptr) {
    const vector3d at(0, 0, 0), dir(0, 0, 1);
    return damage_interface_of(victim)->receive_damage(by, source, damage, 0.0f, 0, 2, nullptr, nullptr, at, dir, 0,
                                                       string_hash(), at, damage_zone_none, 0, nullptr, 0);
  }
  static bool damaged(ai_actor* a) { return basic_flags(a->core)->get(damaged_flag); }

  summon_manager* saved_summons = nullptr;
  std::vector<std::unique_ptr<ai_actor>> actors;
};

TEST_F(damage_receive_link, AHitThatLeavesTheVictimAliveSetsItsBasicModulesDamagedFlag) {
  ai_actor* victim = make_actor("victim", 4, 100);
  ai_actor* thug = make_actor("thug", 5, 100);
  hit(victim, thug, 10);
  EXPECT_FALSE(damaged(victim)) << "the default only records the call";

  install_damage_receive_answers();
  hit(victim, thug, 10);
  EXPECT_TRUE(damaged(victim));
  EXPECT_FALSE(damaged(thug));

  // A killing blow tells the death instead.
  basic_flags(victim->core)->set(damaged_flag, false);
  hit(victim, thug, 1000);
  ASSERT_LE(damage_interface_of(victim)->hit_points.current, 0);
  EXPECT_FALSE(damaged(victim));
}

// The lock threshold only holds while the summon manager exists: an
// ordinary attacker's blow of 80 (halved between two non-hero actors)
// leaves 50 of 60 hit points, not 20.
TEST_F(damage_receive_link, TheLockThresholdHoldsOnceTheSummonManagerExists) {
  install_damage_receive_answers();
  ai_actor* victim = make_actor("victim", 4, 60);
  ai_actor* thug = make_actor("thug", 5, 100);
  damage_interface_of(victim)->lock_threshold = 50;
  hit(victim, thug, 80);
  EXPECT_EQ(damage_interface_of(victim)->hit_points.current, 20) << "no summon manager";

  summon_manager summons;
  g_summon_manager = &summons;
  damage_interface_of(victim)->hit_points.set(60);
  hit(victim, thug, 80);
  EXPECT_EQ(damage_interface_of(victim)->hit_points.current, 50);
  g_summon_manager = nullptr;
}

TEST_F(damage_receive_link, AWeaponNamesTheCharacterHoldingIt) {
  install_damage_receive_answers();
  ai_actor* holder = make_actor("holder", 5, 100);
  actors.push_back(basic_ai_actor("gun", 20));
  entity_base* gun = actors.back().get();
  weapon_interface* w = create_weapon_interface_on_demand(gun);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(interfaces_game().weapon_holder_of(gun), nullptr) << "held by nobody";
  w->holder = holder->handle;
  EXPECT_EQ(interfaces_game().weapon_holder_of(gun), holder);
  const uint32_t gone = holder->handle;
  actors.erase(actors.begin());
  w->holder = gone;
  EXPECT_EQ(interfaces_game().weapon_holder_of(gun), nullptr) << "the holder is gone";
}

TEST_F(damage_receive_link, ACarKeepsItsLastAttackerAndTheHeroIsCreditedOnlyWithAHatedOccupant) {
  install_damage_receive_answers();
  interfaces_game_services teams = interfaces_game();
  teams.has_ai = [](entity_base*) { return true; };
  teams.ai_team = [](entity_base* e) { return static_cast<int32_t>(ai_core_of(e)->team); };
  teams.team_hates = [](int32_t team, int32_t other) { return team == 1 && other == 2; };
  scoped_install<interfaces_game_services> seat_hooks(interfaces_game, teams);
  actor_ai_services hero_team{};
  hero_team.team = [](const ai_core* core) { return ai_core_get_team(core); };
  scoped_install<actor_ai_services> ai_teams(actor_ai, hero_team);

  vehicle* car = load_car();
  ASSERT_NE(car, nullptr);
  create_damage_interface_on_demand(car)->hit_points.reset(500, 0, 500);
  ai_actor* hero = make_actor("hero", 1, 100);
  hero->set_hero(true);
  damage_interface* hero_damage = damage_interface_of(hero);

  hit(car, hero, 10);
  EXPECT_EQ(car->last_attacker, hero->handle);
  EXPECT_FLOAT_EQ(car->last_attacker_timer, vehicle_last_attacker_time);
  EXPECT_EQ(hero_damage->damage_dealt, 0) << "an empty car";

  ai_actor* friendly = make_actor("friend", 1, 100);
  occupant_interface* seats = create_occupant_interface_on_demand(car);
  seats->add_occupant(friendly, 0);
  hit(car, hero, 10);
  EXPECT_EQ(hero_damage->damage_dealt, 0) << "nobody the hero's team hates";

  seats->add_occupant(make_actor("enemy", 2, 100), 1);
  hit(car, hero, 10);
  EXPECT_GT(hero_damage->damage_dealt, 0);
}

// A blow the damage path marks as a vehicle's reaches the quests as their
// special hit: an objective of damage with that flag (kind 14) advances on
// such a blow only.
TEST_F(damage_receive_link, AVehiclesBlowIsTheQuestsSpecialHit) {
  static const bool ready = [] {
    bind_quest_mash_classes();
    register_mash_classes();
    return true;
  }();
  (void)ready;
  install_damage_receive_answers();
  mission_manager missions;
  missions.state = ms_between_missions;
  spawn_table_manager tables;
  quest_manager qm;
  mission_manager* saved_missions = g_mission_manager;
  spawn_table_manager* saved_tables = g_spawn_table_manager;
  quest_manager* saved_quests = g_quest_manager;
  g_mission_manager = &missions;
  g_spawn_table_manager = &tables;
  g_quest_manager = &qm;
  std::vector<quest_desc> quests = quest_kit_quests();
  quests[3].objectives[0] = quest_objective_desc{14, "", 5, "HITS"};
  fixture_buffer group_image(quest_descriptions_image(0, quests));
  fixture_buffer list_image(quest_list_image(quest_kit_list()));
  quest_descriptions* group = mash_fixup_resource<quest_descriptions>(group_image.data(), group_image.size());
  quest_list* list = mash_fixup_resource<quest_list>(list_image.data(), list_image.size());
  ASSERT_NE(group, nullptr);
  ASSERT_NE(list, nullptr);
  list->groups.data[0].descriptions = group;
  qm.init_with_list(list);
  qm.frame(0.1f);
  const int32_t series = qm.find_quest_index(quests[3].name.c_str());
  ASSERT_GE(series, 0);
  ai_actor* victim = make_actor("victim", 4, 100);
  interfaces_game().quest_damage_dealt(0, victim, 10, false, false);
  EXPECT_EQ(qm.quests[series].counter[0], 0) << "an ordinary blow";
  interfaces_game().quest_damage_dealt(0, victim, 10, false, true);
  EXPECT_EQ(qm.quests[series].counter[0], 1) << "a vehicle's blow";
  qm.shutdown();
  list->release_members();
  group->release_members();
  g_quest_manager = saved_quests;
  g_spawn_table_manager = saved_tables;
  g_mission_manager = saved_missions;
}

// The game's seats ask the AI core whether an occupant has AI and its team;
// a plain entity has neither.
TEST_F(damage_receive_link, TheSeatsReadAnOccupantsAiAndTeamFromItsCore) {
  install_interfaces_game();
  ai_actor* rider = make_actor("rider", 2, 100);
  actor plain(string_hash("plain"), 0);
  EXPECT_TRUE(interfaces_game().has_ai(rider));
  EXPECT_EQ(interfaces_game().ai_team(rider), 2);
  EXPECT_FALSE(interfaces_game().has_ai(&plain));
  EXPECT_EQ(interfaces_game().ai_team(&plain), occupant_interface::no_team);
  remove_interfaces_game();
}

// A car destroyed in a death empties its seats under the damage lock: the
// seat lock ranks after it, so the ejection's own hit goes through.
TEST_F(damage_receive_link, ACarDestroyedByAHitThrowsItsOccupantsOut) {
  install_damage_receive_answers();
  vehicle* car = load_car();
  ASSERT_NE(car, nullptr);
  vehicle_register_event_handlers(car);
  create_damage_interface_on_demand(car)->hit_points.reset(5, 0, 500);
  ai_actor* rider = make_actor("rider", 2, 100);
  occupant_interface* seats = create_occupant_interface_on_demand(car);
  seats->add_occupant(rider, 1);
  ai_actor* thug = make_actor("thug", 5, 100);
  hit(car, thug, 50);
  EXPECT_EQ(seats->get_actor_in_seat(1), nullptr);
  EXPECT_EQ(damage_interface_of(rider)->hit_points.current, 99) << "the ejection's hit of 1";
}

TEST(DamageLockRank, TheDamageLockMayOnlyBeTakenBeforeTheAiAndSeatLocks) {
  EXPECT_TRUE(damage_lock_order_allows_entry());
  {
    damage_lock_scope damage;
    recursive_lock_guard ai(&global_recursive_locks[1]);
    occupant_lock_enter();
    EXPECT_TRUE(damage_lock_order_allows_entry()) << "entering again";
    occupant_lock_leave();
  }
  {
    recursive_lock_guard ai(&global_recursive_locks[1]);
    EXPECT_FALSE(damage_lock_order_allows_entry());
  }
  occupant_lock_enter();
  EXPECT_FALSE(damage_lock_order_allows_entry());
  occupant_lock_leave();
  EXPECT_TRUE(damage_lock_order_allows_entry());
}

// The AI frame's own hold of the actor-list lock is lent to the jobs its
// thread runs while the frame is open: inside a job the damage lock may be
// taken under it, as on a worker; outside a job, or under a hold the job
// took itself, or once the frame has closed, it may not.
TEST(DamageLockRank, TheAiFramesOwnHoldDoesNotCountInsideAJobItsThreadRuns) {
  ai_frame_open();
  EXPECT_FALSE(damage_lock_order_allows_entry()) << "the frame itself, outside a job";
  {
    jq_callback_scope job;
    EXPECT_TRUE(damage_lock_order_allows_entry()) << "a job of the frame";
    {
      recursive_lock_guard own(&global_recursive_locks[1]);
      EXPECT_FALSE(damage_lock_order_allows_entry()) << "the job's own hold";
    }
    occupant_lock_enter();
    EXPECT_FALSE(damage_lock_order_allows_entry()) << "the seat lock still ranks after";
    occupant_lock_leave();
    damage_lock_scope damage;  // taken without tripping the order check
  }
  ai_frame_close();
  {
    recursive_lock_guard ai(&global_recursive_locks[1]);
    jq_callback_scope job;
    EXPECT_FALSE(damage_lock_order_allows_entry()) << "no frame open";
  }
}

#ifndef NDEBUG
TEST(DamageLockRankDeathTest, TakingTheDamageLockUnderTheAiLockStops) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        recursive_lock_guard ai(&global_recursive_locks[1]);
        damage_lock_scope damage;
      },
      "damage lock taken under the AI actor-list lock");
}
#endif

}  // namespace
