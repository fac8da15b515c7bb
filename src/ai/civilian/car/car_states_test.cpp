#include "ai/civilian/car/car_states.h"

#include <gtest/gtest.h>

#include <memory>

#include "ai/behaviours/target_search/combat_target_inode.h"
#include "ai/civilian/car/ai_car_inode.h"
#include "ai/civilian/car/car_test_support.h"
#include "ai/framework/states/state_factory.h"
#include "ai/names/ai_layer_keys.h"
#include "ai/names/state_exit_code.h"
#include "ai/traffic/vehicle_ai.h"

namespace {

using car_test::driver;
using car_test::event_count;
using car_test::g_answers;

const uint32_t force_car_shooting_key = compute_string_hash("force_car_shooting");

class CarStates : public car_test::fixture {
 protected:
  void SetUp() override {
    fixture::SetUp();
    bind_ai_state_classes();
  }
};

// The whole theft as the state graphs chain it: the search finds the car,
// the steal state launches the steal layer (the run to the door, then the
// break-in), the enter state throws the AI driver out and boards even when
// its animation fails, and the drive state makes the car drive off.
TEST_F(CarStates, AThiefFindsStealsEntersAndDrivesOff) {
  vehicle* v = make_car(vector3d(6.0f, 0.0f, 0.0f));
  vehicle_ai* brain = vehicle_ai_attach(v);
  driver owner("owner");
  ASSERT_TRUE(ai_force_enter_car(owner.module, v->handle, 0, true));
  traffic_vehicle_set_purpose(brain, vehicle_purpose_wander);

  driver thief("thief");
  find_car_state find;
  find.activate(&thief.machine, nullptr, nullptr, 0);
  ASSERT_TRUE(thief.module->search_running());
  thief.module->frame_advance(0.1f);
  EXPECT_EQ(find.frame_advance(0.1f), uint32_t{EXIT_WITH_SUCCESS});
  find.deactivate(nullptr);
  ASSERT_EQ(thief.module->car, v->handle);
  EXPECT_EQ(thief.module->seat, 0u) << "the thief goes for the driver's seat";

  steal_car_state steal;
  resource_key layer;
  EXPECT_EQ(*steal.get_layer_key(&layer), ai_layer_keys[ai_layer::steal_car_layer]);
  std::vector<uint32_t> inodes;
  steal.collect_required_inodes(inodes);
  EXPECT_NE(std::find(inodes.begin(), inodes.end(), ai_car_inode::mash_class_hash), inodes.end());

  enter_car_state enter;
  enter.activate(&thief.machine, nullptr, nullptr, 0);
  EXPECT_EQ(owner.module->inside, 0u) << "the driver is thrown out at once";
  EXPECT_EQ(owner.module->car, 0u);
  EXPECT_EQ(enter.get_master_entity(), v);
  EXPECT_EQ(enter.get_slave_entity(), &thief.a);
  EXPECT_EQ(enter.get_sync_layer(), 10u);
  EXPECT_EQ(enter.get_master_category(), string_hash("Enter_Car_DF_React"));
  event_count in(thief.a, event_id::AI_GET_IN_CAR_FINISHED);
  // Without animation systems the pair's frame fails: the car is there, so
  // the thief still boards.
  EXPECT_EQ(enter.frame_advance(0.1f), uint32_t{EXIT_WITH_SUCCESS});
  EXPECT_EQ(thief.module->inside, 1u);
  EXPECT_EQ(thief.a.parent, v);
  EXPECT_EQ(in.count, 1);
  enter.deactivate(nullptr);
  EXPECT_EQ(thief.module->car, v->handle) << "boarded: kept";

  drive_car_state drive;
  drive.activate(&thief.machine, nullptr, nullptr, 0);
  EXPECT_EQ(brain->record->purpose, vehicle_purpose_wander);
  EXPECT_FLOAT_EQ(brain->record->max_speed, 20.0f);
  EXPECT_EQ(brain->record->vehicle_flags, 7u);
  EXPECT_EQ(drive.frame_advance(0.1f), uint32_t{NO_EXIT});
  drive.deactivate(nullptr);
  EXPECT_EQ(brain->record->purpose, vehicle_purpose_stop);
  EXPECT_FLOAT_EQ(brain->record->max_speed, 10.0f);

  thief.module->release_car();
  vehicle_ai_detach(v);
}

// Leaving the steal state before boarding gives the car back, unless a
// search runs or the actor sits inside.
TEST_F(CarStates, LeavingTheStealStateBeforeBoardingGivesTheCarBack) {
  vehicle* v = make_car(vector3d(6.0f, 0.0f, 0.0f), false);
  driver thief("thief");
  ASSERT_TRUE(thief.module->take_car(v, 0, false));
  steal_car_state steal;
  steal.activate(&thief.machine, nullptr, nullptr, 0);
  steal.deactivate(nullptr);
  EXPECT_EQ(thief.module->car, 0u);
  EXPECT_EQ(seats_of(v)->reservations[0], 0u);

  ASSERT_TRUE(ai_force_enter_car(thief.module, v->handle, 0, true));
  steal_car_state again;
  again.activate(&thief.machine, nullptr, nullptr, 0);
  again.deactivate(nullptr);
  EXPECT_EQ(thief.module->car, v->handle) << "inside: kept";
}

// Walking to the car tells it to stop; waiting in it holds it stopped and
// ends once it stands still on the ground plane.
TEST_F(CarStates, TheCarIsStoppedForTheThiefAndWaitedFor) {
  vehicle* v = make_car(vector3d(6.0f, 0.0f, 0.0f), false);
  vehicle_ai* brain = vehicle_ai_attach(v);
  driver d;
  ASSERT_TRUE(d.module->take_car(v, 0, false));
  traffic_vehicle_set_purpose(brain, vehicle_purpose_wander);
  go_to_car_state go;
  go.activate(&d.machine, nullptr, nullptr, 0);
  EXPECT_EQ(brain->record->purpose, vehicle_purpose_stop);
  go.deactivate(nullptr);

  ASSERT_TRUE(ai_force_enter_car(d.module, v->handle, 0, true));
  traffic_vehicle_set_purpose(brain, vehicle_purpose_wander);
  g_answers[v].velocity = vector3d(0.0f, 0.0f, 4.0f);
  wait_for_car_stop_state wait;
  wait.activate(&d.machine, nullptr, nullptr, 0);
  EXPECT_EQ(wait.frame_advance(0.1f), uint32_t{NO_EXIT});
  EXPECT_EQ(brain->record->purpose, vehicle_purpose_stop);
  g_answers[v].velocity = vector3d(0.0f, -3.0f, 0.0f);
  EXPECT_EQ(wait.frame_advance(0.1f), uint32_t{EXIT_WITH_SUCCESS});
  wait.deactivate(nullptr);
  d.module->release_car();
  vehicle_ai_detach(v);
}

// The failed search and the find state's answers.
TEST_F(CarStates, FindingNoCarFails) {
  driver d;
  find_car_state find;
  find.activate(&d.machine, nullptr, nullptr, 0);
  EXPECT_EQ(find.frame_advance(0.1f), uint32_t{EXIT_WITH_FAILURE});
  find.deactivate(nullptr);
}

// The pair's hooks by seat: the door's reaction and layer for seats 0-3,
// the node's category and layer 0 for any other.
TEST_F(CarStates, SyncHooksBySeat) {
  struct row {
    uint32_t seat;
    const char* enter;
    const char* exit;
    uint32_t layer;
  };
  const row rows[] = {
      {0, "Enter_Car_DF_React", "Exit_Car_DF_React", 10}, {1, "Enter_Car_PF_React", "Exit_Car_PF_React", 11},
      {2, "Enter_Car_DR_React", "Exit_Car_DR_React", 12}, {3, "Enter_Car_PR_React", "Exit_Car_PR_React", 13},
      {4, nullptr, nullptr, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.seat);
    enter_car_state s;
    EXPECT_EQ(car_sync_layer(r.seat), r.layer);
    EXPECT_EQ(car_sync_master_category(s, r.seat, true), r.enter != nullptr ? string_hash(r.enter) : string_hash());
    EXPECT_EQ(car_sync_master_category(s, r.seat, false), r.exit != nullptr ? string_hash(r.exit) : string_hash());
  }
}

// The exit state remembers the car and the seat, is out at once without an
// announcement, and announces and gives the car back when it ends.
TEST_F(CarStates, TheExitStateAnnouncesOnceItEnds) {
  vehicle* v = make_car(vector3d(2.0f, 0.0f, 0.0f), false);
  driver d;
  ASSERT_TRUE(ai_force_enter_car(d.module, v->handle, 2, true));
  ASSERT_EQ(d.module->seat, 2u);
  event_count out(d.a, event_id::AI_GET_OUT_OF_CAR_FINISHED);
  exit_car_state s;
  s.activate(&d.machine, nullptr, nullptr, 0);
  EXPECT_EQ(s.exit_car, v->handle);
  EXPECT_EQ(s.exit_seat, 2u);
  EXPECT_EQ(s.get_master_entity(), v);
  EXPECT_EQ(s.get_sync_layer(), 12u);
  EXPECT_EQ(s.get_master_category(), string_hash("Exit_Car_DR_React"));
  EXPECT_EQ(d.module->inside, 0u);
  EXPECT_EQ(d.a.parent, nullptr);
  EXPECT_EQ(out.count, 0);
  s.deactivate(nullptr);
  EXPECT_EQ(out.count, 1);
  EXPECT_EQ(d.module->car, 0u);
}

// Why a drive ends: the car gone from view or the actor drifting away fail
// it (and the car is given back); a disabled car ends it once at rest.
TEST_F(CarStates, ForceDriveEndsTable) {
  struct row {
    const char* what;
    void (*arrange)(vehicle* v, driver& d);
    uint32_t code;
    bool kept;
  };
  const row rows[] = {
      {"sitting", [](vehicle*, driver&) {}, NO_EXIT, true},
      {"invisible car", [](vehicle* v, driver&) { v->flags &= ~entity_base::flag_visible; }, EXIT_WITH_FAILURE, false},
      {"drifted past 10",
       [](vehicle* v, driver& d) {
         d.a.set_parent_rel(nullptr);
         d.at(vector3d(12.5f, 0.0f, 0.0f));
       },
       EXIT_WITH_FAILURE, false},
      {"disabled, still rolling",
       [](vehicle* v, driver&) {
         g_answers[v].condition = 1;
         g_answers[v].velocity = vector3d(3.0f, 0.0f, 0.0f);
       },
       NO_EXIT, true},
      {"disabled, at rest", [](vehicle* v, driver&) { g_answers[v].condition = 1; }, EXIT_WITH_SUCCESS, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    vehicle* v = make_car(vector3d(2.0f, 0.0f, 0.0f), false);
    vehicle_ai* brain = vehicle_ai_attach(v);
    driver d;
    ASSERT_TRUE(ai_force_enter_car(d.module, v->handle, 0, true));
    brain->record->purpose = vehicle_purpose_stop;
    force_drive_car_state s;
    s.activate(&d.machine, nullptr, nullptr, 0);
    r.arrange(v, d);
    EXPECT_EQ(s.frame_advance(0.1f), r.code);
    EXPECT_EQ(d.module->car != 0, r.kept);
    s.deactivate(nullptr);
    d.module->release_car();
    vehicle_ai_detach(v);
  }
}

// The drive state's time in state stays at 0 while the hero is within 50
// on the ground plane; a passenger leaves the car's traffic settings alone.
TEST_F(CarStates, TheHeroNearbyHoldsTheDriveTimeOut) {
  vehicle* v = make_car(vector3d(0.0f, 0.0f, 0.0f), false);
  vehicle_ai* brain = vehicle_ai_attach(v);
  driver d;
  ASSERT_TRUE(ai_force_enter_car(d.module, v->handle, 1, true));
  brain->record->purpose = vehicle_purpose_stop;
  driver hero("hero");
  car_test::g_hero = &hero.a;
  drive_car_state s;
  s.activate(&d.machine, nullptr, nullptr, 0);
  EXPECT_EQ(brain->record->max_speed, 10.0f) << "a passenger does not drive";
  hero.at(vector3d(30.0f, 80.0f, 39.0f));  // 49.2 on the ground, far above
  EXPECT_EQ(s.frame_advance(0.5f), uint32_t{NO_EXIT});
  EXPECT_EQ(s.get_time_in_state(), 0.0f);
  hero.at(vector3d(30.0f, 0.0f, 41.0f));  // 50.8
  EXPECT_EQ(s.frame_advance(0.5f), uint32_t{NO_EXIT});
  EXPECT_GT(s.get_time_in_state(), 0.0f);
  s.deactivate(nullptr);
  d.module->release_car();
  vehicle_ai_detach(v);
}

// Shooting from the car goes on while the combat target is nearer than 45,
// or while shooting is forced; someone fighting on the car ends it.
TEST_F(CarStates, CarShootingTable) {
  struct row {
    float distance;
    bool forced;
    uint32_t code;
  };
  const row rows[] = {
      {44.9f, false, NO_EXIT},
      {45.0f, false, EXIT_WITH_SUCCESS},
      {45.0f, true, NO_EXIT},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.distance);
    vehicle* v = make_car(vector3d(0.0f, 0.0f, 0.0f), false);
    driver d;
    ASSERT_TRUE(ai_force_enter_car(d.module, v->handle, 1, true));
    driver target("target");
    target.at(vector3d(r.distance, 0.0f, 0.0f));
    d.at(vector3d(0.0f, 0.0f, 0.0f));
    auto* ct = static_cast<combat_target_inode*>(d.a.core->add_inode(new combat_target_inode()));
    ct->target.init(target.a.handle);
    ct->target_status = combat_target_inode::status_in_combat;
    d.module->params().set_int(force_car_shooting_key, r.forced ? 1 : 0);
    car_shooting_state s;
    s.activate(&d.machine, nullptr, nullptr, 0);
    EXPECT_EQ(s.frame_advance(0.1f), r.code);
    seats_of(v)->set_car_combat_target(&target.a, true);
    EXPECT_EQ(s.frame_advance(0.1f), uint32_t{EXIT_WITH_SUCCESS}) << "car combat takes over";
    seats_of(v)->set_car_combat_target(&target.a, false);
    s.deactivate(nullptr);
    d.module->release_car();
  }
}

// Every car state is made by the factory from its class hash.
TEST_F(CarStates, TheFactoryMakesEveryCarState) {
  for (const char* name : {"find_car_state", "go_to_car_state", "steal_car_state", "enter_car_state", "exit_car_state",
                           "wait_for_car_stop_state", "force_drive_car_state", "drive_car_state", "car_combat_state",
                           "car_shooting_state"}) {
    SCOPED_TRACE(name);
    std::unique_ptr<enhanced_state> made(create_state_from_hash(string_hash(name).value));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->get_class_hash(), string_hash(name).value);
  }
}

}  // namespace
