/*
 * Checks when car combat may start, and how the three car states mount the hero, hand him over to
 * one another and let him go. make_rig builds a world with a hero and an occupied car, then swaps
 * the rig's own state graph for car_graph. Tests set the car handle, enter a state by node name
 * and run single frames. switch_to plays the machine's part in a transition, so the states see
 * real nodes as previous and next. Input comes from the fake answers in said, and the hero's
 * engaged and disengaged events are counted in car.
 */
#include "hero/states/combat/plr_car_combat_states.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "render/city/entity_sphere_region_job_type.h"
#include "physics/collision/static_world/region_lists.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/transitions/default_state_transitions.h"
#include "ai/framework/states/state_factory.h"
#include "ai/teams/ai_team_relations.h"
#include "ai/names/state_exit_code.h"
#include "core/math/matrix4x4.h"
#include "entity/actor/actor_services.h"
#include "entity/events/event_callback.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_test_support.h"
#include "hero/player/hero_attack_classes.h"
#include "hero/states/crawl/hero_crawl_test_support.h"
#include "hero/interface/hero_world.h"
#include "hero/states/ground/hero_ground_test_support.h"
#include "interfaces/occupant_interface.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/vehicle/vehicle_traffic.h"
#include "interfaces/standing_interface.h"

namespace {

using hero_crawl_test::answers;
using hero_crawl_test::crawl_answers;
using hero_ground_test::graph_pack;
using hero_ground_test::ground_rig;

// The routes limit which exits the car state may take: car_combat has no on_swing, so a swing is
// not among the cases here. The falling and exploded nodes share a class, and evade borrows the
// standing class, as these tests only need somewhere to go.
const char* const car_graph =
    ">standing: class=plr_loco_standing_state on_car_combat=car_combat\n"
    "falling: class=plr_loco_falling_state\n"
    "evade: class=plr_loco_standing_state\n"
    "jump_launch: class=plr_loco_jump_launch_state\n"
    "exploded: class=plr_loco_falling_state\n"
    "car_combat: class=plr_car_combat_state on_attack=car_combat_attack on_dodge=evade on_jump=jump_launch"
    " on_stand=standing on_fall=falling on_exploded=exploded\n"
    "car_combat_attack: class=plr_car_combat_attack_state on_success=car_combat on_failure=car_combat"
    " on_exploded=exploded on_damaged=car_combat_wounded\n"
    "car_combat_wounded: class=plr_car_combat_wounded_state on_success=car_combat on_exploded=exploded\n";

// What the car's seats told the hero: engaged each time they took him as
// their car combat target, disengaged each time they let him go.
struct car_record {
  int32_t engaged = 0;
  int32_t disengaged = 0;
};
// Global because the event callbacks are plain functions with no context to carry the fixture.
car_record* record = nullptr;

// Uses the record without a null check, so these events may only arrive between SetUp and
// TearDown.
void note_engaged(event*, uint32_t, uint32_t) { ++record->engaged; }
void note_disengaged(event*, uint32_t, uint32_t) { ++record->disengaged; }

// Installs the fake services and team relations that the tests share. The scoped installs are held
// by pointer so that TearDown can end them at a chosen moment, before the base fixture goes down.
class HeroCarCombat : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    hero_ground_test::bind_rig_classes();
    answers = &said;
    record = &car;
    ground = std::make_unique<scoped_install<hero_world_services>>(hero_world, hero_crawl_test::fake_ground());
    actor_ai_services teams = actor_ai();
    // By this rule any two different teams hate each other, so team 20 would hate team 0. The
    // table test still expects no car combat for team 20, because the relations set below name
    // only teams 0 and 1.
    teams.team_hates = [](uint32_t team, uint32_t other) { return team != other; };
    hatred = std::make_unique<scoped_install<actor_ai_services>>(actor_ai, teams);
    // The car combat transition asks the AI's own relations: teams 0 and 1
    // hate each other.
    ai_team_relations_reset();
    ai_team_set_hates(0, 1);
    // Each call sets one direction, so mutual hatred takes both.
    ai_team_set_hates(1, 0);
  }
  void TearDown() override {
    ai_team_relations_reset();
    // Undone in the reverse order of SetUp, so that each install ends before the one made ahead of
    // it.
    hatred.reset();
    ground.reset();
    record = nullptr;
    answers = nullptr;
    resource_handler_table_reset();
    world_fixture::TearDown();
  }

  // Returns null when the rig could not be built, so callers assert on the result first. No state
  // is active on return: a test has to enter one itself.
  std::unique_ptr<ground_rig> make_rig(uint32_t hero_team = 0, uint32_t occupants = 2, uint32_t occupant_team = 1) {
    test_hero_options h;
    h.team = hero_team;
    hero_arena_options a;
    a.occupants = occupants;
    a.occupant_team = occupant_team;
    auto rig = std::make_unique<ground_rig>(std::vector<std::string>{"standing"}, h, hero_als_states(), a);
    if (!rig->ok()) return nullptr;
    // The rig's first state is left while its machine still exists. The machine then goes before
    // its graph pack is replaced, and the new machine is built on the new pack.
    rig->leave();
    rig->machine.reset();
    rig->pack = std::make_unique<graph_pack>(car_graph);
    rig->machine = std::make_unique<state_machine>(rig->hero->ai, rig->pack->graph(), rig->pack->key());
    // Registered on the hero, not on the car, because he is the one these events are sent to.
    rig->hero->entity->add_callback(compute_string_hash("CAR_COMBAT_ENGAGED"), note_engaged, 0, false);
    rig->hero->entity->add_callback(compute_string_hash("CAR_COMBAT_DISENGAGED"), note_disengaged, 0, false);
    return rig;
  }

  // The machine's switch from the rig's state to the node's: the old one
  // told where it goes, the new one where it came from.
  static enhanced_state* switch_to(ground_rig& rig, const char* from, const char* to) {
    const state_graph_node* next = rig.node(to);
    rig.state->deactivate(next);
    // Cleared between the two halves, so if no state can be created the rig does not count the old
    // one as still active.
    rig.active = false;
    enhanced_state* s = create_state_from_hash(next->class_hash);
    // The old state has already been deactivated above; this destroys it and hands the new one to
    // the rig.
    rig.state.reset(s);
    if (s == nullptr) return nullptr;
    // The from name is taken on trust and not compared with the state that was active. A wrong
    // name would change who gets registered as rider.
    s->activate(rig.machine.get(), next, rig.node(from), 0);
    rig.active = true;
    return s;
  }

  // The car state entered on the car (or on none), the state before it
  // gone first: leaving it for nowhere takes him off any car.
  template <class S>
  S* enter_on(ground_rig& rig, entity_base* vehicle, const char* node, const char* from = "standing") {
    rig.leave();
    // Has to follow leave(): a car state going to no next node clears the handle, and one set
    // earlier would be lost before the new state could read it.
    rig.hero->player->set_car_combat_vehicle(vehicle != nullptr ? vehicle->handle : 0);
    return rig.enter<S>(node, from);
  }

  // Sets the two facts together: what he stands on, and that he stands on a floor at all. A null
  // car turns both off.
  static void stand_on(ground_rig& rig, entity_base* car) {
    rig.hero->standing->set_standing_parent(car);
    rig.standing_on_floor(car != nullptr);
  }

  crawl_answers said;
  car_record car;
  std::unique_ptr<scoped_install<hero_world_services>> ground;
  std::unique_ptr<scoped_install<actor_ai_services>> hatred;
};

// Runs the transition's condition directly against each mix of occupants. One hated occupant is
// enough, wherever the others belong: the row with seats {0, 1} fires for a hero of team 0, while
// {0, 0} does not.
TEST_F(HeroCarCombat, CarCombatStartsOnlyOnACarWithAnEnemyAboard) {
  struct row {
    const char* case_name;
    uint32_t hero_team;
    std::vector<uint32_t> seat_teams;  // one occupant each
    bool on_car;
    // Also decides the expected handle: the car's when it fires, 0 when it does not.
    bool fires;
  };
  const row rows[] = {
      {"two enemies", 0, {1, 1}, true, true},
      {"a friendly driver and an enemy passenger", 0, {0, 1}, true, true},
      {"only friends", 0, {0, 0}, true, false},
      {"an occupant of no team", 0, {20}, true, false},
      {"the hero of no team", 20, {1, 1}, true, false},
      {"an empty car", 0, {}, true, false},
      {"beside the car", 0, {1, 1}, false, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.case_name);
    car = car_record{};
    // A new rig for each row, since the hero's team and the number of seats taken are fixed when
    // it is built.
    auto rig = make_rig(r.hero_team, static_cast<uint32_t>(r.seat_teams.size()));
    ASSERT_NE(rig, nullptr);
    ASSERT_EQ(rig->arena->occupants.size(), r.seat_teams.size());
    // make_rig put all occupants in team 1; each row now gives them its own teams.
    for (size_t i = 0; i < r.seat_teams.size(); ++i) ai_core_of(rig->arena->occupants[i])->team = r.seat_teams[i];
    auto* s = rig->enter<enhanced_state>("standing");
    ASSERT_NE(s, nullptr);
    stand_on(*rig, r.on_car ? rig->arena->vehicle : nullptr);
    car_combat_default_state_trans t;
    ASSERT_TRUE(t.evaluate(s));
    EXPECT_EQ(t.condition(s, 1.0f / 30.0f), r.fires);
    EXPECT_EQ(t.get_exit_code(s), uint32_t{EXIT_WITH_CAR_COMBAT});
    // Only a passing test keeps the car.
    EXPECT_EQ(rig->hero->player->get_car_combat_vehicle(), r.fires ? rig->arena->vehicle->handle : 0u);
  }
}

TEST_F(HeroCarCombat, ATippedCarStartsNoCarCombat) {
  auto rig = make_rig();
  ASSERT_NE(rig, nullptr);
  auto* s = rig->enter<enhanced_state>("standing");
  ASSERT_NE(s, nullptr);
  stand_on(*rig, rig->arena->vehicle);
  car_combat_default_state_trans t;
  ASSERT_TRUE(t.evaluate(s));
  // Passing once while upright shows that the tilt alone makes the second call fail.
  EXPECT_TRUE(t.condition(s, 1.0f / 30.0f));
  // The passing call above stored the car. Without this reset, the last check could not tell
  // whether the failing call stored it as well.
  rig->hero->player->set_car_combat_vehicle(0);
  matrix4x4 tipped;
  // The up vector (1, 0.7, 0) has length 1.22, so its unit y is about 0.57: the car leans roughly
  // 55 degrees.
  tipped.set_from_facing_up(vector3d(0.0f, 0.0f, 1.0f), vector3d_unit(vector3d(1.0f, 0.7f, 0.0f)),
                            hero_arena_layout::vehicle_at);
  rig->arena->vehicle->set_abs_po(tipped);
  EXPECT_FALSE(t.condition(s, 1.0f / 30.0f));
  EXPECT_EQ(rig->hero->player->get_car_combat_vehicle(), 0u);
}

// A vehicle whose status word is 1 starts no car combat.
TEST_F(HeroCarCombat, AVehicleInStatusOneStartsNoCarCombat) {
  auto rig = make_rig();
  ASSERT_NE(rig, nullptr);
  auto* s = rig->enter<enhanced_state>("standing");
  ASSERT_NE(s, nullptr);
  stand_on(*rig, rig->arena->vehicle);
  car_combat_default_state_trans t;
  ASSERT_TRUE(t.evaluate(s));
  // A copy of the current services with only the mode replaced, so all the rest answers as before.
  interfaces_game_services status = interfaces_game();
  status.mode = [](entity_base*) { return 1u; };
  {
    scoped_install<interfaces_game_services> one(interfaces_game, status);
    EXPECT_FALSE(t.condition(s, 1.0f / 30.0f));
  }
  // The scoped install has ended, and the same state on the same car passes again. The status was
  // the only thing in the way.
  EXPECT_TRUE(t.condition(s, 1.0f / 30.0f));
}

// An actor without a player interface starts car combat all the same; it
// just has nowhere to keep the vehicle.
TEST_F(HeroCarCombat, WithoutAPlayerInterfaceCarCombatStartsWithoutTheNotice) {
  auto rig = make_rig();
  ASSERT_NE(rig, nullptr);
  auto* s = rig->enter<enhanced_state>("standing");
  ASSERT_NE(s, nullptr);
  stand_on(*rig, rig->arena->vehicle);
  entity_interface_table* table = rig->hero->entity->interfaces;
  // Only taken out of the table, not destroyed: the rig still points at it, so its handle can be
  // read at the end.
  interface_table_remove(table, rig->hero->player);
  car_combat_default_state_trans t;
  ASSERT_TRUE(t.evaluate(s));
  EXPECT_TRUE(t.condition(s, 1.0f / 30.0f));
  // Put back before the check, which shows that the condition passed without storing the car.
  interface_table_insert(table, rig->hero->player);
  EXPECT_EQ(rig->hero->player->get_car_combat_vehicle(), 0u);
}

TEST_F(HeroCarCombat, TheCarStatesKeepTheHeroOnTheCarAndAnotherStateTakesHimOff) {
  // The district the car stands in, where he is filed at once on mounting.
  static test_district under_car;
  // Being static, the district outlives a run, so it is emptied before use. It has to be static
  // for the lambda below, which captures nothing, to reach it.
  under_car = test_district{};
  region_record_services districts = region_records();
  districts.regions_for_sphere = [](const vector3d&, float, region** out, uint32_t max) -> int32_t {
    // With no room in the output array nothing may be written, so the answer is no districts.
    if (max == 0) return 0;
    out[0] = &under_car;
    return 1;
  };
  scoped_install<region_record_services> regions(region_records, districts);
  auto rig = make_rig();
  ASSERT_NE(rig, nullptr);
  entity_base* vehicle = rig->arena->vehicle;
  entity_base* hero = rig->hero->entity;
  occupant_interface* seats = occupant_interface_of(vehicle);
  ASSERT_NE(seats, nullptr);
  quellan_dvx_player_interface* pi = rig->hero->player;
  // Set before entering, because activation finds the car through this handle and without it would
  // attach him to nothing.
  pi->set_car_combat_vehicle(vehicle->handle);

  ASSERT_NE(rig->enter<plr_car_combat_state>("car_combat", "standing"), nullptr);
  EXPECT_EQ(rig->hero->player->get_state_id(), hero_state_car_combat);
  EXPECT_EQ(hero->parent, vehicle);
  // No frame has run yet, so the filing must have happened within the activation itself.
  ASSERT_EQ(static_cast<entity*>(hero)->region_count, 1u);
  EXPECT_EQ(static_cast<entity*>(hero)->regions[0], &under_car);
  EXPECT_FALSE(rig->hero->physical->flags & physical_interface::flag_enabled);
  EXPECT_FALSE(rig->hero->standing->flags & standing_interface::flag_allow_manage);
  EXPECT_EQ(seats->car_combat_target, hero->handle);
  EXPECT_EQ(car.engaged, 1);

  // Into the attack and back: still on the car, still its rider.
  ASSERT_NE(switch_to(*rig, "car_combat", "car_combat_attack"), nullptr);
  EXPECT_EQ(hero->parent, vehicle);
  ASSERT_NE(switch_to(*rig, "car_combat_attack", "car_combat"), nullptr);
  EXPECT_EQ(hero->parent, vehicle);
  EXPECT_EQ(seats->car_combat_target, hero->handle);
  // Still one. The attack skips the registration because it came from a car state, and the car
  // state skips it on the way back because the car still has a rider.
  EXPECT_EQ(car.engaged, 1);
  EXPECT_EQ(car.disengaged, 0);
  EXPECT_EQ(pi->get_car_combat_vehicle(), vehicle->handle);

  // Off to another class: unregistered once, the car dropped, physics back.
  ASSERT_NE(switch_to(*rig, "car_combat", "falling"), nullptr);
  EXPECT_EQ(hero->parent, nullptr);
  EXPECT_TRUE(rig->hero->physical->flags & physical_interface::flag_enabled);
  EXPECT_TRUE(rig->hero->standing->flags & standing_interface::flag_allow_manage);
  EXPECT_EQ(seats->car_combat_target, 0u);
  EXPECT_EQ(car.disengaged, 1);
  EXPECT_EQ(pi->get_car_combat_vehicle(), 0u);
  // The district outlives the hero, so he is taken out of it before the rig is destroyed.
  static_cast<entity*>(hero)->remove_from_all_regions(false);
}

TEST_F(HeroCarCombat, LeavingTheCarFromAnAttackDropsTheRiderOnce) {
  auto rig = make_rig();
  ASSERT_NE(rig, nullptr);
  entity_base* vehicle = rig->arena->vehicle;
  occupant_interface* seats = occupant_interface_of(vehicle);
  ASSERT_NE(seats, nullptr);
  rig->hero->player->set_car_combat_vehicle(vehicle->handle);
  // Straight into the attack from a state off the car: he becomes the rider.
  ASSERT_NE(rig->enter<plr_car_combat_attack_state>("car_combat_attack", "standing"), nullptr);
  EXPECT_EQ(rig->hero->entity->parent, vehicle);
  EXPECT_EQ(seats->car_combat_target, rig->hero->entity->handle);
  EXPECT_EQ(car.engaged, 1);
  ASSERT_NE(switch_to(*rig, "car_combat_attack", "falling"), nullptr);
  EXPECT_EQ(rig->hero->entity->parent, nullptr);
  EXPECT_EQ(seats->car_combat_target, 0u);
  // Exactly one: the dismount drops the rider before the combat state's own deactivation runs, and
  // that adds no second notice.
  EXPECT_EQ(car.disengaged, 1);
  EXPECT_EQ(rig->hero->player->get_car_combat_vehicle(), 0u);
}

// Each row wants two neighbouring exits at once, or a single one, so together they fix the order
// dodge, attack, jump. The first row wants nothing and must stay in the state.
TEST_F(HeroCarCombat, TheCarStateChoosesItsExitInOrder) {
  struct row {
    const char* case_name;
    std::vector<std::string> wanted;
    uint32_t exit;
  };
  const std::vector<row> rows = {
      {"nothing", {}, NO_EXIT},
      {"dodge beats attack", {"dodge", "attack"}, EXIT_WITH_DODGE},
      {"attack beats jump", {"attack", "jump"}, EXIT_WITH_ATTACK},
      {"jump", {"jump"}, EXIT_WITH_JUMP},
  };
  auto rig = make_rig();
  ASSERT_NE(rig, nullptr);
  for (const row& r : rows) {
    SCOPED_TRACE(r.case_name);
    said.yes = std::set<std::string>(r.wanted.begin(), r.wanted.end());
    // Entered anew for every row. Leaving the previous row's state cleared the handle, and
    // enter_on sets it again.
    ASSERT_NE(enter_on<plr_car_combat_state>(*rig, rig->arena->vehicle, "car_combat"), nullptr);
    // An attack counts only once the player interface holds a chosen one, and a jump needs its
    // input opened, so the fake answers alone do not bring either about.
    hero_flight_test::choose_attack(*rig, said.yes.count("attack") != 0);
    if (said.yes.count("jump") != 0) hero_flight_test::open_jump(*rig);
    EXPECT_EQ(rig->frame(), r.exit);
  }
}

TEST_F(HeroCarCombat, TheCarStateEndsOffAGoneTippedOrEmptyCarAndOnAnImpact) {
  auto rig = make_rig();
  ASSERT_NE(rig, nullptr);
  entity_base* vehicle = rig->arena->vehicle;
  occupant_interface* seats = occupant_interface_of(vehicle);
  ASSERT_NE(seats, nullptr);
  // An attack stays wanted through the first two cases, which shows that FALL and EXPLODED both
  // win over it.
  said.yes = {"attack"};
  hero_flight_test::choose_attack(*rig);

  // With handle 0 the activation still succeeds but attaches him to nothing. It is the first frame
  // that ends the state.
  ASSERT_NE(enter_on<plr_car_combat_state>(*rig, nullptr, "car_combat"), nullptr);
  EXPECT_EQ(rig->frame(), uint32_t{EXIT_WITH_FALL});

  ASSERT_NE(enter_on<plr_car_combat_state>(*rig, vehicle, "car_combat"), nullptr);
  // Makes has_surface_contact true without simulating a collision.
  rig->hero->physical->flags |= physical_interface::flag_attached_5;
  EXPECT_EQ(rig->frame(), uint32_t{EXIT_WITH_EXPLODED});
  rig->hero->physical->flags &= ~physical_interface::flag_attached_5;

  // STAND comes after the input in the order, so a wanted attack would hide it.
  said.yes.clear();
  hero_flight_test::choose_attack(*rig, false);
  ASSERT_NE(enter_on<plr_car_combat_state>(*rig, vehicle, "car_combat"), nullptr);
  const int32_t count = seats->occupant_count;
  seats->occupant_count = 0;
  EXPECT_EQ(rig->frame(), uint32_t{EXIT_WITH_STAND});
  seats->occupant_count = count;
  // The same state, without being entered again, stays once the seats are filled. The empty test
  // looks at the count in each frame and remembers nothing.
  EXPECT_EQ(rig->frame(), NO_EXIT);

  ASSERT_NE(enter_on<plr_car_combat_state>(*rig, vehicle, "car_combat"), nullptr);
  matrix4x4 tipped;
  // The up vector (1, 0.5, 0) has length 1.12, so its unit y is about 0.45, a lean of roughly 63
  // degrees. The car is tipped only after he has mounted it.
  tipped.set_from_facing_up(vector3d(0.0f, 0.0f, 1.0f), vector3d_unit(vector3d(1.0f, 0.5f, 0.0f)),
                            hero_arena_layout::vehicle_at);
  vehicle->set_abs_po(tipped);
  EXPECT_EQ(rig->frame(), uint32_t{EXIT_WITH_FALL});
}

TEST_F(HeroCarCombat, AnImpactThrowsTheHeroOffMidAttack) {
  auto rig = make_rig();
  ASSERT_NE(rig, nullptr);
  rig->hero->player->set_car_combat_vehicle(rig->arena->vehicle->handle);
  // Entered as if from car_combat although that state never ran, so nobody has registered him.
  ASSERT_NE(rig->enter<plr_car_combat_attack_state>("car_combat_attack", "car_combat"), nullptr);
  // Coming from the car state he was already its rider: the attack does
  // not register him again.
  EXPECT_EQ(occupant_interface_of(rig->arena->vehicle)->car_combat_target, 0u);
  EXPECT_EQ(car.engaged, 0);
  // The other attached flag this time: either one alone counts as contact.
  rig->hero->physical->flags |= physical_interface::flag_attached_6;
  EXPECT_EQ(rig->frame(), uint32_t{EXIT_WITH_EXPLODED});
}

TEST_F(HeroCarCombat, AHitOnTheCarKeepsTheHeroAboardAndLeavingItTakesHimOff) {
  auto rig = make_rig();
  ASSERT_NE(rig, nullptr);
  entity_base* vehicle = rig->arena->vehicle;
  entity_base* hero = rig->hero->entity;
  occupant_interface* seats = occupant_interface_of(vehicle);
  ASSERT_NE(seats, nullptr);
  quellan_dvx_player_interface* pi = rig->hero->player;
  pi->set_car_combat_vehicle(vehicle->handle);

  // Hit mid-attack: the reaction plays on the car, he stays its rider.
  ASSERT_NE(rig->enter<plr_car_combat_attack_state>("car_combat_attack", "standing"), nullptr);
  EXPECT_EQ(car.engaged, 1);
  // The reaction counts as a car class for both sides: the attack's dismount keeps the rider and
  // the handle, and the reaction's mount does not register him again.
  ASSERT_NE(switch_to(*rig, "car_combat_attack", "car_combat_wounded"), nullptr);
  EXPECT_EQ(hero->parent, vehicle);
  EXPECT_FALSE(rig->hero->physical->flags & physical_interface::flag_enabled);
  EXPECT_EQ(seats->car_combat_target, hero->handle);
  EXPECT_EQ(car.engaged, 1);
  EXPECT_EQ(car.disengaged, 0);
  EXPECT_EQ(pi->get_car_combat_vehicle(), vehicle->handle);

  // An impact throws him off the reaction too.
  rig->hero->physical->flags |= physical_interface::flag_attached_5;
  EXPECT_EQ(rig->frame(), uint32_t{EXIT_WITH_EXPLODED});
  // Cleared before the switch. The exit code alone deactivates nothing, so the reaction is still
  // active and is left by hand below.
  rig->hero->physical->flags &= ~physical_interface::flag_attached_5;

  // Leaving for a state off the car: unregistered once, the car dropped.
  ASSERT_NE(switch_to(*rig, "car_combat_wounded", "falling"), nullptr);
  EXPECT_EQ(hero->parent, nullptr);
  EXPECT_TRUE(rig->hero->physical->flags & physical_interface::flag_enabled);
  EXPECT_EQ(seats->car_combat_target, 0u);
  EXPECT_EQ(car.disengaged, 1);
  EXPECT_EQ(pi->get_car_combat_vehicle(), 0u);

  // Straight into the reaction from off the car: he becomes the rider.
  pi->set_car_combat_vehicle(vehicle->handle);
  ASSERT_NE(rig->enter<plr_car_combat_wounded_state>("car_combat_wounded", "standing"), nullptr);
  EXPECT_EQ(hero->parent, vehicle);
  EXPECT_EQ(seats->car_combat_target, hero->handle);
  // Two in all: the attack at the start registered him once, and this entry registers him again
  // after the disengagement between them.
  EXPECT_EQ(car.engaged, 2);
}

// Follows the two records side by side, the handle in the player interface and the target in the
// car's seats: both hold through a switch between car states and both are gone after the fall.
TEST_F(HeroCarCombat, TheInterfaceKeepsTheCarAndTheCarsSeatsKeepTheRider) {
  auto rig = make_rig();
  ASSERT_NE(rig, nullptr);
  entity_base* vehicle = rig->arena->vehicle;
  occupant_interface* seats = occupant_interface_of(vehicle);
  ASSERT_NE(seats, nullptr);
  quellan_dvx_player_interface* pi = rig->hero->player;
  rig->leave();
  pi->set_car_combat_vehicle(vehicle->handle);

  ASSERT_NE(rig->enter<plr_car_combat_state>("car_combat", "standing"), nullptr);
  EXPECT_EQ(rig->hero->entity->parent, vehicle);
  EXPECT_EQ(seats->car_combat_target, rig->hero->entity->handle);
  // The world's rider query and the seats' target must agree, since plr_car_combat_state decides
  // by the query whether to register him.
  EXPECT_EQ(hero_world().vehicle_rider(vehicle), rig->hero->entity->handle);
  ASSERT_NE(switch_to(*rig, "car_combat", "car_combat_attack"), nullptr);
  EXPECT_EQ(seats->car_combat_target, rig->hero->entity->handle);
  ASSERT_NE(switch_to(*rig, "car_combat_attack", "falling"), nullptr);
  EXPECT_EQ(seats->car_combat_target, 0u);
  EXPECT_EQ(pi->get_car_combat_vehicle(), 0u);
}

}  // namespace
