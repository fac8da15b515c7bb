/*
 * Runs the three target commands and their shared searches against small worlds of actors, then
 * checks which actor ends up in which slot of the owner. A fixture wipes the team relations, sets
 * a few of its own and creates the owner. A test then adds members, rebuilds the team lists with
 * ready() and calls execute() on the owner's main controller. Lists must be rebuilt after the last
 * member is added, while later moves of a member are still seen. The hero handle and the victim
 * list are globals, because the installed callbacks capture nothing. Later tests cover
 * construction from behaviour text with default arguments and a controller that belongs to no
 * actor.
 */
#include "ai/slim/classes/target_slots/slim_target_commands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_framework_nodes.h"
#include "ai/framework/states/bases/ai_damage_services.h"
#include "ai/slim/build/slim_built_objects.h"
#include "ai/slim/build/slim_real_builder.h"
#include "ai/slim/build/slim_text_build_test_support.h"
#include "ai/slim/classes/target_slots/slim_team_actor_test_support.h"
#include "ai/slim/runtime/controller_test_support.h"
#include "ai/slim/runtime/slim_manager.h"
#include "ai/targets/ai_simple_target.h"
#include "ai/teams/ai_team_relations.h"
#include "ai/teams/team_lists.h"
#include "core/strings/string_hash.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity.h"
#include "entity/model/entity_math.h"
#include "fixtures/support/debug_capture.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/damage/damage_queries.h"
#include "interfaces/script_data_interface.h"
#include "resources/classes/mash_name_hash.h"

namespace {

using namespace slim;
using slim_test::slim_actor;

constexpr uint32_t owner_team = 1;
constexpr uint32_t hero_team = 0;
constexpr uint32_t civilians = 3;

// Handle that the hero source installed in SetUp returns. 0 means there is no hero, which is how
// tests start until hero_at() runs.
uint32_t g_hero = 0;

// Stands in for the civilian AI module the pedestrian filter asks for.
class civilian_module : public info_node {
 public:
  uint32_t get_class_hash() const override { return mash_name_hash("ai_civilian_inode"); }
};

// An entity that only answers yes to is_vehicle(). Tests put it in slot 23 or slot 9 of another
// actor to watch a pick being handed on to it.
class vehicle_entity : public entity {
 public:
  bool is_vehicle() const override { return true; }
};

// What the replaced victim gathering returns in the kind 5 test. The pointers are not owned and
// name entities local to that test, so TearDown empties the list.
std::vector<entity_base*> g_victims;

// The owner is never given a position, and the expected picks and distances take it to stand at
// the origin. A member's x (or z) is therefore its distance from the owner.
class TargetCommands : public slim_test::slim_world {
 protected:
  // The base world comes first, then the services, then the relations, because actors are created
  // on top of all of them.
  void SetUp() override {
    slim_test::slim_world::SetUp();
    install_actor_ai_services();
    ai_team_relations_init();
    // Drops every relation the init call may have filled in, so that only the few pairs set below
    // decide who is enemy or friend.
    for (uint32_t a = 0; a < 20; ++a)
      for (uint32_t b = 0; b < 20; ++b) {
        ai_team_clear_hates(a, b);
        ai_team_clear_likes(a, b);
      }
    // The owner's team hates two gangs and the civilians, likes team 2 and
    // the civilians; the hero's team hates team 5 and likes team 4.
    for (uint32_t t : {6u, 7u, civilians}) ai_team_set_hates(owner_team, t);
    // Civilians are on both lists on purpose: a search for enemies or friends that failed to leave
    // them out would pick a nearby pedestrian.
    for (uint32_t t : {2u, civilians}) ai_team_set_likes(owner_team, t);
    ai_team_set_hates(hero_team, 5);
    ai_team_set_likes(hero_team, 4);
    // The source reads g_hero at each call, so a test can name its hero after this point.
    ai_set_hero_handle_source([] { return g_hero; });
    owner = std::make_unique<slim_actor>("owner");
    owner->a.core->team = owner_team;
    owner->a.core->alive = 1;
  }
  // Actors and owner go before the base world is torn down. The hero source, the hero target and
  // the relation table outlive a single test, so they are reset here to keep one test from
  // affecting the next.
  void TearDown() override {
    g_victims.clear();
    actors.clear();
    owner.reset();
    ai_set_hero_handle_source(nullptr);
    destroy_hero_target();
    g_hero = 0;
    ai_team_relations_init();
    slim_test::slim_world::TearDown();
  }

  // A member that every base filter lets through: visible, alive,
  // AI-targetable; a civilian-team member runs civilian AI.
  slim_actor* add(const char* name, uint32_t team, float x, float z = 0.0f) {
    // Members are held by pointer, so the returned address stays good while the vector grows. It
    // ends when actors is cleared.
    actors.push_back(std::make_unique<slim_actor>(name));
    slim_actor* s = actors.back().get();
    slim_test::place_team_actor(*s, team, vector3d(x, 0.0f, z));
    ai_set_ai_flag(&s->a, compute_string_hash("ai_targetable"), true);
    // A civilian-team member needs more than its team number to be picked: the core flag and the
    // civilian module are both supplied. SkippedCandidates takes the flag away again and expects
    // the member to be refused.
    if (team == civilians) {
      s->a.core->flags |= ai_core_flags::civilian;
      s->a.core->add_inode(new civilian_module());
    }
    return s;
  }
  // Adds a member of the hero's team, marks it as hero and publishes its handle. The hero target
  // is dropped after g_hero changes, so one made for an earlier handle is not kept.
  slim_actor* hero_at(float x) {
    slim_actor* h = add("hero", hero_team, x);
    h->a.flags2 |= entity_base::flags2_hero;
    g_hero = h->a.handle;
    destroy_hero_target();
    return h;
  }
  // Call after the last add() and before the first search, since searches walk the lists and not
  // the actors vector.
  static void ready() { ai_team_lists().rebuild(); }

  ai_basic_inode* node() { return owner->basic; }
  // Gives null both for an empty slot and for one holding a location. Tests that must prove a slot
  // is empty compare its type with 0 as well.
  entity_base* in_slot(int32_t slot) {
    return node()->get_target_type(slot) == ai_target_entity ? node()->get_target_entity(slot) : nullptr;
  }

  std::unique_ptr<slim_actor> owner;
  std::vector<std::unique_ptr<slim_actor>> actors;
};

// The default bounds are inverted: no distance lies in [100, 50], so a search that honours them
// finds nobody. These are also the values the command gets when built from text without bounds.
// The centre -2 is the owner itself.
slim_set_target_command set_target(uint32_t mode, uint32_t destination, bool as_location = false,
                                   float min = 100.0f, float max = 50.0f) {
  return slim_set_target_command("set", 1, mode, destination, as_location, float_option_var(min),
                                 float_option_var(max), location_option_var(static_cast<uint32_t>(-2)));
}

TEST_F(TargetCommands, EachModeFindsItsNearestOrNothing) {
  hero_at(50.0f);
  slim_actor* far_gang = add("far_gang", 6, 10.0f);
  slim_actor* near_gang = add("near_gang", 7, 5.0f);
  slim_actor* ally = add("ally", 2, 3.0f);
  // At 2 it is nearer than the ally at 3 and the gang at 5, so it would win modes 1 and 2 if
  // civilians counted there.
  slim_actor* walker = add("walker", civilians, 2.0f);  // hated and liked, but only a pedestrian
  slim_actor* good = add("good", 4, 40.0f);
  add("bad_far", 5, 30.0f);
  // Tells the owner's distance from the hero's: bad_far is 30 from the owner but 20 from the hero
  // at 50, bad_near is 20 and 70. Expecting bad_near shows that distance is measured from the
  // owner although the relation is the hero's.
  slim_actor* bad = add("bad_near", 5, -20.0f);
  ready();
  (void)far_gang;
  struct row {
    const char* what;
    uint32_t mode;
    uint32_t destination;
    entity_base* expected;  // null: the slot stays empty
  };
  const row rows[] = {
      {"the hero, without a search", 0, 4, g_hero != 0 ? entity_base_from_handle(g_hero) : nullptr},
      {"nearest enemy, civilians left out", 1, 4, &near_gang->a},
      {"nearest friend, civilians left out", 2, 4, &ally->a},
      {"nearest pedestrian into another slot ignores the bounds", 3, 4, &walker->a},
      {"pedestrian into slot 13 with 100/50 finds nobody", 3, 13, nullptr},
      {"good guy: liked by the hero's team", 4, 4, &good->a},
      {"bad guy: the nearer of the hated team", 5, 4, &bad->a},
      {"the home mode finds nothing", 6, 4, nullptr},
      {"a mode past the table finds nothing", 9, 4, nullptr},
  };
  for (const row& r : rows) {
    // A search without a result leaves the slot untouched, so the previous row's actor would
    // otherwise pass for this row's.
    node()->clear_target(4);
    node()->clear_target(13);
    set_target(r.mode, r.destination).execute(owner->main.get(), 0.0f, 1);
    EXPECT_EQ(in_slot(static_cast<int32_t>(r.destination)), r.expected) << r.what;
    if (r.expected == nullptr) {
      // in_slot() would also give null for a location, so the type is checked to show that nothing
      // at all was written.
      EXPECT_EQ(node()->get_target_type(static_cast<int32_t>(r.destination)), 0u) << r.what;
    }
  }
}

TEST_F(TargetCommands, TheNearestMemberIsMeasuredWhereItStandsNowNotWhereTheListsWereBuilt) {
  slim_actor* first = add("first", 6, 5.0f);
  slim_actor* second = add("second", 7, 10.0f);
  ready();
  // Moves inside the frame, after the lists were built.
  first->a.set_abs_position(vector3d(20.0f, 0.0f, 0.0f));
  second->a.set_abs_position(vector3d(0.0f, 0.0f, 3.0f));
  team_lists::team_query query(owner->a.core, false);
  float best = 0.0f;
  ai_core* found = find_nearest_team_member(&owner->a, query, &candidate_squared_distance, vector3d(0, 0, 0), 0.0f,
                                            0.0f, target_search_base_flags | 0x1u, &best);
  EXPECT_EQ(found, second->a.core);
  // The result is a squared distance: second now stands at z 3, giving 9, while first has moved
  // out to 20, giving 400. With the positions at list time first would have won with 25.
  EXPECT_FLOAT_EQ(best, 9.0f);
}

// An actor with a motion record stands where the record last put it until
// its next reset, whatever its world matrix says meanwhile; the crowd walk
// must read the position from the same place the actor reports it.
TEST_F(TargetCommands, TheNearestMemberStandsWhereItsMotionRecordSays) {
  slim_actor* tracked = add("tracked", 6, 3.0f);
  tracked->a.apply_relative_translation(vector3d(0.0f, 0.0f, 0.0f), 0.1f);  // starts its motion record
  ASSERT_NE(tracked->a.get_motion_record(), nullptr);
  tracked->a.set_abs_position(vector3d(30.0f, 0.0f, 0.0f));  // not reset yet
  slim_actor* plain = add("plain", 7, 10.0f);
  ready();
  vector3d reported;
  tracked->a.get_abs_position(reported);
  // Confirms the setup before the search: the matrix says 30, but the actor still reports the 3
  // held by its record.
  ASSERT_EQ(reported.x, 3.0f);
  team_lists::team_query query(owner->a.core, false);
  float best = 0.0f;
  EXPECT_EQ(find_nearest_team_member(&owner->a, query, &candidate_squared_distance, vector3d(0, 0, 0), 0.0f, 0.0f,
                                     target_search_base_flags | 0x1u, &best),
            tracked->a.core);
  // 3 squared. Reading the matrix instead would give 900 and let plain win with 100.
  EXPECT_EQ(best, 9.0f);
  // After the reset the record no longer holds the actor at 3, so tracked counts as 30 away (900)
  // and plain at 10 (100) becomes the nearest.
  tracked->a.reset_motion();
  team_lists::team_query again(owner->a.core, false);
  EXPECT_EQ(find_nearest_team_member(&owner->a, again, &candidate_squared_distance, vector3d(0, 0, 0), 0.0f, 0.0f,
                                     target_search_base_flags | 0x1u, &best),
            plain->a.core);
  EXPECT_EQ(best, 100.0f);
}

// A search may keep where the members' positions live from one search to
// the next; a member whose position moves to another place in between (a
// motion record started, its world matrix replaced) is measured at the new
// place.
TEST_F(TargetCommands, TheNearestMemberIsReadWhereItsPositionLivesNowAfterEarlierSearches) {
  slim_actor* near = add("near", 6, 5.0f);
  slim_actor* far = add("far", 7, 10.0f);
  ready();
  // Builds a new query for each search, so anything carried over between calls lies outside the
  // query.
  auto search = [&](float& best) {
    team_lists::team_query query(owner->a.core, false);
    return find_nearest_team_member(&owner->a, query, &candidate_squared_distance, vector3d(0, 0, 0), 0.0f, 0.0f,
                                    target_search_base_flags | 0x1u, &best);
  };
  float best = 0.0f;
  EXPECT_EQ(search(best), near->a.core);
  EXPECT_EQ(best, 25.0f);

  // Its record holds it at 5 until the next reset, wherever its matrix goes.
  near->a.apply_relative_translation(vector3d(0.0f, 0.0f, 0.0f), 0.1f);
  near->a.set_abs_position(vector3d(20.0f, 0.0f, 0.0f));
  // The matrix position of 20 would score 400 and lose to far at 100, so a result of 25 can only
  // come from the record.
  EXPECT_EQ(search(best), near->a.core);
  EXPECT_EQ(best, 25.0f);

  // A copy of far's matrix moved to x 1. Swapping the pointer changes where the position lives
  // without any move call, so a remembered address would still read 10.
  matrix4x4 elsewhere = *far->a.world_po;
  po_set_position(elsewhere, vector3d(1.0f, 0.0f, 0.0f));
  matrix4x4* own = far->a.world_po.get();
  far->a.world_po = &elsewhere;
  EXPECT_EQ(search(best), far->a.core);
  EXPECT_EQ(best, 1.0f);
  // The matrix swapped in is a local of this test while the actor lives until TearDown, so the
  // actor's own matrix has to go back first. far is then 10 away again and near wins with 25.
  far->a.world_po = own;
  EXPECT_EQ(search(best), near->a.core);
  EXPECT_EQ(best, 25.0f);
}

TEST_F(TargetCommands, WithoutAHeroTheHeroSearchesFindNothing) {
  // Both are nearer than the gang at 8 but matter only to the hero's team. The owner's team
  // neither hates nor likes teams 4 and 5, so mode 1 still passes them over.
  add("good", 4, 4.0f);
  add("bad", 5, 4.0f);
  slim_actor* gang = add("gang", 6, 8.0f);
  ready();
  for (uint32_t mode : {0u, 4u, 5u}) {
    set_target(mode, 4).execute(owner->main.get(), 0.0f, 1);
    EXPECT_EQ(node()->get_target_type(4), 0u) << mode;
  }
  set_target(1, 4).execute(owner->main.get(), 0.0f, 1);
  EXPECT_EQ(in_slot(4), &gang->a);
}

TEST_F(TargetCommands, TiesKeepTheFirstMemberInAscendingTeamOrder) {
  // All three stand exactly 6 from the owner. The lower team number wins over the order of
  // creation, and within team 6 the member added first wins.
  slim_actor* later_team = add("later_team", 7, 0.0f, 6.0f);  // filed first, higher team
  slim_actor* first = add("first", 6, 6.0f);
  add("second", 6, -6.0f);
  ready();
  set_target(1, 4).execute(owner->main.get(), 0.0f, 1);
  EXPECT_EQ(in_slot(4), &first->a);
  (void)later_team;
}

TEST_F(TargetCommands, SkippedCandidates) {
  // Every refused member stands nearer than gang at 9, so a filter that let one through would
  // change the result. Death is set in both places, the hit points and the core's alive mark.
  slim_actor* dead = add("dead", 6, 1.0f);
  damage_interface_of(&dead->a)->hit_points.current = 0;
  dead->a.core->alive = 0;
  slim_actor* hidden = add("hidden", 6, 2.0f);
  hidden->a.flags &= ~entity_base::flag_visible;
  slim_actor* untargetable = add("untargetable", 6, 3.0f);
  ai_set_ai_flag(&untargetable->a, compute_string_hash("ai_targetable"), false);
  slim_actor* off_duty = add("off_duty", civilians, 1.5f);
  off_duty->a.core->flags &= ~ai_core_flags::civilian;  // not running civilian AI: not a target
  slim_actor* walker = add("walker", civilians, 4.0f);
  slim_actor* gang = add("gang", 6, 9.0f);
  ready();
  set_target(1, 4).execute(owner->main.get(), 0.0f, 1);
  EXPECT_EQ(in_slot(4), &gang->a);
  set_target(3, 4).execute(owner->main.get(), 0.0f, 1);
  EXPECT_EQ(in_slot(4), &walker->a);
}

// Into slot 13 the pedestrian must lie within the bounds and keep away
// from the owner's slot-12 target by more than its keep-away distance.
TEST_F(TargetCommands, PedestrianSearchIntoSlot13) {
  // With slot 12 at x 1 and a keep-away distance of 5, close is 1 from that target and is refused,
  // while clear is 7 from it and passes. The member at 30 fails the upper bound of 20.
  slim_actor* close = add("close", civilians, 2.0f);
  slim_actor* clear = add("clear", civilians, 8.0f);
  add("beyond", civilians, 30.0f);
  ready();
  (void)close;
  set_target(3, 13, false, 0.0f, 20.0f).execute(owner->main.get(), 0.0f, 1);
  EXPECT_EQ(node()->get_target_type(13), 0u) << "slot 12 empty: nobody";
  node()->set_target_location(12, vector3d(1.0f, 0.0f, 0.0f));
  node()->set_float_param(0xa0c4a3c7u, 5.0f);
  set_target(3, 13, false, 0.0f, 20.0f).execute(owner->main.get(), 0.0f, 1);
  EXPECT_EQ(in_slot(13), &clear->a);
}

TEST_F(TargetCommands, SlotsOneAndSevenMirrorTheActor) {
  slim_actor* gang = add("gang", 6, 5.0f);
  slim_actor* other = add("other", 2, 50.0f);
  ready();
  // Slot 21 and the offset flag start in the state opposite to the expected one, so the checks
  // below show that the command cleared them and did not merely find them clear.
  node()->set_target_entity(21, &other->a);
  node()->set_nav_entity_target_offset(true);
  set_target(1, 1, true).execute(owner->main.get(), 0.0f, 1);
  // Slot 1 takes only the position, but its mirror slot 20 still names the actor the position came
  // from.
  ASSERT_EQ(node()->get_target_type(1), ai_target_location);
  vector3d p;
  node()->get_target_position(p, 1);
  EXPECT_FLOAT_EQ(p.x, 5.0f);
  EXPECT_EQ(in_slot(20), &gang->a);
  EXPECT_FALSE(node()->get_flag(8));
  EXPECT_EQ(node()->get_target_type(21), 0u);

  node()->set_proxy_entity_target_offset(true);
  set_target(1, 7).execute(owner->main.get(), 0.0f, 1);
  EXPECT_EQ(in_slot(7), &gang->a);
  EXPECT_EQ(in_slot(21), &gang->a);
  EXPECT_FALSE(node()->get_flag(9));
  EXPECT_EQ(node()->get_target_type(20), 0u);

  // Another slot has no mirror; the position stays what it was at the write.
  set_target(1, 5, true).execute(owner->main.get(), 0.0f, 1);
  gang->a.set_abs_position(vector3d(6.0f, 0.0f, 0.0f));
  node()->get_target_position(p, 5);
  EXPECT_FLOAT_EQ(p.x, 5.0f);
  // Writing slot 5 changes neither mirror, so slot 21 keeps the actor from the write to slot 7.
  EXPECT_EQ(in_slot(21), &gang->a);

  update_target_mirror_from_type(owner->main.get(), 1, 5, true);  // a location source: no actor
  EXPECT_EQ(node()->get_target_type(20), 0u);
  // The flag follows the passed value even when the source slot holds no actor to mirror.
  EXPECT_TRUE(node()->get_flag(8));
}

// ---- attack target ----

slim_set_attack_target_command attack(float kind, float min, float max, float centre) {
  // Arguments go in text order, min before max and mode last. The class declares its fields in
  // another order, so do not copy the order from there. A centre of -2 is the owner, 3 is the
  // owner's slot 3.
  return slim_set_attack_target_command("attack", 1, float_option_var(kind), float_option_var(min),
                                        float_option_var(max), float_option_var(centre), float_option_var(0.0f));
}

TEST_F(TargetCommands, AttackTargetNearPickBeatsFarPick) {
  slim_actor* by_owner = add("by_owner", 6, 4.0f);
  slim_actor* by_centre = add("by_centre", 6, 48.0f);
  ready();
  // From this centre at 50, by_centre is 2 away and by_owner 46, so by_centre is the far pick.
  // by_owner stands 4 from the owner, inside the close range of 5, and takes precedence.
  node()->set_target_location(3, vector3d(50.0f, 0.0f, 0.0f));
  attack(0, 5, 100, 3).execute(owner->main.get(), 0.0f, 1);
  EXPECT_EQ(in_slot(2), &by_owner->a);
  // Measured from the owner itself, only the far pick exists.
  node()->clear_target(2);
  attack(0, 5, 100, -2).execute(owner->main.get(), 0.0f, 1);
  // min is not a lower bound for the far pick: the actor at 4 is taken although min is 5.
  EXPECT_EQ(in_slot(2), &by_owner->a);
  // Out of the close range the far pick wins.
  attack(0, 3, 100, 3).execute(owner->main.get(), 0.0f, 1);
  // With min 3 the actor at 4 is no longer close, which leaves by_centre, 2 from slot 3's
  // location.
  EXPECT_EQ(in_slot(2), &by_centre->a);
}

TEST_F(TargetCommands, AttackTargetNeverPicksSlots3Or16CloseBy) {
  slim_actor* held = add("held", 6, 4.0f);
  slim_actor* kept = add("kept", 6, -2.0f);
  slim_actor* free_one = add("free", 6, 0.0f, 4.5f);
  ready();
  // Distances to the owner are 4 for held, 2 for kept and 4.5 for free, all within 5. The farthest
  // of them is expected because the other two sit in slots 3 and 16.
  node()->set_target_entity(3, &held->a);
  node()->set_target_entity(16, &kept->a);
  attack(0, 5, 100, 3).execute(owner->main.get(), 0.0f, 1);
  EXPECT_EQ(in_slot(2), &free_one->a);
  // With no free close candidate the far pick (nearest the centre, slot 3's
  // own actor) stands, within the close range so slot 16 does not override.
  free_one->a.set_abs_position(vector3d(0.0f, 0.0f, 40.0f));
  attack(0, 5, 100, 3).execute(owner->main.get(), 0.0f, 1);
  // The centre is now held itself, so held is 0 from it and kept is 6. held is also 4 from the
  // owner, not beyond 5, so the preference for slot 16 stays out of play.
  EXPECT_EQ(in_slot(2), &held->a);
}

TEST_F(TargetCommands, AttackTargetPreferenceRedirectionAndFallBack) {
  slim_actor* far_gang = add("far_gang", 6, 30.0f);
  slim_actor* preferred = add("preferred", 6, 60.0f);
  ready();
  // Farther than min_distance: slot 16's entity instead.
  node()->set_target_entity(16, &preferred->a);
  attack(0, 5, 100, -2).execute(owner->main.get(), 0.0f, 1);
  // far_gang at 30 is the pick, but 30 is beyond min 5, so slot 16's actor replaces it although it
  // stands twice as far away.
  EXPECT_EQ(in_slot(2), &preferred->a);
  // Emptied so that the next pick stays far_gang, whose slot 23 is under test.
  node()->clear_target(16);

  // The chosen actor's slot 23 hands the pick on.
  vehicle_entity car;
  far_gang->basic->set_target_entity(23, &car);
  attack(0, 5, 100, -2).execute(owner->main.get(), 0.0f, 1);
  EXPECT_EQ(in_slot(2), &car);
  far_gang->basic->clear_target(23);

  // Nothing in range: slot 16, or the vehicle in its slot 9.
  node()->clear_target(2);
  attack(0, 5, 1, -2).execute(owner->main.get(), 0.0f, 1);
  EXPECT_EQ(node()->get_target_type(2), 0u) << "slot 16 empty: nothing changes";
  node()->set_target_entity(16, &preferred->a);
  attack(0, 5, 1, -2).execute(owner->main.get(), 0.0f, 1);
  // Nobody stands within max 1, and the fall-back ignores that bound: preferred is 60 away.
  EXPECT_EQ(in_slot(2), &preferred->a);
  preferred->basic->set_target_entity(9, &car);
  attack(0, 5, 1, -2).execute(owner->main.get(), 0.0f, 1);
  EXPECT_EQ(in_slot(2), &car);
}

TEST_F(TargetCommands, AttackTargetKindsAndCentresThatDoNothing) {
  add("gang", 6, 3.0f);
  slim_actor* walker = add("walker", civilians, 2.0f);
  ready();
  // Fills slot 4, so the row with centre 4 is refused for the slot it names and not because that
  // slot is empty.
  node()->set_target_location(4, vector3d(1.0f, 0.0f, 0.0f));
  struct row {
    const char* what;
    float kind, centre;
  };
  const row rows[] = {
      {"kind -1", -1.0f, -2.0f},
      {"kind 6", 6.0f, -2.0f},
      {"an empty centre", 0.0f, 3.0f},
      {"a centre other than self or slot 3", 0.0f, 4.0f},
      {"good guys without a hero", 3.0f, -2.0f},
  };
  for (const row& r : rows) {
    attack(r.kind, 5, 100, r.centre).execute(owner->main.get(), 0.0f, 1);
    EXPECT_EQ(node()->get_target_type(2), 0u) << r.what;
  }
  attack(1.9f, 5, 100, -2).execute(owner->main.get(), 0.0f, 1);  // truncated to 1: pedestrians
  EXPECT_EQ(in_slot(2), &walker->a);
}

TEST_F(TargetCommands, AttackTargetKind5TakesTheNearestVictim) {
  slim_actor* kept = add("kept", 6, 60.0f);
  entity near_box, far_box;
  near_box.set_abs_position(vector3d(2.0f, 0.0f, 0.0f));
  far_box.set_abs_position(vector3d(9.0f, 0.0f, 0.0f));
  // The farther entity is listed first, so taking the first victim would give the wrong one.
  g_victims = {&far_box, &near_box};
  // Starts from a copy of the installed services and replaces one function. The scoped install
  // below puts the former set back when the test ends.
  ai_damage_services s = ai_damage();
  s.gather_damage_victims_in_radius = [](const vector3d&, float, uint32_t mask, std::vector<entity_base*>& out) {
    EXPECT_EQ(mask, 0x203u);
    EXPECT_TRUE(damage_lock_held()) << "victims are gathered and walked under the damage lock";
    out = g_victims;
  };
  scoped_install<ai_damage_services> victims(ai_damage, s);
  ready();
  node()->set_target_entity(16, &kept->a);
  attack(5, 5, 20, -2).execute(owner->main.get(), 0.0f, 1);
  EXPECT_EQ(in_slot(2), &near_box) << "the pick counts as distance 0 and stays";
  // The pick counts as 0 away. 0 is not beyond 5, so near_box stayed above; 0 is beyond -1, so
  // here slot 16 takes over.
  attack(5, -1, 20, -2).execute(owner->main.get(), 0.0f, 1);
  EXPECT_EQ(in_slot(2), &kept->a) << "only a negative min_distance lets slot 16 win";
}

// ---- one team ----

slim_set_target_from_team_command from_team(uint32_t team, float min, float max, bool nearest) {
  // Fixes the destination to slot 4, the centre to the owner and the range mode to 0, so tests
  // vary only the team, the bounds and the way of choosing.
  return slim_set_target_from_team_command("team", 1, 4, team, float_option_var(min), float_option_var(max),
                                           target_search_base_flags, 0, static_cast<uint32_t>(-2),
                                           float_option_var(0.0f), nearest);
}

TEST_F(TargetCommands, FromTeamNearestInRange) {
  add("too_close", 6, 1.0f);
  slim_actor* in_range = add("in_range", 6, 4.0f);
  add("other_team", 7, 3.0f);
  ready();
  // Here min really is a lower bound, unlike in the attack command: the member at 1 is refused for
  // being under 2. The one at 3 is in range but belongs to team 7.
  from_team(6, 2.0f, 100.0f, true).execute(owner->main.get(), 0.0f, 1);
  EXPECT_EQ(in_slot(4), &in_range->a);
  node()->clear_target(4);
  from_team(6, 10.0f, 100.0f, true).execute(owner->main.get(), 0.0f, 1);
  EXPECT_EQ(node()->get_target_type(4), 0u);
}

// Fight groups as entities with script data: capacity, the engaged list and
// the extra count.
struct group {
  entity e;
  script_data_interface* data = nullptr;
  // Keeps the engaged entities alive as long as the group, since the script list receives only
  // their handles.
  std::vector<std::unique_ptr<entity>> engaged;
  // target is the handle of the entity the group fights, with 0 for none. The extra count is
  // always 0 here, so only the engaged list is weighed against the capacity.
  group(float capacity, uint32_t engaged_count, uint32_t target = 0) {
    data = create_script_data_interface_on_demand(&e);
    data->set_num(string_hash(0x57758f16u), capacity, 0);
    data->set_num(string_hash(0x548e93ccu), 0.0f, 0);
    data->set_entity(string_hash(0x20d9e226u), target, 0);
    for (uint32_t i = 0; i < engaged_count; ++i) {
      engaged.push_back(std::make_unique<entity>());
      data->add_to_custom_list(engaged.back()->handle);
    }
  }
};

// Records the group by handle in the actor's parameters, so the group must outlive the searches
// that use it.
void join(slim_actor* a, const group& g) { a->basic->params().set_entity(0x381142d0u, g.e.handle); }

TEST_F(TargetCommands, FromTeamLeastEngagedGroup) {
  // Only the owner's group fights the owner's target: the others are
  // neither of its group nor after its target.
  entity quarry;
  // Engaged against capacity: own 3 of 4 (0.75), full 2 of 2 (1), light 1 of 4 (0.25), while the
  // last two have no capacity to divide by. Only own has the quarry as its target.
  group own(4.0f, 3, quarry.handle), full(2.0f, 2), light(4.0f, 1), none_a(0.0f, 0), none_b(0.0f, 0);
  join(owner.get(), own);
  struct row {
    const char* what;
    std::vector<std::pair<const group*, float>> members;  // group, x (in this order)
    // Index into members of the actor that must end up in slot 4.
    size_t expected;
  };
  // In the first row full is nearer, 2 against 8, yet loses. The second and third rows hold the
  // same two members in both orders, so the owner's group has to win whether it is met first or
  // last.
  const row rows[] = {
      {"over capacity gives way to a lower ratio", {{&full, 2.0f}, {&light, 8.0f}}, 1},
      {"the owner's own group beats a lower ratio of a stranger", {{&own, 9.0f}, {&light, 2.0f}}, 0},
      {"a stranger's lower ratio does not displace the owner's group", {{&light, 2.0f}, {&own, 9.0f}}, 1},
      {"capacity 0 everywhere: distance order", {{&none_a, 9.0f}, {&none_b, 3.0f}}, 1},
  };
  for (const row& r : rows) {
    // Destroys the previous row's members. The lists are rebuilt by ready() before the next
    // search, so that search does not meet them.
    actors.clear();
    std::vector<slim_actor*> made;
    for (const auto& [g, x] : r.members) {
      made.push_back(add("member", 6, x));
      join(made.back(), *g);
    }
    ready();
    node()->clear_target(4);
    from_team(6, 0.0f, 100.0f, false).execute(owner->main.get(), 0.0f, 1);
    EXPECT_EQ(in_slot(4), &made[r.expected]->a) << r.what;
  }
}

// ---- through the builder ----

TEST_F(TargetCommands, BuiltFromTextWithTheirDefaults) {
  // Behaviour files declare the range modes for themselves.
  const slim_build_test::built_text built(
      "enum eWithinRange { WITHIN_RANGE_3D, WITHIN_RANGE_HORIZ_ONLY, WITHIN_RANGE_VERT_ONLY };\n"
      "SLIM_MACHINE( m )\n"
      "slim_set_target_command pick( \"pick\", 1, slim::slim_set_target_command::SET_CLOSEST_ENEMY, AI_TARGET_SCRATCH );\n"
      "slim_set_attack_target_command fight( \"fight\", 2 );\n"
      "slim_set_target_from_team_command gang( \"gang\", 1, AI_TARGET_VEHICLE, ai_team::TEAM_GANG_A );\n"
      "END_SLIM_MACHINE( m )\n",
      "targets");
  auto object = [&](const char* name) { return built.object(name); };
  // Checked before any object is used: the text must build without a word of debug output.
  EXPECT_EQ(debug_capture::text(), "");
  auto* pick = dynamic_cast<slim_set_target_command*>(object("pick"));
  auto* fight = dynamic_cast<slim_set_attack_target_command*>(object("fight"));
  auto* gang = dynamic_cast<slim_set_target_from_team_command*>(object("gang"));
  ASSERT_NE(pick, nullptr);
  ASSERT_NE(fight, nullptr);
  ASSERT_NE(gang, nullptr);
  EXPECT_EQ(pick->mode, 1u);
  // The slot and team names in the text resolve to numbers: the scratch slot is 4, the vehicle
  // slot 9 (below) and the gang's team 6.
  EXPECT_EQ(pick->destination, 4u);
  EXPECT_EQ(pick->as_location, 0);
  // Left out of the text, so these are the builder's defaults, the same inverted 100 and 50 that
  // set_target() passes.
  EXPECT_FLOAT_EQ(pick->range_min.value, 100.0f);
  EXPECT_FLOAT_EQ(pick->range_max.value, 50.0f);
  EXPECT_EQ(pick->centre.target, static_cast<uint32_t>(-2));
  EXPECT_FLOAT_EQ(fight->kind.value, 0.0f);
  EXPECT_FLOAT_EQ(fight->min_distance.value, 5.0f);
  EXPECT_FLOAT_EQ(fight->max_distance.value, 100.0f);
  EXPECT_FLOAT_EQ(fight->centre_type.value, -2.0f);
  EXPECT_EQ(gang->destination, 9u);
  EXPECT_EQ(gang->team, 6u);
  EXPECT_EQ(gang->target_flags, 0x20010010u);
  EXPECT_EQ(gang->centre_type, static_cast<uint32_t>(-2));
  // Without an argument the team command takes the nearest member and does not weigh the fight
  // groups.
  EXPECT_EQ(gang->nearest_only, 1);

  slim_actor* near_gang = add("near_gang", 6, 3.0f);
  add("far_gang", 6, 12.0f);
  ready();
  pick->execute(owner->main.get(), 0.0f, 1);
  // fight was declared with phase mask 2 and the other two with 1, so each is run with a phase
  // from its own mask.
  fight->execute(owner->main.get(), 0.0f, 2);
  gang->execute(owner->main.get(), 0.0f, 1);
  EXPECT_EQ(in_slot(4), &near_gang->a);
  EXPECT_EQ(in_slot(2), &near_gang->a);
  EXPECT_EQ(in_slot(9), &near_gang->a);
}

}  // namespace

namespace {

// A controller that is not an actor's has no owner to search for, even
// over a node with target slots.
TEST_F(TargetCommands, NothingUnderAControllerThatIsNotAnActors) {
  add("gang", 6, 3.0f);
  ready();
  slim_test::fake_fight_group group;
  slim_fight_director_controller fd("fd", &group, 0, nullptr);
  // Gives the controller the owner's node, which has target slots. The slots staying empty is
  // therefore due to the kind of controller, not to a missing node, and the gang at 3 would
  // otherwise suit all three commands.
  fd.set_owner_node(node(), false);
  set_target(1, 4).execute(&fd, 0.0f, 1);
  attack(0, 5, 100, -2).execute(&fd, 0.0f, 1);
  from_team(6, 0.0f, 100.0f, true).execute(&fd, 0.0f, 1);
  EXPECT_EQ(node()->get_target_type(4), 0u);
  EXPECT_EQ(node()->get_target_type(2), 0u);
}

}  // namespace
